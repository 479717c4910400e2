#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborValue>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "core/api_exception.h"
#include "core/api_logger.h"
#include "core/api_response.h"

namespace plugins {
class HttpTransport;
}

namespace app {

// Query parameters in the order they are written.
using QueryItems = QList<std::pair<QString, QString>>;

// One request, built with designated initializers into a named local:
//   ApiRequest request{.method = u"POST"_s, .path = u"/api/x"_s, .body = map, .token = t};
//   co_await client.requestWithResponse(std::move(request));
// Never write the braces inside the co_await expression: g++ 12 destroys such a temporary twice.
struct ApiRequest {
    QString method = QStringLiteral("GET");
    // A path on the origin, or a full address that must lie on it.
    QString path;
    std::optional<QCborValue> body = std::nullopt;
    // Sent as a bearer token when not empty.
    QString token = {};
    // Replaces the path's own query when given.
    std::optional<QueryItems> query = std::nullopt;
    // The Accept header; the default one when empty.
    QString accept = {};
    // Asks for the raw bytes of a successful answer.
    bool binary = false;
    // Asks the service to answer a write with the stored record.
    bool preferRepresentation = false;
    // The whole exchange, sending and reading, must finish within this time; none takes the
    // client's request limit.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

// The JSON client of one service origin, over HTTPS.
class ApiClient : public QObject {
    Q_OBJECT

public:
    // On the practice origin of the build; throws OriginError when it breaks the origin rule.
    explicit ApiClient(QObject* parent = nullptr);
    // On an origin already accepted by AppConfig::origin.
    explicit ApiClient(const QUrl& origin, QObject* parent = nullptr);
    ~ApiClient() override;

    const QUrl& origin() const noexcept { return m_origin; }
    const ApiLogger& logger() const noexcept { return m_logger; }

    // The address of a path on the origin; throws ApiException when it leaves the origin.
    QUrl uri(const QString& path, const std::optional<QueryItems>& query = std::nullopt) const;

    // The limit of a request that names none: 25 s unless the engine's services say otherwise.
    std::chrono::milliseconds requestTimeout() const noexcept { return m_requestTimeout; }
    void setRequestTimeout(std::chrono::milliseconds limit) noexcept { m_requestTimeout = limit; }

    QCoro::Task<ApiResponse> requestWithResponse(ApiRequest request);
    // The body of requestWithResponse, with the client's request limit and no Prefer header.
    QCoro::Task<QCborValue> request(ApiRequest request);

    // Ends running requests at once; they and every later request fail as connection failures.
    void close();
    bool isClosed() const noexcept { return m_closed; }

    // Trusts these certificate authorities besides the system's (tests use a local one). Inline, so
    // that only a caller holding certificates links QtNetwork.
    void addCaCertificates(const QList<QSslCertificate>& certificates) {
        for (const QSslCertificate& certificate : certificates)
            m_extraCaCertificates.append(certificate.toPem());
    }

    // The network library loaded on the first request; the one beside the program unless set
    // before it.
    void setTransportLibrary(QString path) { m_transportLibrary = std::move(path); }

    // The user-facing text and the field errors of a failed answer.
    static QString errorMessage(const QCborValue& body, int statusCode);
    static FieldErrors fieldErrors(const QCborValue& body);

    static QString timeoutMessage();
    static QString connectionFailureMessage();
    static QString invalidJsonMessage();
    static QString invalidAddressMessage();

private:
    struct Exchange;

    plugins::HttpTransport& transport();

    std::unique_ptr<plugins::HttpTransport> m_transport;
    QString m_transportLibrary;
    ApiLogger m_logger;
    QUrl m_origin;
    // PEM.
    QList<QByteArray> m_extraCaCertificates;
    QList<std::shared_ptr<Exchange>> m_running;
    std::chrono::milliseconds m_requestTimeout = std::chrono::seconds(25);
    bool m_closed = false;
};

} // namespace app
