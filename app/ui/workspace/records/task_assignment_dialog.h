#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>

#include "models/practice/practice_record.h"
#include "ui/components/dialog_frame.h"

class QLabel;
class QPushButton;

namespace app {

class InlineNotice;
class PracticeController;
class TaskAssigneeField;

// "Assign task": changes the assignee of one saved task. Loads the members on opening (no request
// when the controller holds them), saves {"AssignedTo": {"Oid": …} or null} through the controller
// and closes after the save. A failure stays in its error notice, the choice kept.
class TaskAssignmentDialog : public DialogFrame {
    Q_OBJECT

public:
    TaskAssignmentDialog(QWidget* context, PracticeController* controller, PracticeRecord task);

    const QString& value() const { return m_value; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }

    TaskAssigneeField* assigneeField() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    InlineNotice* errorNotice() const { return m_notice; }

    QCoro::Task<> load();
    QCoro::Task<> save();

private:
    void render();
    void startLoad();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_task;
    QString m_value;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLabel* m_taskTitle;
    TaskAssigneeField* m_field;
    InlineNotice* m_notice;
    QPushButton* m_retry;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// Opens "Assign task" for one saved task over the context's window (window-modal; a click outside
// does not close it) and completes when it closes, after a save or a cancel. Shows no toast.
QCoro::Task<> showTaskAssignment(QWidget* context, PracticeController* controller, PracticeRecord task);

} // namespace app
