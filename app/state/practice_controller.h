#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/api_client.h"
#include "models/accounting/accounting_export_format.h"
#include "state/practice_held_state.h"

namespace app {

class AccountingArea;
class AccountingGateway;
class AuthController;
class ControllerCore;
class EmailRepository;
class PaymentAccount;
class PaymentsArea;
class PracticeBackend;
class PracticeRepository;
class RecordsArea;
class ServiceGates;
class TaskComment;
class TaxSlipsRepository;
class TrialBalanceDraft;
class WorkingPapersRepository;
class WorkPlan;
class WorkPlansArea;
enum class AccountingReport;
struct AccountingSalesTax;
struct AppServices;
struct ClientAccountingStatus;
struct InvoiceTax;
struct LedgerAccount;
struct LedgerPage;
struct LedgerQuery;
struct QuorvaneRegistrationRequest;
struct ReceivePaymentDraft;

namespace billing {
struct BillingState;
}

// The observable store of the practice's data for one shell (signed in or demo) or one client
// window, and the one gate through which screens reach the services. Emits changed() after every
// change. A thin facade: each area's work lives in a class of its own (records, work plans and
// lookups, payments, accounting, the service gates, the snapshot), over one backend chosen when the
// controller is built (the service, or the sample practice of demo mode). A client window's
// controller overrides the virtual operations.
class PracticeController : public QObject {
    Q_OBJECT

public:
    explicit PracticeController(AuthController& auth, QObject* parent = nullptr);
    ~PracticeController() override;

    // ---- Identity ------------------------------------------------------------------------------

    virtual bool isDemo() const;
    // The sign-in state the controller was built with; null once that is gone.
    AuthController* auth() const;
    virtual QString workingPapersIdentity() const;
    bool isDisposed() const;
    // The engine's clock, gate checks, gateway factory and time limits (the AuthController's).
    AppServices& services() const;
    // Tests and the accounting gateway's owner reach the repository through this; none in demo.
    PracticeRepository* repository() const;

    // ---- Held state ----------------------------------------------------------------------------

    QList<PracticeRecord> records(RecordKind kind) const;
    QList<PracticeRecord> clients() const { return records(RecordKind::client); }
    QList<PracticeRecord> works() const { return records(RecordKind::work); }
    QList<PracticeRecord> tasks() const { return records(RecordKind::task); }
    QList<PracticeRecord> invoices() const { return records(RecordKind::invoice); }
    std::optional<PracticeRecord> find(RecordKind kind, const QString& id) const;
    QList<PracticeRecord> allRecords() const;

    // Everything held, as the snapshot carries it.
    const PracticeHeldState& held() const;
    const std::map<RecordKind, QString>& errors() const { return held().errors; }
    std::optional<QString> error(RecordKind kind) const;
    const QStringList& pending() const { return held().pending; }
    bool isPending(const QString& key) const { return held().pending.contains(key); }
    bool loading() const { return held().loading; }
    bool refreshing() const { return held().refreshing; }
    const std::optional<QDateTime>& lastSynced() const { return held().lastSynced; }
    const QList<QCborMap>& members() const { return held().members; }
    const QList<WorkTemplate>& workTemplates() const { return held().workTemplates; }
    const QList<QCborMap>& workTypes() const { return held().workTypes; }
    bool templatesLoaded() const { return held().templatesLoaded; }
    bool workTypesLoaded() const { return held().workTypesLoaded; }
    const QList<ReceivedPayment>& payments() const { return held().payments; }
    const std::optional<QString>& paymentsError() const { return held().paymentsError; }
    bool paymentsLoading() const { return held().paymentsLoading; }
    bool paymentsLoaded() const { return held().paymentsLoaded; }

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
    // Made on first use on taxSlipsRequestFunction() and kept for the controller's life.
    TaxSlipsRepository& taxSlips();
    EmailRequestFunction emailRequestFunction();
    WorkingPapersRequestFunction workingPapersRequestFunction();

    // The e-mail screens' one way to the service: made on first use over emailRequestFunction and
    // kept for the controller's whole life.
    EmailRepository& email();
    // The working papers screens' one way to the service: made on first use over
    // workingPapersRequestFunction and kept for the controller's whole life.
    WorkingPapersRepository& workingPapers();

    // ---- Service gates: accounting operations --------------------------------------------------
    // Each runs through the accounting guard: closed, then the demo refusal, then the gateway, and
    // closed again when the answer arrives; the accounting service's own 401 never signs out.

    virtual QCoro::Task<QUrl> accountingPortal(QString clientId);
    virtual QCoro::Task<QByteArray>
    invoiceReport(QString invoiceId, AccountingExportFormat format = AccountingExportFormat::pdf);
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

    // ---- Work plans, templates, lookups, comments ----------------------------------------------

    // Saves a new work with its tasks, or a template with its task templates. Ids, flags and
    // removed ids are written into the shared plan as the save reaches them, so the form that
    // holds it can read them and retry.
    virtual QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate = false);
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

    // ---- Payments ------------------------------------------------------------------------------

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
    const QList<PaymentAccount>& demoAccounts() const;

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
    // applyWindowSnapshot, answering the state it replaced; that state is still alive while the
    // screens render the new one, so they never free it. Empty when disposed.
    PracticeHeldState exchangeForWindowSnapshot(const QCborMap& snapshot);

    // The guards of the feature gates, for operations added by subclasses and features (defined in
    // state/practice_controller_guards.h).
    template <class T> QCoro::Task<T> accountingRequest(std::function<QCoro::Task<T>()> operation);
    template <class T> QCoro::Task<T> paymentRequest(std::function<QCoro::Task<T>()> operation);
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

    ControllerCore& core() const { return *m_core; }

private:
    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
    std::shared_ptr<RecordsArea> m_records;
    std::shared_ptr<WorkPlansArea> m_workPlans;
    std::shared_ptr<PaymentsArea> m_payments;
    std::shared_ptr<AccountingArea> m_accounting;
    std::shared_ptr<ServiceGates> m_gates;
};

} // namespace app
