/*
 * Works out which works and tasks can be billed from lists already in memory. A work qualifies
 * when its held tasks are all complete and cover the tasks it lists; the tasks already invoiced
 * are then taken out, and what is left can go on an invoice. The queries use the prepared index of
 * the state when there is one and scan the plain lists otherwise, so both routes must group and
 * match ids alike. Collecting task types is separate from this and uses no billing state.
 */
#include "models/practice/billing_queries.h"

#include <optional>

#include <QCborArray>
#include <QHash>
#include <QSet>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app::billing {

namespace {

// Whether an Oid value reads as the given text, without writing every value out as text: a scan
// of ten thousand tasks asks this once per task.
class IdMatch {
public:
    // Parses the id once, up front, so that whole-number values can be compared as numbers
    // afterwards.
    explicit IdMatch(const QString& id)
        : m_id(id) {
        bool ok = false;
        m_number = id.toLongLong(&ok);
        // Accepts just the form a number is written in: "42" can match 42, but "042" parses to 42,
        // writes back as "42" and therefore matches no whole number, as a comparison of texts
        // would decide.
        m_isNumber = ok && QString::number(m_number) == id;
    }
    bool operator()(const QCborValue& value) const {
        if (value.isInteger())
            return m_isNumber && value.toInteger() == m_number;
        // Values of other kinds are compared by their text, so an Oid held as the text "42" also
        // matches the id "42".
        return jsonValueText(value) == m_id;
    }

private:
    QString m_id;
    qint64 m_number = 0;
    bool m_isNumber = false;
};

// Gives empty text when the reference is not an object, so the caller needs no check of its own.
QString referenceOid(const QCborValue& reference) {
    if (!reference.isMap())
        return {};
    return jsonValueText(reference.toMap().value(u"Oid"_s));
}

} // namespace

// Billing waits until nothing is loading and the three lists it depends on have arrived without
// error. An error for another kind of record does not block it.
bool billingAvailable(bool loading, bool refreshing, const std::map<RecordKind, QString>& errors) {
    if (loading || refreshing)
        return false;
    for (const RecordKind kind : {RecordKind::work, RecordKind::task, RecordKind::invoice}) {
        // The presence of an entry counts, even when its text is empty.
        if (errors.count(kind))
            return false;
    }
    return true;
}

// Scans the whole list and keeps its order. A task without a work object belongs to no work.
QList<PracticeRecord> tasksForWork(const QList<PracticeRecord>& tasks, const QString& workId) {
    const IdMatch matches(workId);
    const QLatin1String workKey("Work");
    const QLatin1String oidKey("Oid");
    QList<PracticeRecord> result;
    for (const PracticeRecord& task : tasks) {
        const QCborValue work = task.json().value(workKey);
        if (!work.isMap())
            continue;
        const QCborValue oid = work.toMap().value(oidKey);
        // A missing Oid never matches; a null one reads as empty text.
        if (!oid.isUndefined() && matches(oid))
            result.append(task);
    }
    return result;
}

namespace {

// The work's held tasks when every one is complete and every task the work lists is held; none
// otherwise.
std::optional<QList<PracticeRecord>> completeWorkTasks(const BillingState& state,
                                                       const PracticeRecord& work) {
    // While the lists are loading or failed, no work may count as complete, because a missing task
    // could not be noticed.
    if (!state.available)
        return std::nullopt;
    const QString workId = work.text(u"Oid"_s);
    // The index gives the work's tasks by lookup and spares a scan of all tasks for each work.
    QList<PracticeRecord> held =
        state.index ? state.index->tasksByWork.value(workId) : tasksForWork(state.tasks, workId);
    // A work with no held tasks is not complete; without this check the loop below would pass it
    // for lack of a counterexample.
    if (held.isEmpty())
        return std::nullopt;
    QSet<QString> heldIds;
    for (const PracticeRecord& task : held) {
        if (!task.isComplete())
            return std::nullopt;
        // Collected for the check below, which compares by id and not by record.
        heldIds.insert(task.text(u"Oid"_s));
    }
    // A listed task that was not loaded blocks billing.
    for (const PracticeRecord& listed : work.tasks()) {
        if (!heldIds.contains(listed.text(u"Oid"_s)))
            return std::nullopt;
    }
    return held;
}

} // namespace

bool allWorkTasksComplete(const BillingState& state, const PracticeRecord& work) {
    return completeWorkTasks(state, work).has_value();
}

// Answers for a single task: its own flag settles it first, and otherwise the invoice lines are
// searched until one refers to it. For many tasks, billedTaskIds gathers the same references in
// one pass.
bool taskIsBilled(const QList<PracticeRecord>& invoices, const PracticeRecord& task) {
    if (task.json().value(u"Invoiced"_s) == QCborValue(true))
        return true;
    const QString taskId = task.text(u"Oid"_s);
    for (const PracticeRecord& invoice : invoices) {
        const QCborValue details = invoice.json().value(u"Details"_s);
        if (!details.isArray())
            continue;
        for (const QCborValue& line : details.toArray()) {
            if (!line.isMap())
                continue;
            const QCborValue lineTask = line.toMap().value(u"Task"_s);
            if (lineTask.isMap() && referenceOid(lineTask) == taskId)
                return true;
        }
    }
    return false;
}

