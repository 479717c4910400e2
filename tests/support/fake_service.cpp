/*
 * Runs a small local web server that records incoming requests and gives scripted answers. The
 * nested server passes a request to FakeService::handle(), which stores a copy, picks the answer
 * and emits the signal; the server then writes that answer at once, after a delay or not at all.
 * Answers and handlers must be in place before the request they are meant for arrives, since the
 * choice is made on arrival, even when the writing is delayed.
 */
#include "fake_service.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace testing {

class FakeService::Server final : public QAbstractHttpServer {
public:
    explicit Server(FakeService* owner)
        : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const FakeAnswer answer = m_owner->handle(request);
        // Shared, because the responder must outlive this call when the answer is delayed or
        // withheld: the timer's function or the list of silent requests then holds it.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        // The client may be gone by the time the answer is due: write only while its socket lives.
        QPointer<QTcpSocket> alive(socket);
        // Tested before the delay, so an answer marked never is withheld whatever its delay.
        if (answer.never) {
            m_silent.append(responder);
            return true;
        }
        if (answer.delay.count() <= 0) {
            write(*responder, answer);
            return true;
        }
        // The server is the timer's context, so answers still waiting are dropped when it is
        // destroyed.
        QTimer::singleShot(answer.delay, this, [responder, alive, answer] {
            if (alive)
                write(*responder, answer);
        });
        return true;
    }
    // Nothing to do: handleRequest returns true on all its paths, so no request is left over.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    static void write(QHttpServerResponder& responder, const FakeAnswer& answer) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
        for (const auto& [name, value] : answer.headers)
            responder.writeHeader(name, value);
        // Written for an empty body too, as 0, so callers should not put this header in their own
        // list.
        responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        // One request per connection: requests that followed a body-less redirect on a kept-alive
        // connection were seen dispatched twice, so no exchange inherits another's connection.
        responder.writeHeader("Connection", "close");
        responder.writeBody(answer.body);
    }

    // Not owned. The service owns this server and so outlives it.
    FakeService* m_owner;
    // Requests that are never answered keep their responder until the service goes.
    QList<std::shared_ptr<QHttpServerResponder>> m_silent;
};

FakeAnswer FakeAnswer::json(int status, QByteArray body) {
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

FakeAnswer FakeAnswer::text(int status, QByteArray body, QByteArray contentType) {
    return {.status = status, .headers = {{"Content-Type", std::move(contentType)}}, .body = std::move(body)};
}

FakeAnswer FakeAnswer::redirect(int status, QByteArray location) {
    return {.status = status, .headers = {{"Location", std::move(location)}}};
}

// An absent header gives no value, which differs from a header present with an empty value.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray RecordedRequest::requestLine() const {
    return method + ' ' + encodedPath + (query.isEmpty() ? QByteArray() : '?' + query);
}

FakeService::FakeService(Transport transport, QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<Server>(this))
    , m_transport(transport) {
    // Set before listening, so that there is a handler to call from the first request on.
    setFallback(FakeAnswer{.status = 404});
    // The certificate has to be set up before listen(), which opens the port for the chosen
    // transport.
    if (transport == Transport::Https)
        m_server->sslSetup(fixtureCertificate(), fixtureKey());
    // Port 0 lets the system pick a free one, so several services can run side by side; origin()
    // reports the one it got.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the server type is complete only in this file, and the unique pointer needs
// that to delete it.
FakeService::~FakeService() = default;

QUrl FakeService::origin() const {
    QUrl url;
    url.setScheme(m_transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QStringLiteral("/"));
    return url;
}

quint16 FakeService::port() const {
    return m_port;
}

void FakeService::enqueue(const QByteArray& method, const QString& path, FakeAnswer answer) {
    // The key must equal the one handle() builds: method in capitals, a blank, the decoded path. A
    // request for /a%20b is thus queued under "/a b".
    m_queues[method + ' ' + path.toUtf8()].append(std::move(answer));
}

void FakeService::setRouteFallback(const QByteArray& method, const QString& path, FakeAnswer answer) {
    // Kept as a handler that returns the same answer each time, so fallback and handler share one
    // slot per route and the later call wins.
    setRouteHandler(method, path, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void FakeService::setRouteHandler(const QByteArray& method, const QString& path, FakeHandler handler) {
    m_routeHandlers.insert(method + ' ' + path.toUtf8(), std::move(handler));
}

void FakeService::setFallback(FakeAnswer answer) {
    setHandler([answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void FakeService::setHandler(FakeHandler handler) {
    m_handler = std::move(handler);
}

// Refers to the live list, which grows with further requests; copy it to keep a snapshot.
const QList<RecordedRequest>& FakeService::requests() const {
    return m_requests;
}

void FakeService::clearRequests() {
    // Forgets the record alone; queued answers and handlers stay.
    m_requests.clear();
}

namespace {

QByteArray readFixture(const QString& name) {
    QFile file(u":/test_support/fixtures/"_s + name);
    // Ends the test program at once, rather than letting HTTPS fail later for want of a
    // certificate or key.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture");
    return file.readAll();
}

QByteArray methodName(QHttpServerRequest::Method method) {
    const QMetaEnum meta = QMetaEnum::fromType<QHttpServerRequest::Method>();
    // The enumerator's name in capitals is the HTTP method: Get becomes GET. A value without a
    // name gives an empty method.
    return QByteArray(meta.valueToKey(int(method))).toUpper();
}

} // namespace

QSslCertificate FakeService::fixtureCertificate() {
    return QSslCertificate(readFixture(u"fake_service_cert.pem"_s), QSsl::Pem);
}

QSslKey FakeService::fixtureKey() {
    return QSslKey(readFixture(u"fake_service_key.pem"_s), QSsl::Rsa, QSsl::Pem);
}

FakeAnswer FakeService::handle(const QHttpServerRequest& request) {
    RecordedRequest record;
    record.method = methodName(request.method());
    record.path = request.url().path();
    record.encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    record.query = request.url().query(QUrl::FullyEncoded).toUtf8();
    // Deep copies: the request's bytes may point into the server's read buffer.
    const auto own = [](const QByteArray& bytes) {
        return QByteArray(bytes.constData(), bytes.size());
    };
    for (const auto& [name, value] : request.headers())
        record.headers.append({own(name), own(value)});
    record.body = own(request.body());

    // Built before the record is moved into the list, as its fields may not be read after that.
    const QByteArray route = record.method + ' ' + record.path.toUtf8();
    m_requests.append(std::move(record));
    // A copy: a handler may clear the list.
    const RecordedRequest received = m_requests.constLast();

    FakeAnswer answer;
    // A used-up queue stays in the hash as an empty list, so finding the route is not enough. An
    // answer is taken out as it is used and serves one request.
    if (auto queue = m_queues.find(route); queue != m_queues.end() && !queue->isEmpty())
        answer = queue->takeFirst();
    else if (auto handler = m_routeHandlers.constFind(route); handler != m_routeHandlers.constEnd())
        answer = (*handler)(received);
    else
        answer = m_handler(received);
    // Emitted after the answer is chosen but before it is written, so a slot can read the recorded
    // request but cannot change this answer.
    Q_EMIT requestReceived();
    return answer;
}

} // namespace testing
