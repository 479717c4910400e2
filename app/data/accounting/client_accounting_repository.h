#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>

#include "data/practice/accounting_gateway.h"

namespace app {

// The one way to the accounting service, for one signed-in practice session. Per client it reads
// the link (API key and registration) from the practice service, looks up the registered
// company's tenant, authenticates with the API key and keeps the session; both caches hold the
// pending load itself, so callers that arrive meanwhile share one link read and one
// authentication. Every failure of the accounting service is an AccountingApiException, whose 401
// never signs anybody out; the practice service's own failures stay plain ApiExceptions.
//
// The API key lives only in the cached link, in memory, and goes with its entry.
class ClientAccountingRepository final : public AccountingGateway {
public:
    // A client's link as the practice service reports it.
    struct Connection {
        // Trimmed; empty when none is stored.
        QString apiKey;
        // The registered company name when there is one, else the client's own.
        QString companyName;
        QString registeredCompanyName;
        bool registered = false;
    };

    struct Session {
        // Always three parts separated by ".".
        QString token;

        // Expires within 30 s of now by its payload's "exp"; a token that cannot be read never
        // counts as expired.
        bool expired(const QDateTime& now) const;
    };

    // Owns the accounting client; borrows the practice client (which must outlive the gateway's
    // requests or be deleted, never both) and the practice token. `now` is the engine's clock.
    ClientAccountingRepository(std::unique_ptr<ApiClient> accountingClient, ApiClient& practiceClient,
                               QString practiceToken, std::function<QDateTime()> now);
    ~ClientAccountingRepository() override;

    QCoro::Task<ClientAccountingStatus> status(QString clientId) override;
    QCoro::Task<> saveApiKey(QString clientId, QString apiKey) override;
    // Final: running operations end as closed at their next check.
    void dispose() override;

    QCoro::Task<QList<LedgerAccount>> accounts(QString clientId) override;
    QCoro::Task<LedgerPage> ledger(QString clientId, LedgerQuery query) override;
    QCoro::Task<QList<AccountingSalesTax>> salesTaxes(QString clientId) override;
    QCoro::Task<QByteArray> report(QString clientId, AccountingReport report, QDate endDate, QDate startDate,
                                   std::optional<qint64> salesTaxOid, AccountingExportFormat format) override;
    QCoro::Task<TrialBalanceDraft> trialBalance(QString clientId, QDate date) override;
    QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path, bool binary,
                                            std::optional<QCborValue> body,
                                            std::optional<QueryItems> query) override;

    struct State;

private:
    // Shared with every running operation, so one that resumes after the gateway is gone finds the
    // closed flag rather than freed memory.
    std::shared_ptr<State> m_state;
};

} // namespace app
