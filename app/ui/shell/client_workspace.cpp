/*
 * Shows one client's sections as a bar of segments over a stack of pages, with a notice that
 * follows the state of the client's Quorvane link. Methods change m_state and then call render(),
 * which redraws the bar, the notice and the pages from it. A link check runs as a coroutine:
 * checkConnection() marks it as running, and runCheck() stores either a status or a failure, which
 * decides the sections present. Saving an API key raises a generation number, so the pages that
 * depend on the key are rebuilt before the link is checked again.
 */
#include "ui/shell/client_workspace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "core/settle.h"
#include "engine/engine.h"
#include "plugins/url_opener.h"
#include "state/practice_controller.h"
#include "ui/components/button_accessible.h"
#include "ui/components/empty_state.h"
#include "ui/components/flow_row.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/toast.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_portal_page.h"
#include "ui/workspace/accounting/accounting_reports_page.h"
#include "ui/workspace/accounting/api_key_dialog.h"
#include "ui/workspace/accounting/general_ledger_page.h"
#include "ui/workspace/billing/loading_bar.h"
#include "ui/workspace/email/email_manager_page.h"
#include "ui/workspace/records/record_detail.h"
#include "ui/workspace/tax_slips/tax_slips_page.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// The order here is the order of the segments and of the pages in the stack. A new section also
// needs a label in sectionLabel() and a branch in buildPage(), or it shows its raw name over a
// placeholder.
const QStringList allSections{u"accounting"_s, u"details"_s, u"workingPapers"_s, u"email"_s,
                              u"taxSlips"_s,   u"gl"_s,      u"reports"_s};
// These appear only while the last stored status says linked, and identity() ties their pages to
// the key generation.
const QStringList linkedOnly{u"taxSlips"_s, u"gl"_s, u"reports"_s};

// A section whose page is not built yet: its name, so the section still reads as itself.
QWidget* placeholderPage(const QString& label) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new EmptyState(label, u"This section is coming soon."_s, PracticeIcon::Library));
    layout->addStretch(1);
    return page;
}

// The button has no parent yet; the layout it is added to gives it one. The object name is kept
// apart from the text, so the wording can change without breaking lookups by name.
QPushButton* button(const QString& text, const QString& objectName, const QString& variant = {}) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    if (!variant.isEmpty())
        b->setProperty("variant", variant);
    return b;
}

} // namespace

