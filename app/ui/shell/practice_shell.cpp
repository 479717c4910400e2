/*
 * Builds the practice workspace and redraws it from one state object, m_state. Navigation, tab and
 * dialog operations change that state or ask a controller to, and their changes end in render(),
 * which shows or hides the chrome, rebuilds the page if its identity changed and matches the
 * stacked client workspaces to the open tabs. Flows that wait for a dialog or window run as
 * detached coroutines and check a QPointer and m_disposed after resuming. dispose() must shut down
 * the window host, tabs and controller in that order before the widgets are deleted.
 */
#include "ui/shell/practice_shell.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "core/settle.h"
#include "data/practice/demo_identity.h"
#include "engine/engine.h"
#include "state/auth_controller.h"
#include "state/client_tabs_controller.h"
#include "state/client_window_host.h"
#include "state/practice_controller.h"
#include "ui/auth/add_workspace_dialog.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_backdrop.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/components/tap_surface.h"
#include "ui/components/toast.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/shell/client_tab_bar.h"
#include "ui/shell/client_workspace.h"
#include "ui/shell/expanded_header.h"
#include "ui/shell/practice_search.h"
#include "ui/shell/shell_bottom_bar.h"
#include "ui/shell/shell_top_bar.h"
#include "ui/shell/side_rail.h"
#include "ui/shell/workspace_menu_button.h"
#include "ui/workspace/billing/payments_page.h"
#include "ui/workspace/calendar/calendar_page.h"
#include "ui/workspace/collections/collection_page.h"
#include "ui/workspace/email/email_manager_page.h"
#include "ui/workspace/records/record_detail.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/settings/settings_page.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Menu entries take an icon rather than a widget, so the avatar is built off screen, painted into
// a pixmap and dropped again.
QPixmap avatarPixmap(const QString& name, int size) {
    InitialsAvatar avatar(name, size);
    return avatar.grab();
}

// One entry of the "More" sheet: icon, label and a trailing arrow.
TapSurface* moreRow(PracticeIcon icon, const QString& text, QWidget* parent) {
    auto* row = new TapSurface(parent);
    row->setAccessibleName(text);
    row->setFixedHeight(54);
    row->setRadius(16);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(14);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(
        practicePixmap(icon, QColor::fromRgba(PracticeColors::ink), 20, row->devicePixelRatioF()));
    line->addWidget(glyph);
    auto* label = new QLabel(text, row);
    label->setFont(practiceFont(14, QFont::Medium));
    line->addWidget(label, 1);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(practicePixmap(PracticeIcon::ChevronRight, QColor::fromRgba(PracticeColors::muted), 18,
                                    row->devicePixelRatioF()));
    line->addWidget(arrow);
    return row;
}

// The tab bar's move-to-window action; the shell may be gone by the time the bar asks.
QCoro::Task<> detachVia(QPointer<PracticeShell> self, PracticeRecord client) {
    // With the shell gone the coroutine finishes without doing anything, so the tab bar can await
    // it either way.
    if (self)
        co_await self->detachClient(std::move(client));
}

} // namespace

