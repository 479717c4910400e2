#include "models/practice/billing_queries.h"

#include <QCborArray>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace app::billing {

namespace {

QString referenceOid(const QCborValue& reference) {
    if (!reference.isMap())
        return {};
    return jsonValueText(reference.toMap().value(u"Oid"_s));
}

} // namespace

bool billingAvailable(bool loading, bool refreshing, const std::map<RecordKind, QString>& errors) {
    if (loading || refreshing)
        return false;
    for (const RecordKind kind : {RecordKind::work, RecordKind::task, RecordKind::invoice}) {
        if (errors.count(kind))
            return false;
    }
    return true;
}

QList<PracticeRecord> tasksForWork(const QList<PracticeRecord>& tasks, const QString& workId) {
    QList<PracticeRecord> result;
    for (const PracticeRecord& task : tasks) {
        const QCborValue work = task.json().value(u"Work"_s);
        if (!work.isMap() || !work.toMap().contains(u"Oid"_s))
            continue;
        if (jsonValueText(work.toMap().value(u"Oid"_s)) == workId)
            result.append(task);
    }
    return result;
}

bool allWorkTasksComplete(const BillingState& state, const PracticeRecord& work) {
    const QList<PracticeRecord> held = tasksForWork(state.tasks, work.text(u"Oid"_s));
    if (!state.available || held.isEmpty())
        return false;
    QSet<QString> heldIds;
    for (const PracticeRecord& task : held) {
        if (!task.isComplete())
            return false;
        heldIds.insert(task.text(u"Oid"_s));
    }
    // A listed task that was not loaded blocks billing.
    for (const PracticeRecord& listed : work.tasks()) {
        if (!heldIds.contains(listed.text(u"Oid"_s)))
            return false;
    }
    return true;
}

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

QList<PracticeRecord> unbilledWorkTasks(const BillingState& state, const PracticeRecord& work) {
    if (!allWorkTasksComplete(state, work))
        return {};
    QList<PracticeRecord> result;
    for (const PracticeRecord& task : tasksForWork(state.tasks, work.text(u"Oid"_s))) {
        if (!taskIsBilled(state.invoices, task))
            result.append(task);
    }
    return result;
}

QList<PracticeRecord> completedUnbilledWorks(const BillingState& state,
                                             const std::optional<QString>& clientId) {
    if (!clientId)
        return {};
    QList<PracticeRecord> result;
    for (const PracticeRecord& work : state.works) {
        if (work.clientId() == *clientId && !unbilledWorkTasks(state, work).isEmpty())
            result.append(work);
    }
    return result;
}

QList<QCborMap> taskTypes(const QList<PracticeRecord>& tasks, const QList<WorkTemplate>& workTemplates) {
    QList<QCborMap> result;
    QHash<QString, qsizetype> placeOf;
    const auto enter = [&](const QCborValue& candidate) {
        if (!candidate.isMap())
            return;
        const QCborMap type = candidate.toMap();
        const QCborValue oid = type.value(u"Oid"_s);
        if (oid.isUndefined() || oid.isNull())
            return;
        const QString key = jsonValueText(oid);
        const auto found = placeOf.constFind(key);
        if (found != placeOf.constEnd()) {
            result[*found] = type;
            return;
        }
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
