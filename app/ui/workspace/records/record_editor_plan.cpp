// A new work's template section and task plan inside the record editor.

#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"
#include "ui/workspace/work_plans/work_task_list.h"
#include "ui/workspace/work_plans/work_template_editor.h"
#include "ui/workspace/work_plans/work_template_section.h"
#include "ui/workspace/work_plans/work_templates_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Takes the task by value and drops it. The coroutine has already started and runs on to its end,
// so a signal handler can launch one without waiting. Nobody awaits the result, so loadTemplates
// turns failures into state text.
void detachTask(QCoro::Task<> task) {
    Q_UNUSED(task);
}

// The identity of a task list, one per template: id "5" gives "work-tasks-5". An empty id gives
// the bare prefix, so having no template is an identity of its own.
QString tasksKey(const QString& templateId) {
    return u"work-tasks-"_s + templateId;
}

} // namespace

bool RecordEditor::plansWork() const {
    return m_state->kind == RecordKind::work && m_state->isNew();
}

// Creates the planning widgets and wires their signals. It has to run before renderPlanSections,
// which uses these pointers unchecked. Both slots must already have a layout.
void RecordEditor::buildPlanSections() {
    m_templateSection = new WorkTemplateSection(m_templateSlot);
    m_templateSlot->layout()->addWidget(m_templateSection);
    m_templateSlot->show();
    connect(m_templateSection, &WorkTemplateSection::templateChosen, this, &RecordEditor::chooseTemplate);
    connect(m_templateSection, &WorkTemplateSection::retryRequested, this,
            [this] { detachTask(loadTemplates()); });
    connect(m_templateSection, &WorkTemplateSection::manageRequested, this,
            [this] { detachTask(manageTemplates()); });

    // The cast is unchecked: the plan slot's layout has to be a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_planSlot->layout());
    column->setSpacing(16);
    // Built before the notice because the notice takes the button in its constructor.
    m_planMembersRetry = textButton(u"Retry"_s, m_planSlot);
    connect(m_planMembersRetry, &QPushButton::clicked, this, [this] { detachTask(loadMembers()); });
    m_planMembersNotice = new InlineNotice({}, false, m_planMembersRetry, m_planSlot);
    m_planMembersNotice->hide();
    column->addWidget(m_planMembersNotice);
    // Kept beside the widget so that a render can tell whether the list still belongs to the
    // current template.
    m_tasksKey = tasksKey(m_state->templateId);
    m_tasks = new WorkTaskList(m_planSlot);
    m_tasks->setObjectName(m_tasksKey);
    column->addWidget(m_tasks);
    m_planSlot->show();
}

// Pushes the state and the controller's lists into the widgets. The only members it changes are
// the task list and its key, so it can run again after any change.
void RecordEditor::renderPlanSections() {
    const RecordEditorState& state = *m_state;
    WorkTemplateSection::View view;
    view.templates = m_controller->workTemplates();
    view.templateId = state.templateId;
    view.saving = state.saving;
    view.loading = state.loadingTemplates;
    // A plan with an id can no longer change its template; chooseTemplate refuses on the same
    // condition.
    view.locked = state.plan->id.has_value();
    view.error = state.templatesError;
    m_templateSection->setView(view);

    m_planMembersNotice->setVisible(state.membersError.has_value());
    if (state.membersError)
        m_planMembersNotice->setMessage(*state.membersError);
    m_planMembersRetry->setEnabled(!state.loadingMembers);

    // Another template gives the list a new identity: a fresh list, its counter from 0.
    if (tasksKey(state.templateId) != m_tasksKey) {
        // Going from no template to "5" changes the key and swaps the widget. Choosing "5" again
        // keeps the widget, and the new plan reaches it through setInputs below.
        m_tasksKey = tasksKey(state.templateId);
        auto* fresh = new WorkTaskList(m_planSlot);
        fresh->setObjectName(m_tasksKey);
        // The layout hands back the old list's item, which is ours to delete.
        delete m_planSlot->layout()->replaceWidget(m_tasks, fresh);
        // Replacing a widget in a layout neither hides nor deletes it. Deletion waits for the
        // event loop, so a call still running inside the old list can finish.
        m_tasks->hide();
        m_tasks->deleteLater();
        m_tasks = fresh;
        m_tasks->show();
    }
    WorkTaskListInputs inputs;
    inputs.plan = state.plan;
    inputs.taskTypes = m_controller->taskTypes();
    inputs.members = m_controller->members();
    inputs.templateMode = false;
    inputs.enabled = !state.saving;
    inputs.membersLoaded = state.membersLoaded;
    inputs.membersLoading = state.loadingMembers;
    inputs.today = m_controller->services().clock.today();
    m_tasks->setInputs(std::move(inputs));
}

