/*
 * Saves a plan as a parent record and its tasks, either as work or as a template, one request
 * after another. The order matters: tasks need the parent's id, dependencies need the ids of both
 * tasks, and deletions come last. Ids are stored in the shared plan as soon as they arrive, so
 * saving again after a failure updates those records instead of creating them twice. A creation
 * that yields no id is marked in the plan, and canRetry is asked before anything is sent.
 */
#include <QCborArray>
#include <QDateTime>
#include <QHash>

#include "data/practice/practice_repository.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

std::optional<QDateTime> planDate(const QCborMap& values, const QString& key) {
    const QCborValue value = values.value(key);
    return value.isString() ? parseIsoDateTime(value.toString()) : std::nullopt;
}

} // namespace

// With an id this updates the record and returns the same id. Without one it creates the record,
// and the result is empty when no id came back. The hook is passed on only for a creation.
QCoro::Task<std::optional<QString>>
PracticeRepository::saveWorkEntity(QString entitySet, QCborMap values, std::optional<QString> id,
                                   std::function<void()> onUncertainCreation) {
    const auto keep = weak_from_this().lock();
    QCborMap body = values;
    bindWorkReferences(entitySet, body);
    if (id) {
        co_await writeEntity(entitySet, id, body);
        co_return id;
    }
    co_return co_await createEntity(entitySet, body, std::move(onUncertainCreation));
}

QCoro::Task<> PracticeRepository::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    // The repository and the plan stay alive while the save runs, whoever lets go of them.
    const auto keep = weak_from_this().lock();
    if (const auto message = plan->validate())
        throw ApiException(*message);
    const std::optional<QDateTime> start = planDate(plan->values, u"StartDate"_s);
    // Templates may hold tasks without dates. Work with at least one task needs both, and a date
    // that does not parse counts as missing.
    if (!asTemplate && !plan->tasks.isEmpty() && (!start || !planDate(plan->values, u"DueDate"_s)))
        throw ApiException(u"Choose start and due dates before adding work tasks."_s);
    if (!plan->canRetry())
        throw ApiException(
            u"A record was saved without an ID from the server. Close this form and refresh before continuing."_s);

    const QString parentEntity = asTemplate ? u"WorkTemplate"_s : u"Work"_s;
    const QString taskEntity = asTemplate ? u"TaskTemplate"_s : u"Task"_s;
    const QString parentReference = asTemplate ? u"Template"_s : u"Work"_s;

    // The hook owns a share of the plan, so it can still mark it whenever the creation calls it.
    std::function<void()> markPlan = [plan] {
        plan->creationUnidentified = true;
    };
    plan->id = co_await saveWorkEntity(parentEntity, plan->values, plan->id, std::move(markPlan));
    if (!plan->id) {
        plan->creationUnidentified = true;
        throw ApiException(
            u"The "_s + (asTemplate ? u"template"_s : u"work"_s) +
            u" was saved, but the server did not return its ID. Close this form and refresh before continuing."_s);
    }

    for (qsizetype i = 0; i < plan->tasks.size(); ++i) {
        QCborMap body = plan->tasks.at(i).payload(int(i), asTemplate);
        body.insert(parentReference, oidMap(*plan->id));
        if (!asTemplate) {
            body.insert(u"DueDate"_s, plan->values.value(u"DueDate"_s));
            body.insert(u"StartOn"_s, plan->values.value(u"StartDate"_s));
            // The end is one hour after the plan's start, so a start at 09:00 gives 10:00,
            // whatever the due date is.
            body.insert(u"EndOn"_s,
                        start ? QCborValue(utcIsoText(start->addSecs(3600))) : QCborValue(QCborValue::Null));
            body.insert(u"AllDay"_s, false);
        }
        // Captures the index, not a reference to the draft, and looks the draft up again when it
        // runs.
        std::function<void()> markDraft = [plan, i] {
            plan->tasks[i].creationUnidentified = true;
        };
        const std::optional<QString> taskId =
            co_await saveWorkEntity(taskEntity, body, plan->tasks.at(i).id, std::move(markDraft));
        plan->tasks[i].id = taskId;
        if (!taskId) {
            plan->tasks[i].creationUnidentified = true;
            throw ApiException(
                u"A task was saved, but the server did not return its ID. Close this form and refresh before continuing."_s);
        }
    }

    // Every draft gets its dependency written, null included, so stale links are cleared.
    QHash<QString, QString> idByKey;
    for (const WorkTaskDraft& draft : std::as_const(plan->tasks))
        idByKey.insert(draft.key, draft.id.value_or(QString()));
    for (qsizetype i = 0; i < plan->tasks.size(); ++i) {
        const WorkTaskDraft& draft = plan->tasks.at(i);
        QCborMap body;
        // A key that matches no draft is treated like no dependency and writes null.
        if (draft.dependeeKey && !idByKey.value(*draft.dependeeKey).isEmpty())
            body.insert(u"DependeeTask"_s, oidMap(idByKey.value(*draft.dependeeKey)));
        else
            body.insert(u"DependeeTask"_s, QCborValue(QCborValue::Null));
        // No hook is needed: the loop above throws if a task has no id, so this save is an update.
        std::function<void()> noHook;
        co_await saveWorkEntity(taskEntity, body, draft.id, std::move(noHook));
    }

    // Loops over a copy because ids are taken off the plan's list as they are deleted. After a
    // failure the remaining ids are still there for the next save.
    const QStringList removed = plan->removedTaskIds;
    for (const QString& removedId : removed) {
        try {
            ApiRequest request{.method = u"DELETE"_s,
                               .path = entityPath(taskEntity, removedId),
                               .token = m_token,
                               .binary = true};
            co_await api().requestWithResponse(std::move(request));
        } catch (const ApiException& error) {
            // Already gone counts as deleted.
            if (error.statusCode() != 404)
                throw;
        }
        plan->removedTaskIds.removeAll(removedId);
    }
}

QCoro::Task<> PracticeRepository::setWorkTemplateDefault(QString templateId) {
    QCborMap body;
    body.insert(u"IsDefault"_s, false);
    co_await writeEntity(u"WorkTemplate"_s, templateId, body);
}

} // namespace app
