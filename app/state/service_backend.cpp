/*
 * Carries out the practice operations against the repository and writes the answers into the held
 * state of the shared ControllerCore. Record loads run one task per kind and keep a failed fetch
 * as a message in held.errors, while most other operations let the failure reach their caller.
 * Loading methods either answer from the held state or fetch through the core's unauthorized rule.
 * Any operation can outlive its window, so each coroutine that writes held state after an await
 * first asks the core whether it is gone or disposed. Coroutines that need the backend itself
 * after an await keep it alive through shared_from_this.
 */
#include "state/service_backend.h"

#include "data/practice/practice_repository.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/controller_core.h"
#include "state/work_plans_area.h"

using namespace Qt::StringLiterals;

namespace app {

// Defined in this unit, so whatever else derives from PracticeBackend must link with it.
PracticeBackend::~PracticeBackend() = default;

ServiceBackend::ServiceBackend(std::shared_ptr<ControllerCore> core,
                               std::shared_ptr<PracticeRepository> repository)
    : m_core(std::move(core))
    , m_repository(std::move(repository)) {}

ServiceBackend::~ServiceBackend() = default;

// Passes on to the repository only. Held state stays as it is, and fetches still in flight are
// dropped by the isDisposed checks on the core.
void ServiceBackend::dispose() {
    m_repository->dispose();
}

// ---- Records -------------------------------------------------------------------------------------

QCoro::Task<> ServiceBackend::initialize() {
    // When a refresh is already running this returns at once, so its end does not prove that
    // records are loaded.
    co_await refresh();
}

QCoro::Task<> ServiceBackend::refresh() {
    // The coroutine frame stores only a raw this, so the local shared pointer keeps the backend
    // alive across the awaits. It requires that the object is owned by a shared_ptr; otherwise
    // shared_from_this throws.
    const std::shared_ptr<ServiceBackend> self = shared_from_this();
    const std::shared_ptr<ControllerCore> core = m_core;
    // The flag keeps refreshes from overlapping: a second call does not wait for the first, it
    // simply returns.
    if (core->held.refreshing || core->isDisposed())
        co_return;
    core->held.refreshing = true;
    // Cleared before the loads start, so that old failures cannot hold back lastSynced at the end.
    core->held.errors.clear();
    // Listeners see the refreshing flag and the cleared errors before the first answer arrives;
    // the second notify shows the result.
    core->notify();
    co_await self->reloadAll();
    if (core->isGone())
        co_return;
    co_await self->reloadPayments();
    if (core->isGone())
        co_return;
    // Reached with failed kinds too, because reload stores a failed fetch in errors instead of
    // throwing it.
    core->held.loading = false;
    core->held.refreshing = false;
    // One failed kind is enough to keep the old time: if invoices fail and the other three load,
    // the three new lists are held but lastSynced does not move. A failed payment reload does not
    // count here, since reloadPayments drops its outcome.
    if (core->held.errors.empty())
        core->held.lastSynced = core->services().clock.now();
    core->notify();
}

// Payments are refreshed only once they have been loaded before; until then a refresh costs no
// payment request. Without a callback from setPaymentsReload there is nothing to run either.
QCoro::Task<> ServiceBackend::reloadPayments() {
    if (!m_core->held.paymentsLoaded || !m_reloadPayments)
        co_return;
    // Joins a payment load already in flight; its failure is held in paymentsError.
    const Settled<void> outcome = co_await settle(m_reloadPayments());
    Q_UNUSED(outcome);
}

QCoro::Task<> ServiceBackend::reloadAll() {
    // Tasks start at once, so the four kinds load side by side.
    QCoro::Task<> clients = reload(RecordKind::client);
    QCoro::Task<> works = reload(RecordKind::work);
    QCoro::Task<> tasks = reload(RecordKind::task);
    QCoro::Task<> invoices = reload(RecordKind::invoice);
    // The awaits only collect the results, so the wait is that of the slowest load and not the sum
    // of the four. Their order does not matter.
    co_await clients;
    co_await works;
    co_await tasks;
    co_await invoices;
}

// Replaces the held list of one kind. On failure the earlier list stays in place and only the
// error message for that kind changes. It makes no notify call of its own; refresh does that once
// for all kinds.
QCoro::Task<> ServiceBackend::reload(RecordKind kind) {
    // Local copies of both pointers, so nothing after the await reads this object.
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeRepository> repository = m_repository;
    if (core->isDisposed())
        co_return;
    // settle turns a thrown failure into a value, which lets the dispose check below run before
    // either result is handled.
    Settled<QList<PracticeRecord>> outcome = co_await settle(repository->fetch(kind));
    // After dispose the answer, good or bad, is dropped.
    if (core->isDisposed())
        co_return;
    if (!outcome.failed()) {
        core->held.loadedRecords[kind] = outcome.take();
        // Needed when reload runs outside refresh, as after saveRecord: errors was not cleared up
        // front then, and an old message would stay beside the fresh list.
        core->held.errors.erase(kind);
        co_return;
    }
    try {
        // Rethrown just to sort the failure by type: an ApiException brings its own message,
        // anything else gets a general one naming the kind.
        std::rethrow_exception(outcome.error);
    } catch (const ApiException& error) {
        core->held.errors[kind] = error.message();
    } catch (...) {
        core->held.errors[kind] = u"Unable to load "_s + pluralLabel(kind).toLower() + u". Please refresh."_s;
    }
    // Stands after the try block because C++ does not allow co_await inside a catch handler. The
    // message is already held when the rule runs.
    co_await core->applyUnauthorizedRule(outcome.error);
}

// A failed save leaves by its exception before any reload. After a successful one all four kinds
// are loaded again, not just the saved kind.
QCoro::Task<> ServiceBackend::saveRecord(RecordKind kind, QCborMap values, std::optional<QString> id) {
    const std::shared_ptr<ServiceBackend> self = shared_from_this();
    co_await m_repository->save(kind, std::move(values), std::move(id));
    if (!self->m_core->isGone())
        co_await self->reloadAll();
}

// ---- Work plans and lookups ------------------------------------------------------------------------

QCoro::Task<> ServiceBackend::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    // Saves the plan, brings the held state up to date, and on failure still reloads before the
    // caller learns of it. Only work plans reload the records; a template updates the held
    // templates instead.
    const std::shared_ptr<ServiceBackend> self = shared_from_this();
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeRepository> repository = m_repository;
    // Called anew at each decision rather than stored, since the window can close or the session
    // end while the save is awaited.
    const auto reloadWanted = [core, asTemplate] {
        const AuthController* auth = core->auth();
        return !asTemplate && !core->isGone() && !core->isDisposed() && auth &&
               (auth->session() || auth->isDemo());
    };
    // The captures of a coroutine lambda live in the function object, not in the coroutine frame,
    // so that object has to exist until the task ends.
    std::function<QCoro::Task<>()> saving = [self, core, repository, plan, asTemplate,
                                             reloadWanted]() -> QCoro::Task<> {
        co_await repository->saveWorkPlan(plan, asTemplate);
        // Only a CBOR true counts; a missing IsDefault or any other type leaves the other
        // templates alone.
        if (asTemplate && plan->values.value(u"IsDefault"_s) == QCborValue(true)) {
            // A copy, because held.workTemplates may be replaced while the loop is suspended. When
            // the core is gone the list is empty and the loop does nothing.
            const QList<WorkTemplate> held =
                core->isGone() ? QList<WorkTemplate>() : core->held.workTemplates;
            for (const WorkTemplate& other : held) {
                // The saved plan is skipped by its id. A plan without an id compares as an empty
                // string, so every held default with a non-empty id is then handled.
                if (other.isDefault() && other.id() != plan->id.value_or(QString()))
                    co_await repository->setWorkTemplateDefault(other.id());
            }
        }
        // Asked again after the awaits above, as rememberTemplate writes to the held state.
        if (asTemplate && !core->isGone())
            WorkPlansArea::rememberTemplate(core->held, *plan);
        if (!core->isGone())
            core->held.lastSynced = core->services().clock.now();
        if (reloadWanted())
            co_await self->reloadAll();
    };
    // The failure is kept in outcome so that the reload below can run first.
    const Settled<void> outcome = co_await settle(core->withUnauthorizedRule<void>(std::move(saving)));
    // So the lists show what the failed save did create.
    if (outcome.failed() && reloadWanted())
        co_await self->reloadAll();
    // Taken last, so a failure reaches the caller only after the lists were reloaded.
    outcome.take();
}

