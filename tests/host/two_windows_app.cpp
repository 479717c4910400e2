// A stand-in application library for the host's tests: the main window opens a second window,
// and the second window titles itself through its window channel and closes the main window once
// both are on screen, recording what it saw.

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "plugins/window_manager.h"

using namespace Qt::StringLiterals;

namespace {

// qp_app_main drops the returned task, so nobody would see an exception from the co_await; it is
// caught here and left in the hostTest.failure property.
QCoro::Task<> openSecond(plugins::WindowManager* windows) {
    try {
        const QString id = co_await windows->createWindow(u"second"_s);
        windows->show(id);
    } catch (...) {
        qApp->setProperty("hostTest.failure", u"second window did not open"_s);
    }
}

// The coroutine outlives the timer callback that starts it, so it takes the channel by value and
// the widgets as QPointer, which turn null if a widget is destroyed during the await.
QCoro::Task<> titleThenCloseMain(engine::MethodChannel channel, QPointer<QWidget> own, QPointer<QWidget> main,
                                 qsizetype windows) {
    try {
        co_await channel.invokeMethod(u"setTitle"_s, u"Second \u00e9"_s);
    } catch (...) {
        qApp->setProperty("hostTest.failure", u"the second window has no window channel"_s);
    }
    // A failed setTitle still gets here, and the title found is recorded all the same.
    if (!own || !main)
        co_return;
    qApp->setProperty("hostTest.secondTitle", own->windowTitle());
    qApp->setProperty("hostTest.mainTitleAfter", main->windowTitle());
    qApp->setProperty("hostTest.windowsBeforeClose", windows);
    main->close();
}

} // namespace

extern "C" Q_DECL_EXPORT bool qp_app_main(engine::Engine* engine, QString* /*failure*/) {
    auto* windows = engine->plugin<plugins::WindowManager>();
    QWidget* window = engine->rootView()->window();
    // Both windows enter through this function: empty launch arguments mean the main window,
    // anything else the second one.
    if (engine->launchArguments().isEmpty()) {
        qApp->setProperty("hostTest.title", window->windowTitle());
        qApp->setProperty("hostTest.size", window->size());
        qApp->setProperty("hostTest.visibleAtStart", window->isVisible());
        qApp->setProperty("hostTest.arguments", engine->entrypointArguments());
        engine->setContent(new QWidget);
        openSecond(windows);
        return true;
    }
    qApp->setProperty("hostTest.secondArguments", engine->entrypointArguments());
    const QString mainId = windows->windowIds().constFirst();
    auto* poll = new QTimer(engine);
    // Looks again at each tick until both windows are visible; a main window not found yet just
    // means another round.
    QObject::connect(poll, &QTimer::timeout, engine, [windows, mainId, engine, poll] {
        QWidget* main = windows->topLevelWidget(mainId);
        if (!main || !main->isVisible() || !engine->rootView()->window()->isVisible())
            return;
        // Stopped before the coroutine starts, or the next tick would title and close a second
        // time.
        poll->stop();
        titleThenCloseMain(engine::MethodChannel(*engine, u"practice/client_window"_s),
                           engine->rootView()->window(), main, windows->windowIds().size());
    });
    poll->start(10);
    return true;
}
