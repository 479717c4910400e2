/*
 * Routes the controller's operations to area objects that share one core and one backend. The
 * constructor picks the backend, builds the areas over it and hands the backend a way to reload
 * payments. Reads come from the held state in the core, whose notifications reach changed()
 * through a callback; loads and saves run as coroutines in the areas. Feature repositories are
 * built on first use and send through the virtual request methods, which lead to the service
 * gates. dispose() closes the core and then the backend, while the destructor only marks the core,
 * so that requests still suspended can end on it.
 */
#include "state/practice_controller.h"

#include <stdexcept>

#include <QPointer>

#include "data/accounting/tax_slips_repository.h"
#include "data/email/email_repository.h"
#include "data/practice/practice_repository.h"
#include "data/working_papers/working_papers_repository.h"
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
#include "models/practice/receive_payment_draft.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/working_papers/trial_balance_draft.h"
#include "state/accounting_area.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/controller_core.h"
#include "state/demo_backend.h"
#include "state/payments_area.h"
#include "state/practice_controller_guards.h"
#include "state/records_area.h"
#include "state/service_backend.h"
#include "state/service_gates.h"
#include "state/window_snapshot.h"
#include "state/work_plans_area.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The backend is chosen once: the practice service with the session the controller is built with,
// or the sample practice.
std::shared_ptr<PracticeBackend> chooseBackend(AuthController& auth,
                                               const std::shared_ptr<ControllerCore>& core) {
    // The core decides whether this is demo mode, so it must exist before the backend is chosen.
    // The demo backend gets the core alone, with no API client or token.
    if (core->builtInDemo())
        return std::make_shared<DemoBackend>(core);
    // The factory is read when the gateway is first needed, so a feature may register late.
    std::shared_ptr<AppServices> services = auth.sharedServices();
    // The lambda holds the services by shared_ptr, so they stay alive for as long as the
    // repository keeps this factory, whatever happens to the AuthController.
    AccountingGateway::Factory factory = [services](std::unique_ptr<ApiClient> accountingApi,
                                                    ApiClient& practiceApi, const QString& token) {
        // Calling an empty std::function would throw std::bad_function_call, which says nothing
        // about the cause; this names the missing registration instead.
        if (!services->accountingGatewayFactory)
            throw std::logic_error("No accounting gateway has been registered.");
        // Ownership of the accounting client passes to the registered factory, while the practice
        // client is only lent by reference and must outlive its use there.
        return services->accountingGatewayFactory(std::move(accountingApi), practiceApi, token);
    };
    return std::make_shared<ServiceBackend>(
        core, std::make_shared<PracticeRepository>(auth.apiClient(), core->token(), std::move(factory)));
}

} // namespace

PracticeController::PracticeController(AuthController& auth, QObject* parent)
    : QObject(parent) {
    // The callback below is stored in the core, which the areas also share and which can outlive
    // this object. A QPointer turns null when the controller is destroyed, so a late notification
    // does nothing, where a plain this would dangle.
    QPointer<PracticeController> self(this);
    m_core = std::make_shared<ControllerCore>(auth, [self] {
        if (self)
            Q_EMIT self->changed();
    });
    // The order of these lines matters, because each constructor takes its shared pointers as they
    // are at that moment: the backend needs the core, the areas need both, and the gates need the
    // accounting area. Building the gates earlier would hand them a null area.
    m_backend = chooseBackend(auth, m_core);
    m_records = std::make_shared<RecordsArea>(m_core, m_backend);
    m_workPlans = std::make_shared<WorkPlansArea>(m_core, m_backend);
    m_payments = std::make_shared<PaymentsArea>(m_core, m_backend);
    m_accounting = std::make_shared<AccountingArea>(m_core, m_backend);
    m_gates = std::make_shared<ServiceGates>(m_core, m_backend, m_accounting);
    // A refresh (and a payment edit) reloads the payments through their shared load.
    std::weak_ptr<PaymentsArea> payments = m_payments;
    // The backend holds this callback and the payments area is given the backend, so an owning
    // capture here could make the two keep each other alive. The locked pointer lives in the
    // coroutine's frame and holds the area until the load ends; if the area is already gone, the
    // task completes without loading. It calls the area directly, so an override of loadPayments()
    // is not involved.
    m_backend->setPaymentsReload([payments]() -> QCoro::Task<> {
        if (const auto area = payments.lock())
            co_await area->loadPayments();
    });
}

