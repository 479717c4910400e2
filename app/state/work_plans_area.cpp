/*
 * Carries the work plan actions of a controller: it checks the request, passes it to the backend
 * and, for task comments, writes the result into the state held by the core. The methods are
 * coroutines, so what they need after a wait is copied into locals first, and the core is asked
 * whether it is gone before its state is touched. Saving a plan and posting a comment also claim a
 * pending key that is held until the coroutine ends. rememberTemplate works without an instance
 * and updates the held templates directly.
 */
#include "state/work_plans_area.h"

#include <algorithm>

#include <QCborArray>
#include <QHash>

#include "models/practice/invoice_tax.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"
#include "state/controller_core.h"
#include "state/practice_backend.h"

using namespace Qt::StringLiterals;

namespace app {

WorkPlansArea::WorkPlansArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend)
    : m_core(std::move(core))
    , m_backend(std::move(backend)) {}

// The checks run before the key is claimed, so a refused plan leaves no pending mark. The messages
// come from this method for a missing plan and from the plan's own validate otherwise.
QCoro::Task<> WorkPlansArea::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    m_core->throwIfClosed();
    if (!plan)
        throw ApiException(u"There is no work to save."_s);
    if (const auto message = plan->validate())
        throw ApiException(*message);
    // The key formed at the start stays, even when the plan gains an id during the save.
    const QString key = (asTemplate ? u"template"_s : u"work"_s) + u':' + plan->id.value_or(u"new"_s);
    // The claim is a local that lives across the wait, so it ends with the coroutine, whether the
    // save succeeds or throws. Plan 42 claims "work:42" and a template without an id
    // "template:new", so two new templates share one key.
    const auto pending = m_core->claimPending(key, u"This work is already being saved."_s);
    // The local copy keeps the backend alive while the save is suspended, even if this area is
    // destroyed meanwhile.
    const std::shared_ptr<PracticeBackend> backend = m_backend;
    co_await backend->saveWorkPlan(std::move(plan), asTemplate);
}

QCoro::Task<QList<WorkTemplate>> WorkPlansArea::loadWorkTemplates(bool refresh) {
    m_core->throwIfClosed();
    co_return co_await m_backend->loadWorkTemplates(refresh);
}

QCoro::Task<QList<QCborMap>> WorkPlansArea::loadWorkTypes() {
    m_core->throwIfClosed();
    co_return co_await m_backend->loadWorkTypes();
}

QCoro::Task<QList<QCborMap>> WorkPlansArea::loadMembers() {
    co_return co_await m_backend->loadMembers();
}

QCoro::Task<QList<TaskComment>> WorkPlansArea::loadTaskComments(QString taskId) {
    m_core->throwIfClosed();
    // Taken before the wait, because the members of this object must not be relied on after it.
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::optional<QList<TaskComment>> fetched = co_await m_backend->fetchTaskComments(taskId);
    // No value from the backend means there is nothing newer than the held task, so its own
    // comments are the answer; a task that is not held gives an empty list.
    if (!fetched) {
        const auto task = core->held.find(RecordKind::task, taskId);
        co_return task ? task->comments() : QList<TaskComment>();
    }
    // Only the storing depends on the core; the caller gets the fetched comments even when the
    // core is gone.
    if (!core->isGone())
        storeTaskComments(*core, taskId, *fetched);
    co_return *fetched;
}

// Static and given the core, so that a coroutine can call it after the area itself has gone.
void WorkPlansArea::storeTaskComments(ControllerCore& core, const QString& taskId,
                                      const QList<TaskComment>& comments) {
    if (core.isDisposed())
        return;
    // Walks the held list by reference so that the matching record is replaced in its place.
    // Listeners are told once, and only if the task was found; for an unknown id nothing changes.
    for (PracticeRecord& task : core.held.loadedRecords[RecordKind::task]) {
        if (task.id() != taskId)
            continue;
        QCborArray list;
        for (const TaskComment& comment : comments)
            list.append(comment.json());
        QCborMap changes;
        changes.insert(u"Comments"_s, list);
        task = task.updated(changes);
        core.notify();
        return;
    }
}

