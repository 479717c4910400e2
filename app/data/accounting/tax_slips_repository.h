#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include "core/api_client.h"
#include "models/accounting/tax_slip_download.h"

namespace app {

// The tax slip operations of a linked client, each one request under "/api/TaxSlips/" through the
// request function it was made with (the controller's, so every request passes the controller's
// allow-list and accounting gate too). Holds nothing else: no cache, no token.
class TaxSlipsRepository {
public:
    using RequestFunction = std::function<QCoro::Task<QCborValue>(
        QString clientId, QString method, QString path, std::optional<QueryItems> query,
        std::optional<QCborValue> body, bool binary)>;

    explicit TaxSlipsRepository(RequestFunction request);

    // The list of allowed requests: throws ApiException "Invalid tax slips request." for any other.
    static void validateRequest(const QString& method, const QString& path, bool binary);
    // Throws ApiException "Choose a tax slip type." unless the type is T4, T4A, T5 or T5018.
    static void checkType(const QString& slipType);
    // The answer with the first letter of every key lower-cased, except the keys of the map
    // directly under "amounts" or "errors".
    static QCborValue normalize(const QCborValue& answer);
    // The normalised answer as a map; ApiException otherwise.
    static QCborMap map(const QCborValue& answer);
    // The list of maps the normalised answer is or holds under the key ("items", "value"); ApiException
    // otherwise.
    static QList<QCborMap> rows(const QCborValue& answer, const QString& listKey);

    QCoro::Task<QCborMap> setup(QString clientId);
    QCoro::Task<QList<QCborMap>> accounts(QString clientId);
    // The year end as "yyyy-MM-dd".
    QCoro::Task<QList<QCborMap>> journals(QString clientId, QString yearEnd);
    QCoro::Task<QCborMap> contacts(QString clientId);
    QCoro::Task<> saveSettings(QString clientId, QCborMap settings);
    QCoro::Task<> saveContact(QString clientId, QCborMap contact);
    QCoro::Task<QCborMap> prepare(QString clientId, QString slipType, QCborMap filters);
    QCoro::Task<QCborMap> validate(QString clientId, QString slipType, QCborMap draft);
    // The T4A return as XML with xml set; the slips file otherwise.
    QCoro::Task<TaxSlipDownload> generate(QString clientId, QString slipType, QCborMap draft,
                                          bool xml = false);

    // One request to "/api/TaxSlips/" + path after the allow-list check; a JSON answer comes back
    // normalised, a binary one as it came.
    QCoro::Task<QCborValue> request(QString clientId, QString method, QString path,
                                    std::optional<QueryItems> query = std::nullopt,
                                    std::optional<QCborValue> body = std::nullopt, bool binary = false);

private:
    RequestFunction m_request;
};

} // namespace app
