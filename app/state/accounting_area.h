/*
 * Declares the object through which accounting calls reach the backend, with the shared check
 * sequence as a template. Callers await the returned tasks; refusals and request failures reach
 * them as exceptions from that await. The area holds only shared pointers to the core and the
 * backend, and its operations take their own copy of the latter.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

#include "state/controller_core.h"
#include "state/practice_backend.h"

namespace app {

// Declarations are enough for the signatures below; code that calls a method needs the full types.
struct AccountingSalesTax;
struct ClientAccountingStatus;
struct LedgerAccount;
struct LedgerPage;
struct LedgerQuery;
struct QuorvaneRegistrationRequest;
class TrialBalanceDraft;
// Without a stated underlying type this fixes it as int, so the definition must use int too.
enum class AccountingReport;

// The accounting operations and the accounting links of the practice service. Each runs through
// accountingRequest: closed, then the demo refusal, then the gateway, and closed again when the
// answer arrives; the accounting service's own 401 never signs out.
class AccountingArea {
public:
    AccountingArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend);

    // Being a coroutine, it delivers a failed check when the task is awaited, not at the call. The
    // order decides which refusal a closed workspace gives.
    template <class T> QCoro::Task<T> accountingRequest(std::function<QCoro::Task<T>()> operation) {
        m_core->throwIfClosed();
        m_backend->requireAccounting();
        co_return co_await m_core->openRequest<T>(std::move(operation), false);
    }

    // The reference is good for as long as the area or another owner keeps the backend.
    PracticeBackend& backend() const { return *m_backend; }

    QCoro::Task<LedgerPage> generalLedger(QString clientId, LedgerQuery query);
    QCoro::Task<QList<LedgerAccount>> ledgerAccounts(QString clientId);
    QCoro::Task<QList<AccountingSalesTax>> accountingSalesTaxes(QString clientId);
    QCoro::Task<QByteArray> accountingReport(QString clientId, AccountingReport report, QDate startDate,
                                             QDate endDate, std::optional<qint64> salesTaxOid,
                                             AccountingExportFormat format);
    QCoro::Task<> saveQuorvaneApiKey(QString clientId, QString apiKey);
    QCoro::Task<ClientAccountingStatus> accountingStatus(QString clientId);
    QCoro::Task<TrialBalanceDraft> trialBalance(QString clientId, QDate date);
    QCoro::Task<> registerQuorvane(QString clientId, QuorvaneRegistrationRequest registration);
    QCoro::Task<QUrl> accountingPortal(QString clientId);
    QCoro::Task<QByteArray> invoiceReport(QString invoiceId, AccountingExportFormat format);

private:
    // Both are dereferenced without a null test, so the constructor must be given real objects.
    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
};

} // namespace app
