#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

class QHttpServerRequest;

namespace testing {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One scripted answer of the fake service.
struct FakeAnswer {
    int status = 200;
    // Written in this order; repeated names are written repeatedly. Content-Length and
    // "Connection: close" follow them.
    HeaderList headers = {};
    QByteArray body = {};
    // Wait this long before answering.
    std::chrono::milliseconds delay = std::chrono::milliseconds(0);
    // Never answer (for time-out tests); the connection stays open until the client leaves.
    bool never = false;

    // An answer with Content-Type "application/json" and this body.
    static FakeAnswer json(int status, QByteArray body);
    static FakeAnswer text(int status, QByteArray body, QByteArray contentType = "text/plain");
    static FakeAnswer redirect(int status, QByteArray location);
};

// What the fake received. Header names as sent.
struct RecordedRequest {
    QByteArray method;
    // Percent-decoded.
    QString path;
    // The path as sent, still percent-encoded.
    QByteArray encodedPath;
    // The query as sent, still percent-encoded, without "?".
    QByteArray query;
    HeaderList headers;
    QByteArray body;

    // The first value of a header, by name without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // "METHOD /encoded/path?query", as on the request line.
    QByteArray requestLine() const;
};

// Builds an answer from what was received.
using FakeHandler = std::function<FakeAnswer(const RecordedRequest& request)>;

// A fake web service on 127.0.0.1 over HTTP or HTTPS, on a port chosen by the system.
// Answers come from a queue per route (method + path), consumed in order, then from the route's
// handler or fallback, then from the service-wide handler or fallback (404 with an empty body
// unless set).
class FakeService : public QObject {
    Q_OBJECT

public:
    enum class Transport { Http, Https };

    explicit FakeService(Transport transport = Transport::Http, QObject* parent = nullptr);
    ~FakeService() override;

    // "http://127.0.0.1:PORT/" (or https).
    QUrl origin() const;
    quint16 port() const;

    // Queues an answer for one request to method + path (path without query).
    void enqueue(const QByteArray& method, const QString& path, FakeAnswer answer);
    // Answers every further request to the route once its queue is empty.
    void setRouteFallback(const QByteArray& method, const QString& path, FakeAnswer answer);
    // Answers every further request to the route from the request itself (replaces a fallback).
    void setRouteHandler(const QByteArray& method, const QString& path, FakeHandler handler);
    void setFallback(FakeAnswer answer);
    // Answers every request no route takes (replaces the fallback).
    void setHandler(FakeHandler handler);

    const QList<RecordedRequest>& requests() const;
    void clearRequests();

    // The self-signed certificate and key the HTTPS transport serves (test material only).
    static QSslCertificate fixtureCertificate();
    static QSslKey fixtureKey();

Q_SIGNALS:
    void requestReceived();

private:
    class Server;
    friend class Server;

    FakeAnswer handle(const QHttpServerRequest& request);

    std::unique_ptr<Server> m_server;
    Transport m_transport;
    quint16 m_port = 0;
    QHash<QByteArray, QList<FakeAnswer>> m_queues;
    QHash<QByteArray, FakeHandler> m_routeHandlers;
    FakeHandler m_handler;
    QList<RecordedRequest> m_requests;
};

} // namespace testing
