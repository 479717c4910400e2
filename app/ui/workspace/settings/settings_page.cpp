/*
 * Shows the settings page as four cards: the account, the connected practice, the saved workspaces
 * and the shortcuts. The constructor builds the widgets once, mostly with empty texts, and
 * render() fills them from the two controllers, again on each of their change signals. arrange()
 * places the cards in one or two columns by the page's width. Workspace rows are the exception to
 * building once: renderWorkspaces() replaces them when the saved sessions or the active one
 * change. The buttons start their work on the controllers, whose change signals bring the results
 * back to the page.
 */
#include "ui/workspace/settings/settings_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api_client.h"
#include "core/formatting.h"
#include "data/practice/demo_identity.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "ui/auth/add_workspace_dialog.h"
#include "ui/components/brand.h"
#include "ui/components/card_kit.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/flow_row.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/page_column.h"
#include "ui/components/page_heading.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/status_badge.h"
#include "ui/components/surface_card.h"
#include "ui/components/tap_surface.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: #E3E6DD;"_s);
    return line;
}

// Gives a card a body and returns its column for the caller to fill. An empty title adds no label,
// which lets the practice card build its own title line with a badge in it.
QVBoxLayout* cardColumn(SurfaceCard* card, const QString& title) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!title.isEmpty())
        column->addWidget(textLabel(title, 17, QFont::DemiBold, u"#242820"_s, body));
    card->setChild(body);
    return column;
}

// A saved workspace: the company's avatar, company over username, a check or an arrow.
class WorkspaceRow : public TapSurface {
public:
    WorkspaceRow(const QString& company, const QString& username, bool active, QWidget* parent = nullptr)
        : TapSurface(parent) {
        setRadius(16);
        setAccessibleName(company);
        // The icon alone shows which workspace is active, so the description says it in words for
        // screen readers.
        setAccessibleDescription(active ? QString(username + u", active"_s) : username);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 8, 6, 8);
        row->setSpacing(12);
        row->addWidget(new InitialsAvatar(company, 36, std::nullopt, false, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(company, 14, QFont::DemiBold, u"#242820"_s, this));
        texts->addWidget(textLabel(username, 12, QFont::Normal, u"#858B80"_s, this));
        row->addLayout(texts, 1);
        icon = new DecorationIcon(
            practicePixmap(active ? PracticeIcon::CheckCircle : PracticeIcon::ArrowForward,
                           QColor::fromRgba(active ? PracticeColors::seed : PracticeColors::muted), 20),
            this);
        // The object name tells the two states apart, as the pixmap itself cannot be asked which
        // icon it is.
        icon->setObjectName(active ? u"workspace-active"_s : u"workspace-switch"_s);
        icon->setFixedSize(20, 20);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    DecorationIcon* icon;
};

} // namespace

// render() and accountRows() find the two labels by the object names set here and use them without
// a null check, so renaming one means changing those places too.
QWidget* SettingsPage::settingRow(const QString& text, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"setting-row"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(20);
    auto* name = textLabel(text, 13, QFont::Normal, u"#858B80"_s, row);
    name->setObjectName(u"setting-label"_s);
    // The label takes the spare width and the value keeps its own size at the right edge.
    layout->addWidget(name, 1, Qt::AlignTop);
    auto* shown = textLabel(value, 13, QFont::DemiBold, u"#242820"_s, row);
    shown->setObjectName(u"setting-value"_s);
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    shown->setWordWrap(true);
    layout->addWidget(shown, 0, Qt::AlignTop);
    return row;
}

