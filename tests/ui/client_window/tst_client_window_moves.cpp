// A client moving from the main window's tabs into a window of its own and back: the real root and
// shell in the main window, the real client window app in the other, one window manager.

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/api_client.h"
#include "core/json_text.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/client_tabs_controller.h"
#include "state/client_window_host.h"
#include "state/practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "support/test_windows.h"
#include "ui/client_window/client_window_app.h"
#include "ui/shell/client_tab_bar.h"
#include "ui/shell/practice_shell.h"
#include "ui/tessaline.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Unreadable text gives an empty map, which start() takes for the main window because the "type"
// value is missing.
QCborMap launchArguments(const QString& text) {
    try {
        return json_text::parse(text).toMap();
    } catch (...) {
        return {};
    }
}

// How long a move may take on a loaded machine with a sanitized build: a client window starts up,
// draws its first frame and reports.
constexpr int moveWait = 30000;

// Runs the real root widget and shell against a fake service and enters the demo, so a test begins
// with a loaded practice. The client windows are started by the same callback as the main one.
class Practice {
public:
    // startup: how long the host waits for a client window's report.
    explicit Practice(std::chrono::milliseconds startup = std::chrono::milliseconds(moveWait))
        : m_startup(startup)
        , windows([this](engine::Engine& engine, QString&) { return start(engine); }) {
        // Opening the window runs start(), which fills in auth. This belongs in the body: in the
        // initializer list, the null default of auth, declared later, would overwrite it.
        main = &windows.open();
        QWidget* window = windows.manager().topLevelWidget(main->windowId());
        window->resize(1280, 860);
        window->show();
        root = qobject_cast<Tessaline*>(main->content());
        // Each wait guards the next step: the demo is entered only after the controller has
        // finished initializing, the shell exists only after that, and client() needs the list to
        // be loaded.
        QTRY_VERIFY(!auth->initializing());
        auth->enterDemo();
        QTRY_VERIFY(root->shell());
        QTRY_VERIFY(!shell()->controller()->loading());
    }

    PracticeShell* shell() const { return root->shell(); }
    PracticeRecord client(int index) const { return shell()->controller()->clients().at(index); }
    QString windowOf(const QString& clientId) const {
        return shell()->windowHost()->windows().value(clientId);
    }
    // Looks the bubble up at each call, so it can be polled before the toast exists. A missing or
    // hidden bubble gives an empty string, and the text is read from the accessible name.
    QString toast() const {
        QWidget* bubble =
            windows.manager().topLevelWidget(main->windowId())->findChild<QWidget*>(u"practice-toast"_s);
        return bubble && bubble->isVisible() ? bubble->accessibleName() : QString();
    }

private:
    // Stands ahead of the window manager so that the constructor's list follows the order in which
    // the members are really initialized.
    std::chrono::milliseconds m_startup;

public:
    // Moves the client's tab into a window with the tab's own button.
    void moveToWindow(const PracticeRecord& client) {
        shell()->openClientTab(client);
        ClientTab* tab = shell()->tabBar()->tab(client.id());
        // A failed check returns from this helper only, so the caller has to look at
        // currentTestFailed() itself. The click merely starts the move; the caller waits for its
        // end.
        QVERIFY(tab && tab->moveButton());
        tab->moveButton()->click();
    }
    // Moves the client's tab into a window by dragging it down, out of the tab bar.
    void dragOutToWindow(const PracticeRecord& client) {
        shell()->openClientTab(client);
        ClientTabBar* bar = shell()->tabBar();
        ClientTab* tab = bar->tab(client.id());
        QVERIFY(tab && bar->isVisible());
        const QPoint grip(tab->width() / 2, tab->height() / 2);
        const QPoint start = tab->mapTo(bar, grip);
        // The targets are worked out in the bar's coordinates, but the mouse events go to the tab.
        // Converting at each call keeps the target fixed in the bar even if the tab shifts during
        // the drag.
        const auto inTab = [&](QPoint barPoint) {
            return tab->mapFrom(bar, barPoint);
        };
        QTest::mousePress(tab, Qt::LeftButton, {}, grip);
        QTest::mouseMove(tab, inTab(start + QPoint(0, 20)));
        // The point lies 40 pixels past the bar's height plus its detach margin, straight below
        // the grip, so the drag leaves the bar downwards and not sideways. The button is released
        // at this same point.
        const QPoint below(start.x(), ClientTabBar::barHeight + ClientTabBar::detachMargin + 40);
        QTest::mouseMove(tab, inTab(below));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, inTab(below));
    }

    // Declared before the windows and so destroyed after them, because the main window's API
    // client uses its origin.
    testing::FakeService service;
    // Mutable so that toast(), a const method, can still reach the manager.
    mutable testing::TestWindows windows;
    engine::Engine* main = nullptr;
    // Set by start() while the main window opens; the fixture never deletes it.
    AuthController* auth = nullptr;
    Tessaline* root = nullptr;
    // Client windows that start no app at all, so never report.
    bool silentClients = false;
    QStringList shown;

