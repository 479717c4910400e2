#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "plugins/plugins_export.h"

namespace plugins {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP exchange as sent: no redirect is followed and no time limit applies.
struct HttpRequest {
    QUrl url;
    QByteArray method;
    // Sent in this order.
    HttpHeaders headers = {};
    QByteArray body = {};
    // Certificate authorities (PEM) trusted besides the system's.
    QList<QByteArray> extraCaCertificates = {};
};

// The answer to one request. finished() is emitted once, directly, also when the reply is aborted.
class PLUGINS_EXPORT HttpReply : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~HttpReply() override;

    virtual bool isFinished() const = 0;
    // Ends the exchange; finished() is emitted before it returns.
    virtual void abort() = 0;

    // Once finished. No status when no HTTP answer came back.
    virtual std::optional<int> status() const = 0;
    // Nothing usable came back: the connection, TLS or proxy failed (a 407 answer included).
    virtual bool transportFailure() const = 0;
    // The proxy (or the service) answered 407.
    virtual bool proxyAuthenticationRequired() const = 0;
    // Names as sent; the values of a repeated name joined into one.
    virtual HttpHeaders headers() const = 0;
    virtual QByteArray header(const QByteArray& name) const = 0;
    virtual QByteArray readAll() = 0;

Q_SIGNALS:
    void finished();
};

// The HTTP client of one ApiClient (QtNetwork). It lives in a library of its own that is loaded on
// the first request, so the program does not load QtNetwork before its first frame.
class PLUGINS_EXPORT HttpTransport {
public:
    virtual ~HttpTransport();

    // A reply the caller owns and deletes with deleteLater() (it may be inside its finished()). One
    // still running when the transport goes never finishes: abort it first.
    virtual HttpReply* send(const HttpRequest& request) = 0;
    virtual void clearConnectionCache() = 0;

    // Loads the library (never unloaded) and makes a transport; throws std::runtime_error when the
    // library cannot be loaded.
    static std::unique_ptr<HttpTransport> load(const QString& libraryPath = defaultLibraryPath());
    // "http_engine" in the data folder beside the program.
    static QString defaultLibraryPath();
    // The factory the library exports.
    static constexpr const char* factoryName = "qp_create_http_transport";
    using Factory = HttpTransport* (*)();
};

} // namespace plugins
