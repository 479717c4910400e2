/*
 * Turns the build's configured texts into addresses. Both service origins pass through one check
 * that throws OriginError with the key's name, while the registration page address is converted
 * without that check.
 */
#include "core/app_config.h"

#include "core/app_config_values.h"

using namespace Qt::StringLiterals;

namespace app {

OriginError::OriginError(const QString& keyName)
    : std::invalid_argument(QString(keyName + u" must be an HTTPS origin."_s).toStdString()) {}

QUrl AppConfig::origin(const QString& value, const QString& keyName) {
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // Plain HTTP is accepted only for the local machine, by these two spellings of its host.
    const bool schemeOk =
        scheme == u"https"_s || (scheme == u"http"_s && (host == u"localhost"_s || host == u"127.0.0.1"_s));
    // A path other than "/", a query, a fragment or user information is refused, while a port is
    // not looked at and stays.
    const bool ok = url.isValid() && schemeOk && !host.isEmpty() && url.userInfo().isEmpty() &&
                    !url.hasQuery() && !url.hasFragment() && (url.path().isEmpty() || url.path() == u"/"_s);
    if (!ok)
        throw OriginError(keyName);
    QUrl result = url;
    result.setPath(u"/"_s);
    return result;
}

QUrl AppConfig::practiceOrigin() {
    return origin(QString::fromUtf8(config_values::practiceOrigin()), QString::fromLatin1(practiceOriginKey));
}

QUrl AppConfig::accountingApiOrigin() {
    return origin(QString::fromUtf8(config_values::accountingApiOrigin()),
                  QString::fromLatin1(accountingApiOriginKey));
}

QUrl AppConfig::registrationPageAddress() {
    return QUrl(QString::fromUtf8(config_values::registrationPageAddress()));
}

} // namespace app
