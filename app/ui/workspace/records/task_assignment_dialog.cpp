/*
 * Lets the user pick another assignee for one task and saves only that relation. The constructor
 * builds the widgets, renders and starts load(); a pick only changes m_value, and save() sends it.
 * Both coroutines set their flags, call render(), wait for the controller and then render the
 * outcome, so every widget state is derived in render() from the flags, m_error and the
 * controller. Saving stays blocked until the members have loaded once.
 */
#include "ui/workspace/records/task_assignment_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/records/task_assignee_field.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options assignmentOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(360, 860);
    options.closeButton = false;
    return options;
}

} // namespace

TaskAssignmentDialog::TaskAssignmentDialog(QWidget* context, PracticeController* controller,
                                           PracticeRecord task)
    : DialogFrame(context, assignmentOptions())
    , m_controller(controller)
    , m_task(std::move(task)) {
    setObjectName(u"task-assignment"_s);
    setTitle(u"Assign task"_s);
    // The Oid of the present assignee is the starting choice; an empty text stands for unassigned
    // throughout the dialog.
    m_value = jsonValueText(m_task.relation(u"AssignedTo"_s).value(u"Oid"_s));

    m_taskTitle = new QLabel(m_task.title(), this);
    // Keeps a title that contains markup from being interpreted as rich text.
    m_taskTitle->setTextFormat(Qt::PlainText);
    m_taskTitle->setWordWrap(true);
    m_taskTitle->setFont(practiceFont(14, QFont::DemiBold));
    body()->addWidget(m_taskTitle);

    m_field = new TaskAssigneeField(this);
    m_field->setObjectName(u"task-assignee"_s);
    body()->addWidget(m_field);
    // The field keeps no value of its own, so the pick is stored here and handed back to it by
    // render().
    connect(m_field, &TaskAssigneeField::assigneeChosen, this, [this](const QString& value) {
        m_value = value;
        render();
    });

    m_retry = new QPushButton(u"Retry"_s, this);
    m_retry->setProperty("variant", u"text"_s);
    connect(m_retry, &QPushButton::clicked, this, [this] { startLoad(); });
    m_notice = new InlineNotice({}, true, m_retry, this);
    m_notice->hide();
    body()->addWidget(m_notice);
    body()->addStretch(1);

    m_cancel = addFooterCancel();
    m_save = addFooterButton(u"Save assignment"_s, u"assignment-save"_s, [this] { runDetached(save()); });

    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &TaskAssignmentDialog::render);
    // Comes after all widgets exist, since render() touches each of them. load() also renders
    // before it first waits.
    render();
    startLoad();
}

void TaskAssignmentDialog::startLoad() {
    runDetached(load());
}

QCoro::Task<> TaskAssignmentDialog::load() {
    // The dialog can be destroyed while the coroutine waits. After co_await, members are touched
    // only when this pointer is still set; the controller is held in the same guarded way.
    QPointer<TaskAssignmentDialog> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_loading = true;
    m_error.reset();
    render();
    try {
        // A closed controller is reported through the same catch as a failed request, so it ends
        // up in the notice with Retry.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->loadMembers();
        if (self)
            m_loaded = true;
    } catch (const ApiException& error) {
        if (self)
            m_error = error.message();
    } catch (...) {
        if (self)
            m_error = u"Unable to load practice members."_s;
    }
    if (!self)
        co_return;
    m_loading = false;
    render();
}

QCoro::Task<> TaskAssignmentDialog::save() {
    // Guards against a second call while one runs, even if it does not come from the disabled
    // button.
    if (m_saving || !m_loaded)
        co_return;
    QPointer<TaskAssignmentDialog> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_saving = true;
    m_error.reset();
    setBusy(true);
    render();
    bool saved = false;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        QCborMap values;
        // Clearing the assignee needs an explicit null in the values; an empty map would leave the
        // relation unmentioned.
        values.insert(u"AssignedTo"_s, m_value.isEmpty() ? QCborValue(nullptr) : QCborValue(oidMap(m_value)));
        // A local copy lives in the coroutine frame, so the id outlasts the dialog during the
        // wait.
        const QString taskId = m_task.id();
        co_await controller->save(RecordKind::task, values, taskId);
        saved = true;
    } catch (const ApiException& error) {
        // A save already running for this task is refused by the controller: shown here, so
        // this choice is not taken for saved.
        if (self)
            m_error = error.message();
    } catch (...) {
        if (self)
            m_error = u"Unable to update the assignment. Please try again."_s;
    }
    if (!self)
        co_return;
    m_saving = false;
    setBusy(false);
    if (saved) {
        accept();
        co_return;
    }
    render();
}

void TaskAssignmentDialog::render() {
    // The key names this task, such as "task:42", so a save of it started elsewhere also disables
    // the Save button here.
    const bool pending = m_controller && m_controller->isPending(u"task:"_s + m_task.id());
    const QList<QCborMap> members = m_controller ? m_controller->members() : QList<QCborMap>();
    m_field->show(m_value, members, m_task.assignedName(), m_loaded && !m_saving, m_loading);
    m_notice->setVisible(m_error.has_value());
    // render() runs on every controller change; without the comparison the same error would be
    // announced again each time.
    if (m_error && m_notice->message() != *m_error) {
        m_notice->setMessage(*m_error);
        m_notice->announce();
    }
    // Retry only repeats the loading. After a failed save m_loaded is still true, so the notice
    // appears without it.
    m_retry->setVisible(!m_loaded && !m_loading);
    m_retry->setEnabled(!m_loading);
    m_cancel->setEnabled(!m_saving);
    m_save->setText(m_saving ? u"Saving…"_s : u"Save assignment"_s);
    m_save->setEnabled(m_loaded && !m_saving && !pending);
}

// The task is taken by value so that it lives in the coroutine frame. The QPointer covers a dialog
// destroyed together with its parent while open, which must not be deleted again.
QCoro::Task<> showTaskAssignment(QWidget* context, PracticeController* controller, PracticeRecord task) {
    QPointer<TaskAssignmentDialog> dialog = new TaskAssignmentDialog(context, controller, std::move(task));
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

} // namespace app