PracticeShell::PracticeShell(AuthController* auth, QString key, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_key(std::move(key))
    , m_tabs(std::make_unique<ClientTabsController>())
    , m_controller(std::make_unique<PracticeController>(*auth)) {
    setObjectName(u"practice-shell"_s);
    setAccessibleName(u"Practice workspace"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The real dialogs are the defaults; setSeams() can replace either one.
    m_seams.editRecord = showRecordEditor;
    m_seams.showDetail = showRecordDetail;
    QPointer<PracticeShell> self(this);
    // The engine is looked up when the host asks for it, not here, so the host does not depend on
    // when one becomes available.
    m_windowHost = std::make_unique<ClientWindowHost>(
        m_controller.get(), [self]() -> engine::Engine* { return self ? engine::Engine::of(self) : nullptr; },
        [self](const PracticeRecord& client) {
            // dispose() sets m_disposed before it closes the client windows, so a client handed
            // back during that shutdown opens no tab.
            if (self && !self->m_disposed)
                self->m_tabs->open(client);
        },
        m_controller->services().clientWindows);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The destructor reaches the backdrop as the parent of m_frame, so the frame has to stay the
    // backdrop's direct child.
    m_frame = new QWidget;
    outer->addWidget(new PracticeBackdrop(m_frame, this));
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    SideRail::Actions railActions;
    railActions.navigate = [this](WorkspacePage page) {
        navigate(page);
    };
    railActions.toggleLabels = [this] {
        // Only the wish is stored. render() and contentWidth() also require the width to reach
        // labelledRailFrom, so the choice survives a spell in a narrow window.
        m_state.railLabels = !m_state.railLabels;
        render();
    };
    m_rail = new SideRail(railActions, m_frame);
    row->addWidget(m_rail);

    auto* main = new QWidget(m_frame);
    m_column = new QVBoxLayout(main);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addWidget(main, 1);

    m_menuButton = new WorkspaceMenuButton;
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] { openWorkspaceMenu(); });
    ShellTopBar::Actions barActions;
    barActions.navigate = [this](WorkspacePage page) {
        navigate(page);
    };
    barActions.search = [this] {
        runDetached(search());
    };
    barActions.refresh = [this] {
        runDetached(m_controller->refresh());
    };
    m_topBar = new ShellTopBar(barActions, m_menuButton, main);
    m_column->addWidget(m_topBar);

    m_header = new ExpandedHeader(
        [this] {
            // Despite its name, this flag decides whether an expanded client's workspace shows its
            // sections; the client tab bar itself stays hidden while a client is expanded.
            m_state.tabBarVisible = !m_state.tabBarVisible;
            render();
        },
        [this] { restoreClient(); }, main);
    m_column->addWidget(m_header);

    // The notice box doubles as a position marker in the column: render() inserts the tab bar
    // directly above it.
    m_noticeBox = new QWidget(main);
    auto* noticeLayout = new QVBoxLayout(m_noticeBox);
    m_notice = new InlineNotice(QString(), false, nullptr, m_noticeBox);
    m_notice->setObjectName(u"shell-notice"_s);
    noticeLayout->addWidget(m_notice);
    m_column->addWidget(m_noticeBox);

    m_contentFrame = new QWidget(main);
    auto* contentLayout = new QVBoxLayout(m_contentFrame);
    m_stack = new QStackedWidget(m_contentFrame);
    m_stack->setObjectName(u"shell-content"_s);
    // The window may narrow past what the page would like; the page and its preview follow.
    m_stack->setMinimumSize(1, 1);
    contentLayout->addWidget(m_stack);
    m_column->addWidget(m_contentFrame, 1);

    m_bottomBar = new ShellBottomBar(
        [this](int index) {
            // Indexes 0 to 3 are cast straight to WorkspacePage, so the bar's first four entries
            // must follow the order of the enum. Index 4 opens the "More" sheet.
            if (index < 4)
                navigate(WorkspacePage(index));
            else
                runDetached(more());
        },
        main);
    m_column->addWidget(m_bottomBar);

    // The button is a child of the shell and belongs to no layout, so it can float over the
    // content. render() places and raises it, and the destructor deletes it separately.
    m_newWork = new CircleAction(
        PracticeIcon::Add, u"New work"_s, [this] { runDetached(create(RecordKind::work)); }, true, false, 56,
        this);
    m_newWork->setObjectName(u"new-work-button"_s);

    // Shortcuts over the whole shell, Ctrl and Meta alike.
    const auto both = [this](Qt::Key key, std::function<void()> action) {
        addShortcut(QKeySequence(Qt::CTRL | key), action);
        addShortcut(QKeySequence(Qt::META | key), action);
    };
    both(Qt::Key_K, [this] { runDetached(search()); });
    both(Qt::Key_N, [this] { newShortcut(); });
    both(Qt::Key_W, [this] { closeCurrentTab(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { m_tabs->cycle(1); });
    // Shift+Tab arrives as Backtab.
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { m_tabs->cycle(-1); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { m_tabs->cycle(-1); });
    // Escape is kept out of addShortcut() because it must be switched on and off. It is enabled
    // only while a client is expanded, leaving the key to other widgets the rest of the time.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (shortcutsAllowed())
            restoreClient();
    });
    // A focused text field would take these keys for itself; the shell gets them first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });

    // Tabs, records and the signed-in session all lead to render(). Tabs go through tabsChanged()
    // first, which may have to end the expanded view.
    connect(m_tabs.get(), &ClientTabsController::changed, this, &PracticeShell::tabsChanged);
    connect(m_controller.get(), &PracticeController::changed, this, &PracticeShell::render);
    if (m_auth)
        connect(m_auth, &AuthController::changed, this, &PracticeShell::render);
    // The shell is laid out once from its current state before loading starts, so there is
    // something to show while initialize() runs.
    render();
    runDetached(m_controller->initialize());
}

// dispose() may already have been called by the owner; a second call does nothing.
PracticeShell::~PracticeShell() {
    dispose();
    // The screens go before the controller they read.
    delete m_frame->parentWidget();
    // This button lives outside the frame, so deleting the backdrop does not take it along. Left
    // to the QWidget destructor, it would outlive the members of this class.
    delete m_newWork;
    // The window host was given a plain pointer to the controller, so it has to be destroyed
    // first.
    m_windowHost.reset();
    m_controller.reset();
    m_tabs.reset();
}

QString PracticeShell::demoKey() {
    return u"demo"_s;
}

// An empty function leaves the current seam in place, so a caller can replace one dialog and keep
// the other.
void PracticeShell::setSeams(Seams seams) {
    if (seams.editRecord)
        m_seams.editRecord = std::move(seams.editRecord);
    if (seams.showDetail)
        m_seams.showDetail = std::move(seams.showDetail);
}

