/*
 * Runs the screen on which a company's tax slips are loaded as a draft, reviewed, validated and
 * downloaded. One state object, made when the page is first shown, holds all that can change;
 * handlers alter it and then call render(), which brings the widgets into line with it. The
 * settings, source and review parts are thrown away and rebuilt when their version number in the
 * state differs from the one last built, while the rest is updated in place. Server work runs in
 * coroutines, which look again at whether the page still exists after each wait before they touch
 * it. Preparing, saving, validating and generating go through operate(), which keeps them from
 * overlapping and turns an exception into the message on the page.
 */
#include "ui/workspace/tax_slips/tax_slips_page.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCborArray>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "core/api_exception.h"
#include "core/settle.h"
#include "data/accounting/accounting_files.h"
#include "data/accounting/tax_slips_repository.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/button_accessible.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/flow_row.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/components/toast.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/tax_slips/tax_slip_editor.h"
#include "ui/workspace/tax_slips/tax_slip_maps.h"
#include "ui/workspace/tax_slips/tax_slip_settings.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

using namespace Qt::StringLiterals;

namespace app {

namespace maps = tax_slip_maps;
using tax_slip_widgets::ExpandTile;
using tax_slip_widgets::IssueList;
using tax_slip_widgets::textLabel;

namespace {

// The icon is painted in a fixed colour and does not follow the style sheet, so its tint is picked
// together with the variant: ink on an outlined button, surface on a filled one.
QPushButton* actionButton(const QString& text, PracticeIcon icon, bool outlined, QWidget* parent = nullptr) {
    auto* button = new QPushButton(text, parent);
    if (outlined)
        button->setProperty("variant", u"outlined"_s);
    button->setIcon(
        practiceIcon(icon, QColor::fromRgba(outlined ? PracticeColors::ink : PracticeColors::surface), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Throws when the controller is gone, so a caller inside a try block or an operate() step reports
// a closed practice in the same way as a failed request. The reference belongs to the controller,
// so it is fetched anew for a request and not kept as a member.
TaxSlipsRepository& repository(const QPointer<PracticeController>& controller) {
    if (!controller)
        throw ApiException(PracticeController::closedMessage());
    return controller->taxSlips();
}

} // namespace

// Pointers into the review part that is on the page now. The widgets belong to that part's area,
// so this struct is dropped before the area is replaced. A pointer stays null when the slip type
// has no such control, and renderReview() tests for that.
struct TaxSlipsPage::Review {
    QLabel* period = nullptr;
    QLabel* status = nullptr;
    IssueList* errors = nullptr;
    IssueList* warnings = nullptr;
    QWidget* selection = nullptr;
    QLabel* selectionLine = nullptr;
    QPushButton* selectAll = nullptr;
    QPushButton* clearSelection = nullptr;
    InlineNotice* none = nullptr;
    // Pairs a source record with its heading label, because the heading text comes from the state
    // and is written again on each render, while the record's other lines are written once.
    QList<std::pair<QCborMap, QLabel*>> sources;
    QPushButton* validate = nullptr;
    QPushButton* generate = nullptr;
    QPushButton* xml = nullptr;
    QPushButton* contact = nullptr;
};

// Builds the fixed frame once and puts empty widgets in the settings, source and review slots,
// which replace() later swaps for real content. Several members are created without a parent and
// get one when they are added to a layout or a scroll area. There is no state yet, so the closing
// render() shows just the spinner.
TaxSlipsPage::TaxSlipsPage(PracticeController* controller, QString clientId, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clientId(std::move(clientId))
    , m_spinner(new ProgressSpinner(32, 3, QColor::fromRgba(PracticeColors::seed), this))
    , m_failure(new AccountingFailure(
          QString(), [this] { runDetached(loadSetup()); }, this))
    , m_scroll(new QScrollArea(this))
    , m_column(new QVBoxLayout)
    , m_typeScroll(new QScrollArea)
    , m_progress(new QProgressBar)
    , m_choicesNotice(new InlineNotice(QString(), true))
    , m_choicesRetry(new QPushButton(u"Try again"_s))
    , m_load(actionButton(QString(), PracticeIcon::Refresh, false))
    , m_messageNotice(new InlineNotice(QString(), true))
    , m_fieldErrors(new IssueList)
    , m_validationNotice(new InlineNotice(QString(), false))
    , m_validationErrors(new IssueList) {
    setObjectName(u"tax-slips-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_failure->setObjectName(u"tax-slips-failure"_s);
    layout->addWidget(m_failure, 1);
    m_scroll->setObjectName(u"tax-slips-scroll"_s);
    m_scroll->setAccessibleName(u"Tax slips"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    // Set before anything is added to the column, so that addWidget() can make the content widget
    // the parent of the parentless widgets at once.
    content->setLayout(m_column);
    m_column->setContentsMargins(24, 20, 24, 28);
    m_column->setSpacing(16);
    m_scroll->setWidget(content);

    QLabel* title = textLabel(content, 22, true);
    title->setText(u"Tax slips"_s);
    m_column->addWidget(title);
    QLabel* intro = textLabel(content, 13, false, true);
    intro->setText(
        u"Load records from Quorvane, review each recipient, then validate and download. Amounts are in "
        u"dollars. Downloads do not submit returns to CRA."_s);
    m_column->addWidget(intro);
    m_settingsSlot = new QWidget;
    m_column->addWidget(m_settingsSlot);

    // The slip type selector scrolls sideways when the page is narrow.
    m_typeScroll->setObjectName(u"tax-slip-type"_s);
    m_typeScroll->setAccessibleName(u"Slip type"_s);
    m_typeScroll->setFrameShape(QFrame::NoFrame);
    m_typeScroll->setWidgetResizable(true);
    m_typeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_typeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* segments = new QWidget;
    segments->setObjectName(u"tax-slip-type-segments"_s);
    m_typeScroll->viewport()->setAutoFillBackground(false);
    // The multi-argument arg() fills the places by number in one pass: %1 line, %2 surface, %3
    // pale green, %4 muted, %5 ink. The order of the arguments must match these numbers and not
    // the order in which they appear in the text.
    segments->setStyleSheet(
        u"#tax-slip-type-segments { background: transparent; }"
        "QPushButton { border: 1px solid %1; border-radius: 0; padding: 8px 18px; background: %2; color: %5; "
        "min-height: 20px; }"
        "QPushButton:checked { background: %3; font-weight: 600; }"
        "QPushButton:disabled { color: %4; }"_s.arg(
            QColor::fromRgba(PracticeColors::line).name(), QColor::fromRgba(PracticeColors::surface).name(),
            QColor::fromRgba(PracticeColors::paleGreen).name(),
            QColor::fromRgba(PracticeColors::muted).name(), QColor::fromRgba(PracticeColors::ink).name()));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    for (const QString& type : TaxSlipsPageState::slipTypes()) {
        auto* segment = new QPushButton(segments);
        presentAsPageTab(segment);
        segment->setText(type);
        segment->setObjectName(u"tax-slip-type-"_s + type);
        segment->setCheckable(true);
        segment->setToolTip(TaxSlipsPageState::typeTooltip(type));
        segment->setMinimumWidth(96);
        segment->setCursor(Qt::PointingHandCursor);
        segmentRow->addWidget(segment);
        m_typeButtons.append(segment);
        // The type is captured by value, since the loop variable is gone by the time of a click.
        connect(segment, &QPushButton::clicked, this, [this, type] {
            if (!m_state)
                return;
            // A click on a checkable button flips its checked state, so pressing the current type
            // would leave it unchecked. Rendering sets it back from the state, with no prompt and
            // no loss of the draft.
            if (m_state->slipType == type) {
                render();
                return;
            }
            // The last argument asks for the choices to be loaded again, as the accounts of T4A
            // and the journals and recipients of T5 are fetched per type.
            runDetached(changeSource([type](TaxSlipsPageState& s) { s.slipType = type; }, true));
        });
    }
    segmentRow->addStretch(1);
    m_typeScroll->setWidget(segments);
    // The vertical scroll bar is off, so the area has to be at least as tall as the buttons or
    // they would be cut. It gets 14 pixels more than they ask for.
    m_typeScroll->setFixedHeight(segments->sizeHint().height() + 14);
    m_column->addWidget(m_typeScroll);

    m_sourceSlot = new QWidget;
    m_column->addWidget(m_sourceSlot);
    m_progress->setObjectName(u"tax-slips-progress"_s);
    m_progress->setAccessibleName(u"Loading"_s);
    // A range of 0 to 0 makes the bar show endless activity, as no amount of progress is known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_column->addWidget(m_progress);
    m_choicesNotice->setObjectName(u"tax-slips-choices-error"_s);
    m_choicesRetry->setObjectName(u"tax-slips-choices-retry"_s);
    m_choicesRetry->setProperty("variant", u"text"_s);
    m_choicesNotice->setTrailing(m_choicesRetry);
    connect(m_choicesRetry, &QPushButton::clicked, this, [this] {
        if (m_state && !m_state->busy())
            runDetached(loadChoices());
    });
    m_column->addWidget(m_choicesNotice);
    m_load->setObjectName(u"load-tax-slips"_s);
    connect(m_load, &QPushButton::clicked, this, [this] { runDetached(prepare()); });
    m_column->addWidget(m_load, 0, Qt::AlignLeft);
    m_reviewSlot = new QWidget;
    m_column->addWidget(m_reviewSlot);
    m_messageNotice->setObjectName(u"tax-slips-message"_s);
    m_column->addWidget(m_messageNotice);
    m_fieldErrors->setObjectName(u"tax-slips-field-errors"_s);
    m_column->addWidget(m_fieldErrors);
    m_validationNotice->setObjectName(u"tax-slips-validation"_s);
    m_column->addWidget(m_validationNotice);
    m_validationErrors->setObjectName(u"tax-slips-validation-errors"_s);
    m_column->addWidget(m_validationErrors);
    m_column->addStretch(1);
    render();
}

TaxSlipEditor* TaxSlipsPage::editor() const {
    return m_editor;
}

TaxSlipSettings* TaxSlipsPage::settingsCard() const {
    return m_settings;
}

TaxSlipsPage::~TaxSlipsPage() {
    m_choiceLoads.raise();
}

// The first showing creates the state and starts the load. Later ones return early, so a page that
// is hidden and shown again keeps its draft and its edits. The year-end starts from today's date
// until the setup supplies another.
void TaxSlipsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_state)
        return;
    const QDate today = m_controller ? m_controller->services().clock.today() : Clock().today();
    m_state.emplace(today);
    runDetached(loadSetup());
}

// ---- Loads ---------------------------------------------------------------------------------------

QCoro::Task<> TaxSlipsPage::loadSetup() {
    if (!m_state)
        co_return;
    // Also the retry action of the failure panel, so the earlier error is cleared first. While the
    // flag is set, render() shows the spinner and hides both the panel and the content.
    m_state->loadingSetup = true;
    m_state->setupError.reset();
    render();
    // These locals live in the coroutine's own frame and outlast the page. After a wait, self must
    // be tested before a member is read, because the page may have been deleted in the meantime.
    const QPointer<TaxSlipsPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    Settled<QCborMap> answer;
    // A closed practice throws here before there is a task to wait for, whereas a failed request
    // comes back inside the settled answer. Storing the exception in the same answer leaves one
    // failure check for both.
    try {
        QCoro::Task<QCborMap> setup = repository(controller).setup(clientId);
        answer = co_await settle(std::move(setup));
    } catch (...) {
        answer.error = std::current_exception();
    }
    if (!self)
        co_return;
    TaxSlipsPageState& s = *m_state;
    s.loadingSetup = false;
    if (answer.failed()) {
        s.setupError = accountingError(answer.error);
        render();
        co_return;
    }
    s.setup = *answer.value;
    // The new generation makes render() build the settings card from this setup.
    ++s.setupGeneration;
    // A setup without a usable year-end leaves the date already in the state.
    if (const std::optional<QDate> yearEnd = TaxSlipsPageState::setupYearEnd(*s.setup))
        s.yearEnd = *yearEnd;
    ++s.sourceVersion;
    // Rendered before the choices are asked for, so the page appears now and the slower lists fill
    // in afterwards.
    render();
    co_await loadChoices();
}

// Fetches the lists the current slip type chooses from: accounts for T4A, journals and saved
// recipients for T5. Other types send no request and simply pass through, which still clears the
// loading flag and rebuilds the source part. A failure ends up in choicesError beside a retry
// button, and the rest of the page stays usable.
QCoro::Task<> TaxSlipsPage::loadChoices() {
    if (!m_state)
        co_return;
    // Calls may overlap, for example when a retry or a change of source follows an unfinished
    // load. The ticket tells an answer that is still wanted from one that a newer call has
    // overtaken.
    const LoadNumber::Ticket ticket = m_choiceLoads.next();
    TaxSlipsPageState& s = *m_state;
    s.loadingChoices = true;
    s.choicesError.reset();
    render();
    const QPointer<TaxSlipsPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    // Type and date are copied before the first wait, so the request and the branch that reads its
    // answer agree even if the state changes while waiting.
    const QString type = s.slipType;
    const QString date = s.date();
    std::exception_ptr failure;
    try {
        if (type == u"T4A"_s) {
            const QList<QCborMap> accounts = co_await repository(controller).accounts(clientId);
            // An overtaken load leaves without clearing loadingChoices, because the flag now
            // belongs to the newer load.
            if (!self || !ticket.isCurrent())
                co_return;
            m_state->accounts = accounts;
            m_state->prunePaymentOptions();
        } else if (type == u"T5"_s) {
            TaxSlipsRepository& slips = repository(controller);
            // Both at once; the step waits for both and fails on the first failure.
            QCoro::Task<QList<QCborMap>> journals = slips.journals(clientId, date);
            QCoro::Task<QCborMap> contacts = slips.contacts(clientId);
            Settled<QList<QCborMap>> journalAnswer = co_await settle(std::move(journals));
            Settled<QCborMap> contactAnswer = co_await settle(std::move(contacts));
            if (!self || !ticket.isCurrent())
                co_return;
            // Both answers are unpacked before the state is written. If the contacts request
            // failed, the exception leaves from here and the old journals are not mixed with a new
            // list.
            const QList<QCborMap> journalList = journalAnswer.take();
            const QCborMap contactMap = contactAnswer.take();
            TaxSlipsPageState& now = *m_state;
            now.journals = journalList;
            // The recipients may come under either of two keys; the second is read when the first
            // holds nothing.
            QCborValue recipients = TaxSlipsPageState::field(contactMap, u"recipients"_s);
            if (!maps::present(recipients))
                recipients = TaxSlipsPageState::field(contactMap, u"contacts"_s);
            now.savedRecipients = TaxSlipsPageState::maps(recipients);
            // The old picks refer to the lists just replaced and might not be in the new ones, so
            // the user chooses again.
            now.journalId.reset();
            now.recipientId.reset();
            ++now.sourceVersion;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Repeated after the try block because an exception skips the checks inside it, and a late
    // failure must not put its error over a newer load.
    if (!self || !ticket.isCurrent())
        co_return;
    if (failure)
        m_state->choicesError = accountingError(failure);
    m_state->loadingChoices = false;
    // The source part takes its items from the state when it is built, so new lists show up only
    // after a rebuild. The number is compared for inequality, so raising it more than once before
    // a render does no harm.
    ++m_state->sourceVersion;
    render();
}

// ---- Guard, sources and the operation frame --------------------------------------------------

QCoro::Task<bool> TaxSlipsPage::allowReplace() {
    // A draft that was loaded but not changed can be fetched again, so it is given up without
    // asking. With edits, the answer is true only if the user picks the replace button.
    if (!m_state || !m_state->draftEdited)
        co_return true;
    // The dialog is a child of the page and can be destroyed with it while this coroutine waits,
    // hence the guarded pointer and the test before deleteLater().
    QPointer<DialogFrame> dialog =
        new DialogFrame(this, DialogFrame::Options{.maximumSize = {460, 320}, .closeButton = false});
    dialog->setObjectName(u"replace-draft-dialog"_s);
    dialog->setTitle(u"Replace this draft?"_s);
    QLabel* text = textLabel(nullptr, 14);
    text->setText(
        u"Your current draft has edits. Loading another draft or changing its source filters will discard "
        u"those edits."_s);
    dialog->body()->addWidget(text);
    dialog->footer()->addStretch(1);
    auto* keep = new QPushButton(u"Keep editing"_s);
    keep->setProperty("variant", u"text"_s);
    auto* replaceButton = new QPushButton(u"Replace draft"_s);
    dialog->footer()->addWidget(keep);
    dialog->footer()->addWidget(replaceButton);
    connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(replaceButton, &QPushButton::clicked, dialog, &QDialog::accept);
    const std::optional<int> result = co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    // An empty result does not equal Accepted, so a dialog that ended without an answer counts as
    // keeping the draft.
    co_return result == QDialog::Accepted;
}

// The one way for a control to alter the type, the year-end or a filter. A draft belongs to the
// source it was loaded from, so the change and the dropping of the draft happen together, after
// consent. The function is taken by value because it has to survive the dialog.
QCoro::Task<> TaxSlipsPage::changeSource(std::function<void(TaxSlipsPageState&)> change, bool reloadChoices) {
    if (!m_state || m_state->busy())
        co_return;
    const QPointer<TaxSlipsPage> self(this);
    const bool allowed = co_await allowReplace();
    if (!self)
        co_return;
    TaxSlipsPageState& s = *m_state;
    // Busy is tested a second time because other work may have begun while the dialog was open.
    if (!allowed || s.busy()) {
        // The controls are built afresh, so the moved one shows its old value again.
        ++s.sourceVersion;
        render();
        co_return;
    }
    // Runs with no wait between it and the render, so nothing sees the new source beside the old
    // draft.
    change(s);
    s.clearDraft();
    ++s.sourceVersion;
    render();
    if (reloadChoices)
        co_await loadChoices();
}

// Runs one step with the page marked as working. The result is true when the step finished without
// an exception, and false when the page was busy, the step threw or the page went away. A step
// that returns early still counts as finished, so true does not mean that a draft is valid or a
// file was saved.
QCoro::Task<bool> TaxSlipsPage::operate(std::function<QCoro::Task<>()> step) {
    if (!m_state || m_state->busy())
        co_return false;
    TaxSlipsPageState& s = *m_state;
    s.working = true;
    // The outcome of the previous operation is removed before the next one starts, so an old error
    // is not taken for a new one.
    s.message.reset();
    s.fieldErrors.clear();
    render();
    const QPointer<TaxSlipsPage> self(this);
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        // Kept and dealt with after the catch block, so that success and failure share the same
        // check for a deleted page.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        m_state->message = accountingError(failure);
        // Thrown again just to learn its type: an ApiException carries errors for single fields.
        // Other exceptions leave the field list empty, as it was cleared above.
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& error) {
            m_state->fieldErrors = error.errors();
        } catch (...) {
        }
    }
    // Reached after success and failure alike. Without it the page would stay busy and its
    // controls disabled.
    m_state->working = false;
    render();
    co_return !failure;
}

// Asks about edits before operate() starts, so the page is not marked as working while the dialog
// waits for the user. If something else began meanwhile, operate() refuses to run.
QCoro::Task<> TaxSlipsPage::prepare() {
    if (!m_state || !m_state->canLoad())
        co_return;
    const QPointer<TaxSlipsPage> self(this);
    const bool allowed = co_await allowReplace();
    if (!self || !allowed)
        co_return;
    // Read after the dialog, so the request uses the source as it stands once the user has agreed.
    const QString type = m_state->slipType;
    const QCborMap filters = m_state->filters();
    co_await operate([this, type, filters] { return prepareStep(type, filters); });
}

QCoro::Task<> TaxSlipsPage::prepareStep(QString type, QCborMap filters) {
    const QPointer<TaxSlipsPage> self(this);
    const QCborMap answer = co_await repository(m_controller).prepare(m_clientId, type, filters);
    if (!self)
        co_return;
    const QCborValue draft = TaxSlipsPageState::field(answer, u"draft"_s);
    // Thrown before the old draft is cleared, so a malformed answer leaves the current draft and
    // its edits in place.
    if (!draft.isMap())
        throw FormatError(u"Quorvane returned an invalid tax slip draft."_s);
    TaxSlipsPageState& s = *m_state;
    s.clearDraft();
    s.prepared = answer;
    // Cloned so that edits do not reach the prepared answer, which is still used for the period,
    // warnings and source totals. It is shared because the editor gets this same map and reports a
    // change without passing any data.
    s.draft = std::make_shared<QCborMap>(TaxSlipsPageState::clone(draft.toMap()));
    // Recipients are chosen by index and all start selected: a count of 3 gives 0, 1 and 2.
    for (int i = 0; i < s.recipientCount(); ++i)
        s.selected.insert(i);
    // T5 has no selection row, so its single recipient is selected here whatever the count says.
    // Otherwise nothing could be validated or downloaded.
    if (type == u"T5"_s)
        s.selected.insert(0);
}

// New settings invalidate a draft made with the old ones, so consent is asked first.
QCoro::Task<> TaxSlipsPage::saveSettings(QCborMap settings) {
    if (!m_state)
        co_return;
    const QPointer<TaxSlipsPage> self(this);
    const bool allowed = co_await allowReplace();
    if (!self || !allowed)
        co_return;
    const bool saved = co_await operate([this, settings] { return saveSettingsStep(settings); });
    if (!self || !saved || m_state->message)
        co_return;
    // The saved settings may have moved the year-end, and the T5 journals are requested by that
    // date.
    co_await loadChoices();
}

QCoro::Task<> TaxSlipsPage::saveSettingsStep(QCborMap settings) {
    const QPointer<TaxSlipsPage> self(this);
    // Nothing local changes until the server has accepted the settings. If it throws, the draft
    // and the old setup remain.
    co_await repository(m_controller).saveSettings(m_clientId, settings);
    if (!self)
        co_return;
    TaxSlipsPageState& s = *m_state;
    s.clearDraft();
    // Works on a copy of the whole setup and replaces just its settings entry, which keeps the
    // other entries.
    QCborMap next = s.setup.value_or(QCborMap());
    next.insert(u"settings"_s, settings);
    s.setup = next;
    ++s.setupGeneration;
    // Expects ISO text such as 2024-12-31. Missing or differently written text gives an invalid
    // date, and the year-end stays as it was.
    const QDate yearEnd = QDate::fromString(settings.value(u"yearEnd"_s).toString(), Qt::ISODate);
    if (yearEnd.isValid())
        s.yearEnd = yearEnd;
    ++s.sourceVersion;
    showToast(this, u"Company tax settings saved."_s);
}

// ---- Review actions ------------------------------------------------------------------------------

void TaxSlipsPage::edited() {
    if (!m_state)
        return;
    // A change of selection comes through here as well as a change of a field, since either one
    // alters what is validated and downloaded.
    m_state->edited();
    render();
}

void TaxSlipsPage::selectAll() {
    if (!m_state || m_state->busy())
        return;
    // Built from the recipient count and not from the editor: with 4 recipients the set becomes 0
    // to 3.
    QSet<int> all;
    for (int i = 0; i < m_state->recipientCount(); ++i)
        all.insert(i);
    m_state->selected = all;
    edited();
}

void TaxSlipsPage::clearSelection() {
    if (!m_state || m_state->busy())
        return;
    m_state->selected.clear();
    edited();
}

// The gate that validating, downloading and saving the contact pass through. It tests for a draft,
// then the editor's fields, then the selection, and stops at the first that fails with a message
// on the page. Callers take the result before operate(), because operate() clears the message when
// it starts.
std::optional<QCborMap> TaxSlipsPage::reviewedDraft() {
    if (!m_state || !m_state->draft)
        return std::nullopt;
    if (m_editor && !m_editor->validate()) {
        m_state->message = u"Complete the highlighted fields before continuing."_s;
        render();
        return std::nullopt;
    }
    if (!m_state->hasSelection()) {
        m_state->message = u"Select at least one recipient to continue."_s;
        render();
        return std::nullopt;
    }
    return m_state->reviewCopy();
}

// Shared by the validate button and the download. The answer is stored and rendered at once, so
// the findings are visible while a download goes on. A missing isValid, or one that is not a
// boolean true, counts as not valid.
QCoro::Task<bool> TaxSlipsPage::validation(QString type, QCborMap reviewed) {
    const QPointer<TaxSlipsPage> self(this);
    const QCborMap answer = co_await repository(m_controller).validate(m_clientId, type, reviewed);
    if (!self)
        co_return false;
    m_state->validation = answer;
    render();
    co_return TaxSlipsPageState::field(answer, u"isValid"_s).isTrue();
}

QCoro::Task<> TaxSlipsPage::validateDraft() {
    if (!m_state || m_state->busy())
        co_return;
    const std::optional<QCborMap> reviewed = reviewedDraft();
    if (!reviewed)
        co_return;
    const QString type = m_state->slipType;
    // The step works on this copy, taken when the button was pressed, and not on the live draft.
    const QCborMap draft = *reviewed;
    co_await operate([this, type, draft] { return validateStep(type, draft); });
}

// The verdict is dropped on purpose: an invalid draft is an ordinary outcome and not a failure of
// the operation. The notices read it from the stored validation.
QCoro::Task<> TaxSlipsPage::validateStep(QString type, QCborMap reviewed) {
    co_await validation(std::move(type), std::move(reviewed));
}

// The flag is true for the separate XML button of T4A and false for the main download button.
QCoro::Task<> TaxSlipsPage::generate(bool xml) {
    if (!m_state || m_state->busy())
        co_return;
    const std::optional<QCborMap> reviewed = reviewedDraft();
    if (!reviewed)
        co_return;
    const QString type = m_state->slipType;
    const QCborMap draft = *reviewed;
    co_await operate([this, type, draft, xml] { return generateStep(type, draft, xml); });
}

QCoro::Task<> TaxSlipsPage::generateStep(QString type, QCborMap reviewed, bool xml) {
    const QPointer<TaxSlipsPage> self(this);
    // Validates again even if the user has just done so, and then generates from the same copy, so
    // what was checked is what is sent. An invalid draft ends the step quietly, since validation()
    // has already put the findings on the page.
    const bool valid = co_await validation(type, reviewed);
    if (!self || !valid)
        co_return;
    const TaxSlipDownload download =
        co_await repository(m_controller).generate(m_clientId, type, reviewed, xml);
    if (!self)
        co_return;
    // The operation stays busy through the save dialog.
    const bool saved = co_await saveTaxSlipDownload(this, download);
    // The save dialog may have been open for a long time, so the page is tested once more.
    if (!self)
        co_return;
    // A false result shows no toast and no error. With type T4 the toast reads "T4 file saved."
    if (saved)
        showToast(this, type + u" file saved."_s);
}

// Needs the same complete fields and selection as a download, although it sends just the payer,
// the recipient and the year-end. The button exists for T5, whose draft is read here with one
// recipient at its top level.
QCoro::Task<> TaxSlipsPage::saveContact() {
    if (!m_state || m_state->busy())
        co_return;
    const std::optional<QCborMap> reviewed = reviewedDraft();
    if (!reviewed)
        co_return;
    const QCborMap contact{{u"payer"_s, reviewed->value(u"payer"_s)},
                           {u"recipient"_s, reviewed->value(u"recipient"_s)},
                           {u"yearEnd"_s, m_state->date()}};
    co_await operate([this, contact] { return saveContactStep(contact); });
}

QCoro::Task<> TaxSlipsPage::saveContactStep(QCborMap contact) {
    const QPointer<TaxSlipsPage> self(this);
    co_await repository(m_controller).saveContact(m_clientId, contact);
    if (!self)
        co_return;
    showToast(this, u"T5 payer and recipient saved for reuse."_s);
}

// ---- Screen --------------------------------------------------------------------------------------

void TaxSlipsPage::replace(QWidget*& slot, QWidget* next, QVBoxLayout* layout) {
    // The old part may be the sender of the signal that led here: it goes later.
    const int at = layout->indexOf(slot);
    // Deletion waits for the event loop, so the old part is hidden to keep it from showing beside
    // the new one until then.
    slot->hide();
    layout->removeWidget(slot);
    slot->deleteLater();
    // Going back to the same index keeps the order of the column. The settings slot, for instance,
    // comes after the title and the intro at index 2 and returns to 2.
    layout->insertWidget(at, next);
    // A part added to a shown page is not shown by its parent.
    if (!next->testAttribute(Qt::WA_WState_ExplicitShowHide))
        next->show();
    // The slot is a reference to the page's member, so the next replacement finds this widget. If
    // it were left alone, the member would point at a deleted one.
    slot = next;
}

void TaxSlipsPage::buildSettings() {
    const TaxSlipsPageState& s = *m_state;
    const QDate today = m_controller ? m_controller->services().clock.today() : Clock().today();
    const QPointer<TaxSlipsPage> self(this);
    auto* card =
        new TaxSlipSettings(s.setup.value_or(QCborMap()), today, [self](QCborMap settings) -> QCoro::Task<> {
            // The card expects a task in return, so when the page is gone it gets an empty
            // coroutine that ends at once. The inner lambda captures nothing, which matters
            // because a coroutine lambda's captures die with the lambda object.
            if (!self)
                return []() -> QCoro::Task<> {
                    co_return;
                }();
            return self->saveSettings(std::move(settings));
        });
    replace(m_settingsSlot, card, m_column);
    m_settings = card;
    // Remembers which setup the card shows. Without this, each render would rebuild the card and
    // lose what the user is typing in it.
    m_builtSetup = s.setupGeneration;
}

// Rebuilds the year-end and the controls of the current slip type from the state. Handlers do not
// change widgets themselves but go through changeSource(), so a refused change is undone by
// building the controls again.
void TaxSlipsPage::buildSource() {
    TaxSlipsPageState& s = *m_state;
    // The old controls are about to be deleted, so they must leave the list render() uses for
    // enabling.
    m_sourceControls.clear();
    auto* source = new QWidget;
    source->setObjectName(u"tax-slips-source"_s);
    auto* layout = new QVBoxLayout(source);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* heading = textLabel(source, 16, true);
    heading->setText(s.slipType + u" · "_s + TaxSlipsPageState::typeTooltip(s.slipType));
    layout->addWidget(heading);
    auto* yearEnd = new AccountingDateButton(u"Year-end"_s, s.yearEnd, [this](QDate date) {
        // Decided when the date is picked. Of the lists on offer, just the T5 journals are
        // requested by date, so the other types skip the reload.
        const bool t5 = m_state && m_state->slipType == u"T5"_s;
        runDetached(changeSource([date](TaxSlipsPageState& st) { st.yearEnd = date; }, t5));
    });
    yearEnd->setObjectName(u"tax-slips-year-end"_s);
    layout->addWidget(yearEnd, 0, Qt::AlignLeft);
    m_sourceControls.append(yearEnd);
    const auto explain = [layout, source](const QString& text) {
        QLabel* label = textLabel(source, 13, false, true);
        label->setText(text);
        layout->addWidget(label);
    };
    // Makes one drop-down and wires it to the state. Values travel as text and apply turns them
    // into the field's own type. The field is returned so that the caller can give it an object
    // name.
    const auto choice = [this, layout,
                         source](const QString& label, const QList<Choice>& items, const QString& current,
                                 std::function<void(TaxSlipsPageState&, const QString&)> apply) {
        auto* field = new ChoiceField(label, {}, source);
        field->setChoices(items);
        field->setValue(current);
        field->setMaximumWidth(520);
        // Connected after the current value is set, so filling the field cannot start a change of
        // source.
        connect(field, &ChoiceField::chosen, this, [this, apply](const QString& value) {
            runDetached(changeSource([apply, value](TaxSlipsPageState& st) { apply(st, value); }, false));
        });
        layout->addWidget(field);
        m_sourceControls.append(field);
        return field;
    };

    if (s.slipType == u"T4"_s) {
        auto* opening = new QCheckBox(u"Include opening YTD balances"_s, source);
        opening->setObjectName(u"tax-slips-opening-balances"_s);
        opening->setChecked(s.includeOpeningBalances);
        // clicked comes from the user's action and not from setChecked() above, so building the
        // box changes nothing in the state.
        connect(opening, &QCheckBox::clicked, this, [this](bool on) {
            runDetached(changeSource([on](TaxSlipsPageState& st) { st.includeOpeningBalances = on; }, false));
        });
        layout->addWidget(opening);
        m_sourceControls.append(opening);
        explain(u"Only include balances that belong to this reporting period."_s);
        explain(u"Loads all qualifying employees, including former employees with processed payroll. Select "
                u"employees after loading. Review insurable and pensionable earnings, dental coverage, and "
                u"unrecorded benefits."_s);
    } else if (s.slipType == u"T4A"_s) {
        explain(u"Map each payment box to an active expense account. Matching bills contribute their full "
                u"total to "
                u"each mapped box, in home currency."_s);
        // Shown only for a list that really came back empty, not while it is loading or after its
        // request failed.
        if (!s.loadingChoices && s.accounts.isEmpty() && !s.choicesError) {
            auto* none = new InlineNotice(u"No active accounts are available for payment box mappings."_s,
                                          false, nullptr, source);
            layout->addWidget(none);
        }
        // Empty text stands for no mapping, and the handler below removes the box's entry when it
        // gets it.
        QList<Choice> items{{QString(), u"Do not include this box"_s}};
        for (const QCborMap& account : std::as_const(s.accounts)) {
            // A choice is stored by its id, so an account without one cannot be offered.
            if (const auto id = TaxSlipsPageState::id(account))
                items.append({QString::number(*id), TaxSlipsPageState::accountLabel(account)});
        }
        for (const auto& [code, builtIn] : TaxSlipsPageState::paymentBoxes()) {
            // A box without a stored integer shows the first item. A stored 42 becomes the text
            // "42", which matches the item made from account 42.
            const QCborValue mapped = s.paymentOptions.value(code);
            ChoiceField* field = choice(u"Box "_s + code + u" · "_s + s.boxLabel(code, builtIn), items,
                                        mapped.isInteger() ? QString::number(mapped.toInteger()) : QString(),
                                        [code](TaxSlipsPageState& st, const QString& value) {
                                            // The entry is removed and not set to an empty value,
                                            // so the stored options hold only boxes that are
                                            // mapped.
                                            if (value.isEmpty())
                                                st.paymentOptions.remove(code);
                                            else
                                                st.paymentOptions.insert(code, value.toLongLong());
                                        });
            field->setObjectName(u"tax-slips-box-"_s + code);
        }
    } else if (s.slipType == u"T5018"_s) {
        explain(
            u"Loads actual, non-void payments to construction subcontractors, including inactive vendors and "
            u"advances. Review reportable amounts, including applicable taxes. Unpaid bills and discount or "
            u"credit applications are excluded."_s);
    } else {
        explain(u"Choose an eligible dividend journal and a saved recipient, or start with a new recipient. "
                u"Quorvane calculates the dividend amounts in the home currency."_s);
        if (!s.loadingChoices && s.journals.isEmpty() && !s.choicesError) {
            auto* none = new InlineNotice(u"No eligible dividend journals were found for this period."_s,
                                          false, nullptr, source);
            layout->addWidget(none);
        }
        // Unlike the recipients below, there is no item for "none": until a journal is picked, the
        // value is empty and matches nothing in the list.
        QList<Choice> journals;
        for (const QCborMap& journal : std::as_const(s.journals)) {
            if (const auto id = TaxSlipsPageState::id(journal))
                journals.append({QString::number(*id), TaxSlipsPageState::journalLabel(journal)});
        }
        choice(u"Dividend journal"_s, journals, s.journalId ? QString::number(*s.journalId) : QString(),
               [](TaxSlipsPageState& st, const QString& value) {
                   st.journalId = value.isEmpty() ? std::nullopt : std::optional<qint64>(value.toLongLong());
               })
            ->setObjectName(u"tax-slips-journal"_s);
        // Here empty text is a real choice: it clears the recipient id and so stands for a new
        // recipient.
        QList<Choice> recipients{{QString(), u"New recipient"_s}};
        for (const QCborMap& recipient : std::as_const(s.savedRecipients)) {
            // Recipient ids are kept as text, while journal and account ids are integers turned
            // into text for the field.
            if (const auto id = TaxSlipsPageState::contactId(recipient))
                recipients.append({*id, TaxSlipsPageState::recipientLabel(recipient)});
        }
        choice(u"Recipient"_s, recipients, s.recipientId.value_or(QString()),
               [](TaxSlipsPageState& st, const QString& value) {
                   st.recipientId = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
               })
            ->setObjectName(u"tax-slips-recipient"_s);
        choice(u"Dividend type"_s, {{u"0"_s, u"Non-eligible"_s}, {u"1"_s, u"Eligible"_s}},
               QString::number(s.dividendType),
               [](TaxSlipsPageState& st, const QString& value) { st.dividendType = value == u"1"_s ? 1 : 0; })
            ->setObjectName(u"tax-slips-dividend-type"_s);
    }
    replace(m_sourceSlot, source, m_column);
    // Noted so that the next render keeps these controls unless the version has moved on.
    m_builtSource = s.sourceVersion;
}

// Builds the parts of the review that stay the same for one draft, and leaves to renderReview()
// whatever follows edits, selection and busy state.
void TaxSlipsPage::buildReview() {
    TaxSlipsPageState& s = *m_state;
    // Noted before the early return too, so having no draft also counts as built and is not
    // repeated on each render.
    m_builtReview = s.draftVersion;
    // These pointers lead into the area that is about to be deleted. Clearing them first makes
    // renderReview() and reviewedDraft() skip a review that no longer exists.
    m_review.reset();
    m_editor = nullptr;
    auto* area = new QWidget;
    area->setObjectName(u"tax-slips-review"_s);
    if (!s.draft) {
        // Hidden explicitly, because replace() shows a new part whose visibility has not been set.
        area->hide();
        replace(m_reviewSlot, area, m_column);
        return;
    }
    m_review = std::make_unique<Review>();
    Review& r = *m_review;
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);
    QLabel* heading = textLabel(area, 18, true);
    heading->setText(u"Review "_s + s.slipType + u" draft"_s);
    layout->addWidget(heading);
    const QCborMap prepared = s.prepared.value_or(QCborMap());
    const QCborMap period = TaxSlipsPageState::map(TaxSlipsPageState::field(prepared, u"period"_s));
    r.period = textLabel(area, 12, false, true);
    r.period->setObjectName(u"tax-slips-period"_s);
    if (!period.isEmpty()) {
        // Joins whatever entries the period has, in the form "label: value" with dots between
        // them, so no particular keys are required.
        QStringList facts;
        for (auto it = period.constBegin(); it != period.constEnd(); ++it)
            facts << TaxSlipsPageState::label(maps::text(it.key())) + u": "_s + maps::text(it.value());
        r.period->setText(u"Source reporting period · "_s + facts.join(u" · "_s));
    } else {
        r.period->hide();
    }
    layout->addWidget(r.period);
    r.status = textLabel(area, 13);
    r.status->setObjectName(u"tax-slips-status"_s);
    layout->addWidget(r.status);
    const QCborMap review = TaxSlipsPageState::map(TaxSlipsPageState::field(prepared, u"review"_s));
    r.errors = new IssueList(area);
    r.errors->setObjectName(u"tax-slips-preparation-review"_s);
    layout->addWidget(r.errors);
    r.warnings = new IssueList(area);
    r.warnings->setObjectName(u"tax-slips-source-warnings"_s);
    // The warnings describe the loaded source and stay true after edits, so they are set once. The
    // errors list above is filled by renderReview(), as its content goes out of date.
    r.warnings->setLines(u"Source warnings"_s,
                         TaxSlipsPageState::issues(TaxSlipsPageState::field(review, u"warnings"_s)));
    layout->addWidget(r.warnings);

    // For T5 the pointers of this row stay null, as there is one recipient and it is selected by
    // prepareStep().
    if (s.slipType != u"T5"_s) {
        r.selection = new QWidget(area);
        auto* row = new QHBoxLayout(r.selection);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        r.selectionLine = textLabel(r.selection, 13, true);
        r.selectionLine->setObjectName(u"tax-slips-selection"_s);
        row->addWidget(r.selectionLine, 1);
        r.selectAll = new QPushButton(u"Select all"_s, r.selection);
        r.selectAll->setProperty("variant", u"text"_s);
        r.clearSelection = new QPushButton(u"Clear selection"_s, r.selection);
        r.clearSelection->setProperty("variant", u"text"_s);
        row->addWidget(r.selectAll);
        row->addWidget(r.clearSelection);
        connect(r.selectAll, &QPushButton::clicked, this, [this] { selectAll(); });
        connect(r.clearSelection, &QPushButton::clicked, this, [this] { clearSelection(); });
        layout->addWidget(r.selection);
        if (s.recipientCount() == 0) {
            r.none = new InlineNotice(
                u"No qualifying recipients were found for this period. Try another year-end or "
                u"source selection."_s,
                false, nullptr, area);
            layout->addWidget(r.none);
        }
    }

    const QPointer<TaxSlipsPage> self(this);
    // The editor gets the state's own draft map, so its changes are in the draft by the time it
    // calls back. The callbacks hold a guarded pointer in case they run after the page is gone.
    TaxSlipEditor::Inputs inputs{.type = s.slipType,
                                 .draft = s.draft,
                                 .setup = s.setup.value_or(QCborMap()),
                                 .selected = s.selected,
                                 .enabled = !s.busy(),
                                 .onChanged =
                                     [self] {
                                         if (self)
                                             self->edited();
                                     },
                                 .onSelectionChanged =
                                     [self](QSet<int> selection) {
                                         if (!self || !self->m_state)
                                             return;
                                         // Stored before the render that edited() triggers,
                                         // because renderReview() hands the state's selection back
                                         // to the editor and would otherwise undo the click.
                                         self->m_state->selected = selection;
                                         self->edited();
                                     }};
    m_editor = new TaxSlipEditor(std::move(inputs), area);
    // Carries the type and the draft version, for example tax-slip-editor-T4-3, so the editors of
    // two drafts can be told apart.
    m_editor->setObjectName(u"tax-slip-editor-"_s + s.slipType + u'-' + QString::number(s.draftVersion));
    layout->addWidget(m_editor);

    const QList<QCborMap> sources = TaxSlipsPageState::maps(TaxSlipsPageState::field(prepared, u"sources"_s));
    if (!sources.isEmpty()) {
        auto* tile = new ExpandTile(u"Source records and warnings"_s, {}, area);
        tile->setObjectName(u"tax-slips-sources"_s);
        QLabel* line = textLabel(tile->bodyWidget(), 12, false, true);
        line->setText(u"Original source totals are shown for comparison with the edited draft."_s);
        tile->body()->addWidget(line);
        for (const QCborMap& source : sources) {
            QLabel* label = textLabel(tile->bodyWidget(), 13, true);
            label->setObjectName(u"tax-slips-source-label"_s);
            tile->body()->addWidget(label);
            // The label is still empty here; renderReview() writes its text, from the state, in
            // the same render.
            r.sources.append({source, label});
            for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
                const QString key = maps::text(it.key());
                // Compared in lower case, so recipientIndex and RecipientIndex are both left out
                // of the listed facts.
                if (key.toLower() == u"recipientindex"_s)
                    continue;
                QLabel* entry = textLabel(tile->bodyWidget(), 12);
                entry->setText(TaxSlipsPageState::label(key) + u": "_s +
                               TaxSlipsPageState::display(it.value()));
                entry->setTextInteractionFlags(Qt::TextSelectableByMouse);
                tile->body()->addWidget(entry);
            }
        }
        auto* card = new SurfaceCard(tile, area);
        card->setOutlined(true);
        card->setRadius(18);
        card->setPadding(QMargins(16, 12, 16, 12));
        layout->addWidget(card);
    }

    // Wraps on a narrow page.
    auto* actions = new FlowRow(10, area);
    FlowRow* buttons = actions;
    r.validate = actionButton(u"Validate draft"_s, PracticeIcon::Checklist, true, actions);
    r.validate->setObjectName(u"validate-tax-slips"_s);
    connect(r.validate, &QPushButton::clicked, this, [this] { runDetached(validateDraft()); });
    buttons->addWidget(r.validate);
    // T5 offers a PDF; the other types offer a ZIP.
    r.generate = actionButton(u"Download "_s + (s.slipType == u"T5"_s ? u"PDF"_s : u"ZIP"_s),
                              PracticeIcon::Download, false, actions);
    r.generate->setObjectName(u"generate-tax-slips"_s);
    connect(r.generate, &QPushButton::clicked, this, [this] { runDetached(generate(false)); });
    buttons->addWidget(r.generate);
    if (s.slipType == u"T4A"_s) {
        r.xml = actionButton(u"Download XML"_s, PracticeIcon::Download, true, actions);
        r.xml->setObjectName(u"generate-tax-slips-xml"_s);
        connect(r.xml, &QPushButton::clicked, this, [this] { runDetached(generate(true)); });
        buttons->addWidget(r.xml);
    }
    if (s.slipType == u"T5"_s) {
        r.contact = actionButton(u"Save payer and recipient"_s, PracticeIcon::Person, true, actions);
        r.contact->setObjectName(u"save-t5-contact"_s);
        connect(r.contact, &QPushButton::clicked, this, [this] { runDetached(saveContact()); });
        buttons->addWidget(r.contact);
    }
    layout->addWidget(actions);
    replace(m_reviewSlot, area, m_column);
}

// Runs on each render, right after a build as well, and updates what can change while the same
// draft stays on the page.
void TaxSlipsPage::renderReview() {
    if (!m_review || !m_state)
        return;
    const TaxSlipsPageState& s = *m_state;
    Review& r = *m_review;
    r.status->setText(s.draftEdited ? u"Draft changed. Validate again before downloading."_s
                                    : u"Review company details, recipient identification, addresses, and all "
                                      u"reportable amounts."_s);
    const QCborMap review =
        TaxSlipsPageState::map(TaxSlipsPageState::field(s.prepared.value_or(QCborMap()), u"review"_s));
    // The preparation errors apply to the draft as loaded. Once it is edited or has a validation
    // result they no longer describe it, so the list gets no lines and hides itself.
    const bool showErrors = !s.draftEdited && !s.validation;
    r.errors->setLines(u"Preparation review"_s,
                       showErrors ? TaxSlipsPageState::issues(TaxSlipsPageState::field(review, u"errors"_s))
                                  : QStringList());
    const bool idle = !s.busy();
    if (r.selectionLine) {
        // With 2 of 3 indexes selected this reads "2 of 3 recipients selected".
        r.selectionLine->setText(QString::number(s.selected.size()) + u" of "_s +
                                 QString::number(s.recipientCount()) + u" recipients selected"_s);
        r.selectAll->setEnabled(idle);
        r.clearSelection->setEnabled(idle);
    }
    for (const auto& [source, label] : std::as_const(r.sources))
        label->setText(s.sourceLabel(source));
    const bool act = idle && s.hasSelection();
    r.validate->setEnabled(act);
    r.generate->setEnabled(act);
    if (r.xml)
        r.xml->setEnabled(act);
    // Enabled without looking at the selection, unlike the buttons above; reviewedDraft() makes
    // that check when it is pressed.
    if (r.contact)
        r.contact->setEnabled(idle);
    if (m_editor) {
        // Select all and Clear selection change just the state, and this is how their result
        // reaches the editor.
        m_editor->setSelected(s.selected);
        m_editor->setInputEnabled(idle);
    }
}

void TaxSlipsPage::renderNotices() {
    const TaxSlipsPageState& s = *m_state;
    m_messageNotice->setVisible(s.message.has_value());
    if (s.message) {
        // Rendering happens often, so the text is compared first. Without this, the same message
        // would be announced again on each render.
        if (m_messageNotice->message() != *s.message) {
            m_messageNotice->setMessage(*s.message);
            m_messageNotice->announce();
        }
    }
    // Field errors explain the message above them, so they go away together with it.
    m_fieldErrors->setLines({},
                            s.message ? TaxSlipsPageState::fieldErrorLines(s.fieldErrors) : QStringList());
    const bool valid = s.validation && TaxSlipsPageState::field(*s.validation, u"isValid"_s).isTrue();
    // Three cases: no validation yet shows nothing, a passed one shows a plain notice, and a
    // failed one shows an error notice with its findings listed below.
    m_validationNotice->setVisible(s.validation.has_value());
    if (s.validation) {
        m_validationNotice->setError(!valid);
        m_validationNotice->setMessage(
            valid ? u"The selected draft passed validation and is ready to download."_s
                  : u"Review the fields below, edit the draft, then validate again."_s);
    }
    m_validationErrors->setLines(
        {}, s.validation && !valid
                ? TaxSlipsPageState::issues(TaxSlipsPageState::field(*s.validation, u"errors"_s))
                : QStringList());
}

// Brings the page into line with the state and may be called at any time, however little has
// changed. Stale parts are rebuilt first, and then enabled states and texts are set on whatever is
// there, so new widgets get the right values in the same pass.
void TaxSlipsPage::render() {
    if (!m_state) {
        m_spinner->show();
        m_failure->hide();
        m_scroll->hide();
        return;
    }
    TaxSlipsPageState& s = *m_state;
    m_spinner->setVisible(s.loadingSetup);
    m_failure->setVisible(!s.loadingSetup && s.setupError.has_value());
    if (s.setupError)
        m_failure->setMessage(*s.setupError);
    const bool shown = !s.loadingSetup && !s.setupError;
    m_scroll->setVisible(shown);
    // Nothing is built behind the spinner or the failure panel. The version numbers still differ
    // later, so a skipped rebuild happens once the content is shown.
    if (!shown)
        return;
    const bool idle = !s.busy();
    if (m_builtSetup != s.setupGeneration)
        buildSettings();
    if (m_settings)
        m_settings->setInputEnabled(idle);
    for (QPushButton* segment : std::as_const(m_typeButtons)) {
        // The button's text is the slip type itself, so no separate mapping is needed; changing
        // the text would break this comparison.
        segment->setChecked(segment->text() == s.slipType);
        segment->setEnabled(idle);
    }
    if (m_builtSource != s.sourceVersion)
        buildSource();
    for (const QPointer<QWidget>& control : std::as_const(m_sourceControls)) {
        // The list does not own the controls, and a deleted one reads as null.
        if (!control)
            continue;
        // A drop-down is locked through its own setter, other controls through the usual enabled
        // flag.
        if (auto* choice = qobject_cast<ChoiceField*>(control.data()))
            choice->setChoosable(idle);
        else
            control->setEnabled(idle);
    }
    m_progress->setVisible(s.loadingChoices || s.working);
    m_choicesNotice->setVisible(s.choicesError.has_value());
    if (s.choicesError)
        m_choicesNotice->setMessage(*s.choicesError);
    m_choicesRetry->setEnabled(idle);
    // Reads "Load T4 draft" at first and "Reload T4 draft" once a draft is there.
    m_load->setText((s.draft ? u"Reload "_s : u"Load "_s) + s.slipType + u" draft"_s);
    m_load->setEnabled(s.canLoad());
    if (m_builtReview != s.draftVersion)
        buildReview();
    // Has to follow buildReview(), which leaves the status, selection line and source headings
    // without text.
    renderReview();
    renderNotices();
}

} // namespace app