ClientWorkspace::ClientWorkspace(PracticeController* controller, PracticeRecord client,
                                 std::function<void(const PracticeRecord&)> onOpenClientTab, bool active,
                                 bool showSections, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_client(std::move(client))
    , m_onOpenClientTab(std::move(onOpenClientTab))
    , m_active(active)
    , m_showSections(showSections)
    , m_keyEntry(&showQuorvaneApiKeyEntry) {
    setObjectName(u"client-workspace-"_s + m_client.id());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The section bar: the segments scroll sideways, "Change API key" stays at the end.
    m_barRow = new QWidget;
    m_barRow->setObjectName(u"section-bar"_s);
    auto* barLayout = new QHBoxLayout(m_barRow);
    barLayout->setContentsMargins(0, 0, 0, 8);
    barLayout->setSpacing(10);
    m_barScroll = new QScrollArea;
    m_barScroll->setWidgetResizable(true);
    m_barScroll->setAccessibleName(u"Client sections"_s);
    m_barScroll->setFrameShape(QFrame::NoFrame);
    m_barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_barScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_segments = new QWidget;
    m_segments->setAccessibleName(u"Client sections"_s);
    m_segmentLayout = new QHBoxLayout(m_segments);
    m_segmentLayout->setContentsMargins(0, 0, 0, 0);
    m_segmentLayout->setSpacing(0);
    // This stretch must stay the last item: renderBar() inserts each segment just before it, which
    // keeps the segments packed to the left.
    m_segmentLayout->addStretch(1);
    m_segmentGroup = new QButtonGroup(this);
    m_segmentGroup->setExclusive(true);
    m_barScroll->setWidget(m_segments);
    barLayout->addWidget(m_barScroll, 1);
    m_changeKey = button(u"Change API key"_s, u"change-api-key"_s, u"outlined"_s);
    m_changeKey->setIcon(practiceIcon(PracticeIcon::Lock, QColor::fromRgba(PracticeColors::ink), 18));
    // True asks the key dialog to replace a key, while the set-up button below passes false for a
    // first entry.
    connect(m_changeKey, &QPushButton::clicked, this, [this] { runDetached(enterApiKey(true)); });
    barLayout->addWidget(m_changeKey);
    column->addWidget(m_barRow);

    // The notice area.
    m_progress = new LoadingBar;
    m_progress->setObjectName(u"link-check-progress"_s);
    m_progress->setAccessibleName(u"Checking the Quorvane link"_s);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);

    m_tryAgain = button(u"Try again"_s, u"link-try-again"_s, u"text"_s);
    connect(m_tryAgain, &QPushButton::clicked, this, &ClientWorkspace::checkConnection);
    m_error = new InlineNotice({}, true, m_tryAgain);
    m_error->setObjectName(u"link-error"_s);
    column->addWidget(m_error);

    m_setup = new QWidget;
    m_setup->setObjectName(u"link-setup"_s);
    auto* setupLayout = new QVBoxLayout(m_setup);
    setupLayout->setContentsMargins(0, 0, 0, 8);
    setupLayout->setSpacing(10);
    m_hint = new InlineNotice({}, false);
    m_hint->setObjectName(u"link-notice"_s);
    setupLayout->addWidget(m_hint);
    m_setupButtons = new FlowRow(8);
    m_openAccounting = button(u"Open Accounting"_s, u"open-accounting"_s);
    connect(m_openAccounting, &QPushButton::clicked, this, &ClientWorkspace::openAccounting);
    m_register = button(u"Register with Quorvane"_s, u"register-quorvane"_s);
    m_register->setIcon(practiceIcon(PracticeIcon::Person, QColor(Qt::white), 18));
    connect(m_register, &QPushButton::clicked, this, &ClientWorkspace::registerWithQuorvane);
    m_enterKey = button(u"Enter API key"_s, u"enter-api-key"_s, u"outlined"_s);
    m_enterKey->setIcon(practiceIcon(PracticeIcon::Lock, QColor::fromRgba(PracticeColors::ink), 18));
    connect(m_enterKey, &QPushButton::clicked, this, [this] { runDetached(enterApiKey(false)); });
    m_checkAgain = button(u"Check again"_s, u"check-again"_s, u"text"_s);
    connect(m_checkAgain, &QPushButton::clicked, this, &ClientWorkspace::checkConnection);
    for (QPushButton* b : {m_openAccounting, m_register, m_enterKey, m_checkAgain})
        m_setupButtons->addWidget(b);
    setupLayout->addWidget(m_setupButtons);
    column->addWidget(m_setup);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(u"section-pages"_s);
    column->addWidget(m_pages, 1);

    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &ClientWorkspace::render);
    // This comes last because it renders at once, and render() touches the widgets created above.
    checkConnection();
}

ClientWorkspace::~ClientWorkspace() = default;

QString ClientWorkspace::sectionLabel(const QString& section) {
    static const std::map<QString, QString> labels{{u"accounting"_s, u"Accounting"_s},
                                                   {u"details"_s, u"Client details"_s},
                                                   {u"workingPapers"_s, u"Working papers"_s},
                                                   {u"email"_s, u"Email"_s},
                                                   {u"taxSlips"_s, u"Tax slips"_s},
                                                   {u"gl"_s, u"GL"_s},
                                                   {u"reports"_s, u"Reports"_s}};
    const auto it = labels.find(section);
    return it == labels.end() ? section : it->second;
}

// Only the GL segment has a tooltip that differs from its label, since its label is an
// abbreviation.
QString ClientWorkspace::sectionTooltip(const QString& section) {
    return section == u"gl"_s ? u"General ledger"_s : sectionLabel(section);
}

// The flag matters to the email page, which renderPages() tells whether it is in front. An
// unchanged value returns early and saves a full render.
void ClientWorkspace::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    render();
}

void ClientWorkspace::setShowSections(bool show) {
    if (m_showSections == show)
        return;
    m_showSections = show;
    render();
}

// Filters the table without changing its order. An unlinked client gets accounting, details,
// workingPapers and email; a linked one gets all seven. A check in progress keeps the previous
// status, so the linked sections don't vanish while it runs.
QStringList ClientWorkspace::presentSections() const {
    QStringList present;
    for (const QString& section : allSections) {
        if (!linkedOnly.contains(section) || m_state.linked())
            present.append(section);
    }
    return present;
}