void PracticeShell::dispose() {
    if (m_disposed)
        return;
    // The flag goes up before anything is shut down, so signals and callbacks fired by the steps
    // below find render() and the operations already returning early.
    m_disposed = true;
    // The window host first (it closes every client window), then the tabs, then the controller.
    m_windowHost->dispose();
    m_tabs->dispose();
    m_controller->dispose();
    if (m_filtered)
        m_filtered->removeEventFilter(this);
    // The auth controller is not deleted here and may go on emitting, so its connections to the
    // shell are cut.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
}

// ---- Operations ----------------------------------------------------------------------------------

void PracticeShell::navigate(WorkspacePage page) {
    if (m_disposed)
        return;
    m_state.page = page;
    // Plain navigation drops any filter, so a collection reached this way is shown unfiltered;
    // collection() is the route that sets one.
    m_state.filterKey.reset();
    // A selected tab covers the page in the stack. Clearing the selection brings the page back to
    // the front.
    m_tabs->select(std::nullopt);
    // Changing m_state signals nothing by itself, so the redraw is asked for here.
    render();
}

void PracticeShell::collection(RecordKind kind, std::optional<QString> filterKey) {
    if (m_disposed)
        return;
    m_state.page = collectionPage(kind);
    // The filter is part of the page identity: a different key rebuilds the page, while asking
    // again for the same kind and key keeps the present one.
    m_state.filterKey = std::move(filterKey);
    m_tabs->select(std::nullopt);
    render();
}

void PracticeShell::calendar(const QDateTime& date) {
    if (m_disposed)
        return;
    m_state.page = WorkspacePage::calendar;
    // The date stays in the state, so a later navigate() to the calendar builds the page with the
    // date last asked for here.
    m_state.calendarDate = date;
    m_tabs->select(std::nullopt);
    render();
}

void PracticeShell::open(const PracticeRecord& record) {
    if (m_disposed)
        return;
    runDetached(showDetail(record));
}

// The record is taken by value because a coroutine may outlive the caller's object; a reference
// could dangle once it suspends.
QCoro::Task<> PracticeShell::showDetail(PracticeRecord record) {
    QPointer<PracticeShell> self(this);
    std::function<void(const PracticeRecord&)> openTab = [self](const PracticeRecord& client) {
        if (self)
            self->openClientTab(client);
    };
    co_await m_seams.showDetail(this, m_controller.get(), std::move(record), std::move(openTab));
}

QCoro::Task<> PracticeShell::create(RecordKind kind, std::optional<QDateTime> date) {
    if (m_disposed)
        co_return;
    QPointer<PracticeShell> self(this);
    RecordEditorArguments arguments;
    // The editor takes a day only, so the time part of the moment is dropped.
    if (date)
        arguments.date = date->date();
    std::optional<bool> saved;
    try {
        saved = co_await m_seams.editRecord(this, m_controller.get(), kind, std::move(arguments));
    } catch (...) {
        // An editor that throws ends the flow quietly, with no toast.
        co_return;
    }
    // The shell may have been closed while the editor was open. An empty result counts like false:
    // nothing was saved, so nothing is announced.
    if (!self || self->m_disposed || !saved || !*saved)
        co_return;
    showToast(self, label(kind) + u" created. A little progress."_s);
}

// The kind follows the page on show, so the same keys create different records on different pages.
void PracticeShell::newShortcut() {
    runDetached(create(newRecordKind(m_state.page)));
}

QCoro::Task<> PracticeShell::search() {
    if (m_disposed)
        co_return;
    // The dialog can outlast the shell, so the callback looks at a guarded pointer before it opens
    // the chosen record.
    QPointer<PracticeShell> self(this);
    std::function<void(const PracticeRecord&)> onOpen = [self](const PracticeRecord& record) {
        if (self)
            self->open(record);
    };
    co_await showPracticeSearch(this, m_controller.get(), std::move(onOpen));
}

void PracticeShell::openClientTab(const PracticeRecord& client) {
    if (m_disposed)
        return;
    // A client in a window of its own is focused there; without one the tab opens at once.
    if (m_windowHost->windows().contains(client.id()))
        runDetached(focusOrOpenTab(client));
    else
        m_tabs->open(client);
}

QCoro::Task<> PracticeShell::focusOrOpenTab(PracticeRecord client) {
    QPointer<PracticeShell> self(this);
    // settle() turns an exception into a value, so a failed check can be handled like a negative
    // one. True ends here with the window focused; false or a failure goes on to open the tab.
    Settled<bool> focused = co_await settle(m_windowHost->focusIfOpen(client.id()));
    if (!self || self->m_disposed)
        co_return;
    // A failed check still opens the tab.
    if (!focused.failed() && *focused.value)
        co_return;
    self->m_tabs->open(client);
}

