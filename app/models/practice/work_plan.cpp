/*
 * Holds a work item or template together with its task list while it is edited, and carries it
 * between a template, a map and the save. Tasks are tied together by key rather than by position
 * or stored id, so a task that has no id yet can still be depended on. validate checks the plan
 * before saving, and receiveProgress takes over the ids a save has produced without touching the
 * edited values. Ids of removed stored tasks are kept aside, since the tasks themselves are gone
 * from the list.
 */
#include "models/practice/work_plan.h"

#include <cmath>

#include <QCborArray>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include "core/api_exception.h"
#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_template.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

FormatError notAPlan() {
    return FormatError(u"Invalid work plan."_s);
}

// Uses the local day, unlike paymentCalendarDate, which uses the UTC day for a text with a zone.
std::optional<QDate> localCalendarDate(const QCborValue& value) {
    if (!value.isString())
        return std::nullopt;
    const auto parsed = parseIsoDateTime(value.toString());
    if (!parsed)
        return std::nullopt;
    return parsed->toLocalTime().date();
}

bool readsAsNonNegativeDecimal(const QCborValue& value) {
    if (value.isUndefined())
        return false;
    bool ok = false;
    const double number = jsonValueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) && number >= 0;
}

// A floating-point value is refused even when it is whole, such as 2.0; an integer or text such as
// "3" passes.
bool readsAsNonNegativeInteger(const QCborValue& value) {
    if (value.isInteger())
        return value.toInteger() >= 0;
    if (!value.isString())
        return false;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    return ok && number >= 0;
}

// A status may be a position in the task status list, which has seven entries, or a name. For a
// name, everything up to the last dot is cut, so "TaskStatus.Waiting" is checked as "Waiting";
// without a dot the whole text is used.
bool validStatus(const QCborValue& status) {
    if (status.isInteger())
        return status.toInteger() >= 0 && status.toInteger() < 7;
    if (status.isDouble())
        return status.toDouble() >= 0 && status.toDouble() < 7;
    QString text = jsonValueText(status);
    text = text.mid(text.lastIndexOf(u'.') + 1);
    return statuses(RecordKind::task).contains(text);
}

} // namespace

// Text without a zone gives a local time, and a date read by the fallback gives local midnight.
// paymentCalendarDate relies on this to tell zoned text from plain text.
std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = QDateTime(date, QTime(0, 0));
    }
    return parsed;
}

WorkPlan::WorkPlan(std::optional<QString> id_, QCborMap values_, QList<WorkTaskDraft> tasks_,
                   QStringList removedTaskIds_, bool creationUnidentified_)
    : id(std::move(id_))
    , values(std::move(values_))
    , tasks(std::move(tasks_))
    , creationUnidentified(creationUnidentified_) {
    // Going through addRemovedTaskId drops repeated ids and keeps the first order: a, b, a becomes
    // a, b.
    for (const QString& taskId : removedTaskIds_)
        addRemovedTaskId(taskId);
}

void WorkPlan::addRemovedTaskId(const QString& taskId) {
    if (!removedTaskIds.contains(taskId))
        removedTaskIds.append(taskId);
}

// A null or missing id means the plan has none, while an id of another type is an error. The lists
// must be present even when empty, but values that are not a map are read as an empty map.
WorkPlan WorkPlan::fromJson(const QCborMap& json) {
    const QCborValue idValue = json.value(u"id"_s);
    std::optional<QString> planId;
    if (idValue.isString())
        planId = idValue.toString();
    else if (!idValue.isNull() && !idValue.isUndefined())
        throw notAPlan();

    const QCborValue tasksValue = json.value(u"tasks"_s);
    const QCborValue removedValue = json.value(u"removedTaskIds"_s);
    if (!tasksValue.isArray() || !removedValue.isArray())
        throw notAPlan();
    QList<WorkTaskDraft> drafts;
    for (const QCborValue& entry : tasksValue.toArray()) {
        if (!entry.isMap())
            throw notAPlan();
        drafts.append(WorkTaskDraft::fromJson(entry.toMap()));
    }
    QStringList removed;
    for (const QCborValue& entry : removedValue.toArray()) {
        if (!entry.isString())
            throw notAPlan();
        removed.append(entry.toString());
    }
    const QCborValue valuesValue = json.value(u"values"_s);
    return WorkPlan(planId, valuesValue.isMap() ? valuesValue.toMap() : QCborMap(), std::move(drafts),
                    removed, json.value(u"creationUnidentified"_s) == QCborValue(true));
}

