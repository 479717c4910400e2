/*
 * Edits a single WorkPlan held in m_state, either built from a template or started blank. The
 * fields write into the plan's value map as they change, and render() carries the state the other
 * way: notices, enabled controls, the chosen type and the inputs of the task list. The constructor
 * makes the plan, then the widgets, then renders and starts loadTypes(). save() runs the field,
 * task and plan checks before it awaits the controller, and closes the dialog only on success.
 * Both coroutines hold guarded pointers, because the dialog or the controller may be gone when
 * they resume.
 */
#include "ui/workspace/work_plans/work_template_editor.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "models/practice/work_plan.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/run_detached.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/work_type_field.h"
#include "ui/workspace/work_plans/work_task_list.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options editorOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(650, 860);
    options.closeTooltip = u"Close template editor"_s;
    return options;
}

// A blank plan starts with the same entries the form writes later, with no id. Type is an explicit
// null, the form a cleared type also takes.
std::shared_ptr<WorkPlan> planFor(const std::optional<WorkTemplate>& workTemplate) {
    if (workTemplate)
        return std::make_shared<WorkPlan>(WorkPlan::fromTemplate(*workTemplate));
    QCborMap values;
    values.insert(u"Name"_s, u""_s);
    values.insert(u"Title"_s, u""_s);
    values.insert(u"Description"_s, u""_s);
    values.insert(u"Type"_s, QCborValue(QCborValue::Null));
    values.insert(u"IsDefault"_s, false);
    return std::make_shared<WorkPlan>(std::nullopt, values);
}

} // namespace

QString WorkTemplateEditor::retrySentence() {
    return u" Retry to finish saving; completed steps will be reused."_s;
}

WorkTemplateEditor::WorkTemplateEditor(QWidget* context, PracticeController* controller,
                                       std::optional<WorkTemplate> workTemplate)
    : DialogFrame(context, editorOptions())
    , m_controller(controller) {
    setObjectName(u"work-template-editor"_s);
    setTitle(workTemplate ? u"Edit work template"_s : u"New work template"_s);
    // Must be set before any widget is made: textField below reads its starting text from this
    // plan, and render() dereferences it.
    m_state.plan = planFor(workTemplate);
    const QCborMap& values = m_state.plan->values;

    m_error = new InlineNotice({}, true, nullptr, this);
    m_error->setObjectName(u"template-save-error"_s);
    m_error->hide();
    body()->addWidget(m_error);
    m_demo = new InlineNotice(u"Demo practice · Changes stay in this preview."_s, false, nullptr, this);
    m_demo->hide();
    body()->addWidget(m_demo);

    // Each text field stores its trimmed text as typed and is never written back, so a blank
    // typed at the end stays in the field.
    const auto textField = [this](const QString& caption, const QString& entry, TextField::Options options) {
        auto* field = new TextField(caption, options, this);
        field->setObjectName(u"template-"_s + entry);
        field->setText(jsonValueText(m_state.plan->values.value(entry)));
        // The lambda goes through m_state each time and does not call render(), so typing costs
        // only one map write.
        connect(field, &TextField::edited, this,
                [this, field, entry] { m_state.plan->values.insert(entry, field->trimmedText()); });
        body()->addWidget(field);
        return field;
    };
    m_name = textField(u"Template name"_s, u"Name"_s, TextField::Options{.required = true});
    m_title =
        textField(u"Work title"_s, u"Title"_s,
                  TextField::Options{.hint = u"e.g. Year-end financial statements"_s, .required = true});

    m_type = new WorkTypeField(this);
    m_type->setObjectName(u"template-Type"_s);
    // No choice is stored as null and not removed from the map. render() is what shows the new
    // choice, since it passes the stored type back to the field.
    connect(m_type, &WorkTypeField::typeChosen, this, [this](const std::optional<QCborMap>& type) {
        m_state.plan->values.insert(u"Type"_s, type ? QCborValue(*type) : QCborValue(QCborValue::Null));
        render();
    });
    body()->addWidget(m_type);
    m_typesRetry = textButton(u"Retry"_s, this);
    connect(m_typesRetry, &QPushButton::clicked, this, [this] { runDetached(loadTypes()); });
    m_typesNotice = new InlineNotice({}, false, m_typesRetry, this);
    m_typesNotice->hide();
    body()->addWidget(m_typesNotice);

    m_description = textField(u"Description"_s, u"Description"_s,
                              TextField::Options{.hint = u"A few helpful details…"_s, .lines = 3});
    m_default = new ToggleSwitch(u"Default template"_s, u"Use for new work by default."_s, this);
    m_default->setObjectName(u"template-IsDefault"_s);
    m_default->setOn(values.value(u"IsDefault"_s) == QCborValue(true));
    // Uses clicked and not toggled, because clicked is not emitted when code calls setChecked();
    // state set from render() is then not taken for a user's edit.
    connect(m_default, &QAbstractButton::clicked, this, [this](bool on) {
        m_state.plan->values.insert(u"IsDefault"_s, on);
        render();
    });
    body()->addWidget(m_default);

    m_tasks = new WorkTaskList(this);
    m_tasks->setObjectName(u"template-tasks"_s);
    body()->addWidget(m_tasks);
    body()->addStretch(1);

    m_cancel = addFooterCancel();
    m_save = addFooterButton(u"Save template"_s, u"template-save"_s, [this] { runDetached(save()); });

    // Work types and task types are read from the controller at each render, so its change signal
    // is enough to bring newly loaded ones into the form.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &WorkTemplateEditor::render);
    render();
    runDetached(loadTypes());
}