PracticeController::~PracticeController() {
    // Requests still running finish on the core, find it closed and end.
    m_core->markGone();
}

QString PracticeController::closedMessage() {
    return ControllerCore::closedMessage();
}

QString PracticeController::demoAccountingMessage() {
    return DemoBackend::accountingRefusal();
}

// ---- Identity ----------------------------------------------------------------------------------

bool PracticeController::isDemo() const {
    return m_backend->isDemo();
}

AuthController* PracticeController::auth() const {
    return m_core->auth();
}

QString PracticeController::workingPapersIdentity() const {
    return m_core->username();
}

bool PracticeController::isDisposed() const {
    return m_core->isDisposed();
}

AppServices& PracticeController::services() const {
    return m_core->services();
}

PracticeRepository* PracticeController::repository() const {
    return m_backend->repository();
}

// ---- Held state --------------------------------------------------------------------------------

const PracticeHeldState& PracticeController::held() const {
    // The reference is to the one live state, whose contents are replaced in place when a snapshot
    // is applied. Code that suspends should copy what it needs, not keep a reference into one of
    // its lists across a co_await.
    return m_core->held;
}

QList<PracticeRecord> PracticeController::records(RecordKind kind) const {
    return m_core->held.records(kind);
}

std::optional<PracticeRecord> PracticeController::find(RecordKind kind, const QString& id) const {
    return m_core->held.find(kind, id);
}

// Joins the kinds in the order of allRecordKinds. With two records of the first kind and three of
// the second, the second kind starts at index 2.
QList<PracticeRecord> PracticeController::allRecords() const {
    QList<PracticeRecord> all;
    for (RecordKind kind : allRecordKinds)
        all += records(kind);
    return all;
}

std::optional<QString> PracticeController::error(RecordKind kind) const {
    // Uses find() and not operator[], which would insert an empty text for a kind without an error
    // and make it look failed on the next read.
    const auto it = m_core->held.errors.find(kind);
    if (it == m_core->held.errors.end())
        return std::nullopt;
    return it->second;
}

void PracticeController::notify() {
    m_core->notify();
}

void PracticeController::throwIfClosed() const {
    m_core->throwIfClosed();
}

void PracticeController::dispose() {
    // A second call returns here, so the backend is disposed at most once through this method.
    if (m_core->isDisposed())
        return;
    // The core is closed first, so that whatever the backend's disposal sets off already finds it
    // closed.
    m_core->close();
    m_backend->dispose();
    // The null receiver and slot act as wildcards: connections to changed() are dropped whoever
    // made them, while this object's other signals stay connected.
    disconnect(this, &PracticeController::changed, nullptr, nullptr);
}

// ---- Loading and saving ------------------------------------------------------------------------

QCoro::Task<> PracticeController::initialize() {
    co_await m_backend->initialize();
}

QCoro::Task<> PracticeController::refresh() {
    // A refresh asked for while another runs returns at once and does not wait for it, so the end
    // of this await does not prove that the data is fresh. Payment loads differ: they join the
    // running one.
    if (m_core->held.refreshing || m_core->isDisposed())
        co_return;
    co_await m_backend->refresh();
}

// Parameters are taken by value here and in the other coroutines because they are stored in the
// coroutine's frame. A reference could dangle once the caller has moved on during a suspension.
QCoro::Task<> PracticeController::save(RecordKind kind, QCborMap values, std::optional<QString> id) {
    co_await m_records->save(kind, std::move(values), std::move(id));
}

QCoro::Task<> PracticeController::updateStatus(PracticeRecord record, QString status) {
    QCborMap values;
    // A task's status is sent as its zero-based position in statuses(RecordKind::task), while
    // other kinds send the text. For a list A, B, C, the status C goes out as 2. The order of that
    // list is therefore part of the saved data, and the given status must be one of its entries.
    if (record.kind() == RecordKind::task)
        values.insert(u"Status"_s, qint64(statuses(RecordKind::task).indexOf(status)));
    else
        values.insert(u"Status"_s, status);
    // Goes through the virtual save(), so a client window's override also handles status changes.
    // The map holds the status alone, and the record's id makes this an update.
    co_await save(record.kind(), values, record.id());
}

