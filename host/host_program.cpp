#include "host/host_program.h"

#include <cstdio>

#include <QApplication>
#include <QWidget>

#include "engine/engine.h"
#include "host/app_library.h"
#include "host/termination_signal.h"
#include "plugins/plugins.h"
#include "plugins/window_manager.h"

using namespace Qt::StringLiterals;

namespace host {
namespace {

void report(const QString& text) {
    std::fprintf(stderr, "delmorix: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

} // namespace

QString HostProgram::mainWindowTitle() {
    return u"Practice"_s;
}

int HostProgram::run(const QString& libraryPath) {
    AppLibrary library;
    QString failure;
    if (!library.load(libraryPath.isEmpty() ? AppLibrary::defaultPath() : libraryPath, &failure)) {
        report(failure);
        return 1;
    }

    // Windows close explicitly: the program ends with the main window, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    int exitCode = 0;
    {
        plugins::WindowManager windows;
        windows.setNewWindowHook(
            [&windows](engine::Engine& engine) { plugins::registerNativePlugins(engine, windows); });
        const engine::EntryPointFunction entryPoint = library.entryPoint();
        windows.setEntryPoint([entryPoint](engine::Engine& engine, QString& why) {
            const bool started = entryPoint(&engine, &why);
            if (!started)
                report(why);
            return started;
        });

        engine::Engine& mainEngine = windows.addWindow(QString());
        const QString mainId = mainEngine.windowId();
        QWidget* mainWindow = windows.topLevelWidget(mainId);
        mainWindow->setWindowTitle(mainWindowTitle());
        mainWindow->resize(mainWindowWidth, mainWindowHeight);
        mainWindow->move(mainWindowX, mainWindowY);

        if (!windows.startWindow(mainEngine))
            return 1;

        QObject::connect(&windows, &plugins::WindowManager::windowClosed, &windows,
                         [&windows, mainId](const QString& id) {
                             if (id != mainId)
                                 return;
                             windows.closeAll();
                             QCoreApplication::exit(0);
                         });
        TerminationSignal termination;
        QObject::connect(&termination, &TerminationSignal::received, &windows, [&windows, mainId] {
            if (QWidget* window = windows.topLevelWidget(mainId))
                window->close();
        });

        // Visible only with its first frame.
        mainEngine.afterNextFrame([&windows, mainId] {
            if (QWidget* window = windows.topLevelWidget(mainId))
                window->show();
        });
        exitCode = QApplication::exec();
    }
    return exitCode;
}

} // namespace host
