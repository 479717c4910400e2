/*
 * Saves a practice record through the backend, and for an invoice first checks its lines against
 * the records held in memory. A save passes the line rules, claims a key for its record, then runs
 * the backend call under the core's rule for unauthorized answers. The line rules need a billing
 * state, which pairs the held lists with an index built from them. That index is kept between
 * calls and rebuilt only when one of its three lists has changed.
 */
#include "state/records_area.h"

#include <cmath>

#include <QCborArray>
#include <QSet>

#include "models/practice/billing_queries.h"
#include "state/app_services.h"
#include "state/controller_core.h"
#include "state/practice_backend.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// There is no default case, so a compiler can warn when a new kind lacks a message; the empty text
// after the switch is only for values outside the enum.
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

// Gives empty text for a reference that is not a map, which callers treat as no reference at all.
QString oidText(const QCborValue& reference) {
    return reference.isMap() ? jsonValueText(reference.toMap().value(u"Oid"_s)) : QString();
}

} // namespace

RecordsArea::RecordsArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend)
    : m_core(std::move(core))
    , m_backend(std::move(backend)) {}

bool RecordsArea::billingAvailable(const PracticeHeldState& held) {
    return billing::billingAvailable(held.loading, held.refreshing, held.errors);
}

billing::BillingState RecordsArea::billingState() const {
    const PracticeHeldState& held = m_core->held;
    billing::BillingState state{.works = held.records(RecordKind::work),
                                .tasks = held.records(RecordKind::task),
                                .invoices = held.records(RecordKind::invoice),
                                .workTemplates = held.workTemplates,
                                .available = billingAvailable(held),
                                .index = nullptr};
    // Comparing address and size avoids comparing records. It works because the m_indexed lists
    // share the data they were built from: while they hold it, that address cannot be reused, and
    // a change to the held list detaches to another one.
    const auto same = [](const QList<PracticeRecord>& a, const QList<PracticeRecord>& b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    if (!m_billingIndex || !same(state.works, m_indexedWorks) || !same(state.tasks, m_indexedTasks) ||
        !same(state.invoices, m_indexedInvoices)) {
        m_billingIndex = std::make_shared<const billing::BillingIndex>(
            billing::billingIndex(state.works, state.tasks, state.invoices));
        m_indexedWorks = state.works;
        m_indexedTasks = state.tasks;
        m_indexedInvoices = state.invoices;
    }
    state.index = m_billingIndex;
    return state;
}

QCoro::Task<> RecordsArea::save(RecordKind kind, QCborMap values, std::optional<QString> id) {
    m_core->throwIfClosed();
    // Runs before the key is claimed, so a refused invoice leaves no claim behind. Invoice values
    // without a "Details" list skip the line rules.
    if (kind == RecordKind::invoice && values.value(u"Details"_s).isArray())
        validateInvoiceLines(values, id);
    // New records of one kind share the key ending in ":new", so only one can be created at a
    // time, while edits of different ids do not block each other.
    const QString key = name(kind) + u':' + (id ? *id : u"new"_s);
    // A second save under the same key would be lost while its caller believes it saved.
    const auto pending = m_core->claimPending(key, alreadySavingMessage(kind));
    // The rest of the save works on these copies and never on this object, which may be gone by
    // the time the backend answers.
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeBackend> backend = m_backend;
    std::function<QCoro::Task<>()> saving = [core, backend, kind, values, id]() -> QCoro::Task<> {
        co_await backend->saveRecord(kind, values, id);
        // The sync time moves only when no load errors are held; otherwise the lists would look
        // fresher than they are.
        if (!core->isGone() && core->held.errors.empty())
            core->held.lastSynced = core->services().clock.now();
    };
    co_await core->withUnauthorizedRule<void>(std::move(saving));
}

void RecordsArea::validateInvoiceLines(const QCborMap& values, const std::optional<QString>& id) const {
    const PracticeHeldState& held = m_core->held;
    if (!billingAvailable(held))
        throw ApiException(u"Refresh work, tasks and invoices before billing."_s);
    const QCborArray details = values.value(u"Details"_s).toArray();
    if (details.isEmpty())
        throw ApiException(u"Add at least one completed task to the invoice."_s);

    const std::optional<PracticeRecord> heldInvoice =
        id ? held.find(RecordKind::invoice, *id) : std::optional<PracticeRecord>();
    // The client named in the new values wins over the held invoice's, so changing the client
    // makes the tasks be checked against the new one.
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
        // Whole numbers are read first, then decimals: "12.50" fails as an integer and becomes
        // 12.5. Text such as "inf" does parse as a double, hence the isfinite check below.
        double amount = double(amountText.toLongLong(&ok));
        if (!ok)
            amount = amountText.toDouble(&ok);
        if (!ok || !std::isfinite(amount) || !(amount > 0))
            throw ApiException(u"Enter an amount greater than zero."_s);

        const QString taskId = oidText(line.value(u"Task"_s));
        if (taskId.isEmpty()) {
            // An existing invoice may keep lines without a task; a new one may not.
            if (id)
                continue;
            throw ApiException(u"Choose a completed task for each invoice item."_s);
        }
        if (seen.contains(taskId))
            throw ApiException(u"Each task can only appear once on an invoice."_s);
        seen.insert(taskId);

        const std::optional<PracticeRecord> task = held.find(RecordKind::task, taskId);
        // A line already on this invoice would fail the checks below, since its task is billed by
        // this very invoice. It passes when both its own Oid and its task match a held line and
        // the task still belongs to the client.
        if (id && heldInvoice) {
            const QString lineId = jsonValueText(line.value(u"Oid"_s));
            bool stays = false;
            for (const QCborValue& heldLine : heldLines) {
                if (heldLine.isMap() && !lineId.isEmpty() &&
                    jsonValueText(heldLine.toMap().value(u"Oid"_s)) == lineId &&
                    oidText(heldLine.toMap().value(u"Task"_s)) == taskId) {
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
            // Looks through the held invoices as well as the "Invoiced" flag, including the one
            // being edited, so moving a billed task to a new line is refused.
            for (const PracticeRecord& invoice : held.records(RecordKind::invoice)) {
                const QCborValue lines = invoice.json().value(u"Details"_s);
                if (!lines.isArray())
                    continue;
                for (const QCborValue& heldLine : lines.toArray()) {
                    if (heldLine.isMap() && oidText(heldLine.toMap().value(u"Task"_s)) == taskId) {
                        available = false;
                        break;
                    }
                }
                if (!available)
                    break;
            }
        }
        if (available) {
            // A completed task is billable only once its whole work is complete. Calling
            // billingState() for each line is cheap because the index is reused while the lists
            // stay the same.
            const std::optional<PracticeRecord> work =
                held.find(RecordKind::work, oidText(task->json().value(u"Work"_s)));
            available = work && billing::allWorkTasksComplete(billingState(), *work);
        }
        if (!available)
            throw ApiException(
                u"A selected task is no longer available to bill. Refresh and choose completed, unbilled work."_s);
    }
}

} // namespace app