// ---- Work and billing queries ------------------------------------------------------------------

bool PracticeController::billingAvailable() const {
    return RecordsArea::billingAvailable(m_core->held);
}

billing::BillingState PracticeController::billingState() const {
    return m_records->billingState();
}

QList<PracticeRecord> PracticeController::tasksForWork(const QString& workId) const {
    // The billing state is a temporary that ends with this statement, so the list is taken out by
    // value. A work without an entry in the index gives an empty list.
    return billingState().index->tasksByWork.value(workId);
}

bool PracticeController::allWorkTasksComplete(const PracticeRecord& work) const {
    return billing::allWorkTasksComplete(billingState(), work);
}

bool PracticeController::taskIsBilled(const PracticeRecord& task) const {
    // Reads the held invoices directly and needs no billing state, so the answer is only as
    // current as the last load of invoices.
    return billing::taskIsBilled(records(RecordKind::invoice), task);
}

QList<PracticeRecord> PracticeController::unbilledWorkTasks(const PracticeRecord& work) const {
    return billing::unbilledWorkTasks(billingState(), work);
}

QList<PracticeRecord>
PracticeController::completedUnbilledWorks(const std::optional<QString>& clientId) const {
    return billing::completedUnbilledWorks(billingState(), clientId);
}

QList<QCborMap> PracticeController::taskTypes() const {
    // Draws on the held templates as well as the tasks, so the answer can change once the
    // templates have loaded.
    return billing::taskTypes(records(RecordKind::task), m_core->held.workTemplates);
}

// ---- Service gates -----------------------------------------------------------------------------

QCoro::Task<QCborValue> PracticeController::taxSlipsRequest(QString clientId, QString method, QString path,
                                                            std::optional<QueryItems> query,
                                                            std::optional<QCborValue> body, bool binary) {
    co_return co_await m_gates->taxSlipsRequest(std::move(clientId), std::move(method), std::move(path),
                                                std::move(query), std::move(body), binary);
}

QCoro::Task<QCborValue> PracticeController::emailRequest(QString method, QString path,
                                                         std::optional<QueryItems> query,
                                                         std::optional<QCborValue> body, bool binary) {
    co_return co_await m_gates->emailRequest(std::move(method), std::move(path), std::move(query),
                                             std::move(body), binary);
}

QCoro::Task<QCborValue> PracticeController::workingPapersRequest(QString method, QString path,
                                                                 std::optional<QueryItems> query,
                                                                 std::optional<QCborValue> body) {
    co_return co_await m_gates->workingPapersRequest(std::move(method), std::move(path), std::move(query),
                                                     std::move(body));
}

PracticeController::TaxSlipsRequestFunction PracticeController::taxSlipsRequestFunction() {
    // Captures a plain this, so the function must not be called after the controller is destroyed.
    // The repository made by taxSlips() is kept in a slot of this controller.
    return [this](QString clientId, QString method, QString path, std::optional<QueryItems> query,
                  std::optional<QCborValue> body, bool binary) {
        return taxSlipsRequest(std::move(clientId), std::move(method), std::move(path), std::move(query),
                               std::move(body), binary);
    };
}

PracticeController::EmailRequestFunction PracticeController::emailRequestFunction() {
    // Holds a plain this under the same condition as the tax slips function: the controller has to
    // be alive at each call.
    return [this](QString method, QString path, std::optional<QueryItems> query,
                  std::optional<QCborValue> body, bool binary) {
        return emailRequest(std::move(method), std::move(path), std::move(query), std::move(body), binary);
    };
}

PracticeController::WorkingPapersRequestFunction PracticeController::workingPapersRequestFunction() {
    // A listing or a load sends again after each answer, by then perhaps from a deleted
    // controller: it then fails as closed.
    return [self = QPointer<PracticeController>(this)](
               QString method, QString path, std::optional<QueryItems> query,
               std::optional<QCborValue> body) -> QCoro::Task<QCborValue> {
        // This lambda is a plain function, not a coroutine, so the exception leaves the call
        // itself and not the returned task; a caller that calls and awaits in one expression sees
        // no difference. closedMessage() is static, which lets this path run without a controller.
        if (!self)
            throw ApiException(closedMessage());
        return self->workingPapersRequest(std::move(method), std::move(path), std::move(query),
                                          std::move(body));
    };
}

