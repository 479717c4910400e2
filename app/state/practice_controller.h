#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/shared_load.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/accounting/accounting_export_format.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/practice/billing_queries.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/practice_record.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/received_payment.h"
#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"
#include "models/working_papers/trial_balance_draft.h"
#include "state/service_gate_checks.h"

namespace app {

class AccountingGateway;
struct AppServices;
class AuthController;
class EmailRepository;
class PracticeRepository;

// Everything the controller holds and a window snapshot carries. Kept in one place so the snapshot
// writes and applies exactly this.
struct PracticeHeldState {
    std::map<RecordKind, QList<PracticeRecord>> loadedRecords;
    std::map<RecordKind, QString> errors;
    // Keys of operations in flight, in the order they were entered.
    QStringList pending;
    bool loading = true;
    bool refreshing = false;
    std::optional<QDateTime> lastSynced;
    QList<QCborMap> members;
    QList<WorkTemplate> workTemplates;
    QList<QCborMap> workTypes;
    bool templatesLoaded = false;
    bool workTypesLoaded = false;
    QList<ReceivedPayment> payments;
    std::optional<QString> paymentsError;
    bool paymentsLoading = false;
    bool paymentsLoaded = false;
};

// The observable store of the practice's data for one shell (signed in or demo) or one client
// window, and the one gate through which screens reach the services. Emits changed() after every
// change. A client window's controller overrides the virtual operations.
class PracticeController : public QObject {
    Q_OBJECT

public:
    explicit PracticeController(AuthController& auth, QObject* parent = nullptr);
    ~PracticeController() override;

    // ---- Identity ------------------------------------------------------------------------------

    virtual bool isDemo() const;
    virtual QString workingPapersIdentity() const;
    bool isDisposed() const { return m_disposed; }
    // The engine's clock, gate checks, gateway factory and time limits (the AuthController's).
    AppServices& services() const;
    // Tests and the accounting gateway's owner reach the repository through this; none in demo.
    PracticeRepository* repository() const { return m_repository.get(); }

    // ---- Held state ----------------------------------------------------------------------------

    QList<PracticeRecord> records(RecordKind kind) const;
    QList<PracticeRecord> clients() const { return records(RecordKind::client); }
    QList<PracticeRecord> works() const { return records(RecordKind::work); }
    QList<PracticeRecord> tasks() const { return records(RecordKind::task); }
    QList<PracticeRecord> invoices() const { return records(RecordKind::invoice); }
    std::optional<PracticeRecord> find(RecordKind kind, const QString& id) const;
    QList<PracticeRecord> allRecords() const;

    const std::map<RecordKind, QString>& errors() const { return m_held.errors; }
    std::optional<QString> error(RecordKind kind) const;
    const QStringList& pending() const { return m_held.pending; }
    bool isPending(const QString& key) const { return m_held.pending.contains(key); }
    bool loading() const { return m_held.loading; }
    bool refreshing() const { return m_held.refreshing; }
    const std::optional<QDateTime>& lastSynced() const { return m_held.lastSynced; }
    const QList<QCborMap>& members() const { return m_held.members; }
    const QList<WorkTemplate>& workTemplates() const { return m_held.workTemplates; }
    const QList<QCborMap>& workTypes() const { return m_held.workTypes; }
    bool templatesLoaded() const { return m_held.templatesLoaded; }
    bool workTypesLoaded() const { return m_held.workTypesLoaded; }
    const QList<ReceivedPayment>& payments() const { return m_held.payments; }
    const std::optional<QString>& paymentsError() const { return m_held.paymentsError; }
    bool paymentsLoading() const { return m_held.paymentsLoading; }
    bool paymentsLoaded() const { return m_held.paymentsLoaded; }

    // ---- Loading and saving records ------------------------------------------------------------

    // Completes when the first load has ended. Called once after construction.
    virtual QCoro::Task<> initialize();
    // Never fails.
    virtual QCoro::Task<> refresh();
    // No id creates, an id updates. Fails with an ApiException or the request's failure.
    virtual QCoro::Task<> save(RecordKind kind, QCborMap values, std::optional<QString> id = std::nullopt);
    QCoro::Task<> updateStatus(PracticeRecord record, QString status);

    // Final: afterwards nothing notifies and every operation fails as closed.
    void dispose();

    // ---- Work and billing queries --------------------------------------------------------------

