// A stand-in application library for the host's tests: the main window opens a second window,
// and the second window closes the main window once both are on screen, recording what it saw.

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "engine/engine.h"
#include "plugins/window_manager.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> openSecond(plugins::WindowManager* windows) {
    try {
        const QString id = co_await windows->createWindow(u"second"_s);
        windows->show(id);
    } catch (...) {
        qApp->setProperty("hostTest.failure", u"second window did not open"_s);
    }
}

} // namespace

extern "C" Q_DECL_EXPORT bool qp_app_main(engine::Engine* engine, QString* /*failure*/) {
    auto* windows = engine->plugin<plugins::WindowManager>();
    QWidget* window = engine->rootView()->window();
    if (engine->launchArguments().isEmpty()) {
        qApp->setProperty("hostTest.title", window->windowTitle());
        qApp->setProperty("hostTest.size", window->size());
        qApp->setProperty("hostTest.visibleAtStart", window->isVisible());
        engine->setContent(new QWidget);
        openSecond(windows);
        return true;
    }
    const QString mainId = windows->windowIds().constFirst();
    auto* poll = new QTimer(engine);
    QObject::connect(poll, &QTimer::timeout, engine, [windows, mainId, engine] {
        QWidget* main = windows->topLevelWidget(mainId);
        if (!main || !main->isVisible() || !engine->rootView()->window()->isVisible())
            return;
        qApp->setProperty("hostTest.windowsBeforeClose", windows->windowIds().size());
        main->close();
    });
    poll->start(10);
    return true;
}
