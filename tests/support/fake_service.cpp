#include "fake_service.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpSocket>

namespace testing {

class FakeService::Server final : public QAbstractHttpServer {
public:
    explicit Server(FakeService* owner)
        : m_owner(owner)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        m_owner->handle(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    FakeService* m_owner;
};

FakeAnswer FakeAnswer::json(int status, QByteArray body)
{
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

FakeAnswer FakeAnswer::text(int status, QByteArray body, QByteArray contentType)
{
    return {.status = status, .headers = {{"Content-Type", std::move(contentType)}}, .body = std::move(body)};
}

FakeAnswer FakeAnswer::redirect(int status, QByteArray location)
{
    return {.status = status, .headers = {{"Location", std::move(location)}}};
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

FakeService::FakeService(Transport transport, QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<Server>(this))
    , m_transport(transport)
{
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

FakeService::~FakeService() = default;

QUrl FakeService::origin() const
{
    QUrl url;
    url.setScheme(m_transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QStringLiteral("/"));
    return url;
}

quint16 FakeService::port() const
{
    return m_port;
}

void FakeService::enqueue(const QByteArray& method, const QString& path, FakeAnswer answer)
{
    m_queues[method + ' ' + path.toUtf8()].append(std::move(answer));
}

void FakeService::setRouteFallback(const QByteArray& method, const QString& path, FakeAnswer answer)
{
    m_routeFallbacks.insert(method + ' ' + path.toUtf8(), std::move(answer));
}

void FakeService::setFallback(FakeAnswer answer)
{
    m_fallback = std::move(answer);
}

const QList<RecordedRequest>& FakeService::requests() const
{
    return m_requests;
}

void FakeService::clearRequests()
{
    m_requests.clear();
}

QSslCertificate FakeService::fixtureCertificate()
{
    return QSslCertificate();
}

QSslKey FakeService::fixtureKey()
{
    return {};
}

void FakeService::handle(const QHttpServerRequest&, QTcpSocket*) {}

} // namespace testing