    bool billingAvailable() const;
    QList<PracticeRecord> tasksForWork(const QString& workId) const;
    bool allWorkTasksComplete(const PracticeRecord& work) const;
    // What the billing queries read of the held state.
    billing::BillingState billingState() const;

    // ---- Service gates: raw request functions --------------------------------------------------
    // Results are the answer's body: null for an empty answer, the JSON value, the text, or bytes.

    virtual QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path,
                                                    std::optional<QueryItems> query = std::nullopt,
                                                    std::optional<QCborValue> body = std::nullopt,
                                                    bool binary = false);
    virtual QCoro::Task<QCborValue> emailRequest(QString method, QString path,
                                                 std::optional<QueryItems> query = std::nullopt,
                                                 std::optional<QCborValue> body = std::nullopt,
                                                 bool binary = false);
    virtual QCoro::Task<QCborValue> workingPapersRequest(QString method, QString path,
                                                         std::optional<QueryItems> query = std::nullopt,
                                                         std::optional<QCborValue> body = std::nullopt);

    // The request functions handed to the feature repositories; bound to this controller's
    // overridable operations, so a client window's repositories forward without knowing it.
    using TaxSlipsRequestFunction = std::function<QCoro::Task<QCborValue>(
        QString clientId, QString method, QString path, std::optional<QueryItems> query,
        std::optional<QCborValue> body, bool binary)>;
    using EmailRequestFunction =
        std::function<QCoro::Task<QCborValue>(QString method, QString path, std::optional<QueryItems> query,
                                              std::optional<QCborValue> body, bool binary)>;
    using WorkingPapersRequestFunction = std::function<QCoro::Task<QCborValue>(
        QString method, QString path, std::optional<QueryItems> query, std::optional<QCborValue> body)>;
    TaxSlipsRequestFunction taxSlipsRequestFunction();
    EmailRequestFunction emailRequestFunction();
    WorkingPapersRequestFunction workingPapersRequestFunction();

    // The e-mail screens' one way to the service: made on first use over emailRequestFunction and
    // kept for the controller's whole life.
    EmailRepository& email();

    // ---- Service gates: accounting operations --------------------------------------------------

    virtual QCoro::Task<QUrl> accountingPortal(QString clientId);
    virtual QCoro::Task<QByteArray>
    invoiceReport(QString invoiceId, AccountingExportFormat format = AccountingExportFormat::pdf);

    // ---- Accounting operations (bodies in practice_controller_accounting.cpp) ------------------
    // Each runs through accountingRequest: closed, then the demo refusal, then the gateway, and
    // closed again when the answer arrives; the accounting service's own 401 never signs out.

    virtual QCoro::Task<LedgerPage> generalLedger(QString clientId, LedgerQuery query);
    virtual QCoro::Task<QList<LedgerAccount>> ledgerAccounts(QString clientId);
    virtual QCoro::Task<QList<AccountingSalesTax>> accountingSalesTaxes(QString clientId);
    // The start date is not read by reports taken as of one date.
    virtual QCoro::Task<QByteArray>
    accountingReport(QString clientId, AccountingReport report, QDate startDate, QDate endDate,
                     std::optional<qint64> salesTaxOid = std::nullopt,
                     AccountingExportFormat format = AccountingExportFormat::pdf);
    virtual QCoro::Task<> saveQuorvaneApiKey(QString clientId, QString apiKey);
    // Without a repository (demo) answers at once, not linked, even after dispose.
    virtual QCoro::Task<ClientAccountingStatus> accountingStatus(QString clientId);
    virtual QCoro::Task<TrialBalanceDraft> trialBalance(QString clientId, QDate date);
    // Sends the request's map form to the practice service; a 401 there signs out.
    QCoro::Task<> registerQuorvane(QString clientId, QuorvaneRegistrationRequest registration);

    // ---- Work plans, templates, lookups, comments, payments ------------------------------------
    // (declared here by those features; bodies in their own practice_controller_*.cpp files)