QCoro::Task<> PracticeShell::detachClient(PracticeRecord client) {
    // The id is copied first because the record is moved into the window host below, while the id
    // is still needed afterwards.
    const QString id = client.id();
    // A second request for the same client is ignored while the first is waiting, so repeated
    // clicks do not start a second window.
    if (m_disposed || m_state.detaching.contains(id))
        co_return;
    QPointer<PracticeShell> self(this);
    m_state.detaching.insert(id);
    Settled<void> outcome = co_await settle(m_windowHost->open(std::move(client)));
    if (!self)
        co_return;
    // The mark is cleared on success and failure alike; left behind, it would block later attempts
    // for this client.
    self->m_state.detaching.remove(id);
    if (self->m_disposed)
        co_return;
    if (!outcome.failed()) {
        // The tab goes only once the window has opened, so a failure leaves the client where it
        // was.
        self->m_tabs->close(id);
        co_return;
    }
    QString message = u"Unable to open a client window. Please try again."_s;
    try {
        // The stored exception is rethrown to learn its type. An ApiException supplies its own
        // message; anything else keeps the general text above.
        std::rethrow_exception(outcome.error);
    } catch (const ApiException& error) {
        message = error.message();
    } catch (...) {
    }
    showToast(self, message);
}

// A client can be expanded only while it has a tab, because the expanded view is that tab's
// workspace given the whole shell.
void PracticeShell::expandClient(const PracticeRecord& client) {
    if (m_disposed || !m_tabs->contains(client.id()))
        return;
    // The selected tab and the expanded id have to name the same client: tabsChanged() ends the
    // expansion as soon as they differ.
    m_tabs->select(client.id());
    m_state.expandedClientId = client.id();
    // Each expansion starts with the sections shown, even if they were hidden the last time.
    m_state.tabBarVisible = true;
    render();
}

// The tab stays selected, so the same workspace remains on show with the normal bars around it
// again.
void PracticeShell::restoreClient() {
    m_state.expandedClientId.reset();
    render();
}

void PracticeShell::closeCurrentTab() {
    if (const std::optional<QString> selected = m_tabs->selectedId())
        m_tabs->close(*selected);
}

QCoro::Task<> PracticeShell::more() {
    if (m_disposed)
        co_return;
    QPointer<PracticeShell> self(this);
    auto* content = new QWidget;
    content->setObjectName(u"more-sheet"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 22);
    column->setSpacing(2);
    OverlaySheet::Options options;
    options.placement = OverlaySheet::Placement::bottom;
    options.dragHandle = true;
    options.accessibleName = u"More"_s;
    auto* sheet = new OverlaySheet(this, content, options);
    QPointer<OverlaySheet> guard(sheet);
    // This helper captures locals by reference and is used only while the sheet is being filled.
    // The handler it connects holds copies, since it runs later.
    const auto entry = [&](PracticeIcon icon, const QString& text, std::function<void()> action) {
        TapSurface* row = moreRow(icon, text, content);
        // The sheet is the connection's context, so the handler is dropped together with it.
        connect(row, &TapSurface::tapped, sheet, [guard, action] {
            // The sheet is closed before the action runs, so a page or dialog it leads to does not
            // start underneath it.
            if (guard)
                guard->close();
            action();
        });
        column->addWidget(row);
    };
    // The side rail is hidden in the narrow layout, so these pages are offered here.
    for (WorkspacePage page : {WorkspacePage::invoices, WorkspacePage::payments, WorkspacePage::calendar,
                               WorkspacePage::mail, WorkspacePage::settings}) {
        entry(app::icon(page), label(page), [self, page] {
            if (self)
                self->navigate(page);
        });
    }
    entry(PracticeIcon::Refresh, u"Refresh practice"_s, [self] {
        if (self && !self->m_disposed)
            runDetached(self->m_controller->refresh());
    });
    if (m_auth && m_auth->isDemo()) {
        QPointer<AuthController> auth = m_auth;
        entry(PracticeIcon::Person, u"Demo practice · Sign in"_s, [auth] {
            if (auth)
                runDetached(auth->signOut());
        });
    }
    co_await showOverlaySheet(sheet);
}

void PracticeShell::choose(RecordKind kind, const PracticeRecord& record) {
    if (m_disposed)
        return;
    // With room for a preview the record is shown beside the list, otherwise in the detail dialog.
    // At a content width of 700 a task gets a preview, but a client, which needs 900, opens the
    // dialog.
    if (previewApplies(m_state.page, contentWidth())) {
        // One record is remembered per kind, so returning to a page brings its last preview back.
        m_state.previews.insert_or_assign(kind, record);
        render();
    } else {
        open(record);
    }
}