// Announces the loading state, awaits the list, then applies a default template if the user has
// not begun, and announces the outcome.
QCoro::Task<> RecordEditor::loadTemplates() {
    // Either object may be destroyed while the coroutine is suspended. These guards live in its
    // own frame and can still be read then, unlike the members.
    QPointer<RecordEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_state->loadingTemplates = true;
    m_state->templatesError.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    QList<WorkTemplate> templates;
    try {
        // A controller that is gone takes the same path as a failed load and shows as a message.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        templates = co_await controller->loadWorkTemplates();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load work templates."_s;
    }
    // Has to come before any use of m_state, and tests self first because m_closed is itself a
    // member. A closed editor gets no further changes.
    if (!self || m_closed)
        co_return;
    if (!failure) {
        // The default only while the user has touched nothing the template would replace.
        const RecordEditorState& state = *m_state;
        // Evaluated after the await, so a title typed or a task added during loading keeps the
        // default away.
        const bool untouched = !state.saving && !state.plan->id && !state.templateTouched &&
                               !state.detailsTouched && state.plan->tasks.isEmpty();
        for (const WorkTemplate& workTemplate : std::as_const(templates)) {
            if (!workTemplate.isDefault())
                continue;
            if (untouched)
                applyTemplate(workTemplate);
            // Only the first default counts; the search ends there even when it was not applied.
            break;
        }
    }
    m_state->templatesError = failure;
    m_state->loadingTemplates = false;
    Q_EMIT changed();
}

// Replaces the plan, title, description and type together; no template clears them all. It leaves
// templateTouched alone, so a default applied by loading does not pass for the user's choice.
void RecordEditor::applyTemplate(const std::optional<WorkTemplate>& workTemplate) {
    RecordEditorState& state = *m_state;
    state.templateId = workTemplate ? workTemplate->id() : QString();
    // A new plan object each time, so a holder of the earlier pointer keeps the earlier plan.
    state.plan = workTemplate ? std::make_shared<WorkPlan>(WorkPlan::fromTemplate(*workTemplate, true))
                              : std::make_shared<WorkPlan>();
    state.title = workTemplate ? workTemplate->title() : QString();
    state.description = workTemplate ? workTemplate->description() : QString();
    // A template without a type leaves an empty one, which is sent as no type.
    state.workType = workTemplate ? std::optional<QCborMap>(workTemplate->type()) : std::nullopt;
    // Written into the fields as a whole, not as the user's typing.
    if (m_title)
        m_title->setText(state.title);
    if (m_description)
        m_description->setText(state.description);
    Q_EMIT changed();
}

// An empty id means no template. An id the controller does not list ends the same way, with
// nothing chosen.
void RecordEditor::chooseTemplate(const QString& templateId) {
    if (m_state->saving || m_state->plan->id)
        return;
    // Set even when the user picks none, so a load that finishes later does not put the default
    // back.
    m_state->templateTouched = true;
    std::optional<WorkTemplate> chosen;
    if (!templateId.isEmpty()) {
        for (const WorkTemplate& workTemplate : m_controller->workTemplates()) {
            if (workTemplate.id() == templateId) {
                chosen = workTemplate;
                break;
            }
        }
    }
    applyTemplate(chosen);
}

QCoro::Task<> RecordEditor::manageTemplates() {
    if (m_state->saving)
        co_return;
    QPointer<RecordEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Set before the dialog opens, so a load that ends meanwhile cannot apply the default.
    m_state->templateTouched = true;
    co_await showWorkTemplates(this, controller);
    if (!self || m_closed)
        co_return;
    Q_EMIT changed();
}

// An editor without a task list has no plan to check and passes.
bool RecordEditor::validatePlan() {
    return !m_tasks || m_tasks->validate();
}

// Gives a sentence only once the plan has an id and can be retried; otherwise the text is empty.
QString RecordEditor::planRetrySentence() const {
    if (plansWork() && m_state->plan->id && m_state->plan->canRetry())
        return WorkTemplateEditor::retrySentence();
    return {};
}

} // namespace app