// Falls back to the details without overwriting the user's choice. If gl is chosen and a check
// fails, gl is no longer present and the details show; when a later check finds the link again, gl
// comes back by itself.
QString ClientWorkspace::shownSection() const {
    return presentSections().contains(m_state.section) ? m_state.section : u"details"_s;
}

// Null covers both a section with no page built and a page whose widget was deleted elsewhere,
// which the QPointer notices.
QWidget* ClientWorkspace::page(const QString& section) const {
    const auto it = m_built.find(section);
    return it == m_built.end() ? nullptr : it->second.widget.data();
}

// The section is marked as visited before rendering, because renderPages() builds pages for
// visited sections only. A name that isn't present is still remembered, and the details show in
// its place.
void ClientWorkspace::choose(const QString& section) {
    m_state.section = section;
    m_state.visited.insert(section);
    render();
}

void ClientWorkspace::openAccounting() {
    choose(u"accounting"_s);
}

void ClientWorkspace::checkConnection() {
    // Status and failure are left alone here, so the bar keeps its sections until the new answer
    // arrives; renderNotice() hides an old failure meanwhile.
    m_state.checking = true;
    render();
    // Each check takes a new ticket, so when two overlap, runCheck() can drop the answer of the
    // earlier one.
    runDetached(runCheck(m_checks.next()));
}

// The ticket is passed by value and so lives in the coroutine frame across the wait. The workspace
// may be destroyed during that wait, hence the QPointer to itself, which is tested before any
// member is used again.
QCoro::Task<> ClientWorkspace::runCheck(LoadNumber::Ticket ticket) {
    QPointer<ClientWorkspace> self(this);
    QPointer<PracticeController> controller = m_controller;
    if (!controller)
        co_return;
    Settled<ClientAccountingStatus> outcome = co_await settle(controller->accountingStatus(m_client.id()));
    if (!self || !ticket.isCurrent())
        co_return;
    // This must stay below the ticket test: an outdated check that cleared the flag would hide the
    // progress bar of the newer one.
    m_state.checking = false;
    // Status and failure replace each other, so at most one is set after a check. A failure
    // therefore also makes linked() false and takes the linked-only sections away.
    if (outcome.failed()) {
        m_state.status.reset();
        m_state.failure = accountingError(outcome.error);
    } else {
        m_state.status = *outcome.value;
        m_state.failure.reset();
    }
    render();
}

// Runs one key dialog at a time. The flag is set before the wait and disables the key buttons
// through render(), and a second call while it is set returns at once.
QCoro::Task<> ClientWorkspace::enterApiKey(bool replaceExisting) {
    if (m_state.keyDialogOpen)
        co_return;
    QPointer<ClientWorkspace> self(this);
    m_state.keyDialogOpen = true;
    render();
    Settled<bool> outcome = co_await settle(m_keyEntry(this, m_client, m_controller.data(), replaceExisting));
    if (!self)
        co_return;
    // A dialog that failed and one that returned false are treated alike: no key was saved, and
    // the buttons are just enabled again.
    const bool saved = !outcome.failed() && *outcome.value;
    m_state.keyDialogOpen = false;
    if (saved) {
        // Raise the generation before checkConnection(), whose render discards the pages built
        // with the previous key. Going from 0 to 1 turns the identity gl-0 into gl-1, so the
        // ledger page no longer matches and is rebuilt.
        ++m_state.generation;
        checkConnection();
        showToast(this, u"Quorvane API key saved for this client."_s);
    } else {
        render();
    }
}

// Opens the registration page in the browser and tells the user how to go on. It doesn't wait for
// the registration itself, so the link status stays as it was until the next check.
void ClientWorkspace::registerWithQuorvane() {
    if (m_state.registering)
        return;
    m_state.registering = true;
    render();
    bool opened = false;
    try {
        engine::Engine* engine = engine::Engine::of(this);
        auto* opener = engine ? engine->plugin<plugins::UrlOpener>() : nullptr;
        // A missing engine, a missing plugin and a refused open all leave opened false, and an
        // exception ends the same way, so the user sees one message for every failure.
        opened = opener && opener->open(AppConfig::registrationPageAddress());
    } catch (...) {
        opened = false;
    }
    showToast(
        this,
        opened ? u"Complete registration in your browser, then return here and enter your Quorvane API key."_s
               : u"Unable to open Quorvane registration. Please try again."_s);
    m_state.registering = false;
    render();
}

