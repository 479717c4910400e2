/*
 * Saves a work plan or a work template, through the repository or, when there is none, straight
 * into the controller's held lists. saveWorkPlan validates the plan, claims a pending key, runs
 * the save, reloads for works, and releases the key whether the save worked or failed. Templates
 * end in rememberTemplate on both paths, which rebuilds the held template from the plan instead of
 * reloading. The demo path hands out ids before anything else, because records and the links
 * between tasks are built from them.
 */
#include <algorithm>

#include <QCborArray>
#include <QHash>
#include <QPointer>
#include <QSet>

#include "data/practice/demo_data.h"
#include "data/practice/practice_repository.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "state/practice_controller_stamp.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// One hour after the start, written in the start's own zone (UTC text stays UTC text).
QCborValue endOneHourAfter(const QCborValue& startValue) {
    // Anything but readable date text gives null, so a task without a start has no end either.
    if (!startValue.isString())
        return QCborValue(QCborValue::Null);
    const auto start = parseIsoDateTime(startValue.toString());
    if (!start)
        return QCborValue(QCborValue::Null);
    const QDateTime end = start->addSecs(3600);
    // UTC and fixed offsets keep their zone in the text. Local time falls to the default case,
    // whose pattern has no zone suffix, so that end is plain wall time.
    switch (end.timeSpec()) {
    case Qt::UTC:
        return utcIsoText(end);
    case Qt::OffsetFromUTC:
        return end.toString(Qt::ISODateWithMs);
    default:
        return end.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    }
}

} // namespace

