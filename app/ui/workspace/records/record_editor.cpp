/*
 * A dialog form that creates or edits one client, work, task or invoice. User input goes from the
 * widgets into one shared RecordEditorState, and render() brings the widgets back in line with
 * that state whenever the editor or the controller emits changed(). Plain text edits write to the
 * state without emitting it, while choices, dates and load results do emit it. Loading, date
 * picking and saving are coroutines that can resume after the dialog has closed or been destroyed,
 * so they check a QPointer and m_closed before touching the editor again. showRecordEditor() opens
 * the dialog, waits for it to close and hands back its outcome.
 */
#include "ui/workspace/records/record_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "models/practice/readable_enum.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/date_pickers.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/records/record_choice_model.h"
#include "ui/workspace/records/record_editor_state.h"
#include "ui/workspace/records/work_type_field.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options editorOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(650, 860);
    options.closeTooltip = u"Close editor"_s;
    return options;
}

// Keeps the raw name as the choice's value and the readable text beside it, so the status handler
// gets back the name that the state stores.
QList<Choice> nameChoices(const QStringList& names) {
    QList<Choice> choices;
    for (const QString& name : names)
        choices.append({name, readableEnum(name)});
    return choices;
}

} // namespace

// The order matters. The state is opened first because build() reads the kind and the starting
// texts from it. The loaders come last because they emit changed() before their first wait, and
// render() needs the widgets to exist by then.
RecordEditor::RecordEditor(QWidget* context, PracticeController* controller, RecordKind kind,
                           RecordEditorArguments arguments)
    : DialogFrame(context, editorOptions())
    , m_controller(controller)
    , m_state(std::make_unique<RecordEditorState>()) {
    setObjectName(u"record-editor"_s);
    // The callback captures this; the editor owns the state that receives it. The arguments are
    // moved away here and must not be read further down.
    m_state->open(kind, std::move(arguments), controller->services().clock.now(),
                  [this](const PracticeRecord& work) { return unbilledTasksOf(work); });
    build();
    connect(this, &RecordEditor::changed, this, &RecordEditor::render);
    connect(controller, &PracticeController::changed, this, &RecordEditor::render);
    render();
    startLoaders();
}

// Defined here, where RecordEditorState is a complete type, as the unique_ptr needs that to delete
// it.
RecordEditor::~RecordEditor() = default;

RecordKind RecordEditor::kind() const {
    return m_state->kind;
}

bool RecordEditor::isNew() const {
    return m_state->isNew();
}

// Sets m_closed before the base class closes the dialog. The object lives on until deleteLater()
// takes effect, so a coroutine that resumes in between still finds a valid QPointer and can tell
// from this flag alone that it must stop.
void RecordEditor::done(int result) {
    m_closed = true;
    DialogFrame::done(result);
}

// An invoice has no title field, so m_title is null there and the focus stays where the dialog put
// it.
void RecordEditor::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    // Typing starts in the first field, not on the close button.
    if (m_title && m_title->lineEdit())
        m_title->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Covers this editor's own save. A pending save of the same record started elsewhere disables the
// Save button in renderCommon() but leaves the fields editable.
bool RecordEditor::controlsLocked() const {
    return m_state->saving;
}

// ---- Building ----------------------------------------------------------------------------------