WorkingPapersRepository& PracticeController::workingPapers() {
    // The slot is a shared_ptr<void> that is cast back to the type named here, so a slot must be
    // used with one repository type only. The request function is built on each call, but is
    // dropped unused once the slot is filled.
    return lazyRepository<WorkingPapersRepository>(m_workingPapers, workingPapersRequestFunction());
}

TaxSlipsRepository& PracticeController::taxSlips() {
    return lazyRepository<TaxSlipsRepository>(m_taxSlips, taxSlipsRequestFunction());
}

EmailRepository& PracticeController::email() {
    return lazyRepository<EmailRepository>(m_email, emailRequestFunction());
}

AccountingGateway& PracticeController::accountingGateway() {
    return m_backend->accountingGateway();
}

// ---- Accounting --------------------------------------------------------------------------------

QCoro::Task<QUrl> PracticeController::accountingPortal(QString clientId) {
    // Arguments are moved on to the area, here and in the operations below, so they must not be
    // read again after the call has been made.
    co_return co_await m_accounting->accountingPortal(std::move(clientId));
}

QCoro::Task<QByteArray> PracticeController::invoiceReport(QString invoiceId, AccountingExportFormat format) {
    co_return co_await m_accounting->invoiceReport(std::move(invoiceId), format);
}

QCoro::Task<LedgerPage> PracticeController::generalLedger(QString clientId, LedgerQuery query) {
    co_return co_await m_accounting->generalLedger(std::move(clientId), std::move(query));
}

QCoro::Task<QList<LedgerAccount>> PracticeController::ledgerAccounts(QString clientId) {
    co_return co_await m_accounting->ledgerAccounts(std::move(clientId));
}

QCoro::Task<QList<AccountingSalesTax>> PracticeController::accountingSalesTaxes(QString clientId) {
    co_return co_await m_accounting->accountingSalesTaxes(std::move(clientId));
}

QCoro::Task<QByteArray> PracticeController::accountingReport(QString clientId, AccountingReport report,
                                                             QDate startDate, QDate endDate,
                                                             std::optional<qint64> salesTaxOid,
                                                             AccountingExportFormat format) {
    co_return co_await m_accounting->accountingReport(std::move(clientId), report, startDate, endDate,
                                                      salesTaxOid, format);
}

QCoro::Task<> PracticeController::saveQuorvaneApiKey(QString clientId, QString apiKey) {
    co_await m_accounting->saveQuorvaneApiKey(std::move(clientId), std::move(apiKey));
}

QCoro::Task<ClientAccountingStatus> PracticeController::accountingStatus(QString clientId) {
    co_return co_await m_accounting->accountingStatus(std::move(clientId));
}

QCoro::Task<TrialBalanceDraft> PracticeController::trialBalance(QString clientId, QDate date) {
    co_return co_await m_accounting->trialBalance(std::move(clientId), date);
}

QCoro::Task<> PracticeController::registerQuorvane(QString clientId,
                                                   QuorvaneRegistrationRequest registration) {
    // Unlike the other accounting operations, this one is not virtual: a call on a client window's
    // controller runs this same body.
    co_await m_accounting->registerQuorvane(std::move(clientId), std::move(registration));
}

// ---- Work plans and lookups --------------------------------------------------------------------

QCoro::Task<> PracticeController::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    // The shared pointer keeps the plan alive until the save ends, even if the form that started
    // it has been closed meanwhile.
    co_await m_workPlans->saveWorkPlan(std::move(plan), asTemplate);
}

QCoro::Task<QList<WorkTemplate>> PracticeController::loadWorkTemplates(bool refresh) {
    co_return co_await m_workPlans->loadWorkTemplates(refresh);
}

QCoro::Task<QList<QCborMap>> PracticeController::loadWorkTypes() {
    co_return co_await m_workPlans->loadWorkTypes();
}

QCoro::Task<QList<QCborMap>> PracticeController::loadMembers() {
    co_return co_await m_workPlans->loadMembers();
}

QCoro::Task<QList<TaskComment>> PracticeController::loadTaskComments(QString taskId) {
    co_return co_await m_workPlans->loadTaskComments(std::move(taskId));
}

