/*
 * Compares two URLs by scheme, host and port, ignoring letter case; a missing port counts as 443
 * for https and 80 for http, so writing the default changes nothing.
 */
#include "core/origin.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

int defaultPort(const QString& scheme) {
    return scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1;
}

} // namespace

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QString schemeA = a.scheme().toLower();
    const QString schemeB = b.scheme().toLower();
    return schemeA == schemeB && a.host().toLower() == b.host().toLower() &&
           a.port(defaultPort(schemeA)) == b.port(defaultPort(schemeB));
}

} // namespace app