// One body for several lists: the member pointers choose which shared load, held list and loaded
// flag a call works on. Those three must belong together, or one list would be marked loaded by
// another's answer.
template <class T>
QCoro::Task<QList<T>> ServiceBackend::loadHeldList(SharedLoad<QList<T>> ServiceBackend::*shared,
                                                   QList<T> PracticeHeldState::*list,
                                                   bool PracticeHeldState::*loaded, bool refresh,
                                                   std::function<QCoro::Task<QList<T>>()> request) {
    const std::shared_ptr<ServiceBackend> self = shared_from_this();
    const std::shared_ptr<ControllerCore> core = m_core;
    // The flag decides, not the length of the list, so an empty answer also counts as loaded and
    // is not fetched again. With refresh set the held copy is passed over.
    if (core->held.*loaded && !refresh) {
        QList<T> held = core->held.*list;
        co_return held;
    }
    std::function<QCoro::Task<QList<T>>()> load = [core, list, loaded, request]() -> QCoro::Task<QList<T>> {
        QList<T> fetched = co_await core->withUnauthorizedRule<QList<T>>(request);
        // Throws instead of answering, so no caller receives a list that was never stored.
        if (core->isGone() || core->isDisposed())
            throw ApiException(ControllerCore::closedMessage());
        // List and flag are both set before notify, so a listener that reads them at once finds
        // them in step.
        core->held.*list = fetched;
        core->held.*loaded = true;
        core->notify();
        co_return fetched;
    };
    // The shared load is a member of this object, which self keeps alive until the run ends.
    co_return co_await ((*self).*shared).run(std::move(load));
}

