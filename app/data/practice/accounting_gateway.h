#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/api_client.h"

namespace app {

// What the practice side needs of the accounting gateway: the practice repository creates it on
// first use and disposes of it, and the tax slip gate sends through it. The accounting subsystem's
// repository implements this and registers its factory once at start-up.
class AccountingGateway {
public:
    virtual ~AccountingGateway();

    // The decoded answer; a file comes back as a map of "bytes", "filename" and "contentType".
    virtual QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path,
                                                    bool binary, std::optional<QCborValue> body,
                                                    std::optional<QueryItems> query) = 0;
    virtual void dispose() = 0;

    // Builds the gateway from its own client on the accounting origin (which it then owns), the
    // practice client and the practice token.
    using Factory = std::function<std::unique_ptr<AccountingGateway>(
        std::unique_ptr<ApiClient> accountingApi, ApiClient& practiceApi, const QString& practiceToken)>;
    static void setFactory(Factory factory);
    static const Factory& factory();
};

} // namespace app