QCborMap WorkPlan::toJson() const {
    QCborMap json;
    // The missing id is written as an explicit null, which fromJson reads back as no id.
    json.insert(u"id"_s, id ? QCborValue(*id) : QCborValue(QCborValue::Null));
    json.insert(u"values"_s, values);
    QCborArray drafts;
    for (const WorkTaskDraft& draft : tasks)
        drafts.append(draft.toJson());
    json.insert(u"tasks"_s, drafts);
    json.insert(u"removedTaskIds"_s, QCborArray::fromStringList(removedTaskIds));
    json.insert(u"creationUnidentified"_s, creationUnidentified);
    return json;
}

// With forWork set, the template serves only as a pattern: neither the plan nor its tasks take
// over an id, and the template's own name and default flag are left out. Otherwise the stored ids
// are kept, so the template itself is edited.
WorkPlan WorkPlan::fromTemplate(const WorkTemplate& workTemplate, bool forWork) {
    WorkPlan plan;
    // A template without an id is edited as a new one rather than saved to an empty address.
    if (!forWork && !workTemplate.id().isEmpty())
        plan.id = workTemplate.id();
    if (!forWork) {
        plan.values.insert(u"Name"_s, workTemplate.name());
        plan.values.insert(u"IsDefault"_s, workTemplate.isDefault());
    }
    plan.values.insert(u"Title"_s, workTemplate.title());
    plan.values.insert(u"Description"_s, workTemplate.description());
    const QCborMap type = workTemplate.type();
    if (!type.isEmpty())
        plan.values.insert(u"Type"_s, type);

    static const QStringList copied{u"Name"_s,           u"Description"_s,     u"Status"_s,
                                    u"Type"_s,           u"AllocatedHours"_s,  u"AllocatedBudget"_s,
                                    u"IsRecurring"_s,    u"Pattern"_s,         u"RecurrenceEndDate"_s,
                                    u"EnableReminder"_s, u"RemindBeforeDays"_s};
    const QList<QCborMap> taskTemplates = workTemplate.tasks();
    for (qsizetype i = 0; i < taskTemplates.size(); ++i) {
        const QCborMap& taskTemplate = taskTemplates.at(i);
        const QString oid = jsonValueText(taskTemplate.value(u"Oid"_s));
        QCborMap values;
        for (const QString& key : copied) {
            const QCborValue value = taskTemplate.value(key);
            if (!value.isUndefined() && !value.isNull())
                values.insert(key, value);
        }
        std::optional<QString> dependeeKey;
        const QCborValue dependee = taskTemplate.value(u"DependeeTask"_s);
        // The dependency is stored as the other task's Oid, the same text that task gets as its
        // key below. The link therefore holds even when forWork leaves the draft ids empty.
        if (dependee.isMap() && dependee.toMap().contains(u"Oid"_s))
            dependeeKey = jsonValueText(dependee.toMap().value(u"Oid"_s));
        std::optional<QString> draftId;
        if (!forWork && !oid.isEmpty())
            draftId = oid;
        // A task without an Oid gets a key from its position, such as "template-task-2" for the
        // third, so that several of them do not share an empty key.
        plan.tasks.append(WorkTaskDraft(oid.isEmpty() ? u"template-task-"_s + QString::number(i) : oid,
                                        draftId, values, dependeeKey));
    }
    return plan;
}

// A single flagged task blocks the retry for the whole plan, just as the plan's own flag does.
bool WorkPlan::canRetry() const {
    if (creationUnidentified)
        return false;
    for (const WorkTaskDraft& draft : tasks) {
        if (draft.creationUnidentified)
            return false;
    }
    return true;
}

