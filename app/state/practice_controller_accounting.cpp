/*
 * Runs a client's accounting work as coroutines that pack their arguments into one operation, hand
 * it to accountingRequest and await it. The template argument names the result type, and the two
 * saving methods use void because they give nothing back. Reads and the key upload reach the
 * service through accountingGateway(), while registration goes to the repository directly. No
 * answer is kept on the controller here, so each call asks again.
 */
#include "data/practice/accounting_gateway.h"
#include "data/practice/practice_repository.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {

// The operations are named, not temporaries of the co_await expression: g++ 12 destroys those
// twice.

QCoro::Task<LedgerPage> PracticeController::generalLedger(QString clientId, LedgerQuery query) {
    // A lambda coroutine reads its captures from the closure object, not from its own frame, so
    // the closure must live until the coroutine ends. Moving the std::function into
    // accountingRequest hands that lifetime over. The captures are copies and the arguments arrive
    // by value, because a reference could dangle once the method suspends.
    std::function<QCoro::Task<LedgerPage>()> operation = [=, this]() -> QCoro::Task<LedgerPage> {
        co_return co_await accountingGateway().ledger(clientId, query);
    };
    co_return co_await accountingRequest<LedgerPage>(std::move(operation));
}

QCoro::Task<QList<LedgerAccount>> PracticeController::ledgerAccounts(QString clientId) {
    std::function<QCoro::Task<QList<LedgerAccount>>()> operation =
        [=, this]() -> QCoro::Task<QList<LedgerAccount>> {
        // The gateway is looked up inside the operation, so the AccountingApiException it throws
        // without a repository is raised under accountingRequest, just like a failure of the call
        // itself.
        co_return co_await accountingGateway().accounts(clientId);
    };
    co_return co_await accountingRequest<QList<LedgerAccount>>(std::move(operation));
}

QCoro::Task<QList<AccountingSalesTax>> PracticeController::accountingSalesTaxes(QString clientId) {
    std::function<QCoro::Task<QList<AccountingSalesTax>>()> operation =
        [=, this]() -> QCoro::Task<QList<AccountingSalesTax>> {
        co_return co_await accountingGateway().salesTaxes(clientId);
    };
    co_return co_await accountingRequest<QList<AccountingSalesTax>>(std::move(operation));
}

QCoro::Task<QByteArray> PracticeController::accountingReport(QString clientId, AccountingReport report,
                                                             QDate startDate, QDate endDate,
                                                             std::optional<qint64> salesTaxOid,
                                                             AccountingExportFormat format) {
    std::function<QCoro::Task<QByteArray>()> operation = [=, this]() -> QCoro::Task<QByteArray> {
        co_return co_await accountingGateway().report(clientId, report, endDate, startDate, salesTaxOid,
                                                      format);
    };
    co_return co_await accountingRequest<QByteArray>(std::move(operation));
}

QCoro::Task<> PracticeController::saveQuorvaneApiKey(QString clientId, QString apiKey) {
    std::function<QCoro::Task<>()> operation = [=, this]() -> QCoro::Task<> {
        co_await accountingGateway().saveApiKey(clientId, apiKey);
    };
    co_await accountingRequest<void>(std::move(operation));
}

QCoro::Task<ClientAccountingStatus> PracticeController::accountingStatus(QString clientId) {
    // Without a repository a default status is the answer, where accountingGateway() would throw.
    // Callers can therefore ask for the status in demo mode without catching anything.
    if (!m_repository)
        co_return ClientAccountingStatus{};
    std::function<QCoro::Task<ClientAccountingStatus>()> operation =
        [=, this]() -> QCoro::Task<ClientAccountingStatus> {
        co_return co_await accountingGateway().status(clientId);
    };
    co_return co_await accountingRequest<ClientAccountingStatus>(std::move(operation));
}

QCoro::Task<TrialBalanceDraft> PracticeController::trialBalance(QString clientId, QDate date) {
    std::function<QCoro::Task<TrialBalanceDraft>()> operation = [=,
                                                                 this]() -> QCoro::Task<TrialBalanceDraft> {
        co_return co_await accountingGateway().trialBalance(clientId, date);
    };
    co_return co_await accountingRequest<TrialBalanceDraft>(std::move(operation));
}

QCoro::Task<> PracticeController::registerQuorvane(QString clientId,
                                                   QuorvaneRegistrationRequest registration) {
    std::function<QCoro::Task<>()> operation = [=, this]() -> QCoro::Task<> {
        co_await m_repository->registerQuorvane(clientId, registration.toJson());
    };
    co_await accountingRequest<void>(std::move(operation));
}

} // namespace app