// The plan is used by reference across every wait, so the caller must keep it alive until the task
// ends. The checks come before the key is claimed, so a refused plan leaves no key behind.
QCoro::Task<> PracticeController::saveWorkPlan(WorkPlan& plan, bool asTemplate) {
    throwIfClosed();
    if (const auto message = plan.validate())
        throw ApiException(*message);
    // The key formed at the start stays, even when the plan gains an id during the save.
    const QString key = (asTemplate ? u"template"_s : u"work"_s) + u':' + plan.id.value_or(u"new"_s);
    // A plan with id 42 claims "work:42"; one without an id claims "work:new" or "template:new",
    // so all new plans of one sort share a key.
    claimPending(key, u"This work is already being saved."_s);

    QPointer<PracticeController> self(this);
    PracticeRepository* repository = m_repository.get();
    // Asked anew at each use, since the controller may go or the session end during a wait. self
    // is tested before the members, which can't be read once the controller is gone.
    const auto reloadWanted = [&] {
        return !asTemplate && repository && self && !m_disposed && (m_auth.session() || m_auth.isDemo());
    };
    std::function<QCoro::Task<>()> saving = [&]() -> QCoro::Task<> {
        if (!repository) {
            saveDemoWorkPlan(plan, asTemplate);
        } else {
            co_await repository->saveWorkPlan(plan, asTemplate);
            if (asTemplate && plan.values.value(u"IsDefault"_s) == QCborValue(true)) {
                // A copy, because the loop waits between templates and the held list may be
                // changed or destroyed meanwhile.
                const QList<WorkTemplate> held = self ? m_held.workTemplates : QList<WorkTemplate>();
                for (const WorkTemplate& other : held) {
                    if (other.isDefault() && other.id() != plan.id.value_or(QString()))
                        co_await repository->setWorkTemplateDefault(other.id());
                }
            }
            // Must follow the loop above: rememberTemplate clears the default mark on the other
            // held templates, and the loop finds them by that mark.
            if (asTemplate && self)
                rememberTemplate(plan);
        }
        // Reached only when the writes went through, as an exception leaves the lambda before
        // this.
        if (self)
            m_held.lastSynced = services().clock.now();
        if (reloadWanted())
            co_await loadAll();
    };
    std::exception_ptr failure;
    try {
        co_await withUnauthorizedRule<void>(std::move(saving));
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the exception is kept here, and the
        // reload and the release of the key happen before it is thrown on.
        failure = std::current_exception();
    }
    // So the lists show what the failed save did create.
    if (failure && reloadWanted())
        co_await loadAll();
    if (self) {
        // Released before notify, so listeners no longer find the key among those in flight.
        leavePending(key);
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PracticeController::rememberTemplate(const WorkPlan& plan) {
    // Drafts name the task they depend on by draft key, stored tasks by id. All keys are gathered
    // first, as a task may depend on one further down the list.
    QHash<QString, QString> idByKey;
    for (const WorkTaskDraft& draft : plan.tasks)
        idByKey.insert(draft.key, draft.id.value_or(QString()));

    QCborMap stored;
    stored.insert(u"Oid"_s, plan.id ? QCborValue(*plan.id) : QCborValue(QCborValue::Null));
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
        // Set after the payload is copied in, so it replaces any DependeeTask found there.
        if (draft.dependeeKey)
            task.insert(u"DependeeTask"_s, oidMap(idByKey.value(*draft.dependeeKey)));
        tasks.append(task);
    }
    stored.insert(u"Tasks"_s, tasks);
    const WorkTemplate saved(stored);

    QList<WorkTemplate> templates;
    for (const WorkTemplate& held : std::as_const(m_held.workTemplates)) {
        if (held.id() == saved.id())
            continue;
        // Keeps at most one default when the saved template is the default; otherwise the held
        // marks stay as they are.
        if (held.isDefault() && saved.isDefault()) {
            QCborMap copy = held.json();
            copy.insert(u"IsDefault"_s, false);
            templates.append(WorkTemplate(copy));
        } else {
            templates.append(held);
        }
    }
    // The old version was skipped above, so the template is held once. The sort is stable, so
    // among equal labels the saved one comes last.
    templates.append(saved);
    std::stable_sort(templates.begin(), templates.end(), [](const WorkTemplate& a, const WorkTemplate& b) {
        return a.label().toLower() < b.label().toLower();
    });
    m_held.workTemplates = templates;
}

void PracticeController::saveDemoWorkPlan(WorkPlan& plan, bool asTemplate) {
    if (!plan.id)
        plan.id =
            u"demo-"_s + (asTemplate ? u"template"_s : u"work"_s) + u'-' + QString::number(demoIdStamp());

    // New tasks of a work are numbered on from the highest numeric id held: with 3 and 12 held,
    // the next are 13 and 14. Ids that aren't numbers are passed over.
    qint64 highest = 0;
    for (const PracticeRecord& task : records(RecordKind::task)) {
        bool ok = false;
        const qint64 number = task.id().toLongLong(&ok, 10);
        if (ok && number > highest)
            highest = number;
    }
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
            // With "-task-1" and "-task-2" left after a removal, a new draft at position 2 finds 2
            // taken and gets "-task-3".
            while (usedIds.contains(*plan.id + u"-task-"_s + QString::number(n)))
                ++n;
            draft.id = *plan.id + u"-task-"_s + QString::number(n);
        } else {
            draft.id = QString::number(++highest);
        }
        usedIds.insert(*draft.id);
    }

    // Every draft has an id by now, which the code below relies on when it dereferences draft.id.
    if (asTemplate) {
        rememberTemplate(plan);
        return;
    }

    QCborMap workObject;
    workObject.insert(u"Oid"_s, *plan.id);
    const QCborMap hydratedWork = hydrate(plan.values);
    for (auto it = hydratedWork.constBegin(); it != hydratedWork.constEnd(); ++it)
        workObject.insert(it.key(), it.value());
    const PracticeRecord work(RecordKind::work, workObject);
    QList<PracticeRecord>& works = m_held.loadedRecords[RecordKind::work];
    const auto heldWork = std::find_if(works.begin(), works.end(),
                                       [&](const PracticeRecord& held) { return held.id() == *plan.id; });
    // A held work is replaced where it stands; a new one goes to the top.
    if (heldWork != works.end())
        *heldWork = work;
    else
        works.prepend(work);

    QHash<QString, QString> idByKey;
    for (const WorkTaskDraft& draft : std::as_const(plan.tasks))
        idByKey.insert(draft.key, *draft.id);
    QList<PracticeRecord>& tasks = m_held.loadedRecords[RecordKind::task];
    for (qsizetype i = 0; i < plan.tasks.size(); ++i) {
        const WorkTaskDraft& draft = plan.tasks.at(i);
        QCborMap object;
        object.insert(u"Oid"_s, integerOrText(*draft.id));
        const QCborMap body = hydrate(draft.payload(int(i), false));
        for (auto it = body.constBegin(); it != body.constEnd(); ++it)
            object.insert(it.key(), it.value());
        object.insert(u"Work"_s, demoWorkReference(work));
        // These come after the payload, so the plan's dates win over any the draft carries.
        object.insert(u"DueDate"_s, plan.values.value(u"DueDate"_s));
        object.insert(u"StartOn"_s, plan.values.value(u"StartDate"_s));
        object.insert(u"EndOn"_s, endOneHourAfter(plan.values.value(u"StartDate"_s)));
        // Unlike in a template, a key that matches no draft leaves the field as the payload gave
        // it.
        if (draft.dependeeKey && idByKey.contains(*draft.dependeeKey))
            object.insert(u"DependeeTask"_s, oidMap(integerOrText(idByKey.value(*draft.dependeeKey))));
        const PracticeRecord task(RecordKind::task, object);
        const auto heldTask = std::find_if(
            tasks.begin(), tasks.end(), [&](const PracticeRecord& held) { return held.id() == task.id(); });
        if (heldTask != tasks.end())
            *heldTask = task;
        else
            tasks.append(task);
    }
    const QStringList removed = plan.removedTaskIds;
    tasks.removeIf([&](const PracticeRecord& task) { return removed.contains(task.id()); });
    // Emptied so that saving the same plan again doesn't repeat the removal.
    plan.removedTaskIds.clear();
    syncDemoRelations();
}

} // namespace app