private:
    // A window whose type is not "client" becomes the main window and replaces auth, so a test
    // should open just one. Client windows are watched for being shown, the main window is not, so
    // the log holds client windows only.
    bool start(engine::Engine& engine) {
        const QCborMap arguments = launchArguments(engine.launchArguments());
        if (arguments.value(u"type"_s) != QCborValue(u"client"_s)) {
            auto services = std::make_shared<AppServices>();
            // The time limits are set before the services are handed to the controller, so what is
            // built from them later finds the test's values.
            services->clientWindows.startup = m_startup;
            services->clientWindows.closeAnswer = std::chrono::milliseconds(200);
            auth = new AuthController(
                services, std::make_unique<ApiClient>(service.origin()),
                std::make_unique<SecureSessionStore>(testing::TestWindows::secureStorage(engine)), &engine);
            engine.setContent(new Tessaline(auth));
            return true;
        }
        QWidget* top = windows.manager().topLevelWidget(engine.windowId());
        const QString id = engine.windowId();
        connect(top, id);
        // The window still counts as started, so a silent client opens normally and the host can
        // only learn of the trouble when its wait runs out.
        if (!silentClients)
            engine.setContent(new ClientWindowApp(&engine, arguments, std::make_shared<AppServices>()));
        return true;
    }
    void connect(QWidget* top, const QString& id) {
        // The type can be local because it only overrides eventFilter() and adds no signals or
        // slots, so it needs no Q_OBJECT. Its parent, the watched window, deletes it.
        struct Watch : QObject {
            Watch(QObject* parent, std::function<void()> f)
                : QObject(parent)
                , onShow(std::move(f)) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Show)
                    onShow();
                return false;
            }
            std::function<void()> onShow;
        };
        top->installEventFilter(new Watch(top, [this, id] { shown.append(id); }));
    }
};

} // namespace

class ClientWindowMovesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aClientMovesToItsWindowAndBack_data();
    void aClientMovesToItsWindowAndBack();
    void aFailedMoveKeepsTheTabAndSaysWhy_data();
    void aFailedMoveKeepsTheTabAndSaysWhy();
    void signingOutClosesEveryClientWindow();
};

void ClientWindowMovesTest::aClientMovesToItsWindowAndBack_data() {
    QTest::addColumn<bool>("dragged");
    QTest::newRow("by the tab's button") << false;
    QTest::newRow("dragged out of the tab bar") << true;
}