    // Saves a new work with its tasks, or a template with its task templates. Ids, flags and
    // removed ids are written into the plan as the save reaches them, so the form can retry; the
    // caller keeps the plan alive until the save ends.
    virtual QCoro::Task<> saveWorkPlan(WorkPlan& plan, bool asTemplate = false);
    // One shared load in flight; a refresh joins a running one.
    virtual QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh = false);
    virtual QCoro::Task<QList<QCborMap>> loadWorkTypes();
    // Stores without notifying.
    virtual QCoro::Task<QList<QCborMap>> loadMembers();
    virtual QCoro::Task<QList<TaskComment>> loadTaskComments(QString taskId);
    virtual QCoro::Task<> addTaskComment(QString taskId, QString text);
    virtual QCoro::Task<QList<InvoiceTax>> invoiceTaxes();

    bool taskIsBilled(const PracticeRecord& task) const;
    QList<PracticeRecord> unbilledWorkTasks(const PracticeRecord& work) const;
    QList<PracticeRecord> completedUnbilledWorks(const std::optional<QString>& clientId) const;
    QList<QCborMap> taskTypes() const;

    // Joins a running payment load.
    virtual QCoro::Task<QList<ReceivedPayment>> loadPayments();
    virtual QCoro::Task<> receivePayment(ReceivePaymentDraft draft);
    virtual QCoro::Task<> updatePayment(QString paymentId, ReceivePaymentDraft draft);
    virtual QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId);
    virtual QCoro::Task<QList<PaymentAccount>> paymentAccounts();
    virtual QCoro::Task<> savePaymentAccount(QCborMap values,
                                             std::optional<QString> accountId = std::nullopt);
    virtual QCoro::Task<QList<QCborMap>> paymentCurrencies();
    virtual QCoro::Task<QList<QCborMap>> paymentAccountTypes();
    bool canReceivePayment(const PracticeRecord& record) const;
    // Currency name to amount, in order of first appearance.
    QList<std::pair<QString, double>> clientOutstandingBalances(const QString& clientId) const;
    // The deposit accounts of demo mode.
    const QList<PaymentAccount>& demoAccounts() const { return m_demoAccounts; }

    // Demo mode: a copy of the values whose references are filled in from held data.
    QCborMap hydrate(const QCborMap& values) const;
    // Demo mode: keeps the held records' embedded references, totals and flags consistent.
    void syncDemoRelations();

    // ---- Window snapshot -----------------------------------------------------------------------

    QCborMap windowSnapshot() const;
    // Parses the whole map first, then replaces the held state; a malformed snapshot throws
    // FormatError and changes nothing.
    void applyWindowSnapshot(const QCborMap& snapshot);

    static QString closedMessage();
    static QString demoAccountingMessage();

Q_SIGNALS:
    void changed();

protected:
    void notify();
    void throwIfClosed() const;

    // The two guards of every service gate. accountingRequest refuses in demo mode and never signs
    // out for the accounting service's own refusals; paymentRequest signs out for any 401.
    template <class T> QCoro::Task<T> accountingRequest(std::function<QCoro::Task<T>()> operation);
    template <class T> QCoro::Task<T> paymentRequest(std::function<QCoro::Task<T>()> operation);

    // Awaits the operation; when it fails with a 401 (one from the accounting service only when
    // accountingRefusalsSignOut), the 401 rule runs before the failure is thrown on.
    template <class T>
    QCoro::Task<T> withUnauthorizedRule(std::function<QCoro::Task<T>()> operation,
                                        bool accountingRefusalsSignOut = true);
    // The same, refused while closed and failing as closed when the workspace closed meanwhile.
    template <class T>
    QCoro::Task<T> openRequest(std::function<QCoro::Task<T>()> operation, bool accountingRefusalsSignOut);

    // Created on first use; throws OriginError while the accounting origin is invalid.
    AccountingGateway& accountingGateway();

    // A feature repository created on first use from its request function and then kept.
    template <class Repository, class Function>
    Repository& lazyRepository(std::shared_ptr<void>& slot, Function&& requestFunction) {
        if (!slot)
            slot = std::make_shared<Repository>(std::forward<Function>(requestFunction));
        return *static_cast<Repository*>(slot.get());
    }
    std::shared_ptr<void> m_workingPapers;
    std::shared_ptr<void> m_taxSlips;
    std::shared_ptr<void> m_email;

    // Waits for the sign-out as expired when a 401 reaches the controller while its own session
    // (or demo mode) is still the active one and the controller is open.
    QCoro::Task<> applyUnauthorizedRule(const ApiException& error);
    bool unauthorizedRuleApplies() const;

    // The held state; the snapshot writes and applies exactly this.
    PracticeHeldState m_held;

