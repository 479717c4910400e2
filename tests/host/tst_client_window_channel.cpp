/*
 * Drives the window channel through real engines and Qt widgets, from a method call to its effect
 * on the window. Each test opens windows from a fresh TestWindows, invokes a method by name on one
 * engine's channel and then looks at that engine's top-level widget. Expected places rest on two
 * offscreen screens of fixed size. Effects that arrive through the event loop are waited for,
 * while what must hold as soon as the call is answered is checked at once.
 */
#include <QCoro/QCoroTask>

#include <QCborArray>
#include <QCborValue>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "support/run_task.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;

namespace {

engine::MethodChannel channelOf(engine::Engine& engine) {
    return engine::MethodChannel(engine, u"practice/client_window"_s);
}

// The channel acts on the top-level widget that holds the engine's root view, so the tests inspect
// that one and not the view.
QWidget* windowOf(engine::Engine& engine) {
    return engine.rootView()->window();
}

// Whether the window was still open when the caller had the answer to "close".
QCoro::Task<bool> openWhenAnswered(engine::MethodChannel channel, std::shared_ptr<bool> closed) {
    // The channel and the flag are taken by value, so the coroutine keeps its own copies while it
    // is suspended. The flag is read straight after the answer arrives, before a later close can
    // set it.
    co_await channel.invokeMethod(u"close"_s);
    co_return !*closed;
}

} // namespace

class ClientWindowChannelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void configurePlacesInTheNearestScreensWorkArea_data();
    void configurePlacesInTheNearestScreensWorkArea();
    void onlyATextArgumentTitles_data();
    void onlyATextArgumentTitles();
    void otherNamesAreNotImplemented_data();
    void otherNamesAreNotImplemented();
    void maximizeTwiceRestoresAndFocusRestoresAMinimizedWindow();
    void closeAnswersBeforeTheWindowCloses();

private:
    std::unique_ptr<testing::TestWindows> m_windows;
};

// Qt Test calls this before each test function and each data row, so no window carries over. The
// new set is built before the assignment destroys the old one.
void ClientWindowChannelTest::init() {
    m_windows = std::make_unique<testing::TestWindows>();
}

void ClientWindowChannelTest::configurePlacesInTheNearestScreensWorkArea_data() {
    QTest::addColumn<QPoint>("startAt");
    QTest::addColumn<QRect>("expected");
    // The offscreen screens of fixtures/two_screens.json: 1920 x 1040 at (0, 0), then
    // 1000 x 700 at (1920, 0).
    QTest::newRow("1920 x 1040") << QPoint(100, 100) << QRect(410, 120, 1100, 800);
    // The start point lies on the second screen, since 2100 is past 1920. There 1100 x 800 is cut
    // to 1000 x 700, which leaves no margin to centre in.
    QTest::newRow("1000 x 700 is filled") << QPoint(2100, 100) << QRect(1920, 0, 1000, 700);
}

void ClientWindowChannelTest::configurePlacesInTheNearestScreensWorkArea() {
    QFETCH(QPoint, startAt);
    QFETCH(QRect, expected);
    // The second row means nothing without the second screen, so a wrong platform setup stops
    // here.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    engine::Engine& main = m_windows->open();
    engine::Engine& client = m_windows->open(u"client"_s);
    // The main window gets a title of its own, so the last check can show that the client's call
    // left it alone.
    windowOf(main)->setWindowTitle(u"Practice"_s);
    QWidget* window = windowOf(client);
    window->resize(300, 200);
    window->move(startAt);

    testing::run(channelOf(client).invokeMethod(u"configure"_s, u"Acme \u00e9 \u2014"_s));

    QCOMPARE(window->geometry(), expected);
    QCOMPARE(window->windowTitle(), u"Acme \u00e9 \u2014"_s);
    // Configured, not shown or activated.
    QVERIFY(!window->isVisible());
    QCOMPARE(windowOf(main)->windowTitle(), u"Practice"_s);
}

// The sized column separates the two methods: configure places the window even when its argument
// gives no title, while setTitle never moves it. A null argument stands for none, and a list
// holding a text does not count as a text.
void ClientWindowChannelTest::onlyATextArgumentTitles_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborValue>("argument");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("sized");
    QTest::newRow("setTitle with a text") << u"setTitle"_s << QCborValue(u"Beta"_s) << u"Beta"_s << false;
    QTest::newRow("setTitle with a number") << u"setTitle"_s << QCborValue(7) << u"Kept"_s << false;
    QTest::newRow("setTitle with no argument")
        << u"setTitle"_s << QCborValue(QCborValue::Null) << u"Kept"_s << false;
    QTest::newRow("configure with no argument")
        << u"configure"_s << QCborValue(QCborValue::Null) << u"Kept"_s << true;
    QTest::newRow("configure with a list")
        << u"configure"_s << QCborValue(QCborArray{u"Beta"_s}) << u"Kept"_s << true;
}