void WorkPlan::removeTask(const QString& key) {
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (tasks.at(i).key != key)
            continue;
        // The task is moved out before its links are cleaned up. The key argument may refer to the
        // text inside the removed task, so the code below uses the copy's key instead.
        const WorkTaskDraft removed = tasks.takeAt(i);
        // Only a task with an id is recorded as removed; one without an id simply disappears from
        // the list.
        if (removed.id)
            addRemovedTaskId(*removed.id);
        for (WorkTaskDraft& draft : tasks) {
            // Tasks that depended on the removed one lose the link; left in place, it would make
            // validate report a dependency that is not in the list.
            if (draft.dependeeKey == removed.key)
                draft.dependeeKey.reset();
        }
        return;
    }
}

std::optional<QString> WorkPlan::validate() const {
    // Unique keys are checked first, because the dependency walk below finds each task by its key.
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (byKey.contains(tasks.at(i).key))
            return u"Each task needs a unique identity."_s;
        byKey.insert(tasks.at(i).key, i);
    }
    const std::optional<QDate> startDate = localCalendarDate(values.value(u"StartDate"_s));
    static const QStringList patterns{u"Daily"_s, u"Weekly"_s, u"Monthly"_s, u"Yearly"_s};

    for (const WorkTaskDraft& draft : tasks) {
        const QCborMap& v = draft.values;
        if (draft.name().trimmed().isEmpty())
            return u"Give each task a title."_s;
        if (!validStatus(v.value(u"Status"_s)))
            return u"Choose a valid status for each task."_s;
        if (!readsAsNonNegativeDecimal(v.value(u"AllocatedHours"_s)) ||
            !readsAsNonNegativeDecimal(v.value(u"AllocatedBudget"_s)))
            return u"Task hours and budgets must be zero or a positive number."_s;
        if (!readsAsNonNegativeInteger(v.value(u"RemindBeforeDays"_s)))
            return u"Reminder days must be zero or a positive whole number."_s;
        // Pattern and end date are checked only for a recurring task, so leftovers from a
        // switched-off recurrence do not block saving.
        if (v.value(u"IsRecurring"_s) == QCborValue(true)) {
            const QCborValue pattern = v.value(u"Pattern"_s);
            if (!pattern.isString() || !patterns.contains(pattern.toString()))
                return u"Choose a recurrence pattern for each recurring task."_s;
            const QCborValue endValue = v.value(u"RecurrenceEndDate"_s);
            if (!endValue.isNull() && !endValue.isUndefined()) {
                const std::optional<QDate> endDate = localCalendarDate(endValue);
                if (!endDate)
                    return u"Choose a valid recurrence end date."_s;
                // The same day is allowed. Without a readable start date the comparison is
                // skipped.
                if (startDate && *endDate < *startDate)
                    return u"A recurring task\u2019s end date must be on or after the work\u2019s start date."_s;
            }
        }
        // Follows the chain of dependencies from this task. If A depends on B, B on C and C on B,
        // the walk from A has visited all three when B comes up again, which is the loop. A task
        // that depends on itself is caught at the first step. The walk ends because each step adds
        // a new key from a finite list.
        QSet<QString> visited{draft.key};
        std::optional<QString> next = draft.dependeeKey;
        while (next) {
            if (visited.contains(*next))
                return u"Task dependencies cannot form a loop."_s;
            const auto found = byKey.constFind(*next);
            if (found == byKey.constEnd())
                return u"Choose a dependency from this task list."_s;
            visited.insert(*next);
            next = tasks.at(*found).dependeeKey;
        }
    }
    return std::nullopt;
}

void WorkPlan::receiveProgress(const QCborMap& json) {
    // The map is read completely before anything is assigned, so a FormatError leaves this plan
    // unchanged.
    const WorkPlan other = fromJson(json);
    id = other.id;
    creationUnidentified = other.creationUnidentified;
    removedTaskIds = other.removedTaskIds;
    // Tasks are matched by key, so edits and a changed order in this list survive. A task found
    // only in the received map is not added, and one missing from it keeps its current id and
    // flag.
    for (WorkTaskDraft& draft : tasks) {
        for (const WorkTaskDraft& theirs : other.tasks) {
            if (theirs.key == draft.key) {
                draft.id = theirs.id;
                draft.creationUnidentified = theirs.creationUnidentified;
                break;
            }
        }
    }
}

} // namespace app