void RecordEditor::build() {
    const RecordKind kind = m_state->kind;
    // The app:: is needed: the local noun is already in scope inside its own initializer and would
    // hide the function.
    const QString noun = app::noun(kind);
    setTitle(isNew() ? QString(u"A new "_s + noun + u'.') : QString(u"Edit "_s + noun));
    setSubtitle(isNew() ? u"Bring the details together."_s : u"Keep everything up to date."_s);

    m_formError = new InlineNotice({}, true, nullptr, this);
    m_formError->setObjectName(u"record-form-error"_s);
    m_formError->hide();
    body()->addWidget(m_formError);
    m_demoNotice = new InlineNotice(u"Demo practice · Changes stay in this preview."_s, false, nullptr, this);
    m_demoNotice->hide();
    body()->addWidget(m_demoNotice);

    // A new work's template section goes here (work planning).
    m_templateSlot = new QWidget(this);
    m_templateSlot->setObjectName(u"record-template-slot"_s);
    auto* templateColumn = new QVBoxLayout(m_templateSlot);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    m_templateSlot->hide();
    body()->addWidget(m_templateSlot);

    // The client wording is the default, and work and task replace it. An invoice skips the block,
    // which is why other methods test m_title before using it.
    if (kind != RecordKind::invoice) {
        QString caption = u"Company name"_s;
        QString hint = u"e.g. Northstar Studio"_s;
        if (kind == RecordKind::work) {
            caption = u"Work title"_s;
            hint = u"e.g. Year-end financial statements"_s;
        } else if (kind == RecordKind::task) {
            caption = u"Task title"_s;
            hint = u"What needs to be done?"_s;
        }
        m_title = new TextField(caption, {.hint = hint, .required = true}, this);
        m_title->setObjectName(u"record-title"_s);
        m_title->setText(m_state->title);
        // Stores the text without emitting changed(), so typing does not render the whole form.
        // For a work, the title, the description and the work type mark the details as touched;
        // picking a date, a status or a client does not.
        connect(m_title, &TextField::edited, this, [this] {
            m_state->title = m_title->text();
            if (m_state->kind == RecordKind::work)
                m_state->detailsTouched = true;
        });
        body()->addWidget(m_title);
    }
    if (kind == RecordKind::client)
        buildClientFields();
    if (kind == RecordKind::work || kind == RecordKind::invoice)
        buildClientSelector();
    if (kind == RecordKind::task)
        buildTaskFields();
    if (kind == RecordKind::work)
        buildWorkFields();
    if (kind == RecordKind::invoice)
        buildInvoiceDates();
    if (kind != RecordKind::task)
        buildStatus(body());
    if (kind != RecordKind::client)
        buildDescription();
    if (kind == RecordKind::invoice)
        buildInvoiceSection();

    // A new work's task plan goes here (work planning).
    m_planSlot = new QWidget(this);
    m_planSlot->setObjectName(u"record-plan-slot"_s);
    auto* planColumn = new QVBoxLayout(m_planSlot);
    planColumn->setContentsMargins(0, 0, 0, 0);
    m_planSlot->hide();
    body()->addWidget(m_planSlot);
    // Takes up the spare height below the fields, so a short form stays at the top instead of
    // spreading out.
    body()->addStretch(1);
    if (plansWork())
        buildPlanSections();

    buildFooter();
}

// Binds one text field to one string of the state through a pointer to member: with
// &RecordEditorState::code the field starts with m_state->code and writes each edit back there.
// Being in m_texts gets it locked during a save. renderCommon() does not write the text back, so
// code that changes the string elsewhere must also update the field. The caller places the
// returned field in a layout.
TextField* RecordEditor::textField(const QString& caption, QString RecordEditorState::*value, int lines,
                                   int keyboard) {
    TextField::Options options;
    options.lines = lines;
    options.keyboard = TextField::Keyboard(keyboard);
    auto* field = new TextField(caption, options, this);
    field->setText(m_state.get()->*value);
    connect(field, &TextField::edited, this, [this, field, value] { m_state.get()->*value = field->text(); });
    m_texts.append(field);
    return field;
}

// Unlike textField(), this sets no starting value: the entry in m_dates lets renderCommon() fill
// the field on the first render and after each pick. The member pointer says which date of the
// state the field shows and changes.
DateField* RecordEditor::dateField(const QString& caption, bool withTime,
                                   QDateTime RecordEditorState::*value) {
    auto* field = new DateField(caption, withTime, this);
    connect(field, &DateField::tapped, this,
            [this, field, value] { runDetached(pickDate(value, field->withTime())); });
    m_dates.append({field, value});
    return field;
}

