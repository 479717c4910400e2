// The task section of the record editor: assignee, work, status and priority, dates, all-day,
// allocations and the reminder.

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "models/practice/readable_enum.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/record_choice_model.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"
#include "ui/workspace/records/task_assignee_field.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Drops the task object without awaiting it. A QCoro task starts running when it is called and
// carries on after its Task object is destroyed, so a click handler can start one and return at
// once.
void detachTask(QCoro::Task<> task) {
    Q_UNUSED(task);
}

// The value of each choice stays the raw name and only the label goes through readableEnum, so
// what chosen() reports can be stored in the state as it is.
QList<Choice> readableChoices(const QStringList& names) {
    QList<Choice> choices;
    for (const QString& name : names)
        choices.append({name, readableEnum(name)});
    return choices;
}

} // namespace

// Creates the widgets once and wires them one way: each handler writes the user's input into
// m_state and emits changed(). Current values are put in by renderTaskFields, so nothing is filled
// in here.
void RecordEditor::buildTaskFields() {
    m_assignee = new TaskAssigneeField(this);
    m_assignee->setObjectName(u"task-assignee"_s);
    connect(m_assignee, &TaskAssigneeField::assigneeChosen, this, [this](const QString& assigneeId) {
        m_state->assigneeId = assigneeId;
        Q_EMIT changed();
    });
    body()->addWidget(m_assignee);
    m_membersRetry = textButton(u"Retry"_s, this);
    connect(m_membersRetry, &QPushButton::clicked, this, [this] { detachTask(loadMembers()); });
    m_membersNotice = new InlineNotice({}, false, m_membersRetry, this);
    m_membersNotice->hide();
    body()->addWidget(m_membersNotice);

    m_work = new ChoiceField(u"Work"_s, u"Choose the work this task belongs to"_s, this);
    m_work->setObjectName(u"task-work"_s);
    m_workModel = new RecordChoiceModel(
        [](const PracticeRecord& work) {
            // A client name that cannot be read leaves this empty, and the label falls back to the
            // title alone, so one malformed record does not break the list. Title "Audit" with
            // client "Client A" gives "Audit · Client A".
            QString client;
            try {
                client = work.clientName();
            } catch (const FormatError&) {
            }
            return client.isEmpty() ? work.title() : QString(work.title() + u" · "_s + client);
        },
        this);
    m_work->setModel(m_workModel);
    // No value and an empty value differ here. An empty string is the "No work" entry and counts
    // as a choice, while nullopt means nothing was picked, which is a problem only for a task
    // without a source e-mail.
    m_work->setCheck([this]() -> std::optional<QString> {
        if (!m_state->hasSourceEmail() && !m_work->value())
            return u"Choose work for this task."_s;
        return std::nullopt;
    });
    // A pick that arrives during a save is dropped, so the work in the state cannot change under
    // the running save.
    connect(m_work, &ChoiceField::chosen, this, [this](const QString& workId) {
        if (m_state->saving)
            return;
        // The "No work" entry has an empty id. It is stored as nullopt, and renderTaskFields turns
        // that back into the empty entry for a task from an e-mail.
        m_state->workId = workId.isEmpty() ? std::nullopt : std::optional<QString>(workId);
        Q_EMIT changed();
    });
    body()->addWidget(m_work);
    m_createWork = new QPushButton(u"Create work first"_s, this);
    m_createWork->setProperty("variant", u"outlined"_s);
    // In a QDialog an auto-default button can be triggered by Enter in another field, which would
    // open the nested editor unasked.
    m_createWork->setAutoDefault(false);
    m_createWork->hide();
    connect(m_createWork, &QPushButton::clicked, this, [this] { openNestedEditor(RecordKind::work); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_createWork);
    row->addStretch(1);
    body()->addLayout(row);

    // Has to come before the FormPair below, which takes m_status; nothing else in this function
    // assigns it.
    buildStatus(nullptr);
    m_priority = new ChoiceField(u"Priority"_s, {}, this);
    m_priority->setObjectName(u"task-priority"_s);
    connect(m_priority, &ChoiceField::chosen, this, [this](const QString& name) {
        m_state->priority = name;
        Q_EMIT changed();
    });
    body()->addWidget(new FormPair(m_status, m_priority, this));

    body()->addWidget(dateField(u"Due date"_s, false, &RecordEditorState::due));
    // The start and end fields are kept as members because renderTaskFields switches their time
    // part with the all-day toggle; the due date is not affected by it.
    m_starts = dateField(u"Starts"_s, true, &RecordEditorState::start);
    m_ends = dateField(u"Ends"_s, true, &RecordEditorState::end);
    body()->addWidget(new FormPair(m_starts, m_ends, this));

    m_allDay = new ToggleSwitch(u"All-day task"_s, {}, this);
    m_allDay->setObjectName(u"task-all-day"_s);
    // clicked reports a user's action and, unlike toggled, is not emitted by setChecked(), so
    // setting the state from code does not count as an edit.
    connect(m_allDay, &QAbstractButton::clicked, this, [this](bool on) {
        m_state->allDay = on;
        Q_EMIT changed();
    });
    body()->addWidget(m_allDay);

    const int decimal = int(TextField::Keyboard::decimal);
    TextField* hours = textField(u"Allocated hours"_s, &RecordEditorState::hours, 1, decimal);
    TextField* budget = textField(u"Allocated budget"_s, &RecordEditorState::budget, 1, decimal);
    // Both checks read the text held in m_state, not the widget, so they judge what the state
    // holds.
    hours->setCheck([this] { return RecordEditorState::positiveNumberProblem(m_state->hours); });
    budget->setCheck([this] { return RecordEditorState::positiveNumberProblem(m_state->budget); });
    body()->addWidget(new FormPair(hours, budget, this));

    m_reminder = new ToggleSwitch(u"Enable reminder"_s, u"Save a reminder with this task."_s, this);
    m_reminder->setObjectName(u"task-reminder"_s);
    connect(m_reminder, &QAbstractButton::clicked, this, [this](bool on) {
        m_state->enableReminder = on;
        Q_EMIT changed();
    });
    body()->addWidget(m_reminder);
    m_remindDays = textField(u"Days before due date"_s, &RecordEditorState::remindDays, 1,
                             int(TextField::Keyboard::number));
    m_remindDays->setCheck([this] { return RecordEditorState::reminderDaysProblem(m_state->remindDays); });
    body()->addWidget(m_remindDays);
}

// Copies the state into the widgets and can run any number of times. A locked editor disables the
// controls but still shows their current values.
void RecordEditor::renderTaskFields() {
    const RecordEditorState& state = *m_state;
    const bool locked = controlsLocked();
    // A new task has no record and so no name; the field then uses its own label for an assignee
    // missing from the members.
    const QString currentName = state.record ? state.record->assignedName() : QString();
    m_assignee->show(state.assigneeId, m_controller->members(), currentName, state.membersLoaded && !locked,
                     state.loadingMembers);
    m_membersNotice->setVisible(state.membersError.has_value());
    if (state.membersError)
        m_membersNotice->setMessage(*state.membersError);
    m_membersRetry->setEnabled(!state.loadingMembers);

    // Must run before the work value is set, because rowOf below searches the rows filled in here.
    refreshRecordChoices();
    const bool sourceEmail = state.hasSourceEmail();
    // The stored work is shown only when the model has a row for it. Otherwise a task from an
    // e-mail shows the empty "No work" entry, and other tasks show nothing chosen, which the check
    // on the field reports.
    if (state.workId && m_workModel->rowOf(*state.workId) >= 0 && !state.workId->isEmpty())
        m_work->setValue(state.workId);
    else
        m_work->setValue(sourceEmail ? std::optional<QString>(QString()) : std::nullopt);
    m_work->setChoosable(!locked);
    m_createWork->setVisible(!sourceEmail && m_controller->works().isEmpty());
    m_createWork->setEnabled(!locked);

    m_priority->setChoices(readableChoices(state.priorityChoices()));
    m_priority->setValue(state.priority);
    m_priority->setChoosable(!locked);

    // All-day only hides the times; they stay and are sent.
    m_starts->setWithTime(!state.allDay);
    m_ends->setWithTime(!state.allDay);
    m_allDay->setOn(state.allDay);
    m_allDay->setEnabled(!locked);
    m_reminder->setOn(state.enableReminder);
    m_reminder->setEnabled(!locked);
    m_remindDays->setVisible(state.enableReminder);
}

// The work choice over every loaded work (or, for a task from an e-mail, its client's works),
// refilled only when the works changed.
void RecordEditor::refreshRecordChoices() {
    const QList<PracticeRecord> works = m_controller->works();
    // Without a source e-mail there is nothing to filter, so the whole list goes to the model on
    // each call and m_worksSeen is not used.
    if (!m_state->hasSourceEmail()) {
        m_workModel->setRecords(works);
        return;
    }
    // Compares the shared data pointer, not the elements. m_worksSeen keeps a reference, so a
    // changed list has to detach and no longer matches. Two never-filled lists also count as
    // shared; the row count test makes the first call go on and add the "No work" row.
    if (works.isSharedWith(m_worksSeen) && m_workModel->rowCount() > 0)
        return;
    m_worksSeen = works;
    // Stays empty when the client id cannot be read, and then only works with an empty client id
    // match. Relies on the record being set whenever hasSourceEmail() is true.
    QString taskClient;
    try {
        taskClient = m_state->record->clientId();
    } catch (const FormatError&) {
    }
    QList<PracticeRecord> ofClient;
    for (const PracticeRecord& work : works) {
        // The try sits inside the loop so that a work with an unreadable client is left out and
        // the rest are still offered.
        try {
            if (work.clientId() == taskClient)
                ofClient.append(work);
        } catch (const FormatError&) {
        }
    }
    m_workModel->setRecords(ofClient, {{QString(), u"No work — linked to source email"_s}});
}

} // namespace app
