/*
 * Answers the practice operations from memory: reads hand out copies of the state held by the
 * shared core, writes change that state in place, and requests that would need a session throw.
 * initialize fills the state with sample data, which later calls read and alter. Saving a record
 * or a work plan that is not a template ends in syncRelations, so that the records are brought in
 * line with each other and with the payments. Storing a payment works differently: it adjusts the
 * due and received amounts of the affected invoices itself.
 */
#include "state/demo_backend.h"

#include <algorithm>
#include <stdexcept>

#include <QCborArray>
#include <QHash>
#include <QSet>

#include "data/practice/demo_data.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/practice/payment_cents.h"
#include "state/app_services.h"
#include "state/controller_core.h"
#include "state/practice_controller_stamp.h"
#include "state/work_plans_area.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QString oidText(const QCborValue& reference) {
    return reference.isMap() ? jsonValueText(reference.toMap().value(u"Oid"_s)) : QString();
}

// Amounts are added up as whole cents and divided only when written back, so 12345 becomes 123.45.
double centsToAmount(qint64 cents) {
    return double(cents) / 100.0;
}

// One hour after the start, written in the start's own zone (UTC text stays UTC text).
QCborValue endOneHourAfter(const QCborValue& startValue) {
    // A start that is missing, not text or not parsable gives null, so the caller can insert the
    // result without checking it.
    if (!startValue.isString())
        return QCborValue(QCborValue::Null);
    const auto start = parseIsoDateTime(startValue.toString());
    if (!start)
        return QCborValue(QCborValue::Null);
    const QDateTime end = start->addSecs(3600);
    // UTC and fixed-offset times keep their zone in the text, while the default case writes none.
    // A local start of 2024-03-05T23:30:00 ends as 2024-03-06T00:30:00.000.
    switch (end.timeSpec()) {
    case Qt::UTC:
        return utcIsoText(end);
    case Qt::OffsetFromUTC:
        return end.toString(Qt::ISODateWithMs);
    default:
        return end.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    }
}

// A logic_error carries no status, so applyUnauthorizedRule ignores it and nobody is signed out.
[[noreturn]] void noSession() {
    throw std::logic_error("Demo mode has no session to send this with.");
}

} // namespace

DemoBackend::DemoBackend(std::shared_ptr<ControllerCore> core)
    : m_core(std::move(core)) {}

QString DemoBackend::accountingRefusal() {
    return u"Sign in and link this client to Quorvane to view the ledger and reports."_s;
}

// ---- Records -------------------------------------------------------------------------------------

QCoro::Task<> DemoBackend::initialize() {
    PracticeHeldState& held = m_core->held;
    // A core that is already closed is left as it was, without sample data or a notification.
    if (m_core->isDisposed())
        co_return;
    // This replaces all held records, so it must come before the payments, which are built from
    // the new invoices.
    held.loadedRecords = createDemoData(m_core->services().clock.today());
    held.payments.clear();
    // The sample payments use the first account of the core's own list, so their bank is one that
    // paymentAccounts also returns. A fresh account is made only when that list is empty.
    const QCborMap account =
        m_core->demoAccounts.isEmpty() ? createDemoAccount() : m_core->demoAccounts.first().json();
    for (const QCborMap& payment : createDemoPayments(held.records(RecordKind::invoice), account))
        held.payments.append(ReceivedPayment(payment));
    held.members = createDemoMembers();
    held.workTypes = createDemoWorkTypes();
    held.workTemplates = createDemoWorkTemplates();
    held.workTypesLoaded = true;
    held.templatesLoaded = true;
    held.loading = false;
    // The sync time is left alone while an error is held.
    if (held.errors.empty())
        held.lastSynced = m_core->services().clock.now();
    m_core->notify();
}

QCoro::Task<> DemoBackend::refresh() {
    m_core->held.lastSynced = m_core->services().clock.now();
    m_core->notify();
    co_return;
}

