#include "state/practice_controller.h"

#include <chrono>

#include <QCborArray>
#include <QPointer>

#include "core/clock.h"
#include "data/practice/demo_data.h"
#include "data/practice/practice_repository.h"
#include "models/practice/billing_queries.h"
#include "state/auth_controller.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

qint64 microsecondsNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- Work templates and work types ---------------------------------------------------------------

QCoro::Task<QList<WorkTemplate>> PracticeController::loadWorkTemplates(bool refresh) {
    throwIfClosed();
    if (!m_repository || (m_held.templatesLoaded && !refresh)) {
        // Copied: GCC 12 moves from a member named in co_return.
        QList<WorkTemplate> held = m_held.workTemplates;
        co_return held;
    }
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<WorkTemplate>>()> load =
        [this, repository]() -> QCoro::Task<QList<WorkTemplate>> {
        QPointer<PracticeController> self(this);
        std::exception_ptr failure;
        std::optional<ApiException> unauthorized;
        QList<WorkTemplate> loaded;
        try {
            loaded = co_await repository->workTemplates();
        } catch (const ApiException& error) {
            failure = std::current_exception();
            if (error.statusCode() == 401)
                unauthorized = error;
        } catch (...) {
            failure = std::current_exception();
        }
        if (unauthorized && self)
            co_await applyUnauthorizedRule(*unauthorized);
        if (failure)
            std::rethrow_exception(failure);
        if (!self || m_disposed)
            throw ApiException(closedMessage());
        m_held.workTemplates = loaded;
        m_held.templatesLoaded = true;
        notify();
        co_return loaded;
    };
    co_return co_await m_templatesLoad.run(std::move(load));
}

QCoro::Task<QList<QCborMap>> PracticeController::loadWorkTypes() {
    throwIfClosed();
    if (!m_repository || m_held.workTypesLoaded) {
        // Copied: GCC 12 moves from a member named in co_return.
        QList<QCborMap> held = m_held.workTypes;
        co_return held;
    }
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> load = [this,
                                                          repository]() -> QCoro::Task<QList<QCborMap>> {
        QPointer<PracticeController> self(this);
        std::exception_ptr failure;
        std::optional<ApiException> unauthorized;
        QList<QCborMap> loaded;
        try {
            loaded = co_await repository->workTypes();
        } catch (const ApiException& error) {
            failure = std::current_exception();
            if (error.statusCode() == 401)
                unauthorized = error;
        } catch (...) {
            failure = std::current_exception();
        }
        if (unauthorized && self)
            co_await applyUnauthorizedRule(*unauthorized);
        if (failure)
            std::rethrow_exception(failure);
        if (!self || m_disposed)
            throw ApiException(closedMessage());
        m_held.workTypes = loaded;
        m_held.workTypesLoaded = true;
        notify();
        co_return loaded;
    };
    co_return co_await m_workTypesLoad.run(std::move(load));
}

// ---- Members -------------------------------------------------------------------------------------

QCoro::Task<QList<QCborMap>> PracticeController::loadMembers() {
    if (!m_held.members.isEmpty() || !m_repository) {
        // Copied: GCC 12 moves from a member named in co_return.
        QList<QCborMap> held = m_held.members;
        co_return held;
    }
    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    std::optional<ApiException> unauthorized;
    QList<QCborMap> loaded;
    try {
        loaded = co_await m_repository->users();
    } catch (const ApiException& error) {
        failure = std::current_exception();
        if (error.statusCode() == 401)
            unauthorized = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unauthorized && self)
        co_await applyUnauthorizedRule(*unauthorized);
    if (failure)
        std::rethrow_exception(failure);
    if (self)
        m_held.members = loaded;
    co_return loaded;
}

// ---- Task comments -------------------------------------------------------------------------------

QCoro::Task<QList<TaskComment>> PracticeController::loadTaskComments(QString taskId) {
    throwIfClosed();
    if (!m_repository) {
        const auto task = find(RecordKind::task, taskId);
        co_return task ? task->comments() : QList<TaskComment>();
    }
    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    std::optional<ApiException> unauthorized;
    QList<TaskComment> comments;
    try {
        comments = co_await m_repository->taskComments(taskId);
    } catch (const ApiException& error) {
        failure = std::current_exception();
        if (error.statusCode() == 401)
            unauthorized = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unauthorized && self)
        co_await applyUnauthorizedRule(*unauthorized);
    if (failure)
        std::rethrow_exception(failure);
    if (self)
        storeTaskComments(taskId, comments);
    co_return comments;
}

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
        return;
    }
}

QCoro::Task<> PracticeController::addTaskComment(QString taskId, QString text) {
    throwIfClosed();
    if (!find(RecordKind::task, taskId))
        throw ApiException(u"This task is no longer available."_s);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ApiException(u"Write a comment before posting."_s);
    const QString key = u"task-comment:"_s + taskId;
    if (isPending(key))
        throw ApiException(u"A comment is already being posted."_s);
    enterPending(key);
    notify();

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

    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    std::optional<ApiException> unauthorized;
    try {
        QCborMap comment;
        if (!m_repository) {
            comment.insert(u"Oid"_s, QString(u"demo-comment-"_s + QString::number(microsecondsNow())));
            comment.insert(u"Comments"_s, trimmed);
            comment.insert(u"CommentedOn"_s,
                           QString(Clock::now().toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z'));
            comment.insert(u"CommentedBy"_s, author);
        } else {
            comment = (co_await m_repository->addTaskComment(taskId, trimmed, author)).json();
        }
        if (self) {
            const auto task = find(RecordKind::task, taskId);
            QList<TaskComment> comments = task ? task->comments() : QList<TaskComment>();
            comments.append(TaskComment(comment));
            storeTaskComments(taskId, comments);
        }
    } catch (const ApiException& error) {
        failure = std::current_exception();
        if (error.statusCode() == 401)
            unauthorized = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unauthorized && self)
        co_await applyUnauthorizedRule(*unauthorized);
    if (self) {
        leavePending(key);
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---- Invoice taxes -------------------------------------------------------------------------------

QCoro::Task<QList<InvoiceTax>> PracticeController::invoiceTaxes() {
    throwIfClosed();
    if (!m_repository)
        co_return createDemoInvoiceTaxes();
    QPointer<PracticeController> self(this);
    std::exception_ptr failure;
    std::optional<ApiException> unauthorized;
    QList<InvoiceTax> taxes;
    try {
        taxes = co_await m_repository->invoiceTaxes();
    } catch (const ApiException& error) {
        failure = std::current_exception();
        if (error.statusCode() == 401)
            unauthorized = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (unauthorized && self)
        co_await applyUnauthorizedRule(*unauthorized);
    if (failure)
        std::rethrow_exception(failure);
    co_return taxes;
}

// ---- Billing queries -----------------------------------------------------------------------------

bool PracticeController::taskIsBilled(const PracticeRecord& task) const {
    return billing::taskIsBilled(records(RecordKind::invoice), task);
}

QList<PracticeRecord> PracticeController::unbilledWorkTasks(const PracticeRecord& work) const {
    return billing::unbilledWorkTasks(billingState(), work);
}

QList<PracticeRecord>
PracticeController::completedUnbilledWorks(const std::optional<QString>& clientId) const {
    return billing::completedUnbilledWorks(billingState(), clientId);
}

QList<QCborMap> PracticeController::taskTypes() const {
    return billing::taskTypes(records(RecordKind::task), m_held.workTemplates);
}

} // namespace app
