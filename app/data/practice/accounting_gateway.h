#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include "core/api_client.h"
#include "models/accounting/accounting_export_format.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/working_papers/trial_balance_draft.h"

namespace app {

// What the practice side needs of the accounting gateway: the practice repository creates it on
// first use and disposes of it, and the tax slip gate sends through it. The accounting subsystem's
// repository implements this and puts its factory into each engine's AppServices at start-up.
class AccountingGateway {
public:
    virtual ~AccountingGateway();

    // The decoded answer; a file comes back as a map of "bytes", "filename" and "contentType".
    virtual QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path,
                                                    bool binary, std::optional<QCborValue> body,
                                                    std::optional<QueryItems> query) = 0;
    virtual void dispose() = 0;

    // The client's books. Malformed answers fail as AccountingApiException with a message of their
    // own; the query and report checks fail as FormatError before anything is sent.
    virtual QCoro::Task<LedgerPage> ledger(QString clientId, LedgerQuery query) = 0;
    virtual QCoro::Task<QList<LedgerAccount>> accounts(QString clientId) = 0;
    // Active taxes only, sorted by name.
    virtual QCoro::Task<QList<AccountingSalesTax>> salesTaxes(QString clientId) = 0;
    virtual QCoro::Task<QByteArray> report(QString clientId, AccountingReport report, QDate endDate,
                                           QDate startDate, std::optional<qint64> salesTaxOid,
                                           AccountingExportFormat format) = 0;
    // Stored on the practice service: a 401 here is the practice service's own.
    virtual QCoro::Task<> saveApiKey(QString clientId, QString apiKey) = 0;
    virtual QCoro::Task<ClientAccountingStatus> status(QString clientId) = 0;
    virtual QCoro::Task<TrialBalanceDraft> trialBalance(QString clientId, QDate date) = 0;

    // Builds the gateway from its own client on the accounting origin (which it then owns), the
    // practice client and the practice token.
    using Factory = std::function<std::unique_ptr<AccountingGateway>(
        std::unique_ptr<ApiClient> accountingApi, ApiClient& practiceApi, const QString& practiceToken)>;
};

} // namespace app
