#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "state/auth_controller.h"
#include "ui/components/scroll_positions.h"
#include "ui/shell/page_actions.h"
#include "ui/shell/workspace_page.h"
#include "ui/workspace/records/record_editor.h"

class QAbstractButton;
class QMenu;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace app {

class CircleAction;
class ClientTabBar;
class ClientTabsController;
class ClientWindowHost;
class ClientWorkspace;
class ExpandedHeader;
class InlineNotice;
class PracticeController;
class ShellBottomBar;
class ShellTopBar;
class SideRail;
class WorkspaceMenuButton;

// What the shell knows besides its widgets.
struct PracticeShellState {
    // Clients whose move into a window of their own is under way.
    QSet<QString> detaching;
    std::optional<QString> expandedClientId;
    bool tabBarVisible = true;
    WorkspacePage page = WorkspacePage::overview;
    std::optional<QString> filterKey;
    std::optional<QDateTime> calendarDate;
    bool railLabels = false;
    // The record previewed beside the clients, work and tasks pages, by kind.
    std::map<RecordKind, PracticeRecord> previews;
};

// The signed-in frame of the main window. One shell lives for exactly one identity: the root
// builds a new one whenever the key ("demo", or the session key) changes. It owns the session's
// practice controller and client tabs, lays the navigation out for the window's width and shows
// one of nine pages or one open client.
class PracticeShell : public QWidget {
    Q_OBJECT

public:
    // The screens the shell opens over itself; tests put recording doubles in their place.
    struct Seams {
        std::function<QCoro::Task<std::optional<bool>>(QWidget*, PracticeController*, RecordKind,
                                                       RecordEditorArguments)>
            editRecord;
        std::function<QCoro::Task<>(QWidget*, PracticeController*, PracticeRecord,
                                    std::function<void(const PracticeRecord&)>)>
            showDetail;
    };

    PracticeShell(AuthController* auth, QString key, QWidget* parent = nullptr);
    ~PracticeShell() override;

    AuthController* auth() const { return m_auth; }
    // "demo" in demo mode, else the session key it was built for.
    const QString& key() const { return m_key; }
    static QString demoKey();

    PracticeController* controller() const { return m_controller.get(); }
    ClientTabsController* tabs() const { return m_tabs.get(); }
    ClientWindowHost* windowHost() const { return m_windowHost.get(); }
    const PracticeShellState& state() const { return m_state; }
    void setSeams(Seams seams);
    // Ends the shell: later answers change nothing. The root calls it when it replaces the shell.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // ---- Operations the pages, dialogs and tab bar reach through callbacks ----
    void navigate(WorkspacePage page);
    void collection(RecordKind kind, std::optional<QString> filterKey = std::nullopt);
    void calendar(const QDateTime& date);
    void open(const PracticeRecord& record);
    QCoro::Task<> create(RecordKind kind, std::optional<QDateTime> date = std::nullopt);
    void newShortcut();
    QCoro::Task<> search();
    void openClientTab(const PracticeRecord& client);
    // Moves the client into a window of its own; the tab closes once the window is ready.
    QCoro::Task<> detachClient(PracticeRecord client);
    void expandClient(const PracticeRecord& client);
    void restoreClient();
    void closeCurrentTab();
    QCoro::Task<> more();
    // A record chosen on a collection page: previewed beside it when there is room, else opened.
    void choose(RecordKind kind, const PracticeRecord& record);
    PageActions pageActions();

    // ---- Layout ----
    bool isWide() const { return width() >= wideFrom; }
    // Window width less rail and padding.
    int contentWidth() const;
    static bool previewApplies(WorkspacePage page, int contentWidth);
    static int previewWidth(WorkspacePage page, int contentWidth);

    static constexpr int wideFrom = 760;
    static constexpr int labelledRailFrom = 1200;
    static constexpr int searchBoxFrom = 1440;

    // ---- Parts, for assistive tools and tests ----
    SideRail* sideRail() const { return m_rail; }
    ShellTopBar* topBar() const { return m_topBar; }
    WorkspaceMenuButton* menuButton() const { return m_menuButton; }
    ExpandedHeader* expandedHeader() const { return m_header; }
    ClientTabBar* tabBar() const { return m_tabBar; }
    InlineNotice* notice() const { return m_notice; }
    QStackedWidget* content() const { return m_stack; }
    ShellBottomBar* bottomBar() const { return m_bottomBar; }
    CircleAction* newWorkButton() const { return m_newWork; }
    // The current page's own widget (a collection page, the dashboard, ...).
    QWidget* currentPage() const { return m_page; }
    // The preview beside the page, while one is shown.
    QWidget* previewPanel() const;
    QWidget* workspaceFor(const QString& clientId) const;
    // Builds and opens the workspace menu; it deletes itself once closed.
    QMenu* openWorkspaceMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PageIdentity {
        WorkspacePage page = WorkspacePage::overview;
        std::optional<QString> filterKey;
        std::optional<QDateTime> calendarDate;
        bool operator==(const PageIdentity&) const = default;
    };

    void render();
    void renderPage(int contentWidth);
    void renderWorkspaces();
    void tabsChanged();
    QWidget* buildPage();
    QString displayName() const;
    QString companyName() const;
    bool shortcutsAllowed() const;
    void addShortcut(const QKeySequence& keys, std::function<void()> action);
    void followFocus(QWidget* now);
    QCoro::Task<> showDetail(PracticeRecord record);
    QCoro::Task<> focusOrOpenTab(PracticeRecord client);

    QPointer<AuthController> m_auth;
    QString m_key;
    std::unique_ptr<ClientTabsController> m_tabs;
    std::unique_ptr<PracticeController> m_controller;
    std::unique_ptr<ClientWindowHost> m_windowHost;
    PracticeShellState m_state;
    Seams m_seams;
    ScrollPositions m_positions;
    bool m_disposed = false;
    bool m_focusedOnce = false;

    QWidget* m_frame;
    QVBoxLayout* m_column;
    SideRail* m_rail;
    ShellTopBar* m_topBar;
    WorkspaceMenuButton* m_menuButton;
    ExpandedHeader* m_header;
    ClientTabBar* m_tabBar = nullptr;
    QWidget* m_noticeBox;
    InlineNotice* m_notice;
    QWidget* m_contentFrame;
    QStackedWidget* m_stack;
    ShellBottomBar* m_bottomBar;
    CircleAction* m_newWork;

    // Child 0 of the stack: the page, and beside it the preview.
    QWidget* m_pageSlot = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_previewBox = nullptr;
    QPointer<QWidget> m_preview;
    QString m_previewId;
    std::optional<PageIdentity> m_pageIdentity;
    QHash<QString, ClientWorkspace*> m_workspaces;

    QList<QKeySequence> m_shortcutKeys;
    QShortcut* m_escape = nullptr;
    QPointer<QWidget> m_filtered;
};

} // namespace app