// Both ways of moving share the checks, so a drag must end in the same state as the button.
void ClientWindowMovesTest::aClientMovesToItsWindowAndBack() {
    QFETCH(bool, dragged);
    Practice practice;
    const PracticeRecord client = practice.client(0);
    if (dragged)
        practice.dragOutToWindow(client);
    else
        practice.moveToWindow(client);
    // Stops here if a helper's check failed; otherwise the next line would wait up to 30 seconds
    // for a move that never began.
    QVERIFY(!QTest::currentTestFailed());
    // The tab's disappearance marks the end of the move, so the window's id is read only after it.
    QTRY_VERIFY_WITH_TIMEOUT(!practice.shell()->tabs()->contains(client.id()), moveWait);
    const QString id = practice.windowOf(client.id());
    QWidget* window = practice.windows.manager().topLevelWidget(id);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), client.title());

    // Asked for again, the client stays in its window.
    practice.shell()->openClientTab(client);
    // That a tab does not come back cannot be polled for, so a wrong one gets 50 ms to appear.
    QTest::qWait(50);
    QVERIFY(!practice.shell()->tabs()->contains(client.id()));

    auto* app = qobject_cast<ClientWindowApp*>(practice.windows.manager().engineOf(id)->content());
    app->returnButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(practice.shell()->tabs()->contains(client.id()), moveWait);
    QCOMPARE(practice.shell()->tabs()->selectedId(), std::optional<QString>(client.id()));
    // The tab can be back before the window has finished closing, so the two are waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!practice.windows.manager().hasWindow(id), moveWait);
}

// The silent row uses a client the practice holds, so only the missing report can make it fail.
// The other row runs the real app and fails on the client alone.
void ClientWindowMovesTest::aFailedMoveKeepsTheTabAndSaysWhy_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no report") << true << true << ClientWindowHost::timeoutMessage();
    QTest::newRow("deleted client") << false << false << u"This client is no longer available."_s;
}

void ClientWindowMovesTest::aFailedMoveKeepsTheTabAndSaysWhy() {
    QFETCH(bool, silent);
    QFETCH(bool, held);
    QFETCH(QString, toast);
    // A silent window is given up on soon; a deleted client's window reports at once.
    Practice practice(silent ? std::chrono::milliseconds(500) : std::chrono::milliseconds(moveWait));
    // Has to be set before the move, since start() reads it when the client's window opens. The
    // main window is already running and is not affected.
    practice.silentClients = silent;
    const PracticeRecord client =
        held ? practice.client(0)
             : PracticeRecord(RecordKind::client,
                              QCborMap{{u"Oid"_s, u"gone"_s}, {u"CompanyName"_s, u"Gone"_s}});
    practice.moveToWindow(client);
    // The limit is the longest time allowed, not a delay: the silent row should get its toast soon
    // after 500 ms.
    QTRY_COMPARE_WITH_TIMEOUT(practice.toast(), toast, moveWait);
    QVERIFY(practice.shell()->tabs()->contains(client.id()));
    QTRY_COMPARE_WITH_TIMEOUT(practice.windows.manager().windowIds(), QStringList{practice.main->windowId()},
                              moveWait);
    // The log would hold the id even of a window shown for a moment, so an empty one proves that
    // the failed window was never seen.
    QCOMPARE(practice.shown, QStringList());
    // No client may be left marked as on its way out once the move has failed.
    QVERIFY(practice.shell()->state().detaching.isEmpty());
}

void ClientWindowMovesTest::signingOutClosesEveryClientWindow() {
    Practice practice;
    for (int index : {0, 1}) {
        const PracticeRecord client = practice.client(index);
        practice.moveToWindow(client);
        // Waits for both signs, the window entered with the host and the tab gone, so that the
        // second move starts only after the first has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!practice.windowOf(client.id()).isEmpty() &&
                                     !practice.shell()->tabs()->contains(client.id()),
                                 moveWait);
    }
    // Three windows: the main one and those of clients 0 and 1.
    QCOMPARE(practice.windows.manager().windowIds().size(), 3);
    testing::run(practice.auth->signOut());
    // Signing out may finish before the windows have closed, so the list is polled until only the
    // main window is left.
    QTRY_COMPARE_WITH_TIMEOUT(practice.windows.manager().windowIds(), QStringList{practice.main->windowId()},
                              moveWait);
}

QTEST_MAIN(ClientWindowMovesTest)
#include "tst_client_window_moves.moc"