// Lets the user pick a new value for one date of the state. A tap during a save is ignored, and a
// cancelled picker leaves the date as it was.
QCoro::Task<> RecordEditor::pickDate(QDateTime RecordEditorState::*value, bool withTime) {
    if (m_state->saving)
        co_return;
    QPointer<RecordEditor> self(this);
    const QDateTime current = m_state.get()->*value;
    const std::optional<QDateTime> picked = co_await pickDateTime(this, current, withTime);
    // self is tested first, because m_closed and m_state belong to an editor that may have been
    // destroyed while the picker was open. A save may also have begun meanwhile, and its values
    // must not change under it.
    if (!self || m_closed || !picked || m_state->saving)
        co_return;
    m_state.get()->*value = *picked;
    Q_EMIT changed();
}

void RecordEditor::buildClientFields() {
    // Email and phone are built directly rather than through textField(), so they have to be added
    // to m_texts by hand; left out, they would stay editable during a save.
    m_email = new TextField(u"Email"_s, {.keyboard = TextField::Keyboard::email}, this);
    m_email->setText(m_state->email);
    connect(m_email, &TextField::edited, this, [this] { m_state->email = m_email->text(); });
    // Checks the state's copy of the address, which the connection above keeps equal to the typed
    // text.
    m_email->setCheck([this] { return RecordEditorState::emailProblem(m_state->email); });
    m_texts.append(m_email);
    auto* phone = new TextField(u"Phone"_s, {.keyboard = TextField::Keyboard::phone}, this);
    phone->setText(m_state->phone);
    connect(phone, &TextField::edited, this, [this, phone] { m_state->phone = phone->text(); });
    m_texts.append(phone);
    body()->addWidget(new FormPair(m_email, phone, this));
    body()->addWidget(textField(u"Address"_s, &RecordEditorState::address, 2));
    body()->addWidget(new FormPair(textField(u"Client code"_s, &RecordEditorState::code),
                                   textField(u"Registration number"_s, &RecordEditorState::registration),
                                   this));
    body()->addWidget(textField(u"Sales tax number"_s, &RecordEditorState::taxNumber));
}