namespace {

// The Oids of every task some held invoice bills, gathered in one pass: asking each task in turn
// would walk every invoice once per task.
QSet<QString> billedTaskIds(const QList<PracticeRecord>& invoices) {
    // Keys as Latin-1 views: the maps hold their keys as UTF-8, which a QString key is converted
    // for on every comparison.
    QSet<QString> billed;
    billed.reserve(invoices.size());
    for (const PracticeRecord& invoice : invoices) {
        const QCborValue details = invoice.json().value(QLatin1String("Details"));
        if (!details.isArray())
            continue;
        for (const QCborValue& line : details.toArray()) {
            if (!line.isMap())
                continue;
            const QCborValue lineTask = line.toMap().value(QLatin1String("Task"));
            if (lineTask.isMap())
                billed.insert(jsonValueText(lineTask.toMap().value(QLatin1String("Oid"))));
        }
    }
    return billed;
}

} // namespace

// Groups the lists once so that later queries become lookups. Works and tasks keep their list
// order within each group, so results come in the same order as from a scan. The index is a
// snapshot: it must be built again when one of the three lists changes.
BillingIndex billingIndex(const QList<PracticeRecord>& works, const QList<PracticeRecord>& tasks,
                          const QList<PracticeRecord>& invoices) {
    BillingIndex index;
    for (const PracticeRecord& work : works) {
        // A work whose client does not read belongs to no client's invoice.
        try {
            index.worksByClient[work.clientId()].append(work);
        } catch (const FormatError&) {
        }
    }
    const QLatin1String workKey("Work");
    const QLatin1String oidKey("Oid");
    for (const PracticeRecord& task : tasks) {
        const QCborValue work = task.json().value(workKey);
        if (!work.isMap())
            continue;
        // A missing Oid never matches; a null one reads as empty text, as in tasksForWork.
        const QCborValue oid = work.toMap().value(oidKey);
        // Keys are the text form of the Oid, so the number 42 and the text "42" land in the same
        // group, the one looked up with the work's Oid as text.
        if (!oid.isUndefined())
            index.tasksByWork[jsonValueText(oid)].append(task);
    }
    index.billedTaskIds = billedTaskIds(invoices);
    return index;
}

namespace {

// Gives the complete work's tasks that are not yet billed, or an empty list when the work is not
// complete. The caller owns the billed set and passes it to each call, so that it is filled once
// for a whole run of works.
QList<PracticeRecord> unbilledOf(const BillingState& state, const PracticeRecord& work,
                                 std::optional<QSet<QString>>& billed) {
    const std::optional<QList<PracticeRecord>> held = completeWorkTasks(state, work);
    if (!held)
        return {};
    // Filled on first need, after the completeness check, so a run without a complete work never
    // walks the invoices. It must come before the next line, which reads the set when there is no
    // index.
    if (!billed && !state.index)
        billed = billedTaskIds(state.invoices);
    const QSet<QString>& billedIds = state.index ? state.index->billedTaskIds : *billed;
    QList<PracticeRecord> result;
    for (const PracticeRecord& task : *held) {
        // Both signs are needed: the flag on the task, and an invoice line that refers to a task
        // whose flag is not set. Either one leaves the task out.
        if (task.json().value(u"Invoiced"_s) != QCborValue(true) && !billedIds.contains(task.text(u"Oid"_s)))
            result.append(task);
    }
    return result;
}

} // namespace

QList<PracticeRecord> unbilledWorkTasks(const BillingState& state, const PracticeRecord& work) {
    std::optional<QSet<QString>> billed;
    return unbilledOf(state, work, billed);
}

QList<PracticeRecord> completedUnbilledWorks(const BillingState& state,
                                             const std::optional<QString>& clientId) {
    // Without a chosen client there is nothing to offer, which differs from a client whose id is
    // empty text.
    if (!clientId)
        return {};
    // Shared by the calls below, so the scan of the invoices happens at most once.
    std::optional<QSet<QString>> billed;
    QList<PracticeRecord> result;
    if (state.index) {
        for (const PracticeRecord& work : state.index->worksByClient.value(*clientId)) {
            if (!unbilledOf(state, work, billed).isEmpty())
                result.append(work);
        }
        return result;
    }
    for (const PracticeRecord& work : state.works) {
        // The cheap client test comes first, so tasks are examined just for this client's works.
        if (work.clientId() == *clientId && !unbilledOf(state, work, billed).isEmpty())
            result.append(work);
    }
    return result;
}

// Collects the distinct task types by Oid, from the tasks first and the templates after them. A
// type met again replaces the earlier content but keeps its place: types 1 and 2 from tasks, then
// a newer 1 from a template, give the newer 1 followed by 2.
QList<QCborMap> taskTypes(const QList<PracticeRecord>& tasks, const QList<WorkTemplate>& workTemplates) {
    QList<QCborMap> result;
    QHash<QString, qsizetype> placeOf;
    const auto enter = [&](const QCborValue& candidate) {
        if (!candidate.isMap())
            return;
        const QCborMap type = candidate.toMap();
        const QCborValue oid = type.value(u"Oid"_s);
        // A type without an Oid cannot be told from another, so it is left out.
        if (oid.isUndefined() || oid.isNull())
            return;
        const QString key = jsonValueText(oid);
        const auto found = placeOf.constFind(key);
        if (found != placeOf.constEnd()) {
            result[*found] = type;
            return;
        }
        // The size before the append is the position the new type is about to take, so these two
        // lines must stay in this order.
        placeOf.insert(key, result.size());
        result.append(type);
    };
    for (const PracticeRecord& task : tasks)
        enter(task.relation(u"TaskType"_s));
    for (const WorkTemplate& workTemplate : workTemplates) {
        for (const QCborMap& taskTemplate : workTemplate.tasks())
            enter(taskTemplate.value(u"Type"_s));
    }
    return result;
}

} // namespace app::billing
