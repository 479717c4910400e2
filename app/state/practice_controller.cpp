#include "state/practice_controller.h"

#include <cmath>
#include <stdexcept>

#include <QCborArray>
#include <QPointer>
#include <QSet>

#include "data/practice/demo_data.h"
#include "data/practice/practice_repository.h"
#include "models/practice/billing_queries.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller_stamp.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QString alreadySavingMessage(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"A client is already being saved. Please wait and try again."_s;
    case RecordKind::work:
        return u"Work is already being saved. Please wait and try again."_s;
    case RecordKind::task:
        return u"A task is already being saved. Please wait and try again."_s;
    case RecordKind::invoice:
        return u"An invoice is already being saved. Please wait and try again."_s;
    }
    return {};
}

QString oidText(const QCborValue& reference) {
    return reference.isMap() ? jsonValueText(reference.toMap().value(u"Oid"_s)) : QString();
}

} // namespace

PracticeController::PracticeController(AuthController& auth, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_builtInDemo(auth.isDemo()) {
    if (!m_builtInDemo && auth.session()) {
        m_token = auth.session()->token();
        m_sessionKey = auth.session()->key();
        m_username = auth.session()->username();
    }
    if (!m_builtInDemo) {
        // The factory is read when the gateway is first needed, so a feature may register late.
        std::shared_ptr<AppServices> services = auth.sharedServices();
        AccountingGateway::Factory factory = [services](std::unique_ptr<ApiClient> accountingApi,
                                                        ApiClient& practiceApi, const QString& token) {
            if (!services->accountingGatewayFactory)
                throw std::logic_error("No accounting gateway has been registered.");
            return services->accountingGatewayFactory(std::move(accountingApi), practiceApi, token);
        };
        m_repository = std::make_unique<PracticeRepository>(auth.apiClient(), m_token, std::move(factory));
    }
}

AppServices& PracticeController::services() const {
    return m_auth.services();
}

PracticeController::~PracticeController() = default;

QString PracticeController::closedMessage() {
    return u"This workspace has been closed."_s;
}

QString PracticeController::demoAccountingMessage() {
    return u"Sign in and link this client to Quorvane to view the ledger and reports."_s;
}

// ---- Identity ----------------------------------------------------------------------------------

bool PracticeController::isDemo() const {
    return !m_repository;
}

QString PracticeController::workingPapersIdentity() const {
    return m_username;
}

// ---- Held state --------------------------------------------------------------------------------

QList<PracticeRecord> PracticeController::records(RecordKind kind) const {
    const auto it = m_held.loadedRecords.find(kind);
    return it == m_held.loadedRecords.end() ? QList<PracticeRecord>() : it->second;
}

std::optional<PracticeRecord> PracticeController::find(RecordKind kind, const QString& id) const {
    const auto it = m_held.loadedRecords.find(kind);
    if (it == m_held.loadedRecords.end())
        return std::nullopt;
    for (const PracticeRecord& record : it->second) {
        if (record.id() == id)
            return record;
    }
    return std::nullopt;
}

QList<PracticeRecord> PracticeController::allRecords() const {
    QList<PracticeRecord> all;
    for (RecordKind kind : allRecordKinds)
        all += records(kind);
    return all;
}

std::optional<QString> PracticeController::error(RecordKind kind) const {
    const auto it = m_held.errors.find(kind);
    if (it == m_held.errors.end())
        return std::nullopt;
    return it->second;
}

void PracticeController::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

void PracticeController::throwIfClosed() const {
    if (m_disposed)
        throw ApiException(closedMessage());
}

void PracticeController::enterPending(const QString& key) {
    if (!m_held.pending.contains(key))
        m_held.pending.append(key);
}

void PracticeController::leavePending(const QString& key) {
    m_held.pending.removeAll(key);
}

void PracticeController::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_repository)
        m_repository->dispose();
    disconnect(this, &PracticeController::changed, nullptr, nullptr);
}

// ---- The 401 rule ------------------------------------------------------------------------------

bool PracticeController::unauthorizedRuleApplies() const {
    if (m_disposed)
        return false;
    // Only the identity this controller was built with may be signed out by its late answers.
    if (m_builtInDemo)
        return m_auth.isDemo();
    const auto& session = m_auth.session();
    return session && session->key() == m_sessionKey && session->token() == m_token;
}