// ---- Rendering -----------------------------------------------------------------------------------

void ClientWorkspace::render() {
    // Both values are worked out once and handed on, so the bar, the notice and the pages agree on
    // what is present and shown.
    const QStringList present = presentSections();
    const QString shown = shownSection();
    renderBar(present, shown);
    renderNotice(shown);
    renderPages(present, shown);
}

void ClientWorkspace::renderBar(const QStringList& present, const QString& shown) {
    m_barRow->setVisible(m_showSections);
    // Segments are recreated only when the list of sections changes. Other renders keep the
    // existing buttons, and with them their keyboard focus.
    if (present != m_segmentNames) {
        // buttons() returns a list of its own, so removing buttons from the group doesn't disturb
        // this loop.
        for (QAbstractButton* old : m_segmentGroup->buttons()) {
            m_segmentGroup->removeButton(old);
            delete old;
        }
        for (const QString& section : present) {
            auto* segment = new QPushButton;
            presentAsPageTab(segment);
            segment->setText(sectionLabel(section));
            segment->setObjectName(u"section-"_s + section);
            segment->setAccessibleName(sectionLabel(section));
            segment->setToolTip(sectionTooltip(section));
            segment->setCheckable(true);
            segment->setProperty("variant", u"segment"_s);
            connect(segment, &QPushButton::clicked, this, [this, section] { choose(section); });
            m_segmentGroup->addButton(segment);
            // The last position belongs to the stretch. With no segments the count is 1 and the
            // first goes in at 0, the next at 1, and so on.
            m_segmentLayout->insertWidget(m_segmentLayout->count() - 1, segment);
        }
        m_segmentNames = present;
    }
    // Checking from code doesn't emit clicked, so choose() isn't called again. The group is
    // exclusive: checking the shown segment unchecks the previous one, whatever the order of the
    // loop.
    for (QAbstractButton* segment : m_segmentGroup->buttons())
        segment->setChecked(segment->objectName() == u"section-"_s + shown);
    // Leaves room for the horizontal scroll bar when the segments are wider than the view. With
    // segments 34 high, the area is 46 high when they overflow and 36 when they fit.
    m_barScroll->setFixedHeight(m_segments->sizeHint().height() +
                                (m_segments->sizeHint().width() > m_barScroll->width() ? 12 : 2));

    const bool demo = m_controller && m_controller->isDemo();
    // A failed check counts too, because the set-up buttons are hidden then and this is the
    // remaining way to enter another key. An unlinked client without a failure uses the set-up
    // buttons instead.
    m_changeKey->setVisible(!demo && (m_state.linked() || m_state.failure.has_value()));
    m_changeKey->setEnabled(!m_state.keyDialogOpen);
}

// Shows at most one of the progress bar, the error and the set-up area, in that order of
// precedence. A linked client with no check running sees none of them, and neither do working
// papers and email, whatever the link state.
void ClientWorkspace::renderNotice(const QString& shown) {
    const bool quiet = shown == u"workingPapers"_s || shown == u"email"_s;
    const bool checking = !quiet && m_state.checking;
    const bool failed = !quiet && !checking && m_state.failure.has_value();
    const bool unlinked = !quiet && !checking && !failed && !m_state.linked();
    m_progress->setVisible(checking);
    m_error->setVisible(failed);
    if (failed && m_error->message() != *m_state.failure)
        m_error->setMessage(*m_state.failure);
    m_setup->setVisible(unlinked);
    // The set-up area is hidden here, so its hint and buttons can keep what they last showed.
    if (!unlinked)
        return;
    const bool demo = m_controller && m_controller->isDemo();
    const bool registered = m_state.registered();
    QString hint;
    if (demo)
        hint = PracticeController::demoAccountingMessage();
    else if (registered)
        hint = u"A Quorvane account is registered for this client. Enter its API key or open Accounting to "
               u"finish connecting."_s;
    else
        hint = u"Quorvane is not set up for this client. Register a Quorvane account in your browser, then "
               u"enter "
               u"its API key here to view the ledger and reports."_s;
    if (m_hint->message() != hint)
        m_hint->setMessage(hint);
    m_setupButtons->setVisible(!demo);
    // These two take turns: a registered client is sent to Accounting, any other to registration.
    m_openAccounting->setVisible(registered);
    m_register->setVisible(!registered);
    m_openAccounting->setEnabled(!m_state.keyDialogOpen);
    m_register->setEnabled(!m_state.registering && !m_state.keyDialogOpen);
    m_enterKey->setEnabled(!m_state.registering && !m_state.keyDialogOpen);
    m_checkAgain->setEnabled(!m_state.registering && !m_state.keyDialogOpen);
}