// Pages and their callbacks reach the shell through a guarded pointer, so a late call after the
// shell is gone does nothing.
PageActions PracticeShell::pageActions() {
    QPointer<PracticeShell> self(this);
    PageActions actions;
    actions.open = [self](const PracticeRecord& record) {
        if (self)
            self->open(record);
    };
    actions.collection = [self](RecordKind kind, std::optional<QString> key) {
        if (self)
            self->collection(kind, std::move(key));
    };
    actions.calendar = [self](const QDateTime& date) {
        if (self)
            self->calendar(date);
    };
    actions.create = [self](RecordKind kind, std::optional<QDateTime> date) {
        if (self)
            runDetached(self->create(kind, std::move(date)));
    };
    actions.openClientTab = [self](const PracticeRecord& client) {
        if (self)
            self->openClientTab(client);
    };
    return actions;
}

void PracticeShell::tabsChanged() {
    // Closing or cycling away from the expanded client's tab, or clearing the selection, ends the
    // expanded view. Otherwise the header would name one client over another's content.
    if (m_state.expandedClientId && m_tabs->selectedId() != m_state.expandedClientId)
        m_state.expandedClientId.reset();
    render();
}

// ---- Workspace menu ------------------------------------------------------------------------------

QMenu* PracticeShell::openWorkspaceMenu() {
    if (m_disposed || !m_auth)
        return nullptr;
    auto* menu = new QMenu(m_menuButton);
    menu->setObjectName(u"workspace-menu"_s);
    // The menu deletes itself on closing, so the returned pointer is good only while it is open.
    // Its actions capture what they need instead of reaching back into the menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AuthController> auth = m_auth;
    QPointer<PracticeShell> self(this);
    const bool demo = m_auth->isDemo();
    if (demo)
        menu->addAction(u"Demo practice · Sample data"_s)->setEnabled(false);
    // Without a session the key is empty, and the check below then leaves all entries unticked.
    const QString activeKey = m_auth->session() ? m_auth->session()->key() : QString();
    for (const PracticeSession& session : m_auth->savedSessions()) {
        // Qt menus read a single & as a shortcut marker, so names that may contain one go through
        // literalText().
        QAction* entry =
            menu->addAction(QIcon(avatarPixmap(session.company(), 27)), literalText(session.company()));
        entry->setCheckable(true);
        entry->setChecked(!activeKey.isEmpty() && session.key() == activeKey);
        // The session is copied into the handler because the loop's reference ends with this call.
        connect(entry, &QAction::triggered, this, [auth, session] {
            if (auth)
                runDetached(auth->switchSession(session));
        });
    }
    menu->addAction(u"Sign in to another practice"_s, this, [self, auth] {
        if (self && auth)
            runDetached(showAddWorkspace(self, auth));
    });
    menu->addSeparator();
    menu->addAction(literalText(u"Account & workspace"_s), this, [self] {
        if (self)
            self->navigate(WorkspacePage::settings);
    });
    menu->addAction(literalText(demo ? u"Leave demo & sign in"_s : u"Sign out"_s), this, [auth] {
        if (auth)
            runDetached(auth->signOut());
    });
    // The menu has not been shown yet and has no final width, so its size hint stands in for it.
    const QSize size = menu->sizeHint();
    // The right edges of menu and button line up: a button 120 wide and a menu 260 wide give x =
    // -140, with the menu starting 48 below the button's top.
    const QPoint anchor = m_menuButton->mapToGlobal(QPoint(m_menuButton->width() - size.width(), 48));
    // popup() returns at once, unlike exec(), so the caller gets the menu while it is open.
    menu->popup(anchor);
    return menu;
}

// ---- Layout --------------------------------------------------------------------------------------

int PracticeShell::contentWidth() const {
    // The subtractions in this method mirror the margins render() sets: none when expanded, 20 a
    // side when narrow, 30 a side when wide. A narrow shell 600 wide therefore has 560 for
    // content. Change both together.
    if (m_state.expandedClientId)
        return width();
    if (!isWide())
        return width() - 40;
    const int rail =
        m_state.railLabels && width() >= labelledRailFrom ? SideRail::labelledWidth : SideRail::narrowWidth;
    return width() - rail - 60;
}

// The limits apply to the content width, after rail and margins, and include the limit itself.
bool PracticeShell::previewApplies(WorkspacePage page, int contentWidth) {
    if (page == WorkspacePage::clients)
        return contentWidth >= 900;
    if (page == WorkspacePage::work || page == WorkspacePage::tasks)
        return contentWidth >= 600;
    return false;
}

int PracticeShell::previewWidth(WorkspacePage page, int contentWidth) {
    if (page == WorkspacePage::clients)
        return 400;
    // The panel takes 42% of the content, held between 300 and 400: 600 gives 252, raised to 300;
    // 900 gives 378; 1000 gives 420, cut to 400.
    return std::clamp(qRound(0.42 * contentWidth), 300, 400);
}

QWidget* PracticeShell::previewPanel() const {
    // Visibility is asked relative to the page slot, so the answer holds even when the shell
    // itself is not on screen or a tab covers the page.
    return m_previewBox && m_previewBox->isVisibleTo(m_pageSlot) ? m_previewBox : nullptr;
}