QCoro::Task<> PracticeController::applyUnauthorizedRule(const ApiException& error) {
    if (error.statusCode() != 401 || !unauthorizedRuleApplies())
        co_return;
    co_await m_auth.signOut(true);
}

// ---- Loading -----------------------------------------------------------------------------------

QCoro::Task<> PracticeController::initialize() {
    if (m_repository) {
        co_await refresh();
        co_return;
    }
    if (m_disposed)
        co_return;
    m_held.loadedRecords = createDemoData(services().clock.today());
    m_held.payments.clear();
    const QCborMap account = m_demoAccounts.isEmpty() ? createDemoAccount() : m_demoAccounts.first().json();
    for (const QCborMap& payment : createDemoPayments(records(RecordKind::invoice), account))
        m_held.payments.append(ReceivedPayment(payment));
    m_held.members = createDemoMembers();
    m_held.workTypes = createDemoWorkTypes();
    m_held.workTemplates = createDemoWorkTemplates();
    m_held.workTypesLoaded = true;
    m_held.templatesLoaded = true;
    m_held.loading = false;
    if (m_held.errors.empty())
        m_held.lastSynced = services().clock.now();
    notify();
}

QCoro::Task<> PracticeController::refresh() {
    if (m_held.refreshing || m_disposed)
        co_return;
    if (isDemo()) {
        m_held.lastSynced = services().clock.now();
        notify();
        co_return;
    }
    m_held.refreshing = true;
    m_held.errors.clear();
    notify();
    QPointer<PracticeController> self(this);
    co_await loadAll();
    if (!self)
        co_return;
    co_await refreshPayments();
    if (!self)
        co_return;
    m_held.loading = false;
    m_held.refreshing = false;
    if (m_held.errors.empty())
        m_held.lastSynced = services().clock.now();
    notify();
}

QCoro::Task<> PracticeController::refreshPayments() {
    if (!m_held.paymentsLoaded)
        co_return;
    try {
        // Joins a payment load already in flight; its failure is held in paymentsError.
        co_await loadPayments();
    } catch (...) {
    }
}

QCoro::Task<> PracticeController::loadAll() {
    // Tasks start at once, so the four kinds load side by side.
    QCoro::Task<> clients = load(RecordKind::client);
    QCoro::Task<> works = load(RecordKind::work);
    QCoro::Task<> tasks = load(RecordKind::task);
    QCoro::Task<> invoices = load(RecordKind::invoice);
    co_await clients;
    co_await works;
    co_await tasks;
    co_await invoices;
}

QCoro::Task<> PracticeController::load(RecordKind kind) {
    if (!m_repository || m_disposed)
        co_return;
    QPointer<PracticeController> self(this);
    std::optional<ApiException> unauthorized;
    try {
        QList<PracticeRecord> fetched = co_await m_repository->fetch(kind);
        if (!self || m_disposed)
            co_return;
        m_held.loadedRecords[kind] = std::move(fetched);
        m_held.errors.erase(kind);
    } catch (const ApiException& error) {
        if (!self || m_disposed)
            co_return;
        m_held.errors[kind] = error.message();
        if (error.statusCode() == 401)
            unauthorized = error;
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        m_held.errors[kind] = u"Unable to load "_s + pluralLabel(kind).toLower() + u". Please refresh."_s;
    }
    if (unauthorized)
        co_await applyUnauthorizedRule(*unauthorized);
}

// ---- Saving ------------------------------------------------------------------------------------

QCoro::Task<> PracticeController::save(RecordKind kind, QCborMap values, std::optional<QString> id) {
    throwIfClosed();
    if (kind == RecordKind::invoice && values.value(u"Details"_s).isArray())
        validateInvoiceLines(values, id);
    const QString key = name(kind) + u':' + (id ? *id : u"new"_s);
    QPointer<PracticeController> self(this);
    std::function<QCoro::Task<>()> saving = [this, self, kind, values, id]() -> QCoro::Task<> {
        if (m_repository) {
            co_await m_repository->save(kind, values, id);
            if (self)
                co_await loadAll();
        } else {
            saveDemo(kind, values, id);
        }
        if (self && m_held.errors.empty())
            m_held.lastSynced = services().clock.now();
    };
    // A second save under the same key would be lost while its caller believes it saved.
    co_await whilePending(key, alreadySavingMessage(kind), std::move(saving));
}