// A new record goes to the front of its list and an existing one is updated where it stands. An id
// that matches nothing changes no record, but the relations are still synchronised.
QCoro::Task<> DemoBackend::saveRecord(RecordKind kind, QCborMap values, std::optional<QString> id) {
    QList<PracticeRecord>& held = m_core->held.loadedRecords[kind];
    const QCborMap hydrated = hydrateInvoiceDetails(kind, values);
    if (!id) {
        QCborMap object;
        // Tasks and invoices get numeric ids, one above the largest held. Ids that are not numbers
        // are skipped: 4, 17 and demo-3 lead to 18, and an empty list leads to 1.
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
        // The size is read before the new record is added, so with 3 invoices held the number is
        // 1068.
        if (kind == RecordKind::invoice)
            object.insert(u"InvoiceNo"_s, qint64(held.size()) + 1065);
        // The given values are laid over the generated ones, so an Oid or InvoiceNo among them
        // wins.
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
    syncRelations(m_core->held);
    co_return;
}

QCborMap DemoBackend::hydrateInvoiceDetails(RecordKind kind, const QCborMap& values) const {
    QCborMap hydrated = hydrate(m_core->held, values);
    const QCborValue details = hydrated.value(u"Details"_s);
    // Only invoices with an array of details need the line ids added below; other values leave
    // with just their references filled in.
    if (kind != RecordKind::invoice || !details.isArray())
        return hydrated;
    QCborArray lines;
    // One stamp serves the whole call and the position tells the lines apart: with stamp 500 the
    // second line becomes demo-line-500-1. Lines that bring their own id still count as a
    // position.
    const qint64 stamp = demoIdStamp();
    qint64 position = 0;
    for (const QCborValue& entry : details.toArray()) {
        // Entries that are not maps are dropped from the stored details and use up no position.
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

// Replaces bare references with the details held for them, working on a copy so the caller's
// values stay unchanged. A client becomes the full record, a work becomes the shorter form from
// demoWorkReference, and a reference that cannot be resolved stays as it came.
QCborMap DemoBackend::hydrate(const PracticeHeldState& held, const QCborMap& values) {
    QCborMap copy = values;
    const QCborValue client = values.value(u"Client"_s);
    if (client.isMap()) {
        if (const auto record = held.find(RecordKind::client, oidText(client)))
            copy.insert(u"Client"_s, record->json());
    }
    const QCborValue work = values.value(u"Work"_s);
    if (work.isMap()) {
        if (const auto record = held.find(RecordKind::work, oidText(work)))
            copy.insert(u"Work"_s, demoWorkReference(*record));
    }
    const QCborValue assigned = values.value(u"AssignedTo"_s);
    if (assigned.isMap()) {
        const QCborValue oid = assigned.toMap().value(u"Oid"_s);
        for (const QCborMap& member : held.members) {
            // Members are compared as CBOR values, so the integer 7 does not match the text "7".
            // Client and work references are looked up by their text instead.
            if (member.value(u"Oid"_s) == oid) {
                copy.insert(u"AssignedTo"_s, member);
                break;
            }
        }
    }
    return copy;
}

void DemoBackend::syncRelations(PracticeHeldState& held) {
    // The payments are unwrapped into a separate list, so the synchronisation works on the held
    // records directly but cannot replace the held payments.
    QList<QCborMap> payments;
    payments.reserve(held.payments.size());
    for (const ReceivedPayment& payment : std::as_const(held.payments))
        payments.append(payment.json());
    syncDemoRecords(held.loadedRecords, payments);
}

// ---- Work plans and lookups ------------------------------------------------------------------------

QCoro::Task<> DemoBackend::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    // The plan is changed through the shared pointer, so the caller's own plan holds the new ids
    // afterwards.
    saveWorkPlanLocally(*plan, asTemplate);
    m_core->held.lastSynced = m_core->services().clock.now();
    co_return;
}

// The order matters: every draft gets its id first, then the work is written, then the tasks that
// refer to it, then the removals, and last the relations.
void DemoBackend::saveWorkPlanLocally(WorkPlan& plan, bool asTemplate) {
    PracticeHeldState& held = m_core->held;
    // The plan needs its id before the drafts do, because the task ids of a template are built
    // from it.
    if (!plan.id)
        plan.id =
            u"demo-"_s + (asTemplate ? u"template"_s : u"work"_s) + u'-' + QString::number(demoIdStamp());

    // Numbering continues from the highest numeric id among all held tasks, not just those of this
    // plan, so new tasks cannot take over those of another work.
    qint64 highest = 0;
    for (const PracticeRecord& task : held.records(RecordKind::task)) {
        bool ok = false;
        const qint64 number = task.id().toLongLong(&ok, 10);
        if (ok && number > highest)
            highest = number;
    }
    // The ids already in use are collected up front, so the loop below also respects drafts that
    // stand later in the list.
    QSet<QString> usedIds;
    for (const WorkTaskDraft& draft : std::as_const(plan.tasks)) {
        if (draft.id)
            usedIds.insert(*draft.id);
    }
    for (qsizetype i = 0; i < plan.tasks.size(); ++i) {
        WorkTaskDraft& draft = plan.tasks[i];
        if (draft.id)
            continue;
        if (asTemplate) {
            // After removals and additions the position can name another draft's id: move on.
            qsizetype n = i;
            // If a new draft stands at position 1 while another already owns the id ending in
            // -task-1, n moves on to 2.
            while (usedIds.contains(*plan.id + u"-task-"_s + QString::number(n)))
                ++n;
            draft.id = *plan.id + u"-task-"_s + QString::number(n);
        } else {
            // With 41 as the highest number held, the first new task becomes 42 and the next 43.
            draft.id = QString::number(++highest);
        }
        usedIds.insert(*draft.id);
    }

    // A template ends here: no work or task records are written and no relations are synchronised.
    if (asTemplate) {
        WorkPlansArea::rememberTemplate(held, plan);
        return;
    }

    QCborMap workObject;
    workObject.insert(u"Oid"_s, *plan.id);
    const QCborMap hydratedWork = hydrate(held, plan.values);
    for (auto it = hydratedWork.constBegin(); it != hydratedWork.constEnd(); ++it)
        workObject.insert(it.key(), it.value());
    const PracticeRecord work(RecordKind::work, workObject);
    QList<PracticeRecord>& works = held.loadedRecords[RecordKind::work];
    // A work that is already held keeps its place in the list, and a new one goes to the front.
    const auto heldWork = std::find_if(works.begin(), works.end(),
                                       [&](const PracticeRecord& record) { return record.id() == *plan.id; });
    if (heldWork != works.end())
        *heldWork = work;
    else
        works.prepend(work);

    // The map is complete before any task is written, so a task may depend on a draft that comes
    // after it. Reading each id is valid because the loop above has given every draft one.
    QHash<QString, QString> idByKey;
    for (const WorkTaskDraft& draft : std::as_const(plan.tasks))
        idByKey.insert(draft.key, *draft.id);
    QList<PracticeRecord>& tasks = held.loadedRecords[RecordKind::task];
    for (qsizetype i = 0; i < plan.tasks.size(); ++i) {
        const WorkTaskDraft& draft = plan.tasks.at(i);
        QCborMap object;
        object.insert(u"Oid"_s, integerOrText(*draft.id));
        const QCborMap body = hydrate(held, draft.payload(int(i), false));
        for (auto it = body.constBegin(); it != body.constEnd(); ++it)
            object.insert(it.key(), it.value());
        // The work link and the dates are inserted after the body, so the plan's values replace
        // any the draft brought under the same keys.
        object.insert(u"Work"_s, demoWorkReference(work));
        object.insert(u"DueDate"_s, plan.values.value(u"DueDate"_s));
        object.insert(u"StartOn"_s, plan.values.value(u"StartDate"_s));
        object.insert(u"EndOn"_s, endOneHourAfter(plan.values.value(u"StartDate"_s)));
        // A key that names no draft of this plan adds no dependency here.
        if (draft.dependeeKey && idByKey.contains(*draft.dependeeKey))
            object.insert(u"DependeeTask"_s, oidMap(integerOrText(idByKey.value(*draft.dependeeKey))));
        const PracticeRecord task(RecordKind::task, object);
        // Both sides are compared through id(), so it does not matter whether the Oid was stored
        // as a number or as text.
        const auto heldTask = std::find_if(tasks.begin(), tasks.end(), [&](const PracticeRecord& record) {
            return record.id() == task.id();
        });
        if (heldTask != tasks.end())
            *heldTask = task;
        else
            tasks.append(task);
    }
    // Removal follows the writing, so an id in this list is gone at the end even if a draft has
    // just written it. The list is then cleared, and saving the same plan again does not repeat
    // the removal.
    const QStringList removed = plan.removedTaskIds;
    tasks.removeIf([&](const PracticeRecord& task) { return removed.contains(task.id()); });
    plan.removedTaskIds.clear();
    syncRelations(held);
}

QCoro::Task<QList<WorkTemplate>> DemoBackend::loadWorkTemplates(bool) {
    // The flag has no effect, since the held list is the only source.
    QList<WorkTemplate> held = m_core->held.workTemplates;
    co_return held;
}

QCoro::Task<QList<QCborMap>> DemoBackend::loadWorkTypes() {
    QList<QCborMap> held = m_core->held.workTypes;
    co_return held;
}

QCoro::Task<QList<QCborMap>> DemoBackend::loadMembers() {
    QList<QCborMap> held = m_core->held.members;
    co_return held;
}

QCoro::Task<std::optional<QList<TaskComment>>> DemoBackend::fetchTaskComments(QString) {
    co_return std::nullopt;
}

QCoro::Task<QCborMap> DemoBackend::postTaskComment(QString, QString text) {
    // The sample author stands in for the user.
    QCborMap comment;
    // The comment is built and returned but not added to the held state, so keeping it is up to
    // the caller.
    comment.insert(u"Oid"_s, QString(u"demo-comment-"_s + QString::number(demoIdStamp())));
    comment.insert(u"Comments"_s, text);
    comment.insert(u"CommentedOn"_s, utcIsoText(m_core->services().clock.now()));
    comment.insert(u"CommentedBy"_s, demoCommentAuthor());
    co_return comment;
}

QCoro::Task<QList<InvoiceTax>> DemoBackend::invoiceTaxes() {
    co_return createDemoInvoiceTaxes();
}

// ---- Payments ------------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> DemoBackend::fetchPayments() {
    QList<ReceivedPayment> held = m_core->held.payments;
    co_return held;
}

// Stores the payment, then undoes the earlier allocations on the invoices and applies the new
// ones. The earlier list must therefore hold what this payment had already contributed to the
// invoice amounts, and be empty for a payment that contributed nothing.
QCoro::Task<> DemoBackend::storePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                                        QList<PaymentAllocation> earlier, QList<PaymentAccount> accounts) {
    PracticeHeldState& state = m_core->held;
    const QCborMap body = draft.toJson();
    QCborArray details;
    for (const QCborValue& entry : body.value(u"Details"_s).toArray()) {
        QCborMap detail = entry.toMap();
        const QString invoiceId = jsonValueText(detail.value(u"Invoice"_s).toMap().value(u"Oid"_s));
        // The invoice reference is cut down to its id and number. DueAmount is the amount before
        // this payment is applied, as the invoices change only further down. A detail whose
        // invoice is not held stays as it came.
        if (const auto invoice = state.find(RecordKind::invoice, invoiceId)) {
            QCborMap reference;
            reference.insert(u"Oid"_s, invoice->json().value(u"Oid"_s));
            reference.insert(u"InvoiceNo"_s, invoice->json().value(u"InvoiceNo"_s));
            detail.insert(u"Invoice"_s, reference);
            detail.insert(u"DueAmount"_s, invoice->json().value(u"DueAmount"_s));
        }
        details.append(detail);
    }

    std::optional<ReceivedPayment> held;
    if (paymentId) {
        for (const ReceivedPayment& payment : std::as_const(state.payments)) {
            if (payment.id() == *paymentId)
                held = payment;
        }
    }
    const QString storedId = paymentId ? *paymentId : u"demo-payment-"_s + QString::number(demoIdStamp());
    // An edited payment starts from its held fields, so keys that the draft does not send survive.
    QCborMap stored = held ? held->json() : QCborMap();
    if (!held)
        stored.insert(u"Oid"_s, storedId);
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    // The id is set again after the copy, so an Oid in the body cannot displace it.
    stored.insert(u"Oid"_s, storedId);
    if (const auto client = state.find(RecordKind::client, draft.clientId))
        stored.insert(u"Client"_s, client->json());
    for (const PaymentAccount& account : accounts) {
        if (account.id() == draft.accountId) {
            stored.insert(u"Bank"_s, account.json());
            break;
        }
    }
    stored.insert(u"Details"_s, details);

    // The stored payment moves to the front and any held entry with the same id is left out, so an
    // edit replaces and does not duplicate. The others keep their order.
    QList<ReceivedPayment> payments{ReceivedPayment(stored)};
    for (const ReceivedPayment& payment : std::as_const(state.payments)) {
        if (payment.id() != storedId)
            payments.append(payment);
    }
    state.payments = payments;

    // Invoices from both the earlier and the new allocations are gathered, each once. One that the
    // edit dropped must be included, or it would keep an amount that is no longer paid.
    QStringList touched;
    for (const PaymentAllocation& allocation : earlier) {
        if (!touched.contains(allocation.invoiceId))
            touched.append(allocation.invoiceId);
    }
    for (const PaymentAllocation& allocation : draft.allocations) {
        if (!touched.contains(allocation.invoiceId))
            touched.append(allocation.invoiceId);
    }
    QList<PracticeRecord>& invoices = state.loadedRecords[RecordKind::invoice];
    for (const QString& invoiceId : std::as_const(touched)) {
        for (PracticeRecord& invoice : invoices) {
            if (invoice.id() != invoiceId)
                continue;
            // Whole cents make the later comparison with zero exact, which sums of doubles would
            // not guarantee.
            const qint64 due = paymentCents(invoice.number(u"DueAmount"_s));
            const qint64 received = paymentCents(invoice.number(u"ReceivedPayment"_s));
            qint64 oldAmount = 0, oldDiscount = 0, newAmount = 0, newDiscount = 0;
            // Amounts are summed because the same invoice may appear in more than one allocation.
            for (const PaymentAllocation& allocation : earlier) {
                if (allocation.invoiceId == invoiceId) {
                    oldAmount += paymentCents(allocation.amount);
                    oldDiscount += paymentCents(allocation.discount);
                }
            }
            for (const PaymentAllocation& allocation : draft.allocations) {
                if (allocation.invoiceId == invoiceId) {
                    newAmount += paymentCents(allocation.amount);
                    newDiscount += paymentCents(allocation.discount);
                }
            }
            // A discount lowers what is due but does not count as received. With 60.00 received,
            // 40.00 due, an earlier amount of 60.00 and a new one of 100.00, received becomes 6000
            // + 10000 - 6000 = 10000 cents and due becomes 4000 + 6000 - 10000 = 0.
            const qint64 newReceived = received + newAmount - oldAmount;
            const qint64 newDue = due + oldAmount + oldDiscount - newAmount - newDiscount;
            QCborMap changes;
            changes.insert(u"ReceivedPayment"_s, centsToAmount(newReceived));
            changes.insert(u"DueAmount"_s, centsToAmount(newDue));
            // A due amount of zero is tested first, so a discount that covers the whole rest also
            // gives Paid. If an edit takes back everything received and gives no discount, the
            // invoice returns to Sent.
            changes.insert(u"Status"_s, newDue == 0                          ? u"Paid"_s
                                        : newReceived > 0 || newDiscount > 0 ? u"PartiallyPaid"_s
                                                                             : u"Sent"_s);
            invoice = invoice.updated(changes);
            break;
        }
    }
    co_return;
}