// Creates each card with its texts left blank where they depend on a controller, and connects the
// signals before the closing arrange() and render() give the page its first content.
SettingsPage::SettingsPage(PracticeController* controller, AuthController* auth, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_auth(auth)
    , m_scroll(new QScrollArea(this)) {
    setObjectName(u"settings-page"_s);
    QVBoxLayout* column = pageColumn(this, m_scroll);
    QWidget* page = column->parentWidget();
    column->addWidget(new PageHeading(u"Make yourself at home."_s,
                                      u"Your account, your practice, your workspace."_s, nullptr, page));
    auto* cards = new QWidget(page);
    m_grid = new QGridLayout(cards);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cards);
    column->addStretch(1);

    // Your account.
    m_account = new SurfaceCard(nullptr, cards);
    m_account->setObjectName(u"settings-account"_s);
    QVBoxLayout* account = cardColumn(m_account, u"Your account"_s);
    auto* who = new QHBoxLayout;
    who->setSpacing(14);
    // Created without a parent, like many widgets below; adding it to the card's layout gives it
    // one and with it an owner.
    m_avatar = new InitialsAvatar(QString(), 52);
    who->addWidget(m_avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = textLabel(QString(), 16, QFont::DemiBold, u"#242820"_s, nullptr);
    m_name->setObjectName(u"settings-account-name"_s);
    m_username = textLabel(QString(), 13, QFont::Normal, u"#858B80"_s, nullptr);
    m_username->setObjectName(u"settings-account-line"_s);
    names->addWidget(m_name);
    names->addWidget(m_username);
    who->addLayout(names, 1);
    account->addLayout(who);
    account->addWidget(divider(nullptr));
    m_accountRows = new QVBoxLayout;
    m_accountRows->setSpacing(0);
    // The order matters: render() addresses these rows by index, 0 for the practice, 1 for the
    // role and 2 for the session's end.
    for (const QString& name : {u"Practice"_s, u"Role"_s, u"Session ends"_s})
        m_accountRows->addWidget(settingRow(name, QString()));
    account->addLayout(m_accountRows);
    m_notice = new InlineNotice(QString(), false);
    m_notice->setObjectName(u"settings-notice"_s);
    account->addWidget(m_notice);
    m_signOut = outlinedButton(QString(), PracticeIcon::Logout, nullptr);
    m_signOut->setObjectName(u"settings-sign-out"_s);
    // The controller is checked at the time of the click, because the page may outlive it.
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (m_auth)
            runDetached(m_auth->signOut());
    });
    account->addWidget(m_signOut);

    // Your connected practice.
    m_practice = new SurfaceCard(nullptr, cards);
    m_practice->setObjectName(u"settings-practice"_s);
    QVBoxLayout* practice = cardColumn(m_practice, QString());
    auto* practiceTitle = new QHBoxLayout;
    practiceTitle->addWidget(
        textLabel(u"Your connected practice"_s, 17, QFont::DemiBold, u"#242820"_s, nullptr), 1);
    m_badge = new StatusBadge;
    m_badge->setObjectName(u"settings-badge"_s);
    practiceTitle->addWidget(m_badge, 0, Qt::AlignVCenter);
    practice->addLayout(practiceTitle);
    m_host = textLabel(QString(), 15, QFont::DemiBold, u"#242820"_s, nullptr);
    m_host->setObjectName(u"settings-host"_s);
    practice->addWidget(m_host);
    m_sentence = textLabel(QString(), 13, QFont::Normal, u"#858B80"_s, nullptr);
    m_sentence->setWordWrap(true);
    practice->addWidget(m_sentence);
    // One fixed-width box per record kind. The flow row wraps them when the card gets narrow.
    auto* counters = new FlowRow(0);
    for (RecordKind kind : allRecordKinds) {
        auto* box = new QWidget;
        box->setFixedWidth(90);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 4, 0, 4);
        boxColumn->setSpacing(0);
        auto* count = textLabel(QString(), 26, QFont::Bold, u"#242820"_s, box);
        count->setObjectName(u"settings-count-"_s + name(kind));
        boxColumn->addWidget(count);
        boxColumn->addWidget(textLabel(pluralLabel(kind), 12, QFont::Normal, u"#858B80"_s, box));
        // Appended in the order of allRecordKinds, which render() and counters() rely on.
        m_counts << count;
        counters->addWidget(box);
    }
    practice->addWidget(counters);
    practice->addWidget(divider(nullptr));
    auto* syncRow = new QHBoxLayout;
    m_sync = textLabel(QString(), 13, QFont::Normal, u"#858B80"_s, nullptr);
    m_sync->setObjectName(u"settings-sync"_s);
    syncRow->addWidget(m_sync, 1);
    m_refresh = new QPushButton(u"Refresh"_s);
    m_refresh->setObjectName(u"settings-refresh"_s);
    m_refresh->setProperty("variant", u"text"_s);
    m_refresh->setIcon(practiceIcon(PracticeIcon::Refresh, QColor::fromRgba(PracticeColors::ink), 16));
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(m_controller->refresh());
    });
    syncRow->addWidget(m_refresh);
    practice->addLayout(syncRow);

    // Your workspaces.
    m_workspaces = new SurfaceCard(nullptr, cards);
    m_workspaces->setObjectName(u"settings-workspaces"_s);
    QVBoxLayout* workspaces = cardColumn(m_workspaces, u"Your workspaces"_s);
    workspaces->addWidget(textLabel(u"A clear view of each practice you work with."_s, 13, QFont::Normal,
                                    u"#858B80"_s, nullptr));
    m_noWorkspaces = textLabel(u"No saved workspaces yet."_s, 13, QFont::Normal, u"#242820"_s, nullptr);
    m_noWorkspaces->setObjectName(u"settings-no-workspaces"_s);
    workspaces->addWidget(m_noWorkspaces);
    // Left empty here; renderWorkspaces() owns its content.
    m_workspaceList = new QVBoxLayout;
    m_workspaceList->setSpacing(4);
    workspaces->addLayout(m_workspaceList);
    auto* add = outlinedButton(u"Add a practice"_s, PracticeIcon::Add, nullptr);
    add->setObjectName(u"settings-add-practice"_s);
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_auth)
            runDetached(showAddWorkspace(this, m_auth));
    });
    workspaces->addWidget(add, 0, Qt::AlignLeft);

    // A few useful shortcuts.
    m_shortcuts = new SurfaceCard(nullptr, cards);
    m_shortcuts->setObjectName(u"settings-shortcuts"_s);
    QVBoxLayout* shortcuts = cardColumn(m_shortcuts, u"A few useful shortcuts"_s);
    shortcuts->addWidget(settingRow(u"Find anything"_s, u"Ctrl + K"_s));
    shortcuts->addWidget(settingRow(u"Create a new record"_s, u"Ctrl + N"_s));
    shortcuts->addWidget(settingRow(u"Close a panel"_s, u"Esc"_s));
    shortcuts->addWidget(divider(nullptr));
    shortcuts->addWidget(new Brand(false), 0, Qt::AlignLeft);
    shortcuts->addWidget(textLabel(u"Version 1.0.0"_s, 12, QFont::Normal, u"#858B80"_s, nullptr));

    // Both controllers lead to the same full render. It only sets values on existing widgets,
    // apart from the workspace rows, so running it often is cheap.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &SettingsPage::render);
    if (m_auth)
        connect(m_auth, &AuthController::changed, this, &SettingsPage::render);
    // Puts the cards into the grid before the page has had its first resize event; a later resize
    // moves them if the width calls for it.
    arrange();
    render();
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Does its work only when the number of columns changes, so dragging the window's edge does not
// rebuild the grid at each step. The threshold itself already counts as two columns.
void SettingsPage::arrange() {
    const bool two = width() >= twoColumnsFrom;
    // The extra flag forces the first pass, when the cards are in no cell yet and the stored
    // column count means nothing.
    if (m_arranged && two == m_twoColumns)
        return;
    m_arranged = true;
    m_twoColumns = two;
    // Taken out first, since adding a widget to a grid does not remove it from the cell it had.
    for (QWidget* card : {m_account, m_practice, m_workspaces, m_shortcuts})
        m_grid->removeWidget(card);
    if (two) {
        m_grid->setHorizontalSpacing(22);
        m_grid->setVerticalSpacing(22);
        // The left column holds the account above the workspaces and the right one the practice
        // above the shortcuts. Top alignment keeps a short card from stretching to the height of
        // its neighbour.
        m_grid->addWidget(m_account, 0, 0, Qt::AlignTop);
        m_grid->addWidget(m_workspaces, 1, 0, Qt::AlignTop);
        m_grid->addWidget(m_practice, 0, 1, Qt::AlignTop);
        m_grid->addWidget(m_shortcuts, 1, 1, Qt::AlignTop);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
    } else {
        m_grid->setVerticalSpacing(20);
        // In one column the practice comes directly after the account, ahead of the workspaces, so
        // the order differs from reading the left column and then the right.
        m_grid->addWidget(m_account, 0, 0);
        m_grid->addWidget(m_practice, 1, 0);
        m_grid->addWidget(m_workspaces, 2, 0);
        m_grid->addWidget(m_shortcuts, 3, 0);
        m_grid->setColumnStretch(0, 1);
        // Takes back the stretch of the wide layout; without this the empty second column would
        // keep claiming half of the width.
        m_grid->setColumnStretch(1, 0);
    }
}

