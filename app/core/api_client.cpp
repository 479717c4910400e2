#include "core/api_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "core/app_config.h"

using namespace Qt::StringLiterals;

namespace app {

struct ApiClient::Exchange {};

ApiClient::ApiClient(QObject* parent)
    : ApiClient(AppConfig::practiceOrigin(), parent)
{
}

ApiClient::ApiClient(const QUrl& origin, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_origin(origin)
{
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::uri(const QString& path, const std::optional<QueryItems>&) const
{
    return m_origin.resolved(QUrl(path));
}

QCoro::Task<ApiResponse> ApiClient::requestWithResponse(ApiRequest)
{
    throw ApiException(connectionFailureMessage());
    co_return ApiResponse{};
}

QCoro::Task<QCborValue> ApiClient::request(ApiRequest request)
{
    request.preferRepresentation = false;
    request.timeout = ApiRequest{}.timeout;
    const ApiResponse response = co_await requestWithResponse(std::move(request));
    co_return response.body;
}

void ApiClient::close()
{
    m_closed = true;
}

void ApiClient::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    m_extraCaCertificates += certificates;
}

QString ApiClient::errorMessage(const QCborValue&, int)
{
    return {};
}

FieldErrors ApiClient::fieldErrors(const QCborValue&)
{
    return {};
}

QString ApiClient::timeoutMessage()
{
    return u"The practice server took too long to respond. Please try again."_s;
}

QString ApiClient::connectionFailureMessage()
{
    return u"Unable to reach your practice. Check your connection and try again."_s;
}

QString ApiClient::invalidJsonMessage()
{
    return u"The server returned invalid JSON. Please try again."_s;
}

QString ApiClient::invalidAddressMessage()
{
    return u"The API returned an invalid page address."_s;
}

} // namespace app