QCoro::Task<QList<QCborMap>> DemoBackend::receivePaymentDetails(QString paymentId) {
    // An unknown payment id gives an empty list, not a failure.
    QList<QCborMap> details;
    for (const ReceivedPayment& payment : std::as_const(m_core->held.payments)) {
        if (payment.id() != paymentId)
            continue;
        for (const QCborValue& detail : payment.json().value(u"Details"_s).toArray()) {
            if (detail.isMap())
                details.append(detail.toMap());
        }
        break;
    }
    co_return details;
}

QCoro::Task<QList<PaymentAccount>> DemoBackend::paymentAccounts() {
    QList<PaymentAccount> held = m_core->demoAccounts;
    co_return held;
}

QCoro::Task<> DemoBackend::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    QCborMap account;
    account.insert(u"Oid"_s,
                   accountId ? *accountId : QString(u"demo-account-"_s + QString::number(demoIdStamp())));
    // The account is built from the given values alone: fields left out are not carried over from
    // the held account. An Oid among the values takes precedence, and the search below uses the
    // resulting id.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        account.insert(it.key(), it.value());
    const PaymentAccount saved(account);
    for (PaymentAccount& held : m_core->demoAccounts) {
        if (held.id() == saved.id()) {
            held = saved;
            co_return;
        }
    }
    // Reached when no held account has this id, so an unknown id adds an account.
    m_core->demoAccounts.append(saved);
}

