// The client window's app, started by the real window manager beside a main window whose host
// opens it, both in this process.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/json_text.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "state/app_services.h"
#include "state/client_window_host.h"
#include "state/remote_practice_controller.h"
#include "support/accessibility.h"
#include "support/practice_fixture.h"
#include "support/test_windows.h"
#include "ui/client_window/client_window_app.h"
#include "ui/shell/client_workspace.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::PracticeFixture;

namespace {

// Text that does not parse gives an empty map. Its missing "type" then compares unequal to
// "client", so start() treats such a window as an ordinary one and no exception leaves the start
// callback.
QCborMap parsed(const QString& text) {
    try {
        return json_text::parse(text).toMap();
    } catch (...) {
        return {};
    }
}

// The start callback captures this and reads members declared after the window manager, such as
// failingNativeCalls and shown. That works because the first window is opened in the constructor's
// body, when every member already exists.
class Windows {
public:
    Windows()
        : practice(PracticeFixture::Mode::demo)
        , windows([this](engine::Engine& engine, QString&) { return start(engine); }) {
        practice.initialize();
        main = &windows.open();
        // The host gets the main window through a lambda, so it reads the pointer afresh at each
        // call. The second callback logs the id of each client handed back, which is how the tests
        // count attaches.
        host = std::make_unique<ClientWindowHost>(
            practice.controller.get(), [this] { return main; },
            [this](const PracticeRecord& client) { attached.append(client.id()); });
    }
    // Members are destroyed in reverse order of declaration, so without this reset the attached
    // list would go before the host whose callback appends to it. The reset also ends the host
    // while the controller and the windows it was given still exist.
    ~Windows() { host.reset(); }

    plugins::WindowManager& manager() { return windows.manager(); }
    PracticeRecord client(int index) const { return practice.controller->clients().at(index); }
    // A client without a window gives an empty id.
    QString windowOf(const QString& clientId) const { return host->windows().value(clientId); }
    // Opens the client through the host, as the main window does; its window's id.
    QString openClient(const PracticeRecord& client) {
        testing::run(host->open(client));
        return windowOf(client.id());
    }
    // Null if the window is gone or its content is something else. The main window has no content
    // here, so it gives null too.
    ClientWindowApp* app(const QString& windowId) {
        engine::Engine* engine = manager().engineOf(windowId);
        return engine ? qobject_cast<ClientWindowApp*>(engine->content()) : nullptr;
    }
    QWidget* topLevel(const QString& windowId) { return manager().topLevelWidget(windowId); }

    PracticeFixture practice;
    testing::TestWindows windows;
    engine::Engine* main = nullptr;
    std::unique_ptr<ClientWindowHost> host;
    QStringList attached;
    // Native calls the client windows made that the test fails, by method.
    QStringList failingNativeCalls;
    // Windows that were shown at some point.
    QStringList shown;

private:
    // Decides what each new window runs. For a client window the native handler and the show watch
    // go in before setContent(), so nothing the app does while it is being built can slip past
    // them.
    bool start(engine::Engine& engine) {
        const QCborMap arguments = parsed(engine.launchArguments());
        if (arguments.value(u"type"_s) != QCborValue(u"client"_s))
            return true;
        // With no failing calls named, the channel keeps whatever handler it already has. A test
        // must therefore fill the list before it opens the client.
        if (!failingNativeCalls.isEmpty()) {
            // The native channel as the host would answer it, failing the calls the test names.
            QStringList failing = failingNativeCalls;
            // The handler runs after start() has returned, so it takes copies of the list and the
            // id and a plain pointer to the manager, and no reference to this call's locals.
            auto* manager = &this->manager();
            const QString id = engine.windowId();
            engine::MethodChannel(engine, u"practice/client_window"_s)
                .setMethodCallHandler(
                    [failing, manager, id](engine::MethodCall call) -> QCoro::Task<QCborValue> {
                        // The handler is a coroutine, so the throw is kept in its task and reaches
                        // whoever awaits the answer. With the list {"configure"}, a configure call
                        // ends here, while a close call goes on to the line below.
                        if (failing.contains(call.method))
                            throw engine::PlatformError(u"native"_s, u"No such window."_s);
                        // Close has to take the window away for real, since the failing-stage test
                        // waits until only the main window's id is left. Other calls are merely
                        // answered with null.
                        if (call.method == u"close"_s)
                            manager->closeWindow(id);
                        co_return QCborValue(QCborValue::Null);
                    });
        }
        QWidget* top = manager().topLevelWidget(engine.windowId());
        const QString id = engine.windowId();
        top->installEventFilter(new ShowWatch(top, [this, id] { shown.append(id); }));
        // The app receives services of its own and nothing of the fixture's practice or
        // controller.
        engine.setContent(new ClientWindowApp(&engine, arguments, std::make_shared<AppServices>()));
        return true;
    }