// The tests go from the controller to the task to the text, and the first that fails decides the
// message. The text is posted trimmed, so one made of spaces only is refused.
QCoro::Task<> WorkPlansArea::addTaskComment(QString taskId, QString text) {
    m_core->throwIfClosed();
    if (!m_core->held.find(RecordKind::task, taskId))
        throw ApiException(u"This task is no longer available."_s);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ApiException(u"Write a comment before posting."_s);
    // The key holds the task's id, so comments on two different tasks can be posted at the same
    // time, but not two on one task.
    const auto pending =
        m_core->claimPending(u"task-comment:"_s + taskId, u"A comment is already being posted."_s);
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeBackend> backend = m_backend;
    // Captures shared pointers and not this, so posting can finish without the area. The captures
    // live in the closure and not in the coroutine's frame, so the closure must outlive the run;
    // that is why it is moved into the call below.
    std::function<QCoro::Task<>()> posting = [core, backend, taskId, trimmed]() -> QCoro::Task<> {
        const QCborMap comment = co_await backend->postTaskComment(taskId, trimmed);
        if (core->isGone())
            co_return;
        // The task is looked up again after the wait, so comments stored during the posting are
        // kept and the new one goes after them. If the task has left the state, storeTaskComments
        // finds no match and does nothing.
        const auto task = core->held.find(RecordKind::task, taskId);
        QList<TaskComment> comments = task ? task->comments() : QList<TaskComment>();
        comments.append(TaskComment(comment));
        storeTaskComments(*core, taskId, comments);
    };
    co_await core->withUnauthorizedRule<void>(std::move(posting));
}

QCoro::Task<QList<InvoiceTax>> WorkPlansArea::invoiceTaxes() {
    m_core->throwIfClosed();
    co_return co_await m_backend->invoiceTaxes();
}

void WorkPlansArea::rememberTemplate(PracticeHeldState& held, const WorkPlan& plan) {
    // Built before the tasks are written, because a task may depend on one that comes later in the
    // list.
    QHash<QString, QString> idByKey;
    for (const WorkTaskDraft& draft : plan.tasks)
        idByKey.insert(draft.key, draft.id.value_or(QString()));

    QCborMap stored;
    stored.insert(u"Oid"_s, plan.id ? QCborValue(*plan.id) : QCborValue(QCborValue::Null));
    // Inserted after the Oid, so a plan value under the same key would replace it.
    for (auto it = plan.values.constBegin(); it != plan.values.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    QCborArray tasks;
    for (qsizetype j = 0; j < plan.tasks.size(); ++j) {
        const WorkTaskDraft& draft = plan.tasks.at(j);
        QCborMap task;
        task.insert(u"Oid"_s, draft.id ? QCborValue(*draft.id) : QCborValue(QCborValue::Null));
        const QCborMap body = draft.payload(int(j), true);
        for (auto it = body.constBegin(); it != body.constEnd(); ++it)
            task.insert(it.key(), it.value());
        // Must follow the payload, whose entry under this key it replaces. Drafts name each other
        // by key but a stored template by id: if draft k2 depends on k1 and k1 has the id 7, k2
        // gets the map for 7. A dependee without an id passes an empty one.
        if (draft.dependeeKey)
            task.insert(u"DependeeTask"_s, oidMap(idByKey.value(*draft.dependeeKey)));
        tasks.append(task);
    }
    stored.insert(u"Tasks"_s, tasks);
    const WorkTemplate saved(stored);

    QList<WorkTemplate> templates;
    for (const WorkTemplate& heldTemplate : std::as_const(held.workTemplates)) {
        if (heldTemplate.id() == saved.id())
            continue;
        // Saving a new default takes the mark from the old one: with A as the default, saving C as
        // default leaves A in the list with IsDefault false. The flag is changed on a copy of the
        // map.
        if (heldTemplate.isDefault() && saved.isDefault()) {
            QCborMap copy = heldTemplate.json();
            copy.insert(u"IsDefault"_s, false);
            templates.append(WorkTemplate(copy));
        } else {
            templates.append(heldTemplate);
        }
    }
    templates.append(saved);
    // Compares lower-case text by code unit and not by the rules of a language, so "Äpfel" comes
    // after "Zebra". The sort is stable, and the saved template was appended last, so among equal
    // labels it stays last.
    std::stable_sort(templates.begin(), templates.end(), [](const WorkTemplate& a, const WorkTemplate& b) {
        return a.label().toLower() < b.label().toLower();
    });
    held.workTemplates = templates;
}

} // namespace app