// Names the version of a page that should be showing; renderPages() rebuilds a page when this
// differs from the one stored with it. The details, working papers and email return their own
// name, so a new key leaves those pages and what is typed in them alone.
QString ClientWorkspace::identity(const QString& section) const {
    if (section == u"accounting"_s)
        return QString::number(m_state.generation);
    if (linkedOnly.contains(section))
        return section + u'-' + QString::number(m_state.generation);
    return section;
}

// Pages are created without a parent, and the stack takes ownership when renderPages() inserts
// them.
QWidget* ClientWorkspace::buildPage(const QString& section) {
    PracticeController* controller = m_controller.data();
    const QString clientId = m_client.id();
    const bool active = m_active && shownSection() == section;
    if (section == u"accounting"_s) {
        // The callback belongs to the page and could be called while the workspace is going away,
        // so it holds a QPointer rather than a bare this.
        QPointer<ClientWorkspace> self(this);
        return new AccountingPortalPage(controller, clientId, [self] {
            if (self)
                self->checkConnection();
        });
    }
    if (section == u"details"_s) {
        RecordDetailOptions options;
        options.onOpenClientTab = m_onOpenClientTab;
        options.embedded = true;
        return new RecordDetail(controller, m_client, options);
    }
    if (section == u"email"_s)
        return new EmailManagerPage(controller, m_client, active);
    if (section == u"gl"_s)
        return new GeneralLedgerPage(controller, clientId);
    if (section == u"taxSlips"_s)
        return new TaxSlipsPage(controller, clientId);
    if (section == u"reports"_s)
        return new AccountingReportsPage(controller, clientId);
    // Working papers: its page comes with its own feature.
    return placeholderPage(sectionLabel(section));
}

void ClientWorkspace::renderPages(const QStringList& present, const QString& shown) {
    // Pages of sections that are gone, or whose identity changed, are discarded.
    for (auto it = m_built.begin(); it != m_built.end();) {
        // A page goes for any of three reasons: its widget was deleted elsewhere, its section is
        // no longer present, or its identity is out of date. Deleting the widget also takes it out
        // of the stack, and a null pointer is harmless to delete.
        if (!it->second.widget || !present.contains(it->first) ||
            it->second.identity != identity(it->first)) {
            delete it->second.widget.data();
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    // Every visited section that is present has its page, in table order.
    int index = 0;
    for (const QString& section : present) {
        // Skipping without raising index makes it count built pages, not sections. With details
        // and email visited they sit at 0 and 1; a first visit to accounting puts it at 0 and
        // moves them to 1 and 2.
        if (!m_state.visited.contains(section))
            continue;
        auto it = m_built.find(section);
        if (it == m_built.end()) {
            QWidget* built = buildPage(section);
            // A page that named itself keeps its name; the others become page- and the section,
            // such as page-gl.
            built->setObjectName(built->objectName().isEmpty() ? u"page-"_s + section : built->objectName());
            it = m_built.emplace(section, Page{built, identity(section)}).first;
        }
        // A new page has index -1 here, so it is inserted as well as one that sits in the wrong
        // place.
        if (m_pages->indexOf(it->second.widget) != index)
            m_pages->insertWidget(index, it->second.widget);
        ++index;
    }
    // Set after the loops, because removing and inserting pages can change which one the stack
    // shows.
    if (QWidget* current = page(shown))
        m_pages->setCurrentWidget(current);
    // Runs on every render, so the email page also hears that it went to the back. The cast gives
    // null while that page isn't built.
    if (auto* email = qobject_cast<EmailManagerPage*>(page(u"email"_s)))
        email->setActive(m_active && shown == u"email"_s);
}

} // namespace app