WorkTemplateEditor::~WorkTemplateEditor() = default;

QCoro::Task<> WorkTemplateEditor::loadTypes() {
    QPointer<WorkTemplateEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Clearing the error and rendering first hides the old notice while a retry is under way.
    m_state.workTypesError.reset();
    render();
    // The outcome is kept in a local, because members may not be touched after the await until
    // self has been checked.
    std::optional<QString> failure;
    try {
        // A missing controller is raised as an exception, so it ends in the same notice as a
        // failed load.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->loadWorkTypes();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load work types."_s;
    }
    if (!self)
        co_return;
    // Also covers success: failure is then empty and the notice stays hidden.
    m_state.workTypesError = failure;
    render();
}

QCoro::Task<> WorkTemplateEditor::save() {
    // Saving spans event loop turns, so a second call could arrive while the first still waits.
    if (m_state.saving)
        co_return;
    // Both checks run before either result is tested. Joining the calls with && would leave the
    // tasks unmarked whenever a field fails.
    const bool fieldsPass = validateForm(QList<FormField*>{m_name, m_title});
    const bool tasksPass = m_tasks->validate();
    if (!fieldsPass || !tasksPass)
        co_return;
    // This copy shares ownership, so the plan outlives the editor if the dialog is destroyed while
    // the save is pending.
    const std::shared_ptr<WorkPlan> plan = m_state.plan;
    // Checks the plan as a whole after the single fields have passed; its message goes to the
    // notice at the top, as it belongs to no one field.
    if (const std::optional<QString> message = plan->validate()) {
        m_state.saveError = message;
        render();
        co_return;
    }
    QPointer<WorkTemplateEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    // All of this happens before the await. The render() below locks the fields, the task list and
    // both footer buttons, so the plan is not edited through the form while it is being sent.
    m_state.saving = true;
    m_state.saveError.reset();
    setBusy(true);
    render();
    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->saveWorkPlan(plan, true);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to save this template."_s;
    }
    if (!self)
        co_return;
    // Undone before the result is looked at, so accept() runs on a dialog that is no longer busy
    // and a failure leaves the form editable.
    m_state.saving = false;
    setBusy(false);
    if (!failure) {
        accept();
        co_return;
    }
    // The sentence is added only if the plan already has an id and may be sent again; other
    // failures show their message alone. It begins with a space, so it can follow the message
    // directly.
    if (plan->id && plan->canRetry())
        *failure += retrySentence();
    m_state.saveError = failure;
    render();
}

void WorkTemplateEditor::render() {
    const bool saving = m_state.saving;
    const WorkPlan& plan = *m_state.plan;

    m_error->setVisible(m_state.saveError.has_value());
    // render() runs on each controller change; comparing first keeps an unchanged error from being
    // announced again.
    if (m_state.saveError && m_error->message() != *m_state.saveError) {
        m_error->setMessage(*m_state.saveError);
        m_error->announce();
    }
    m_demo->setVisible(m_controller && m_controller->isDemo());

    m_name->setEditable(!saving);
    m_title->setEditable(!saving);
    m_description->setEditable(!saving);
    // Anything but a map, including the null of a blank plan, is shown as no type chosen.
    const QCborValue type = plan.values.value(u"Type"_s);
    const QList<QCborMap> workTypes = m_controller ? m_controller->workTypes() : QList<QCborMap>();
    m_type->show(type.isMap() ? std::optional<QCborMap>(type.toMap()) : std::nullopt, workTypes, !saving);
    m_typesNotice->setVisible(m_state.workTypesError.has_value());
    if (m_state.workTypesError)
        m_typesNotice->setMessage(*m_state.workTypesError);
    m_default->setOn(plan.values.value(u"IsDefault"_s) == QCborValue(true));
    m_default->setEnabled(!saving);

    // Built anew on each render but with the same plan pointer, which is how the list knows to
    // keep its cards. Template mode shows no assignee, so members count as loaded although none
    // are given.
    WorkTaskListInputs inputs;
    inputs.plan = m_state.plan;
    inputs.taskTypes = m_controller ? m_controller->taskTypes() : QList<QCborMap>();
    inputs.templateMode = true;
    inputs.enabled = !saving;
    inputs.membersLoaded = true;
    inputs.membersLoading = false;
    // Without a controller there is no clock to ask, and today stays a null date.
    if (m_controller)
        inputs.today = m_controller->services().clock.today();
    m_tasks->setInputs(std::move(inputs));

    m_cancel->setEnabled(!saving);
    m_save->setText(saving ? u"Saving…"_s : u"Save template"_s);
    // canRetry() also governs the button when nothing is being saved, so a plan that must not be
    // sent again stays locked after its error is shown.
    m_save->setEnabled(!saving && plan.canRetry());
}

} // namespace app