void RecordEditor::buildClientSelector() {
    m_client = new ChoiceField(u"Client"_s, u"Choose a client"_s, this);
    m_client->setObjectName(u"record-client"_s);
    m_clientModel = new RecordChoiceModel([](const PracticeRecord& client) { return client.title(); }, this);
    m_client->setModel(m_clientModel);
    // Reads the field's own value, which renderClientSelector() sets from the state. The return
    // type is spelled out because the two returns, a string and nullopt, have different types.
    m_client->setCheck([this]() -> std::optional<QString> {
        if (!m_client->value())
            return u"Choose a client."_s;
        return std::nullopt;
    });
    connect(m_client, &ChoiceField::chosen, this, &RecordEditor::chooseClient);
    body()->addWidget(m_client);
    m_addFirstClient = new QPushButton(u"Add your first client"_s, this);
    m_addFirstClient->setProperty("variant", u"outlined"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in a text field
    // could press this one.
    m_addFirstClient->setAutoDefault(false);
    m_addFirstClient->hide();
    connect(m_addFirstClient, &QPushButton::clicked, this, [this] { openNestedEditor(RecordKind::client); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_addFirstClient);
    row->addStretch(1);
    body()->addLayout(row);
}

// Choosing the current client again returns early, which matters for an invoice: going from client
// A to B clears the lines, but picking A while A is chosen keeps them.
void RecordEditor::chooseClient(const QString& clientId) {
    if (m_state->saving || m_state->clientId == clientId)
        return;
    m_state->clientId = clientId;
    // A new client's work is billed afresh: the lines of another client cannot stay.
    if (m_state->kind == RecordKind::invoice)
        m_state->resetLines();
    Q_EMIT changed();
}

// Opens a second editor on top of this one. Its outcome is dropped and the new record is not
// selected here; the user picks it from the client list, which each render refills from the
// controller.
void RecordEditor::openNestedEditor(RecordKind kind) {
    QPointer<PracticeController> controller = m_controller;
    if (!controller)
        return;
    // The lambda takes its pointers as parameters instead of capturing them. The closure is a
    // temporary that is gone after this statement, while parameters are copied into the
    // coroutine's frame and last as long as it runs.
    runDetached(
        [](QPointer<RecordEditor> self, QPointer<PracticeController> on, RecordKind nested) -> QCoro::Task<> {
            if (!self || !on)
                co_return;
            const RecordEditorArguments none;
            co_await showRecordEditor(self, on, nested, none);
        }(this, controller, kind));
}

void RecordEditor::buildWorkFields() {
    m_workType = new WorkTypeField(this);
    m_workType->setObjectName(u"record-work-type"_s);
    // An empty type is stored as it comes, so clearing the choice also counts as touching the
    // details.
    connect(m_workType, &WorkTypeField::typeChosen, this, [this](const std::optional<QCborMap>& type) {
        m_state->workType = type;
        m_state->detailsTouched = true;
        Q_EMIT changed();
    });
    body()->addWidget(m_workType);
    // Created before the notice because the notice takes it as its action button. Retrying clears
    // the old error at once and runs the same loader as opening the editor does.
    m_workTypesRetry = textButton(u"Retry"_s, this);
    connect(m_workTypesRetry, &QPushButton::clicked, this, [this] { runDetached(loadWorkTypes()); });
    m_workTypesNotice = new InlineNotice({}, false, m_workTypesRetry, this);
    m_workTypesNotice->hide();
    body()->addWidget(m_workTypesNotice);
    body()->addWidget(new FormPair(dateField(u"Start date"_s, false, &RecordEditorState::start),
                                   dateField(u"Due date"_s, false, &RecordEditorState::due), this));
}

// The due date uses the same state member as a work's due date; an editor has a single kind, so
// the two do not meet.
void RecordEditor::buildInvoiceDates() {
    body()->addWidget(new FormPair(dateField(u"Invoice date"_s, false, &RecordEditorState::invoiceDate),
                                   dateField(u"Due date"_s, false, &RecordEditorState::due), this));
}

// With a null layout the field is created but not placed, and the caller has to put m_status
// somewhere itself. The choices are left empty here, since renderCommon() fills them from the
// state.
void RecordEditor::buildStatus(QVBoxLayout* into) {
    m_status = new ChoiceField(u"Status"_s, {}, this);
    m_status->setObjectName(u"record-status"_s);
    connect(m_status, &ChoiceField::chosen, this, [this](const QString& name) {
        m_state->status = name;
        Q_EMIT changed();
    });
    if (into)
        into->addWidget(m_status);
}

// Kept in its own member and not in m_texts, so renderCommon() locks it separately, as it does the
// title.
void RecordEditor::buildDescription() {
    m_description = new TextField(u"Description"_s, {.hint = u"A few helpful details…"_s, .lines = 3}, this);
    m_description->setObjectName(u"record-description"_s);
    m_description->setText(m_state->description);
    connect(m_description, &TextField::edited, this, [this] {
        m_state->description = m_description->text();
        if (m_state->kind == RecordKind::work)
            m_state->detailsTouched = true;
    });
    body()->addWidget(m_description);
}

void RecordEditor::buildFooter() {
    m_cancel = addFooterCancel();
    m_cancel->setObjectName(u"record-cancel"_s);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"record-save"_s);
    m_save->setAutoDefault(false);
    m_save->setIcon(practiceIcon(PracticeIcon::Check, Qt::white, 18));
    m_save->setIconSize(QSize(18, 18));
    // A child of the button outside any layout, so renderCommon() has to position it.
    m_saveSpinner = new ProgressSpinner(16, 2, Qt::white, m_save);
    m_saveSpinner->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
    footer()->addWidget(m_save);
}

// Detached tasks do not wait for one another, so the members may arrive before the templates. Each
// result must therefore render correctly without the others.
void RecordEditor::startLoaders() {
    switch (m_state->kind) {
    case RecordKind::task:
        runDetached(loadMembers());
        break;
    case RecordKind::work:
        runDetached(loadWorkTypes());
        // A new work also loads its templates, then the members for its plan.
        if (plansWork()) {
            runDetached(loadTemplates());
            runDetached(loadMembers());
        }
        break;
    case RecordKind::invoice:
        runDetached(loadTaxes());
        break;
    case RecordKind::client:
        break;
    }
}

// ---- Rendering ---------------------------------------------------------------------------------

void RecordEditor::render() {
    if (!m_controller)
        return;
    renderCommon();
    switch (m_state->kind) {
    case RecordKind::client:
        break;
    case RecordKind::work:
        renderClientSelector();
        renderWorkFields();
        if (plansWork())
            renderPlanSections();
        break;
    case RecordKind::task:
        renderTaskFields();
        break;
    case RecordKind::invoice:
        renderClientSelector();
        renderInvoiceSection();
        break;
    }
}

void RecordEditor::renderCommon() {
    const RecordEditorState& state = *m_state;
    const bool locked = controlsLocked();
    setBusy(state.saving);

    m_formError->setVisible(state.formError.has_value());
    // Renders are frequent, so the message is compared first; otherwise an error that stays on
    // screen would be announced on every pass.
    if (state.formError && m_formError->message() != *state.formError) {
        m_formError->setMessage(*state.formError);
        m_formError->announce();
    }
    m_demoNotice->setVisible(m_controller->isDemo());

    for (TextField* field : m_texts)
        field->setEditable(!locked);
    if (m_title)
        m_title->setEditable(!locked);
    if (m_description)
        m_description->setEditable(!locked);
    for (const auto& [field, value] : m_dates) {
        field->setValue(state.*value);
        field->box()->setEnabled(!locked);
    }
    if (m_status) {
        // Refilled on each render because the choices are worked out from the current state.
        m_status->setChoices(nameChoices(state.statusChoices()));
        m_status->setValue(state.status);
        m_status->setChoosable(!locked);
    }

    // The first match wins. An existing invoice reads "Save changes", not "Create invoice",
    // because isNew() is tested before the kind, and a running save overrides both.
    QString label;
    if (state.saving)
        label = u"Saving…"_s;
    else if (!state.isNew())
        label = u"Save changes"_s;
    else if (state.kind == RecordKind::invoice)
        label = u"Create invoice"_s;
    else
        label = u"Create "_s + noun(state.kind);
    m_save->setText(label);
    m_save->setIcon(state.saving ? QIcon() : practiceIcon(PracticeIcon::Check, Qt::white, 18));
    m_saveSpinner->setVisible(state.saving);
    // The spinner takes the place of the removed icon, centred vertically by hand: a 40 pixel high
    // button and a 16 pixel spinner give y = 12. This is redone on each render while saving, as
    // the button's height may have changed.
    if (state.saving)
        m_saveSpinner->move(18, (m_save->height() - m_saveSpinner->height()) / 2);
    // isPending() also catches a save of the same record that this editor did not start.
    bool canSave = !state.saving && !m_controller->isPending(state.pendingKey());
    // An invoice waits until its taxes have loaded without error, so a failed load keeps Save
    // disabled until a later load succeeds.
    if (state.kind == RecordKind::invoice)
        canSave = canSave && !state.loadingTaxes && !state.taxError && m_controller->billingAvailable();
    // A new work whose plan may no longer be retried stays unsaved: the form must be closed.
    if (plansWork())
        canSave = canSave && state.plan->canRetry();
    m_save->setEnabled(canSave);
    m_cancel->setEnabled(!state.saving);
}

void RecordEditor::renderClientSelector() {
    const QList<PracticeRecord> clients = m_controller->clients();
    m_clientModel->setRecords(clients);
    m_client->setValue(m_state->clientId);
    // An existing invoice that has lines keeps its client. A new one may still change it, in which
    // case chooseClient() resets the lines; an existing one with no lines left can be changed too.
    const bool lockedByLines = m_state->kind == RecordKind::invoice && !isNew() && !m_state->lines.isEmpty();
    m_client->setChoosable(!controlsLocked() && !lockedByLines);
    m_addFirstClient->setVisible(clients.isEmpty());
    m_addFirstClient->setEnabled(!controlsLocked());
}

void RecordEditor::renderWorkFields() {
    // This is the field's own show() with the value, the available types and whether it can be
    // edited, not QWidget::show().
    m_workType->show(m_state->workType, m_controller->workTypes(), !controlsLocked());
    m_workTypesNotice->setVisible(m_state->workTypesError.has_value());
    if (m_state->workTypesError)
        m_workTypesNotice->setMessage(*m_state->workTypesError);
}

// ---- Loaders -----------------------------------------------------------------------------------

QCoro::Task<> RecordEditor::loadMembers() {
    QPointer<RecordEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_state->loadingMembers = true;
    m_state->membersError.reset();
    Q_EMIT changed();
    try {
        // A missing controller is thrown as an error so that it ends in the same handler as a
        // failed request and the loading flag is still cleared.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->loadMembers();
        if (self && !m_closed)
            m_state->membersLoaded = true;
    } catch (...) {
        if (self && !m_closed)
            m_state->membersError =
                u"Practice members are unavailable. Current assignments will be preserved. Retry to choose a member."_s;
    }
    if (!self || m_closed)
        co_return;
    m_state->loadingMembers = false;
    Q_EMIT changed();
}

// The failure is collected in a local, which belongs to the coroutine and not to the editor, so
// one check after the try block is enough. On success it is empty, and assigning it leaves no
// error.
QCoro::Task<> RecordEditor::loadWorkTypes() {
    QPointer<RecordEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_state->workTypesError.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->loadWorkTypes();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load work types."_s;
    }
    if (!self || m_closed)
        co_return;
    m_state->workTypesError = failure;
    Q_EMIT changed();
}