void PracticeController::claimPending(const QString& key, const QString& busyMessage) {
    if (isPending(key))
        throw ApiException(busyMessage);
    enterPending(key);
    notify();
}

QCoro::Task<> PracticeController::whilePending(QString key, QString busyMessage,
                                               std::function<QCoro::Task<>()> operation) {
    claimPending(key, busyMessage);
    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    try {
        co_await withUnauthorizedRule<void>(std::move(operation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        leavePending(key);
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PracticeController::updateStatus(PracticeRecord record, QString status) {
    QCborMap values;
    if (record.kind() == RecordKind::task)
        values.insert(u"Status"_s, qint64(statuses(RecordKind::task).indexOf(status)));
    else
        values.insert(u"Status"_s, status);
    co_await save(record.kind(), values, record.id());
}

void PracticeController::validateInvoiceLines(const QCborMap& values,
                                              const std::optional<QString>& id) const {
    if (!billingAvailable())
        throw ApiException(u"Refresh work, tasks and invoices before billing."_s);
    const QCborArray details = values.value(u"Details"_s).toArray();
    if (details.isEmpty())
        throw ApiException(u"Add at least one completed task to the invoice."_s);

    const std::optional<PracticeRecord> heldInvoice =
        id ? find(RecordKind::invoice, *id) : std::optional<PracticeRecord>();
    std::optional<QString> clientId;
    const QCborValue client = values.value(u"Client"_s);
    if (client.isMap() && client.toMap().contains(u"Oid"_s))
        clientId = jsonValueText(client.toMap().value(u"Oid"_s));
    else if (heldInvoice)
        clientId = heldInvoice->clientId();

    const QCborArray heldLines =
        heldInvoice ? heldInvoice->json().value(u"Details"_s).toArray() : QCborArray();
    QSet<QString> seen;
    for (const QCborValue& entry : details) {
        if (!entry.isMap())
            continue;
        const QCborMap line = entry.toMap();
        const QString amountText = jsonValueText(line.value(u"Amount"_s)).trimmed();
        bool ok = false;
        double amount = double(amountText.toLongLong(&ok));
        if (!ok)
            amount = amountText.toDouble(&ok);
        if (!ok || !std::isfinite(amount) || !(amount > 0))
            throw ApiException(u"Enter an amount greater than zero."_s);

        const QString taskId = oidText(line.value(u"Task"_s));
        if (taskId.isEmpty()) {
            if (id)
                continue;
            throw ApiException(u"Choose a completed task for each invoice item."_s);
        }
        if (seen.contains(taskId))
            throw ApiException(u"Each task can only appear once on an invoice."_s);
        seen.insert(taskId);

        const std::optional<PracticeRecord> task = find(RecordKind::task, taskId);
        if (id && heldInvoice) {
            const QString lineId = jsonValueText(line.value(u"Oid"_s));
            bool stays = false;
            for (const QCborValue& held : heldLines) {
                if (held.isMap() && !lineId.isEmpty() &&
                    jsonValueText(held.toMap().value(u"Oid"_s)) == lineId &&
                    oidText(held.toMap().value(u"Task"_s)) == taskId) {
                    stays = true;
                    break;
                }
            }
            if (stays && task && clientId && task->clientId() == *clientId)
                continue;
        }

        bool available = task && clientId && task->clientId() == *clientId &&
                         (task->status() == u"Completed"_s || task->status() == u"Paid"_s) &&
                         !task->json().value(u"Invoiced"_s).isTrue();
        if (available) {
            for (const PracticeRecord& invoice : records(RecordKind::invoice)) {
                const QCborValue lines = invoice.json().value(u"Details"_s);
                if (!lines.isArray())
                    continue;
                for (const QCborValue& held : lines.toArray()) {
                    if (held.isMap() && oidText(held.toMap().value(u"Task"_s)) == taskId) {
                        available = false;
                        break;
                    }
                }
                if (!available)
                    break;
            }
        }
        if (available) {
            const std::optional<PracticeRecord> work =
                find(RecordKind::work, oidText(task->json().value(u"Work"_s)));
            available = work && allWorkTasksComplete(*work);
        }
        if (!available)
            throw ApiException(
                u"A selected task is no longer available to bill. Refresh and choose completed, unbilled work."_s);
    }
}

void PracticeController::saveDemo(RecordKind kind, const QCborMap& values, const std::optional<QString>& id) {
    QList<PracticeRecord>& held = m_held.loadedRecords[kind];
    const QCborMap hydrated = hydrateInvoiceDetails(kind, values);
    if (!id) {
        QCborMap object;
        if (kind == RecordKind::task || kind == RecordKind::invoice) {
            qint64 largest = 0;
            for (const PracticeRecord& record : std::as_const(held)) {
                bool ok = false;
                const qint64 oid = record.id().toLongLong(&ok);
                if (ok && oid > largest)
                    largest = oid;
            }
            object.insert(u"Oid"_s, largest + 1);
        } else {
            object.insert(u"Oid"_s, QString(u"demo-"_s + QString::number(demoIdStamp())));
        }
        if (kind == RecordKind::invoice)
            object.insert(u"InvoiceNo"_s, qint64(held.size()) + 1065);
        for (auto it = hydrated.constBegin(); it != hydrated.constEnd(); ++it)
            object.insert(it.key(), it.value());
        held.prepend(PracticeRecord(kind, object));
    } else {
        for (PracticeRecord& record : held) {
            if (record.id() == *id) {
                record = record.updated(hydrated);
                break;
            }
        }
    }
    syncDemoRelations();
}

QCborMap PracticeController::hydrateInvoiceDetails(RecordKind kind, const QCborMap& values) const {
    QCborMap hydrated = hydrate(values);
    const QCborValue details = hydrated.value(u"Details"_s);
    if (kind != RecordKind::invoice || !details.isArray())
        return hydrated;
    QCborArray lines;
    const qint64 stamp = demoIdStamp();
    qint64 position = 0;
    for (const QCborValue& entry : details.toArray()) {
        if (!entry.isMap())
            continue;
        QCborMap line = entry.toMap();
        const QCborValue oid = line.value(u"Oid"_s);
        if (oid.isNull() || oid.isUndefined())
            line.insert(u"Oid"_s, QString(u"demo-line-"_s + QString::number(stamp) + u"-"_s +
                                          QString::number(position)));
        lines.append(line);
        ++position;
    }
    hydrated.insert(u"Details"_s, lines);
    return hydrated;
}

QCborMap PracticeController::hydrate(const QCborMap& values) const {
    QCborMap copy = values;
    const QCborValue client = values.value(u"Client"_s);
    if (client.isMap()) {
        if (const auto held = find(RecordKind::client, oidText(client)))
            copy.insert(u"Client"_s, held->json());
    }
    const QCborValue work = values.value(u"Work"_s);
    if (work.isMap()) {
        if (const auto held = find(RecordKind::work, oidText(work)))
            copy.insert(u"Work"_s, demoWorkReference(*held));
    }
    const QCborValue assigned = values.value(u"AssignedTo"_s);
    if (assigned.isMap()) {
        const QCborValue oid = assigned.toMap().value(u"Oid"_s);
        for (const QCborMap& member : m_held.members) {
            if (member.value(u"Oid"_s) == oid) {
                copy.insert(u"AssignedTo"_s, member);
                break;
            }
        }
    }
    return copy;
}

void PracticeController::syncDemoRelations() {
    QList<QCborMap> payments;
    payments.reserve(m_held.payments.size());
    for (const ReceivedPayment& payment : std::as_const(m_held.payments))
        payments.append(payment.json());
    syncDemoRecords(m_held.loadedRecords, payments);
}

// ---- Work and billing queries ------------------------------------------------------------------

bool PracticeController::billingAvailable() const {
    return billing::billingAvailable(m_held.loading, m_held.refreshing, m_held.errors);
}

billing::BillingState PracticeController::billingState() const {
    return {.works = records(RecordKind::work),
            .tasks = records(RecordKind::task),
            .invoices = records(RecordKind::invoice),
            .workTemplates = m_held.workTemplates,
            .available = billingAvailable()};
}

QList<PracticeRecord> PracticeController::tasksForWork(const QString& workId) const {
    return billing::tasksForWork(records(RecordKind::task), workId);
}

bool PracticeController::allWorkTasksComplete(const PracticeRecord& work) const {
    return billing::allWorkTasksComplete(billingState(), work);
}

} // namespace app
