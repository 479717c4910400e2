// ApiClient's transport: QtNetwork, loaded on the first request.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "plugins/http_transport.h"

namespace {

// Network-level failures: nothing usable came back from the service.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Qt numbers these errors in blocks, network ones from 1 to 99 and proxy ones from 101 to 199,
    // so two ranges cover them. A 404 (ContentNotFoundError, 203) falls outside both and counts as
    // an answer, while an aborted request (OperationCanceledError, 5) counts as a failure.
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError) ||
           (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError);
}

// Wraps a QNetworkReply that belongs to the access manager and may go before this object does.
// From then on the guarded pointer is null, and the methods answer as a finished exchange that
// failed in transport, without status, headers or body.
class NetworkReply final : public plugins::HttpReply {
public:
    explicit NetworkReply(QNetworkReply* reply)
        : m_reply(reply) {
        // Signal to signal on one thread, so the outer finished() runs inside the inner one, and
        // therefore inside abort().
        connect(reply, &QNetworkReply::finished, this, &HttpReply::finished);
    }

    ~NetworkReply() override {
        if (m_reply)
            m_reply->deleteLater();
    }

    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }

    void abort() override {
        if (m_reply)
            m_reply->abort();
    }

    std::optional<int> status() const override {
        const QVariant status =
            m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        // The attribute is invalid when no HTTP response arrived; toInt() alone would turn that
        // into a status of 0.
        if (!status.isValid())
            return std::nullopt;
        return status.toInt();
    }

    bool transportFailure() const override { return !m_reply || isTransportFailure(m_reply->error()); }

    bool proxyAuthenticationRequired() const override {
        return m_reply && m_reply->error() == QNetworkReply::ProxyAuthenticationRequiredError;
    }

    plugins::HttpHeaders headers() const override {
        // Qt has already joined the values of a repeated name (whatever its case) into one.
        return m_reply ? m_reply->rawHeaderPairs() : plugins::HttpHeaders();
    }

    QByteArray header(const QByteArray& name) const override {
        return m_reply ? m_reply->rawHeader(name) : QByteArray();
    }

    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }

private:
    QPointer<QNetworkReply> m_reply;
};

class NetworkTransport final : public plugins::HttpTransport {
public:
    // A 3xx answer reaches the caller as it came, with its Location header unread.
    NetworkTransport() { m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    plugins::HttpReply* send(const plugins::HttpRequest& request) override {
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        if (!request.extraCaCertificates.isEmpty()) {
            // A copy of the default configuration, so the extra authorities join the system's for
            // this request alone.
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(caCertificates(request.extraCaCertificates));
            networkRequest.setSslConfiguration(ssl);
        }
        return new NetworkReply(m_network.sendCustomRequest(networkRequest, request.method, request.body));
    }

    void clearConnectionCache() override { m_network.clearConnectionCache(); }

private:
    const QList<QSslCertificate>& caCertificates(const QList<QByteArray>& pem) {
        // Parsing is repeated only when the list differs from the previous request's; two lists
        // used in turn are parsed each time. One PEM entry may add several certificates, and one
        // that cannot be parsed adds none.
        if (pem != m_caPem) {
            m_caPem = pem;
            m_caCertificates.clear();
            for (const QByteArray& certificate : pem)
                m_caCertificates += QSslCertificate::fromData(certificate, QSsl::Pem);
        }
        return m_caCertificates;
    }

    QNetworkAccessManager m_network;
    QList<QByteArray> m_caPem;
    QList<QSslCertificate> m_caCertificates;
};

} // namespace

// C linkage keeps the exported name unmangled, so it must stay equal to
// HttpTransport::factoryName. The loader casts the resolved pointer without a check; the assertion
// ties this signature to the type it casts to.
extern "C" Q_DECL_EXPORT plugins::HttpTransport* qp_create_http_transport() {
    static_assert(std::is_same_v<decltype(&qp_create_http_transport), plugins::HttpTransport::Factory>);
    return new NetworkTransport;
}