private:
    // ---- Work plans, lookups and payments (bodies in practice_controller_*.cpp) ----
    void rememberTemplate(const WorkPlan& plan);
    void saveDemoWorkPlan(WorkPlan& plan, bool asTemplate);
    void storeTaskComments(const QString& taskId, const QList<TaskComment>& comments);
    // A list held once loaded: answered from the held list, else from one shared request whose
    // answer is stored with its flag set.
    template <class T>
    QCoro::Task<QList<T>> loadHeldList(SharedLoad<QList<T>>& shared, QList<T> PracticeHeldState::*list,
                                       bool PracticeHeldState::*loaded, bool refresh,
                                       std::function<QCoro::Task<QList<T>>()> request);
    // Refuses with busyMessage while the key is pending, else enters it and notifies.
    void claimPending(const QString& key, const QString& busyMessage);
    // Claims the key and runs the operation; a 401 signs out (by the rule) before the key is left,
    // with a notification, whatever the outcome.
    QCoro::Task<> whilePending(QString key, QString busyMessage, std::function<QCoro::Task<>()> operation);
    QCoro::Task<> savePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft);
    QCoro::Task<QList<ReceivedPayment>> runPaymentLoad();
    void saveDemoPayment(const std::optional<QString>& paymentId, const ReceivePaymentDraft& draft,
                         const QList<PaymentAllocation>& earlier, const QList<PaymentAccount>& accounts);
    SharedLoad<QList<WorkTemplate>> m_templatesLoad;
    SharedLoad<QList<QCborMap>> m_workTypesLoad;
    SharedLoad<QList<ReceivedPayment>> m_paymentsLoad;
    QList<PaymentAccount> m_demoAccounts = initialDemoAccounts();
    static QList<PaymentAccount> initialDemoAccounts();

    // After a refresh: reloads the payments when they had been loaded (failures stay held there).
    QCoro::Task<> refreshPayments();
    QCoro::Task<> load(RecordKind kind);
    QCoro::Task<> loadAll();
    void validateInvoiceLines(const QCborMap& values, const std::optional<QString>& id) const;
    void saveDemo(RecordKind kind, const QCborMap& values, const std::optional<QString>& id);
    QCborMap hydrateInvoiceDetails(RecordKind kind, const QCborMap& values) const;
    void enterPending(const QString& key);
    void leavePending(const QString& key);

    AuthController& m_auth;
    // The identity the controller was built with; every gate uses it, never a later session.
    bool m_builtInDemo = false;
    QString m_token;
    QString m_sessionKey;
    QString m_username;
    std::unique_ptr<PracticeRepository> m_repository;
    bool m_disposed = false;
};

// ---- Guards ------------------------------------------------------------------------------------

template <class T>
QCoro::Task<T> PracticeController::withUnauthorizedRule(std::function<QCoro::Task<T>()> operation,
                                                        bool accountingRefusalsSignOut) {
    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    std::optional<ApiException> unauthorized;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation();
            co_return;
        } else {
            co_return co_await operation();
        }
    } catch (const ApiException& error) {
        failure = std::current_exception();
        if (error.statusCode() == 401 &&
            (accountingRefusalsSignOut || !dynamic_cast<const AccountingApiException*>(&error)))
            unauthorized = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unauthorized && self)
        co_await applyUnauthorizedRule(*unauthorized);
    std::rethrow_exception(failure);
}

template <class T>
QCoro::Task<T> PracticeController::openRequest(std::function<QCoro::Task<T>()> operation,
                                               bool accountingRefusalsSignOut) {
    throwIfClosed();
    if constexpr (std::is_void_v<T>) {
        co_await withUnauthorizedRule<void>(std::move(operation), accountingRefusalsSignOut);
        throwIfClosed();
    } else {
        T result = co_await withUnauthorizedRule<T>(std::move(operation), accountingRefusalsSignOut);
        throwIfClosed();
        co_return result;
    }
}

template <class T>
QCoro::Task<T> PracticeController::accountingRequest(std::function<QCoro::Task<T>()> operation) {
    throwIfClosed();
    if (!m_repository)
        throw AccountingApiException(demoAccountingMessage());
    co_return co_await openRequest<T>(std::move(operation), false);
}

template <class T>
QCoro::Task<T> PracticeController::paymentRequest(std::function<QCoro::Task<T>()> operation) {
    co_return co_await openRequest<T>(std::move(operation), true);
}

} // namespace app