// loadingTaxes is set before the first changed(), so Save is disabled for the whole load. The flag
// is cleared after success and failure alike; after a failure, taxError goes on blocking Save.
QCoro::Task<> RecordEditor::loadTaxes() {
    QPointer<RecordEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_state->loadingTaxes = true;
    m_state->taxError.reset();
    Q_EMIT changed();
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        // The list is held by the coroutine and reaches the state only if the editor is still
        // open.
        QList<InvoiceTax> loaded = co_await controller->invoiceTaxes();
        if (self && !m_closed)
            m_state->applyTaxes(std::move(loaded));
    } catch (const ApiException& error) {
        if (self && !m_closed)
            m_state->taxError = error.message();
    } catch (...) {
        if (self && !m_closed)
            m_state->taxError = u"Unable to load invoice taxes. Please try again."_s;
    }
    if (!self || m_closed)
        co_return;
    m_state->loadingTaxes = false;
    Q_EMIT changed();
}

// ---- Saving ------------------------------------------------------------------------------------

QCoro::Task<> RecordEditor::save() {
    // This reference is for use before the wait. Afterwards the editor may be gone, so the code
    // goes through m_state again once self has been checked.
    RecordEditorState& state = *m_state;
    // 1. Every field's own check at once, each failure under its field (every line's included).
    if (state.kind == RecordKind::invoice && !state.saving)
        renderLines(-1);
    // Both checks must run so that all failing fields show their message together. That is why
    // this result is stored first and validatePlan() stands on the left of &&, where a failed form
    // cannot skip it.
    const bool formPasses = validateForm(scrollArea()->widget());
    const bool fieldsPass = validatePlan() && formPasses;
    if (!fieldsPass || state.saving || m_closed)
        co_return;
    // 2 to 5. The rules between fields, at the top of the form.
    if (const std::optional<QString> problem = state.saveProblem()) {
        state.formError = problem;
        Q_EMIT changed();
        co_return;
    }
    // 6.
    state.saving = true;
    state.formError.reset();
    Q_EMIT changed();
    QPointer<RecordEditor> self(this);
    // Copied because the last handler below builds its message from it before self is checked,
    // when the editor may no longer exist.
    const RecordKind kind = state.kind;
    // Three results come out of these locals. No failure and no sign-out means saved; a 401 sets
    // signedOut and leaves failure empty, so the dialog closes as rejected; otherwise failure
    // holds the text to show.
    std::optional<QString> failure;
    bool signedOut = false;
    bool refused = false;
    try {
        // 7 and 8.
        co_await send(state.fieldMap());
    } catch (const ApiException& error) {
        if (error.statusCode() == 401) {
            signedOut = true;
        } else {
            failure = error.message();
            // Set only where failure has just received a message, so adding to it later is valid.
            // Unexpected exceptions leave it false and get no sentence about retrying a plan.
            refused = true;
        }
    } catch (...) {
        failure = u"We couldn’t save this "_s + noun(kind) + u". Please try again."_s;
    }
    if (!self || m_closed)
        co_return;
    m_state->saving = false;
    // A plan save that stopped part-way says that saving again goes on from there.
    if (refused)
        *failure += planRetrySentence();
    // 9 and 10. A save the controller refused (another one of this record already running
    // included) keeps the form and its input.
    if (!failure) {
        // This path closes without another render, so the busy state from the last one is lifted
        // by hand.
        setBusy(false);
        // Stored before done(), because closing lets showRecordEditor() go on and read it: true
        // after a save, false after a 401.
        m_outcome = !signedOut;
        done(signedOut ? QDialog::Rejected : QDialog::Accepted);
        co_return;
    }
    m_state->formError = failure;
    Q_EMIT changed();
}