QWidget* PracticeShell::workspaceFor(const QString& clientId) const {
    return m_workspaces.value(clientId);
}

QString PracticeShell::displayName() const {
    // A demo controller gets the demo name even if a session exists.
    if (m_auth && m_auth->session() && !m_controller->isDemo())
        return m_auth->session()->displayName();
    return demoDisplayName();
}

QString PracticeShell::companyName() const {
    if (m_auth && m_auth->session())
        return m_auth->session()->company();
    return demoPracticeName();
}

void PracticeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides between wide and narrow layout, labels, search box and preview, so each
    // resize runs the full render.
    render();
}

void PracticeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is taken on the first show only; later shows leave it where the user put it. Without
    // focus inside the shell its shortcuts would not fire.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
    render();
}

QWidget* PracticeShell::buildPage() {
    const PageActions actions = pageActions();
    PracticeController* controller = m_controller.get();
    QPointer<PracticeShell> self(this);
    switch (m_state.page) {
    case WorkspacePage::overview:
        return new DashboardPage(controller, actions, m_positions);
    case WorkspacePage::clients:
    case WorkspacePage::work:
    case WorkspacePage::tasks:
    case WorkspacePage::invoices: {
        // The dereference relies on collectionKind() giving a kind for these four pages.
        const RecordKind kind = *collectionKind(m_state.page);
        CollectionPageActions pageActions;
        // Invoices have no preview beside the list, so they open directly; the other kinds let
        // choose() decide by width.
        if (kind == RecordKind::invoice)
            pageActions.onOpen = actions.open;
        else
            pageActions.onOpen = [self, kind](const PracticeRecord& record) {
                if (self)
                    self->choose(kind, record);
            };
        pageActions.onCreate = [self, kind] {
            if (self)
                runDetached(self->create(kind));
        };
        if (kind == RecordKind::client)
            pageActions.onOpenClientTab = actions.openClientTab;
        // m_positions belongs to the shell and is handed to one page after another, so it outlasts
        // the pages that are rebuilt.
        return new CollectionPage(kind, controller, pageActions, m_state.filterKey, m_positions);
    }
    case WorkspacePage::payments:
        return new PaymentsPage(controller, m_positions);
    case WorkspacePage::calendar:
        return new CalendarPage(
            controller, actions.open,
            [self](const QDateTime& date) {
                if (self)
                    runDetached(self->create(RecordKind::task, date));
            },
            m_state.calendarDate);
    case WorkspacePage::mail:
        return new EmailManagerPage(controller, std::nullopt, true);
    case WorkspacePage::settings:
        return new SettingsPage(controller, m_auth);
    }
    // A value outside the cases still yields a widget, because renderPage() uses the result
    // without a null check.
    return new QWidget;
}

void PracticeShell::renderPage(int contentWidth) {
    PageIdentity identity;
    identity.page = m_state.page;
    // Filter and date enter the identity only on pages that use them, so a leftover value does not
    // rebuild an unrelated page.
    if (collectionKind(m_state.page))
        identity.filterKey = m_state.filterKey;
    if (m_state.page == WorkspacePage::calendar)
        identity.calendarDate = m_state.calendarDate;
    if (!m_pageIdentity || *m_pageIdentity != identity) {
        // Another page, filter key or calendar date: the page starts afresh.
        m_pageIdentity = identity;
        if (m_pageSlot) {
            m_stack->removeWidget(m_pageSlot);
            // Deleting the slot also deletes the page and the preview inside it, which is why
            // m_preview and m_previewId are cleared further down.
            delete m_pageSlot;
        }
        m_pageSlot = new QWidget;
        m_pageSlot->setObjectName(u"page-slot"_s);
        auto* row = new QHBoxLayout(m_pageSlot);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        m_page = buildPage();
        m_page->setParent(m_pageSlot);
        row->addWidget(m_page, 1);
        auto* card = new SurfaceCard(nullptr, m_pageSlot);
        card->setPadding(QMargins(0, 0, 0, 0));
        m_previewBox = card;
        m_previewBox->setObjectName(u"record-preview"_s);
        m_previewBox->hide();
        row->addWidget(m_previewBox);
        m_preview = nullptr;
        m_previewId.clear();
        // Index 0 of the stack is reserved for the page; the workspaces follow from index 1.
        m_stack->insertWidget(0, m_pageSlot);
    }
    if (auto* mail = qobject_cast<EmailManagerPage*>(m_page))
        mail->setActive(true);

    // The preview beside the clients, work and tasks pages.
    const std::optional<RecordKind> kind = collectionKind(m_state.page);
    const bool previewing = kind && *kind != RecordKind::invoice && m_state.previews.count(*kind) &&
                            previewApplies(m_state.page, contentWidth);
    // The preview for this kind was closed, so its detail view is taken out of the card. Clearing
    // the id makes the next choice build a new one.
    if (kind && *kind != RecordKind::invoice && m_state.previews.count(*kind) == 0 && m_preview) {
        static_cast<SurfaceCard*>(m_previewBox)->setChild(nullptr);
        m_previewId.clear();
    }
    if (previewing) {
        const PracticeRecord& record = m_state.previews.at(*kind);
        // The detail view is rebuilt only for another record id. Renders caused by a resize or a
        // data change keep the existing widget and what the user was doing in it.
        if (!m_preview || m_previewId != record.id()) {
            QPointer<PracticeShell> self(this);
            RecordDetailOptions options;
            options.embedded = true;
            options.openRelatedInPlace = *kind != RecordKind::client;
            options.onOpenClientTab = [self](const PracticeRecord& client) {
                if (self)
                    self->openClientTab(client);
            };
            // The kind is copied for the close handler, which runs after this call has ended and
            // must remove the preview of this page, not of the one then current.
            const RecordKind previewed = *kind;
            options.onClose = [self, previewed] {
                if (!self)
                    return;
                self->m_state.previews.erase(previewed);
                self->render();
            };
            m_preview = new RecordDetail(m_controller.get(), record, options);
            static_cast<SurfaceCard*>(m_previewBox)->setChild(m_preview);
            m_previewId = record.id();
        }
        m_previewBox->setFixedWidth(previewWidth(m_state.page, contentWidth));
    }
    // A preview without enough room is only hidden. Its record stays in m_state.previews, so
    // widening the window shows it again.
    m_previewBox->setVisible(previewing);
}