    // Reports each show event as it happens, so a window that was shown briefly and then hidden or
    // closed still leaves its id in the log. A later look at isVisible() would miss that. The
    // watched widget is its parent and deletes it.
    class ShowWatch : public QObject {
    public:
        ShowWatch(QObject* parent, std::function<void()> onShow)
            : QObject(parent)
            , m_onShow(std::move(onShow)) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show)
                m_onShow();
            // False lets the event go on to the widget; true would swallow it.
            return false;
        }

    private:
        std::function<void()> m_onShow;
    };
};

} // namespace

// Each test builds its own Windows, so no window, client or log carries over from one to the next.
class ClientWindowAppTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aClientMovesIntoAWindowTitledWithItsName();
    void aPushRetitlesEvenWithAnOlderRevision();
    void onlyTheParentWindowIsAnswered();
    void aFailingStageIsReportedAndTheWindowNeverShows_data();
    void aFailingStageIsReportedAndTheWindowNeverShows();
    void aMainWindowGoneBeforeStartShowsTheMessage();
    void returningTwiceSendsOneAttach();
    void ctrlWClosesWithoutTellingTheMainWindow();
    void theWindowClosesWhenTheMainWindowGoes();
};

void ClientWindowAppTest::aClientMovesIntoAWindowTitledWithItsName() {
    Windows fixture;
    const PracticeRecord client = fixture.client(0);
    // The host's open task has run to its end when this returns, so the checks below look at the
    // window directly and do not poll.
    const QString id = fixture.openClient(client);
    ClientWindowApp* app = fixture.app(id);
    QVERIFY(app);
    QWidget* top = fixture.topLevel(id);
    QVERIFY(top->isVisible());
    QCOMPARE(top->windowTitle(), client.title());
    QVERIFY(app->state().running);
    QVERIFY(app->workspace());
    QCOMPARE(app->workspace()->shownSection(), u"details"_s);
    QCOMPARE(app->returnButton()->accessibleName(), u"Return to main window"_s);
    // The names of offending controls are joined into the failure message, so a failure says which
    // ones lack an accessible name.
    QVERIFY2(testing::unnamedControls(top).isEmpty(),
             qPrintable(testing::unnamedControls(top).join(u", "_s)));
    // Its controller holds no session of its own.
    QVERIFY(app->controller()->isDemo());
}

void ClientWindowAppTest::aPushRetitlesEvenWithAnOlderRevision() {
    Windows fixture;
    const PracticeRecord client = fixture.client(0);
    const QString id = fixture.openClient(client);
    QWidget* top = fixture.topLevel(id);

    testing::run(fixture.practice.controller->save(
        RecordKind::client, QCborMap{{u"CompanyName"_s, u"Renamed Co"_s}}, client.id()));
    // The rename reaches the other window as a message after the save, so the title is polled for.
    // The revision is noted only once it has arrived.
    QTRY_COMPARE(top->windowTitle(), u"Renamed Co"_s);
    const int revision = fixture.app(id)->controller()->revision();

    // Without this the title would already read "Renamed Co", and the check after the old push
    // would pass even if that push did nothing.
    top->setWindowTitle(u"Stale"_s);
    QCborMap old = fixture.practice.controller->windowSnapshot();
    // The snapshot is taken after the save and so carries the new name; only its revision is
    // turned back to 0. The title must follow it while the controller keeps the revision noted
    // above.
    old.insert(u"revision"_s, 0);
    testing::run(fixture.manager().sendMessage(*fixture.main, id, u"snapshot"_s, old));
    QCOMPARE(top->windowTitle(), u"Renamed Co"_s);
    QCOMPARE(fixture.app(id)->controller()->revision(), revision);
}

void ClientWindowAppTest::onlyTheParentWindowIsAnswered() {
    Windows fixture;
    const QString id = fixture.openClient(fixture.client(0));
    ClientWindowApp* app = fixture.app(id);
    const int revision = app->controller()->revision();
    engine::Engine& stranger = fixture.windows.open(u"stranger"_s);

    QCborMap newer = fixture.practice.controller->windowSnapshot();
    // The raised number makes a wrongly accepted snapshot visible, because the controller's
    // revision is compared with the one noted before the loop.
    newer.insert(u"revision"_s, 99);
    for (const QString& method : {u"snapshot"_s, u"focus"_s, u"close"_s}) {
        const auto refused = testing::failure<engine::PlatformError>(fixture.manager().sendMessage(
            stranger, id, method,
            method == u"snapshot"_s ? QCborValue(newer) : QCborValue(QCborValue::Null)));
        QVERIFY(refused);
        QCOMPARE(refused->code(), u"window_refused"_s);
    }
    // A close or a snapshot could be refused and still take effect a little later, so the event
    // loop runs for 20 ms before the window and its revision are checked.
    QTest::qWait(20);
    QVERIFY(fixture.manager().hasWindow(id));
    QCOMPARE(app->controller()->revision(), revision);

    // Sent by the main window, the message is not turned away for its sender. It fails on its
    // method name instead, with a different exception type.
    const auto unknown =
        testing::failure<engine::NotImplemented>(fixture.manager().sendMessage(*fixture.main, id, u"x"_s));
    QVERIFY(unknown);
    QCOMPARE(unknown->message(), u"Unknown window action: x"_s);
}