QCoro::Task<QList<WorkTemplate>> ServiceBackend::loadWorkTemplates(bool refresh) {
    // Captures the repository pointer rather than this, so the request can run without the
    // backend.
    std::function<QCoro::Task<QList<WorkTemplate>>()> request = [repository = m_repository] {
        return repository->workTemplates();
    };
    co_return co_await loadHeldList<WorkTemplate>(
        &ServiceBackend::m_templatesLoad, &PracticeHeldState::workTemplates,
        &PracticeHeldState::templatesLoaded, refresh, std::move(request));
}

// Passes false for refresh, so once the list is held no call from here fetches it again.
QCoro::Task<QList<QCborMap>> ServiceBackend::loadWorkTypes() {
    std::function<QCoro::Task<QList<QCborMap>>()> request = [repository = m_repository] {
        return repository->workTypes();
    };
    co_return co_await loadHeldList<QCborMap>(&ServiceBackend::m_workTypesLoad, &PracticeHeldState::workTypes,
                                              &PracticeHeldState::workTypesLoaded, false, std::move(request));
}

// Has no loaded flag and no shared load: an empty held list means not loaded, so an empty answer
// is asked for again next time, and calls made side by side each send a request. When the core is
// gone the answer is still returned, just not stored.
QCoro::Task<QList<QCborMap>> ServiceBackend::loadMembers() {
    const std::shared_ptr<ControllerCore> core = m_core;
    if (!core->held.members.isEmpty()) {
        QList<QCborMap> held = core->held.members;
        co_return held;
    }
    std::function<QCoro::Task<QList<QCborMap>>()> request = [repository = m_repository] {
        return repository->users();
    };
    const QList<QCborMap> loaded = co_await core->withUnauthorizedRule<QList<QCborMap>>(std::move(request));
    if (!core->isGone())
        core->held.members = loaded;
    co_return loaded;
}

// The optional always holds a list here, even if it is empty.
QCoro::Task<std::optional<QList<TaskComment>>> ServiceBackend::fetchTaskComments(QString taskId) {
    std::function<QCoro::Task<QList<TaskComment>>()> request = [repository = m_repository, taskId] {
        return repository->taskComments(taskId);
    };
    const QList<TaskComment> comments =
        co_await m_core->withUnauthorizedRule<QList<TaskComment>>(std::move(request));
    co_return comments;
}