void PracticeShell::renderWorkspaces() {
    const QList<PracticeRecord> clients = m_tabs->clients();
    QHash<QString, ClientWorkspace*> kept;
    QPointer<PracticeShell> self(this);
    for (const PracticeRecord& client : clients) {
        // take() moves each workspace still in use out of the old map, so whatever is left there
        // afterwards belongs to closed tabs. Reused workspaces keep their contents.
        ClientWorkspace* workspace = m_workspaces.take(client.id());
        if (!workspace) {
            workspace = new ClientWorkspace(
                m_controller.get(), client,
                [self](const PracticeRecord& other) {
                    if (self)
                        self->openClientTab(other);
                },
                false, true);
        }
        kept.insert(client.id(), workspace);
    }
    for (ClientWorkspace* gone : std::as_const(m_workspaces)) {
        m_stack->removeWidget(gone);
        delete gone;
    }
    m_workspaces = kept;
    // Child k of the stack is the workspace of the k-th tab.
    for (int i = 0; i < clients.size(); ++i) {
        ClientWorkspace* workspace = m_workspaces.value(clients.at(i).id());
        // Only misplaced workspaces are moved. With the page, A, B and C in the stack and C
        // dragged to the front, C moves from 3 to 1; A and B then already sit at 2 and 3.
        if (m_stack->indexOf(workspace) != i + 1) {
            m_stack->removeWidget(workspace);
            m_stack->insertWidget(i + 1, workspace);
        }
        const bool active = m_tabs->selectedId() == clients.at(i).id();
        workspace->setActive(active);
        // Sections can be hidden only in the expanded view; a workspace in the normal layout shows
        // them regardless of the flag.
        workspace->setShowSections(m_state.expandedClientId ? m_state.tabBarVisible : true);
    }
    // The page is child 0 and the first tab child 1, so selectedIndex() has to count the same way.
    m_stack->setCurrentIndex(m_tabs->selectedIndex());
}