// In the first row no native call fails, so the missing client alone must stop the opening. In the
// second the client is a real one and only the configure call fails.
void ClientWindowAppTest::aFailingStageIsReportedAndTheWindowNeverShows_data() {
    QTest::addColumn<bool>("heldClient");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted client") << false << QStringList() << u"This client is no longer available."_s;
    QTest::newRow("configure fails")
        << true << QStringList{u"configure"_s}
        << u"Unable to open the client window while configuring the native window."_s;
}

void ClientWindowAppTest::aFailingStageIsReportedAndTheWindowNeverShows() {
    QFETCH(bool, heldClient);
    QFETCH(QStringList, failing);
    QFETCH(QString, message);
    Windows fixture;
    fixture.failingNativeCalls = failing;
    QCborMap deleted{{u"Oid"_s, u"deleted"_s}, {u"CompanyName"_s, u"Gone"_s}};
    // The deleted client is built by hand and is not taken from the controller's list.
    const PracticeRecord client =
        heldClient ? fixture.client(0) : PracticeRecord(RecordKind::client, deleted);
    const auto failed = testing::failureOf(fixture.host->open(client));
    QVERIFY(failed);
    QCOMPARE(failed->message(), message);
    // The window may go only after the failure has been reported, hence the polling.
    QTRY_COMPARE(fixture.manager().windowIds(), QStringList{fixture.main->windowId()});
    QCOMPARE(fixture.shown, QStringList());
}

void ClientWindowAppTest::aMainWindowGoneBeforeStartShowsTheMessage() {
    Windows fixture;
    // The parent id "99" matches no open window, which stands in for a main window that has gone.
    // The window is created through the manager and not the host, so the app has to deal with the
    // missing parent by itself.
    const QString arguments =
        ClientWindowHost::launchArguments(u"99"_s, fixture.host->workspaceId(), fixture.client(0).id());
    const QString id = testing::run(fixture.manager().createWindow(arguments));
    ClientWindowApp* app = fixture.app(id);
    QVERIFY(app);
    testing::run(app->started());
    QCOMPARE(app->state().startupError,
             std::optional<QString>(
                 u"The main workspace is unavailable. Please reopen this client from the main window."_s));
    // Unlike a failing stage, this case must show the window, since there is no main window to
    // carry the message.
    QVERIFY(fixture.topLevel(id)->isVisible());
    auto* label = app->findChild<QLabel*>(u"startup-error"_s);
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), *app->state().startupError);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

void ClientWindowAppTest::returningTwiceSendsOneAttach() {
    Windows fixture;
    const PracticeRecord client = fixture.client(0);
    const QString id = fixture.openClient(client);
    ClientWindowApp* app = fixture.app(id);
    app->returnButton()->click();
    QVERIFY(!app->returnButton()->isEnabled());
    // Qt's click() does nothing on a disabled button, so the button must be disabled by the first
    // click at once. The list is compared only after the window has gone, when a second attach
    // would show as a second id.
    app->returnButton()->click();
    QTRY_VERIFY(!fixture.manager().hasWindow(id));
    QCOMPARE(fixture.attached, QStringList{client.id()});
}

void ClientWindowAppTest::ctrlWClosesWithoutTellingTheMainWindow() {
    Windows fixture;
    const PracticeRecord client = fixture.client(0);
    const QString id = fixture.openClient(client);
    QWidget* top = fixture.topLevel(id);
    // Qt matches keyboard shortcuts against the active window, so the key press has to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(top));
    QTest::keyClick(top, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!fixture.manager().hasWindow(id));
    // This is what sets closing apart from the return button: the window goes and the host forgets
    // it, but no client is handed back.
    QVERIFY(fixture.attached.isEmpty());
    QVERIFY(!fixture.host->windows().contains(client.id()));
}

void ClientWindowAppTest::theWindowClosesWhenTheMainWindowGoes() {
    Windows fixture;
    const QString id = fixture.openClient(fixture.client(0));
    // Only the main window is closed here; the client's window has to follow without being asked.
    fixture.manager().closeWindow(fixture.main->windowId());
    QTRY_VERIFY(!fixture.manager().hasWindow(id));
}

QTEST_MAIN(ClientWindowAppTest)
#include "tst_client_window_app.moc"