QCoro::Task<QList<QCborMap>> DemoBackend::paymentCurrencies() {
    co_return demoPaymentCurrencies();
}

QCoro::Task<QList<QCborMap>> DemoBackend::paymentAccountTypes() {
    co_return demoPaymentAccountTypes();
}

// ---- Accounting and the raw requests ---------------------------------------------------------------

void DemoBackend::requireSession(const QString& refusal) const {
    // Thrown on every call, since demo mode has no session to find; the caller supplies the
    // wording.
    throw ApiException(refusal);
}

void DemoBackend::requireAccounting() const {
    throw AccountingApiException(accountingRefusal());
}

AccountingGateway& DemoBackend::accountingGateway() {
    throw AccountingApiException(accountingRefusal());
}

std::optional<ClientAccountingStatus> DemoBackend::fixedAccountingStatus() const {
    return ClientAccountingStatus{};
}

QCoro::Task<QUrl> DemoBackend::accountingPortal(QString) {
    // With no co_await or co_return this is a plain function, so the exception leaves the call
    // itself and no task is ever returned to await. The other raw requests below work the same
    // way.
    noSession();
}

QCoro::Task<QByteArray> DemoBackend::invoiceReport(QString, AccountingExportFormat) {
    noSession();
}

QCoro::Task<> DemoBackend::registerQuorvane(QString, QCborMap) {
    noSession();
}

QCoro::Task<ApiResponse> DemoBackend::practiceRequest(ApiRequest) {
    noSession();
}

QUrl DemoBackend::practiceAddress(const QString&) const {
    noSession();
}

} // namespace app