// Sends the values either as a plan or as a single record. Errors are not caught here but reach
// save(), which sorts them.
QCoro::Task<> RecordEditor::send(QCborMap values) {
    QPointer<PracticeController> controller = m_controller;
    if (!controller)
        throw ApiException(PracticeController::closedMessage());
    const RecordKind kind = m_state->kind;
    // Empty for a new record, otherwise the id of the record being edited.
    const std::optional<QString> id =
        m_state->record ? std::optional<QString>(m_state->record->id()) : std::optional<QString>();
    // A new work without planned tasks is saved like any other record. Once the plan has an id it
    // stays on the plan route, even if all its tasks have been removed since.
    if (plansWork() && (!m_state->plan->tasks.isEmpty() || m_state->plan->id)) {
        // This shared copy keeps the plan alive while the save runs, even if the editor and its
        // state are destroyed in the meantime.
        const std::shared_ptr<WorkPlan> plan = m_state->plan;
        plan->values = std::move(values);
        co_await controller->saveWorkPlan(plan);
        co_return;
    }
    co_await controller->save(kind, std::move(values), id);
}

// ---- Opening -----------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> showRecordEditor(QWidget* context, PracticeController* controller,
                                                  RecordKind kind, RecordEditorArguments arguments) {
    if (!controller)
        co_return std::nullopt;
    // A QPointer, because the editor can be destroyed while it is open; the result is then empty,
    // as it is without a controller.
    QPointer<RecordEditor> editor = new RecordEditor(context, controller, kind, std::move(arguments));
    co_await openDialog(editor);
    std::optional<bool> outcome;
    if (editor) {
        outcome = editor->outcome();
        // Deferred rather than deleted at once, since the wait may resume from inside the editor's
        // own closing code, which still has to return.
        editor->deleteLater();
    }
    co_return outcome;
}

} // namespace app
