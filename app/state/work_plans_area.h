#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QString>

namespace app {

class ControllerCore;
struct InvoiceTax;
class PracticeBackend;
class TaskComment;
class WorkPlan;
class WorkTemplate;
struct PracticeHeldState;

// Work plans, templates, work types, members, task comments and invoice taxes.
class WorkPlansArea : public std::enable_shared_from_this<WorkPlansArea> {
public:
    WorkPlansArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend);

    QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate);
    QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh);
    QCoro::Task<QList<QCborMap>> loadWorkTypes();
    QCoro::Task<QList<QCborMap>> loadMembers();
    QCoro::Task<QList<TaskComment>> loadTaskComments(QString taskId);
    QCoro::Task<> addTaskComment(QString taskId, QString text);
    QCoro::Task<QList<InvoiceTax>> invoiceTaxes();

    // A saved template replaces its held copy (sorted by label; one default at most).
    static void rememberTemplate(PracticeHeldState& held, const WorkPlan& plan);

private:
    static void storeTaskComments(ControllerCore& core, const QString& taskId,
                                  const QList<TaskComment>& comments);

    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
};

} // namespace app