void ClientWindowChannelTest::onlyATextArgumentTitles() {
    QFETCH(QString, method);
    QFETCH(QCborValue, argument);
    QFETCH(QString, title);
    QFETCH(bool, sized);
    engine::Engine& engine = m_windows->open();
    QWidget* window = windowOf(engine);
    window->setWindowTitle(u"Kept"_s);
    // Differs from the configured place in position and size, so an unwanted or a skipped resize
    // shows.
    window->setGeometry(5, 5, 300, 200);

    // A call that ignores its argument still succeeds, with null as its result.
    QCOMPARE(testing::run(channelOf(engine).invokeMethod(method, argument)), QCborValue(QCborValue::Null));

    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->geometry(), sized ? QRect(410, 120, 1100, 800) : QRect(5, 5, 300, 200));
}

void ClientWindowChannelTest::otherNamesAreNotImplemented_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("Close") << u"Close"_s;
    QTest::newRow("Configure") << u"Configure"_s;
    QTest::newRow("x") << u"x"_s;
}

void ClientWindowChannelTest::otherNamesAreNotImplemented() {
    QFETCH(QString, method);
    engine::Engine& engine = m_windows->open();
    QWidget* window = windowOf(engine);
    window->setWindowTitle(u"Kept"_s);
    window->setGeometry(5, 5, 300, 200);
    // Shown first, so that a window closed by mistake would be seen as no longer visible.
    window->show();

    QVERIFY(testing::failure<engine::NotImplemented>(channelOf(engine).invokeMethod(method, u"New"_s)));

    // Lets the event loop run, so that a close posted by mistake would take effect before the
    // checks.
    QTest::qWait(20);
    QCOMPARE(window->windowTitle(), u"Kept"_s);
    QCOMPARE(window->geometry(), QRect(5, 5, 300, 200));
    QVERIFY(window->isVisible());
    QVERIFY(m_windows->manager().hasWindow(engine.windowId()));
}

void ClientWindowChannelTest::maximizeTwiceRestoresAndFocusRestoresAMinimizedWindow() {
    engine::Engine& engine = m_windows->open();
    QWidget* window = windowOf(engine);
    window->setGeometry(40, 50, 300, 200);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    testing::run(channelOf(engine).invokeMethod(u"maximize"_s));
    // The change of state may arrive after the answer. The second call toggles on the current
    // state, so it must not be sent before the window is maximized.
    QTRY_VERIFY(window->isMaximized());
    testing::run(channelOf(engine).invokeMethod(u"maximize"_s));
    QTRY_VERIFY(!window->isMaximized());
    // Restoring must bring back the geometry from before, not just clear the maximized state.
    QTRY_COMPARE(window->geometry(), QRect(40, 50, 300, 200));

    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    testing::run(channelOf(engine).invokeMethod(u"focus"_s));
    QTRY_VERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());

    // A hidden window is shown.
    window->hide();
    // Showing takes effect within the call, so the next check does not wait.
    testing::run(channelOf(engine).invokeMethod(u"focus"_s));
    QVERIFY(window->isVisible());
}

void ClientWindowChannelTest::closeAnswersBeforeTheWindowCloses() {
    // A second window stays open, so the final count of one shows that only the client closed.
    m_windows->open();
    engine::Engine& client = m_windows->open(u"client"_s);
    // Copied now, because the engine may be gone once its window has closed.
    const QString id = client.windowId();
    auto closed = std::make_shared<bool>(false);
    // The slot holds its own copies, as the connection can outlive this function. Once set, the
    // flag stays set, so another window closing later cannot clear it.
    connect(&m_windows->manager(), &plugins::WindowManager::windowClosed, this,
            [closed, id](const QString& gone) { *closed = *closed || gone == id; });

    // True only if the window was still open when the answer came. The wait below then proves that
    // it does close; either check alone would pass for a wrong order or for a close that never
    // happens.
    QVERIFY(testing::run(openWhenAnswered(channelOf(client), closed)));

    QTRY_VERIFY(*closed);
    QCOMPARE(m_windows->manager().windowIds().size(), 1);
}

QTEST_MAIN(ClientWindowChannelTest)
#include "tst_client_window_channel.moc"
