#pragma once

#include <stdexcept>

#include <QString>
#include <QUrl>

namespace app {

// A configured origin that breaks the origin rule.
class OriginError : public std::invalid_argument {
public:
    explicit OriginError(const QString& keyName);

    QString message() const { return QString::fromUtf8(what()); }
};

// The service origins fixed when the application is built.
class AppConfig {
public:
    static constexpr auto practiceOriginKey = "ZRL_API_URL";
    static constexpr auto accountingApiOriginKey = "QUORVANE_API_URL";

    // The value as an origin with the path "/" (a port stays), or OriginError naming the key.
    static QUrl origin(const QString& value, const QString& keyName);

    static QUrl practiceOrigin();
    static QUrl accountingApiOrigin();
    static QUrl registrationPageAddress();
};

} // namespace app