// Fills the page from the controllers' present state. If either of them is gone it returns early
// and the last texts stay.
void SettingsPage::render() {
    if (!m_controller || !m_auth)
        return;
    const AuthController& auth = *m_auth;
    const std::optional<PracticeSession>& session = auth.session();
    const bool demo = m_controller->isDemo();

    // Account.
    const QString display = session ? session->displayName() : demoDisplayName();
    m_avatar->setName(display);
    m_name->setText(display);
    m_username->setText(session ? session->username() : u"Demo practice"_s);
    // Rows are hidden and not removed, so the indexes stay valid and a row can come back when its
    // value does.
    const auto setRow = [this](int index, bool shown, const QString& value) {
        QWidget* row = m_accountRows->itemAt(index)->widget();
        row->setVisible(shown);
        row->findChild<QLabel*>(u"setting-value"_s)->setText(value);
    };
    setRow(0, true, session ? session->company() : demoPracticeName());
    setRow(1, session && !session->role().isEmpty(), session ? session->role() : QString());
    // The session is tested again inside the value because arguments are evaluated even for a row
    // that ends up hidden.
    setRow(2, session && session->expiresAt(),
           session && session->expiresAt()
               ? usLocale().toString(session->expiresAt()->toLocalTime(), u"MMM d, h:mm AP"_s)
               : QString());
    // The text is set even without a notice, so an old message does not linger in the hidden
    // widget.
    m_notice->setMessage(auth.notice().value_or(QString()));
    m_notice->setVisible(auth.notice().has_value());
    m_signOut->setText(auth.isDemo() ? u"Leave demo & sign in"_s : u"Sign out of this practice"_s);

    // Connected practice.
    m_badge->setStatus(demo                             ? u"Demo"_s
                       : m_controller->errors().empty() ? u"Connected"_s
                                                        : u"Needs attention"_s);
    m_host->setText(demo ? u"A space to look around."_s : auth.apiClient().origin().host());
    m_sentence->setText(
        demo ? u"These are sample clients and records. Your changes stay in this preview and reset "
               u"when you leave it."_s
             : u"Your clients, work, tasks, and invoices stay in sync with this practice."_s);
    // Pairs each counter with the kind of the same index, as the constructor appended them.
    for (int i = 0; i < 4; ++i)
        m_counts[i]->setText(QString::number(m_controller->records(allRecordKinds[i]).size()));
    const std::optional<QDateTime>& synced = m_controller->lastSynced();
    // Only the time of day is shown, in local time, so a sync at ten past two in the afternoon
    // reads "Last synced 2:10 PM".
    if (!synced)
        m_sync->setText(u"Waiting for first sync"_s);
    else
        m_sync->setText((demo ? u"Preview opened "_s : u"Last synced "_s) +
                        usLocale().toString(synced->toLocalTime().time(), u"h:mm AP"_s));
    // Disabled while a refresh runs, so a second click cannot start another. The controller's next
    // change signal enables it again once refreshing() is false.
    m_refresh->setEnabled(!m_controller->refreshing());

    renderWorkspaces();
}