QCoro::Task<> PracticeController::addTaskComment(QString taskId, QString text) {
    co_await m_workPlans->addTaskComment(std::move(taskId), std::move(text));
}

QCoro::Task<QList<InvoiceTax>> PracticeController::invoiceTaxes() {
    // Invoice taxes are loaded by the work plans area along with the other lookups, not by the
    // payments area.
    co_return co_await m_workPlans->invoiceTaxes();
}

// ---- Payments ----------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> PracticeController::loadPayments() {
    co_return co_await m_payments->loadPayments();
}

QCoro::Task<> PracticeController::receivePayment(ReceivePaymentDraft draft) {
    // New and edited payments share savePayment(): no id means a new payment, and updatePayment()
    // passes the id of the one to change.
    co_await m_payments->savePayment(std::nullopt, std::move(draft));
}

QCoro::Task<> PracticeController::updatePayment(QString paymentId, ReceivePaymentDraft draft) {
    co_await m_payments->savePayment(std::move(paymentId), std::move(draft));
}

QCoro::Task<QList<QCborMap>> PracticeController::receivePaymentDetails(QString paymentId) {
    co_return co_await m_payments->receivePaymentDetails(std::move(paymentId));
}

QCoro::Task<QList<PaymentAccount>> PracticeController::paymentAccounts() {
    co_return co_await m_payments->paymentAccounts();
}

QCoro::Task<> PracticeController::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    co_await m_payments->savePaymentAccount(std::move(values), std::move(accountId));
}

QCoro::Task<QList<QCborMap>> PracticeController::paymentCurrencies() {
    co_return co_await m_payments->paymentCurrencies();
}

QCoro::Task<QList<QCborMap>> PracticeController::paymentAccountTypes() {
    co_return co_await m_payments->paymentAccountTypes();
}

bool PracticeController::canReceivePayment(const PracticeRecord& record) const {
    // A static function over the held state, like the balances below: it sends no request and can
    // be asked synchronously while a screen renders.
    return PaymentsArea::canReceivePayment(m_core->held, record);
}

QList<std::pair<QString, double>>
PracticeController::clientOutstandingBalances(const QString& clientId) const {
    return PaymentsArea::clientOutstandingBalances(m_core->held, clientId);
}

const QList<PaymentAccount>& PracticeController::demoAccounts() const {
    return m_core->demoAccounts;
}

QCborMap PracticeController::hydrate(const QCborMap& values) const {
    // Works on the held state whichever backend was chosen. The mode is not checked here or in
    // syncDemoRelations(), so keeping both to demo mode is up to the caller.
    return DemoBackend::hydrate(m_core->held, values);
}

void PracticeController::syncDemoRelations() {
    // Only the held state is passed, so nothing is emitted from here; a caller that wants the
    // screens to follow has to notify afterwards.
    DemoBackend::syncRelations(m_core->held);
}

// ---- Window snapshot ---------------------------------------------------------------------------

QCborMap PracticeController::windowSnapshot() const {
    // The app:: prefix is needed because this member hides the free function of the same name. The
    // mode is read from the backend and not through the virtual isDemo(), so an override does not
    // change what the snapshot says.
    return app::windowSnapshot(m_core->held, m_backend->isDemo(), m_core->username());
}

void PracticeController::applyWindowSnapshot(const QCborMap& snapshot) {
    // The replaced state is dropped when this statement ends, which is after the listeners have
    // been notified.
    exchangeForWindowSnapshot(snapshot);
}

PracticeHeldState PracticeController::exchangeForWindowSnapshot(const QCborMap& snapshot) {
    // After disposal the snapshot is not even parsed: the held state stays as it is and the caller
    // gets an empty one.
    if (m_core->isDisposed())
        return {};
    // The new state is built in full, from the current one and the snapshot, before std::exchange
    // touches anything. If the parsing throws, the held state is unchanged and no notification
    // goes out.
    PracticeHeldState previous = std::exchange(m_core->held, appliedWindowSnapshot(m_core->held, snapshot));
    // Comes after the swap, so that listeners read the new state, and before the return, while the
    // old one is still held in a local.
    notify();
    return previous;
}

} // namespace app
