#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include "models/practice/work_template.h"
#include "ui/components/dialog_frame.h"

class QPushButton;

namespace app {

class InlineNotice;
class PracticeController;
class TextField;
class ToggleSwitch;
class WorkPlan;
class WorkTaskList;
class WorkTypeField;

struct WorkTemplateEditorState {
    // The template being edited; discarded with the editor unless saved.
    std::shared_ptr<WorkPlan> plan;
    bool saving = false;
    std::optional<QString> saveError;
    std::optional<QString> workTypesError;
};

// "New work template" / "Edit work template": the template's name, work title, type, description,
// default flag and its task list, saved as one plan through the controller. A save that stopped
// part-way keeps the plan's ids, so saving again creates only what is missing; after a create the
// service did not confirm, "Save template" stays disabled. Closes with Accepted after a save.
class WorkTemplateEditor : public DialogFrame {
    Q_OBJECT

public:
    // No template: a new one.
    WorkTemplateEditor(QWidget* context, PracticeController* controller,
                       std::optional<WorkTemplate> workTemplate = std::nullopt);
    ~WorkTemplateEditor() override;

    const WorkTemplateEditorState& state() const { return m_state; }

    QCoro::Task<> loadTypes();
    QCoro::Task<> save();

    TextField* nameField() const { return m_name; }
    TextField* titleField() const { return m_title; }
    WorkTypeField* typeField() const { return m_type; }
    TextField* descriptionField() const { return m_description; }
    ToggleSwitch* defaultSwitch() const { return m_default; }
    WorkTaskList* taskList() const { return m_tasks; }
    InlineNotice* errorNotice() const { return m_error; }
    InlineNotice* typesNotice() const { return m_typesNotice; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    static QString retrySentence();

private:
    void render();

    QPointer<PracticeController> m_controller;
    WorkTemplateEditorState m_state;

    InlineNotice* m_error;
    InlineNotice* m_demo;
    TextField* m_name;
    TextField* m_title;
    WorkTypeField* m_type;
    InlineNotice* m_typesNotice;
    QPushButton* m_typesRetry;
    TextField* m_description;
    ToggleSwitch* m_default;
    WorkTaskList* m_tasks;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace app
