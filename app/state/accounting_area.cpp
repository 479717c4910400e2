/*
 * Turns each accounting call into a deferred operation and runs it behind the checks that belong
 * to it. Most calls go through accountingRequest to the accounting gateway; the portal link and
 * the invoice report make their own checks and use other request wrappers of the core. The
 * operation is wrapped in a function because a QCoro task starts as soon as it is called, which
 * must not happen before the checks pass. The area caches no answers, so a repeated call asks
 * again.
 */
#include "state/accounting_area.h"

#include "data/practice/accounting_gateway.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/working_papers/trial_balance_draft.h"

using namespace Qt::StringLiterals;

namespace app {

// The operations are named, not temporaries of the co_await expression: g++ 12 destroys those
// twice. They hold the backend, never the area.

AccountingArea::AccountingArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend)
    : m_core(std::move(core))
    , m_backend(std::move(backend)) {}

// The arguments are taken by value because the coroutine may be suspended after the caller's own
// variables have gone.
QCoro::Task<LedgerPage> AccountingArea::generalLedger(QString clientId, LedgerQuery query) {
    // The inner coroutine reads its captures from the closure and not from its own frame, so the
    // function object must stay alive until the task it returned has finished. Moving it into
    // accountingRequest hands that duty over.
    std::function<QCoro::Task<LedgerPage>()> operation = [backend = m_backend, clientId,
                                                          query]() -> QCoro::Task<LedgerPage> {
        co_return co_await backend->accountingGateway().ledger(clientId, query);
    };
    co_return co_await accountingRequest<LedgerPage>(std::move(operation));
}

QCoro::Task<QList<LedgerAccount>> AccountingArea::ledgerAccounts(QString clientId) {
    std::function<QCoro::Task<QList<LedgerAccount>>()> operation =
        [backend = m_backend, clientId]() -> QCoro::Task<QList<LedgerAccount>> {
        // The gateway is fetched when the operation runs, not when it is built, so
        // requireAccounting() has already passed by then.
        co_return co_await backend->accountingGateway().accounts(clientId);
    };
    co_return co_await accountingRequest<QList<LedgerAccount>>(std::move(operation));
}

QCoro::Task<QList<AccountingSalesTax>> AccountingArea::accountingSalesTaxes(QString clientId) {
    std::function<QCoro::Task<QList<AccountingSalesTax>>()> operation =
        [backend = m_backend, clientId]() -> QCoro::Task<QList<AccountingSalesTax>> {
        co_return co_await backend->accountingGateway().salesTaxes(clientId);
    };
    co_return co_await accountingRequest<QList<AccountingSalesTax>>(std::move(operation));
}

QCoro::Task<QByteArray> AccountingArea::accountingReport(QString clientId, AccountingReport report,
                                                         QDate startDate, QDate endDate,
                                                         std::optional<qint64> salesTaxOid,
                                                         AccountingExportFormat format) {
    std::function<QCoro::Task<QByteArray>()> operation = [backend = m_backend, clientId, report, startDate,
                                                          endDate, salesTaxOid,
                                                          format]() -> QCoro::Task<QByteArray> {
        // The gateway takes the end date before the start date, the reverse of this method's own
        // order. Both are QDate, so the compiler would not notice a swap. An empty salesTaxOid is
        // handed on as it is.
        co_return co_await backend->accountingGateway().report(clientId, report, endDate, startDate,
                                                               salesTaxOid, format);
    };
    co_return co_await accountingRequest<QByteArray>(std::move(operation));
}

QCoro::Task<> AccountingArea::saveQuorvaneApiKey(QString clientId, QString apiKey) {
    std::function<QCoro::Task<>()> operation = [backend = m_backend, clientId, apiKey]() -> QCoro::Task<> {
        co_await backend->accountingGateway().saveApiKey(clientId, apiKey);
    };
    // There is no result to return: finishing without an exception is the sign of success.
    co_await accountingRequest<void>(std::move(operation));
}

QCoro::Task<ClientAccountingStatus> AccountingArea::accountingStatus(QString clientId) {
    // Without a session the answer comes at once, even after dispose.
    if (const auto fixed = m_backend->fixedAccountingStatus())
        co_return *fixed;
    // With no fixed status the call meets the same closed and accounting checks as the others. A
    // fixed one skips both and never asks the gateway.
    std::function<QCoro::Task<ClientAccountingStatus>()> operation =
        [backend = m_backend, clientId]() -> QCoro::Task<ClientAccountingStatus> {
        co_return co_await backend->accountingGateway().status(clientId);
    };
    co_return co_await accountingRequest<ClientAccountingStatus>(std::move(operation));
}

QCoro::Task<TrialBalanceDraft> AccountingArea::trialBalance(QString clientId, QDate date) {
    std::function<QCoro::Task<TrialBalanceDraft>()> operation = [backend = m_backend, clientId,
                                                                 date]() -> QCoro::Task<TrialBalanceDraft> {
        co_return co_await backend->accountingGateway().trialBalance(clientId, date);
    };
    co_return co_await accountingRequest<TrialBalanceDraft>(std::move(operation));
}

QCoro::Task<> AccountingArea::registerQuorvane(QString clientId, QuorvaneRegistrationRequest registration) {
    // The JSON body is made while the closure is built, before accountingRequest runs its checks,
    // so an exception from toJson() would come ahead of a closed or accounting refusal.
    std::function<QCoro::Task<>()> operation = [backend = m_backend, clientId,
                                                body = registration.toJson()]() -> QCoro::Task<> {
        // This goes to the backend itself and not to the gateway, yet still passes the accounting
        // checks.
        co_await backend->registerQuorvane(clientId, body);
    };
    co_await accountingRequest<void>(std::move(operation));
}

QCoro::Task<QUrl> AccountingArea::accountingPortal(QString clientId) {
    // Closed is tested before the session, so a closed workspace reports that and does not ask the
    // user to sign in. requireAccounting() plays no part here, as the gateway is not used.
    m_core->throwIfClosed();
    m_backend->requireSession(u"Sign in to open this client’s accounting."_s);
    // A plain function that hands on the backend's task. It is not a coroutine itself, unlike the
    // gateway operations above.
    std::function<QCoro::Task<QUrl>()> operation = [backend = m_backend, clientId] {
        return backend->accountingPortal(clientId);
    };
    co_return co_await m_core->paymentRequest<QUrl>(std::move(operation));
}

QCoro::Task<QByteArray> AccountingArea::invoiceReport(QString invoiceId, AccountingExportFormat format) {
    // Same checks in the same order as accountingPortal; only the sentence and the request wrapper
    // differ.
    m_core->throwIfClosed();
    m_backend->requireSession(u"Sign in to view the Invoice Report."_s);
    std::function<QCoro::Task<QByteArray>()> operation = [backend = m_backend, invoiceId, format] {
        return backend->invoiceReport(invoiceId, format);
    };
    // The bytes are returned even when the workspace closed meanwhile.
    co_return co_await m_core->withUnauthorizedRule<QByteArray>(std::move(operation));
}

} // namespace app