// Brings every part of the shell in line with the state and the controllers. It is called often,
// so it updates existing widgets and builds or deletes only the page, preview, tab bar and
// workspaces when they change.
void PracticeShell::render() {
    if (m_disposed || !m_auth)
        return;
    const int w = width();
    const bool wide = w >= wideFrom;
    const bool expanded = m_state.expandedClientId.has_value();
    const bool labels = m_state.railLabels && w >= labelledRailFrom;
    const bool demo = m_controller->isDemo();

    m_rail->render(m_state.page, labels, displayName());
    m_rail->setVisible(wide && !expanded);

    ShellTopBar::State bar;
    bar.wide = wide;
    bar.searchBox = wide && w >= searchBoxFrom;
    bar.current = m_state.page;
    bar.refreshing = m_controller->refreshing();
    m_topBar->render(bar);
    m_menuButton->render(wide, demo, companyName(), displayName());
    m_topBar->setVisible(!expanded);

    m_header->setVisible(expanded);
    if (expanded) {
        QString title;
        // The controller's record comes first because its title may have changed since the tab was
        // opened. The copy stored in the tab is the fallback, and with neither the title stays
        // empty.
        if (auto held = m_controller->find(RecordKind::client, *m_state.expandedClientId))
            title = held->title();
        else if (ClientTab* tab = m_tabBar ? m_tabBar->tab(*m_state.expandedClientId) : nullptr)
            title = tab->stored().title();
        m_header->render(title, m_state.tabBarVisible);
    }

    // The tab bar exists while a tab is open; closing the last one drops it with its state.
    if (m_tabs->count() > 0 && !m_tabBar) {
        QPointer<PracticeController> controller = m_controller.get();
        QPointer<PracticeShell> self(this);
        m_tabBar = new ClientTabBar(
            m_tabs.get(),
            [controller](const PracticeRecord& stored) {
                // Tabs show the controller's current record where it has one, and otherwise the
                // copy they were opened with.
                if (controller) {
                    if (auto held = controller->find(RecordKind::client, stored.id()))
                        return *held;
                }
                return stored;
            },
            [self](PracticeRecord client) { return detachVia(self, std::move(client)); },
            [self](const PracticeRecord& client) {
                if (self)
                    self->expandClient(client);
            });
        m_column->insertWidget(m_column->indexOf(m_noticeBox), m_tabBar);
    } else if (m_tabs->count() == 0 && m_tabBar) {
        delete m_tabBar;
        m_tabBar = nullptr;
    }
    if (m_tabBar) {
        m_tabBar->setWorkspaceLabelShown(w >= 600);
        m_tabBar->setVisible(!expanded);
    }

    // Overview and settings are left out, so a notice does not appear in this box on those two
    // pages.
    const bool noticePage =
        m_state.page != WorkspacePage::overview && m_state.page != WorkspacePage::settings;
    const std::optional<QString>& notice = m_auth->notice();
    m_noticeBox->setVisible(notice.has_value() && noticePage && !expanded);
    // The message is set only when it differs, so frequent renders do not touch an unchanged
    // notice.
    if (notice && m_notice->message() != *notice)
        m_notice->setMessage(*notice);
    const int side = wide ? 30 : 20;
    m_noticeBox->layout()->setContentsMargins(side, 16, side, 0);

    if (expanded)
        m_contentFrame->layout()->setContentsMargins(0, 0, 0, 0);
    else if (wide)
        m_contentFrame->layout()->setContentsMargins(30, 22, 30, 0);
    else
        m_contentFrame->layout()->setContentsMargins(20, 14, 20, 0);

    // The page goes first: it must occupy index 0 before renderWorkspaces() inserts at index 1 and
    // up.
    renderPage(contentWidth());
    renderWorkspaces();

    m_bottomBar->setVisible(!wide && !expanded);
    m_bottomBar->setSelected(bottomBarIndex(m_state.page));

    // The floating button appears only on the narrow overview page with no tab in front of it.
    const bool showNewWork =
        !wide && !expanded && m_state.page == WorkspacePage::overview && !m_tabs->selectedId();
    m_newWork->setVisible(showNewWork);
    if (showNewWork) {
        // The button sits 20 from the right edge and 18 above the bottom bar. At a shell width of
        // 400 and a button width of 56, x is 324.
        m_newWork->move(w - m_newWork->width() - 20,
                        height() - m_bottomBar->height() - m_newWork->height() - 18);
        // The button and the backdrop are siblings, so it is raised to stay above the content.
        m_newWork->raise();
    }
    m_escape->setEnabled(expanded);
}

// ---- Shortcuts -----------------------------------------------------------------------------------

void PracticeShell::addShortcut(const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    // The shortcut acts while the focus is in the shell or its children, so another window of the
    // application does not trigger it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
        if (shortcutsAllowed())
            action();
    });
    // eventFilter() compares against this list, so a shortcut missing from it could be swallowed
    // by a focused text field.
    m_shortcutKeys.append(keys);
}

bool PracticeShell::shortcutsAllowed() const {
    if (m_disposed)
        return false;
    // Not while a dialog, menu or sheet holds the focus.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    if (!OverlaySheet::openSheets(window()).isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    // No focus at all counts as not allowed, as does focus in a widget outside the shell.
    return focus && (focus == this || isAncestorOf(focus));
}

void PracticeShell::followFocus(QWidget* now) {
    // The filter follows the focus and sits on one widget at a time, so it is taken off the old
    // widget before the new one gets it.
    if (m_filtered)
        m_filtered->removeEventFilter(this);
    m_filtered = nullptr;
    if (now && now != this && isAncestorOf(now)) {
        now->installEventFilter(this);
        m_filtered = now;
    }
}

bool PracticeShell::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts; a widget that
    // accepts it receives the key as ordinary input instead.
    if (watched == m_filtered && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Escape is matched only while its shortcut is enabled, so a field keeps it when no client
        // is expanded.
        const bool ours =
            m_shortcutKeys.contains(pressed) || (m_escape->isEnabled() && pressed == m_escape->key());
        if (ours && shortcutsAllowed()) {
            // Left unaccepted, the key goes to the shell's shortcut instead of the field.
            event->ignore();
            // Returning true keeps the field from seeing the event and accepting it. With Ctrl+K
            // in a text field, the search opens instead of the field acting on the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