// Uses the auth controller without a check of its own, so it must be called after the one in
// render().
void SettingsPage::renderWorkspaces() {
    const AuthController& auth = *m_auth;
    const QList<PracticeSession> saved = auth.savedSessions();
    const QString active = auth.session() ? auth.session()->key() : QString();
    // The active key comes first, then each saved key on its own line: with a and b saved and b
    // active the text is b, a, b. Switching from b to a therefore changes it even though the list
    // is the same.
    QString shape = active + u'\n';
    for (const PracticeSession& session : saved)
        shape += session.key() + u'\n';
    m_noWorkspaces->setVisible(saved.isEmpty());
    // Leaves the existing rows alone when nothing relevant changed, which keeps their focus and
    // hover state through the frequent renders.
    if (shape == m_workspacesShape)
        return;
    m_workspacesShape = shape;
    // Deleting a widget also takes it out of its layout, so the list is empty before the new rows
    // are added.
    qDeleteAll(m_workspaceRows);
    m_workspaceRows.clear();
    for (const PracticeSession& session : saved) {
        auto* row = new WorkspaceRow(session.company(), session.username(), session.key() == active);
        row->setObjectName(u"settings-workspace-row"_s);
        // The session is captured by value, because the list it comes from ends with this method.
        connect(row, &TapSurface::tapped, this, [this, session] {
            if (m_auth)
                runDetached(m_auth->switchSession(session));
        });
        m_workspaceList->addWidget(row);
        m_workspaceRows << row;
    }
}

// Gives the shown account rows as text, such as "Role: Partner", in the order they appear.
QStringList SettingsPage::accountRows() const {
    QStringList rows;
    for (int i = 0; i < m_accountRows->count(); ++i) {
        QWidget* row = m_accountRows->itemAt(i)->widget();
        // Asks whether the row was hidden explicitly. isVisible() would also be false for each row
        // while the page itself is not on screen.
        if (row->isHidden())
            continue;
        rows << row->findChild<QLabel*>(u"setting-label"_s)->text() + u": "_s +
                    row->findChild<QLabel*>(u"setting-value"_s)->text();
    }
    return rows;
}

QString SettingsPage::accountName() const {
    return m_name->text();
}

QString SettingsPage::accountLine() const {
    return m_username->text();
}

QString SettingsPage::badge() const {
    return m_badge->status();
}

QString SettingsPage::practiceLine() const {
    return m_host->text();
}

QString SettingsPage::practiceSentence() const {
    return m_sentence->text();
}

// Reads the counts back from the labels, in the order of allRecordKinds.
QStringList SettingsPage::counters() const {
    QStringList texts;
    for (const QLabel* count : m_counts)
        texts << count->text();
    return texts;
}

QString SettingsPage::syncLine() const {
    return m_sync->text();
}

} // namespace app
