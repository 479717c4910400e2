/*
 * Loads the lists that screens look things up in (work templates, work types, members, task
 * comments, invoice taxes) and answers billing questions from what is held. Loads wrap a
 * repository call in withUnauthorizedRule; where the result is kept, it goes into m_held after the
 * await, once the controller is known to be alive. Without a repository the answers come from held
 * or sample data. Comments are posted one at a time per task and then merged into the held task
 * record.
 */
#include <QCborArray>
#include <QPointer>

#include "data/practice/demo_data.h"
#include "data/practice/practice_repository.h"
#include "models/practice/billing_queries.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "state/practice_controller_stamp.h"

using namespace Qt::StringLiterals;

namespace app {

// ---- Work templates and work types ---------------------------------------------------------------

template <class T>
QCoro::Task<QList<T>> PracticeController::loadHeldList(SharedLoad<QList<T>>& shared,
                                                       QList<T> PracticeHeldState::*list,
                                                       bool PracticeHeldState::*loaded, bool refresh,
                                                       std::function<QCoro::Task<QList<T>>()> request) {
    // Shared by the template and type lists: the member pointers choose which list in m_held is
    // filled and which flag marks it. The flag, not the list's size, tells whether a load has
    // happened, so an empty answer from the service is kept and not fetched again. Without a
    // repository the held list is returned even when refresh is set.
    throwIfClosed();
    if (!m_repository || (m_held.*loaded && !refresh)) {
        // Copied: GCC 12 moves from a member named in co_return.
        QList<T> held = m_held.*list;
        co_return held;
    }
    std::function<QCoro::Task<QList<T>>()> load = [this, list, loaded,
                                                   request = std::move(request)]() -> QCoro::Task<QList<T>> {
        // The controller can be destroyed while the request is suspended, so self is tested before
        // any member is read. If the request throws, neither the list nor the flag has changed,
        // and the next call tries again.
        QPointer<PracticeController> self(this);
        QList<T> fetched = co_await withUnauthorizedRule<QList<T>>(request);
        if (!self || m_disposed)
            throw ApiException(closedMessage());
        // List and flag are both set before notify(), so listeners see them agree.
        m_held.*list = fetched;
        m_held.*loaded = true;
        notify();
        co_return fetched;
    };
    co_return co_await shared.run(std::move(load));
}

QCoro::Task<QList<WorkTemplate>> PracticeController::loadWorkTemplates(bool refresh) {
    // This pointer is null in demo mode. That does no harm, because loadHeldList returns the held
    // list before it would run the request.
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<WorkTemplate>>()> request = [repository] {
        return repository->workTemplates();
    };
    co_return co_await loadHeldList<WorkTemplate>(m_templatesLoad, &PracticeHeldState::workTemplates,
                                                  &PracticeHeldState::templatesLoaded, refresh,
                                                  std::move(request));
}

QCoro::Task<QList<QCborMap>> PracticeController::loadWorkTypes() {
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> request = [repository] {
        return repository->workTypes();
    };
    // Refresh is fixed to false, so once the types are loaded this method keeps returning the held
    // list.
    co_return co_await loadHeldList<QCborMap>(m_workTypesLoad, &PracticeHeldState::workTypes,
                                              &PracticeHeldState::workTypesLoaded, false, std::move(request));
}

// ---- Members -------------------------------------------------------------------------------------

QCoro::Task<QList<QCborMap>> PracticeController::loadMembers() {
    // Here the list's size stands in for a loaded flag: an empty answer counts as not loaded and
    // is requested again on the next call.
    if (!m_held.members.isEmpty() || !m_repository) {
        // Copied: GCC 12 moves from a member named in co_return.
        QList<QCborMap> held = m_held.members;
        co_return held;
    }
    QPointer<PracticeController> self(this);
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> request = [repository] {
        return repository->users();
    };
    const QList<QCborMap> loaded = co_await withUnauthorizedRule<QList<QCborMap>>(std::move(request));
    // If the controller is gone the caller still gets the members; just the caching is skipped.
    if (self)
        m_held.members = loaded;
    co_return loaded;
}

// ---- Task comments -------------------------------------------------------------------------------

QCoro::Task<QList<TaskComment>> PracticeController::loadTaskComments(QString taskId) {
    throwIfClosed();
    if (!m_repository) {
        // In demo mode the comments live on the held task record itself. An unknown task gives an
        // empty list, not an error.
        const auto task = find(RecordKind::task, taskId);
        co_return task ? task->comments() : QList<TaskComment>();
    }
    QPointer<PracticeController> self(this);
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<TaskComment>>()> request = [repository, taskId] {
        return repository->taskComments(taskId);
    };
    const QList<TaskComment> comments = co_await withUnauthorizedRule<QList<TaskComment>>(std::move(request));
    if (self)
        storeTaskComments(taskId, comments);
    co_return comments;
}

// Replaces the comments on the held copy of the task and notifies. A task that isn't among the
// loaded records is passed over silently, without a notification.
void PracticeController::storeTaskComments(const QString& taskId, const QList<TaskComment>& comments) {
    if (m_disposed)
        return;
    QList<PracticeRecord>& tasks = m_held.loadedRecords[RecordKind::task];
    for (PracticeRecord& task : tasks) {
        if (task.id() != taskId)
            continue;
        QCborArray list;
        for (const TaskComment& comment : comments)
            list.append(comment.json());
        QCborMap changes;
        changes.insert(u"Comments"_s, list);
        task = task.updated(changes);
        notify();
        // Leave right after notifying: a listener may change the list this loop is walking
        // through.
        return;
    }
}

QCoro::Task<> PracticeController::addTaskComment(QString taskId, QString text) {
    throwIfClosed();
    // The task and the text are checked before whilePending is reached, so a refused comment never
    // takes the pending key.
    if (!find(RecordKind::task, taskId))
        throw ApiException(u"This task is no longer available."_s);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ApiException(u"Write a comment before posting."_s);
    // The key contains the task id, so posts to two different tasks don't block each other, while
    // a second post to the same task meets the pending one.
    const QString key = u"task-comment:"_s + taskId;
    QPointer<PracticeController> self(this);
    std::function<QCoro::Task<>()> posting = [this, self, taskId, trimmed]() -> QCoro::Task<> {
        // The sample author stands in only in demo mode; a signed-in comment names its own user,
        // and the service refuses it without one.
        QCborMap author;
        if (!m_repository) {
            author = demoCommentAuthor();
        } else {
            const auto& session = m_auth.session();
            author.insert(u"Oid"_s, session ? session->userId() : QString());
            author.insert(u"FirstName"_s, session ? session->firstName() : QString());
            author.insert(u"LastName"_s, session ? session->lastName() : QString());
            author.insert(u"UserName"_s, session ? session->username() : QString());
        }

        // Both branches end in a map of the same kind. In demo mode it is built here with a
        // generated id and the current time; otherwise it is the record the service returned,
        // including the id it assigned.
        QCborMap comment;
        if (!m_repository) {
            comment.insert(u"Oid"_s, QString(u"demo-comment-"_s + QString::number(demoIdStamp())));
            comment.insert(u"Comments"_s, trimmed);
            comment.insert(u"CommentedOn"_s, utcIsoText(services().clock.now()));
            comment.insert(u"CommentedBy"_s, author);
        } else {
            comment = (co_await m_repository->addTaskComment(taskId, trimmed, author, services().clock.now()))
                          .json();
        }
        if (self) {
            // The task is looked up again after the await, because its comments may have been
            // reloaded while the post was under way. Appending to a list read earlier would undo
            // that reload.
            const auto task = find(RecordKind::task, taskId);
            QList<TaskComment> comments = task ? task->comments() : QList<TaskComment>();
            comments.append(TaskComment(comment));
            storeTaskComments(taskId, comments);
        }
    };
    co_await whilePending(key, u"A comment is already being posted."_s, std::move(posting));
}

// ---- Invoice taxes -------------------------------------------------------------------------------

QCoro::Task<QList<InvoiceTax>> PracticeController::invoiceTaxes() {
    throwIfClosed();
    // Taxes aren't held: demo mode builds the sample list on each call, and otherwise each call
    // goes to the repository.
    if (!m_repository)
        co_return createDemoInvoiceTaxes();
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<InvoiceTax>>()> request = [repository] {
        return repository->invoiceTaxes();
    };
    co_return co_await withUnauthorizedRule<QList<InvoiceTax>>(std::move(request));
}

// ---- Billing queries -----------------------------------------------------------------------------

bool PracticeController::taskIsBilled(const PracticeRecord& task) const {
    // The billing queries start no load. They judge by the records held at the moment, so the
    // answer can change once invoices or tasks are loaded.
    return billing::taskIsBilled(records(RecordKind::invoice), task);
}

QList<PracticeRecord> PracticeController::unbilledWorkTasks(const PracticeRecord& work) const {
    return billing::unbilledWorkTasks(billingState(), work);
}

QList<PracticeRecord>
PracticeController::completedUnbilledWorks(const std::optional<QString>& clientId) const {
    return billing::completedUnbilledWorks(billingState(), clientId);
}

// Uses the work templates as they are held now. A caller that needs those of the service awaits
// loadWorkTemplates first.
QList<QCborMap> PracticeController::taskTypes() const {
    return billing::taskTypes(records(RecordKind::task), m_held.workTemplates);
}

} // namespace app