QCoro::Task<QCborMap> ServiceBackend::postTaskComment(QString taskId, QString text) {
    // A signed-in comment names its own user; the service refuses it without one.
    QCborMap author;
    const AuthController* auth = m_core->auth();
    // Without an AuthController or a session the four author fields are sent as empty strings.
    const auto session = auth ? auth->session() : std::nullopt;
    author.insert(u"Oid"_s, session ? session->userId() : QString());
    author.insert(u"FirstName"_s, session ? session->firstName() : QString());
    author.insert(u"LastName"_s, session ? session->lastName() : QString());
    author.insert(u"UserName"_s, session ? session->username() : QString());
    const TaskComment stored =
        co_await m_repository->addTaskComment(taskId, text, author, m_core->services().clock.now());
    // Answers with the comment as the repository returned it, not with the text passed in.
    co_return stored.json();
}

// Nothing is held, so each call sends its own request.
QCoro::Task<QList<InvoiceTax>> ServiceBackend::invoiceTaxes() {
    std::function<QCoro::Task<QList<InvoiceTax>>()> request = [repository = m_repository] {
        return repository->invoiceTaxes();
    };
    co_return co_await m_core->withUnauthorizedRule<QList<InvoiceTax>>(std::move(request));
}

// ---- Payments ------------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> ServiceBackend::fetchPayments() {
    // Stores nothing in the held state and does not apply the unauthorized rule; failures reach
    // the caller as thrown.
    co_return co_await m_repository->receivePayments();
}

// Loads the invoices again, and for an edit the payments too, one after the other, before a
// payment is stored.
QCoro::Task<> ServiceBackend::prepareForPayment(bool editing) {
    const std::shared_ptr<ServiceBackend> self = shared_from_this();
    // A failed fetch does not throw here; it shows only in held.errors, with the earlier invoices
    // still held.
    co_await self->reload(RecordKind::invoice);
    if (self->m_core->isGone())
        throw ApiException(ControllerCore::closedMessage());
    // Not wrapped in settle as in reloadPayments, so a failed payment load stops the edit. It also
    // runs when payments were never loaded.
    if (editing && self->m_reloadPayments)
        co_await self->m_reloadPayments();
}

// The last parameter, the payment accounts, has no name because this backend does not use it.
QCoro::Task<> ServiceBackend::storePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                                           QList<PaymentAllocation> earlier, QList<PaymentAccount>) {
    co_await m_repository->savePayment(std::move(draft), std::move(paymentId), std::move(earlier));
}

QCoro::Task<QList<QCborMap>> ServiceBackend::receivePaymentDetails(QString paymentId) {
    co_return co_await m_repository->receivePaymentDetails(std::move(paymentId));
}

QCoro::Task<QList<PaymentAccount>> ServiceBackend::paymentAccounts() {
    co_return co_await m_repository->paymentAccounts();
}

QCoro::Task<> ServiceBackend::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    co_await m_repository->savePaymentAccount(std::move(values), std::move(accountId));
}

QCoro::Task<QList<QCborMap>> ServiceBackend::paymentCurrencies() {
    co_return co_await m_repository->paymentCurrencies();
}

QCoro::Task<QList<QCborMap>> ServiceBackend::paymentAccountTypes() {
    co_return co_await m_repository->paymentAccountTypes();
}

// ---- Accounting and the raw requests ---------------------------------------------------------------

AccountingGateway& ServiceBackend::accountingGateway() {
    // The reference belongs to the repository and must not outlive it.
    return m_repository->accounting();
}

QCoro::Task<QUrl> ServiceBackend::accountingPortal(QString clientId) {
    co_return co_await m_repository->accountingPortal(std::move(clientId));
}

QCoro::Task<QByteArray> ServiceBackend::invoiceReport(QString invoiceId, AccountingExportFormat format) {
    co_return co_await m_repository->invoiceReport(std::move(invoiceId), format);
}

QCoro::Task<> ServiceBackend::registerQuorvane(QString clientId, QCborMap registration) {
    co_await m_repository->registerQuorvane(std::move(clientId), std::move(registration));
}

QCoro::Task<ApiResponse> ServiceBackend::practiceRequest(ApiRequest request) {
    // Set at the moment of sending and over any token already in the request, so callers such as
    // ServiceGates leave it empty.
    request.token = m_core->token();
    co_return co_await m_repository->api().requestWithResponse(std::move(request));
}

// ServiceGates relies on this to throw for an address off the practice origin.
QUrl ServiceBackend::practiceAddress(const QString& path) const {
    return m_repository->api().uri(path);
}

} // namespace app
