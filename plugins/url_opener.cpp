/*
 * Hands the URL to Qt's desktop services and returns the outcome unchanged.
 */
#include "plugins/url_opener.h"

#include <QDesktopServices>

namespace plugins {

UrlOpener::~UrlOpener() = default;

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace plugins
