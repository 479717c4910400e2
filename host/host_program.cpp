/*
 * Brings the program up and runs it to its end. The library is loaded first, then the window
 * manager gets its new-window hook and entry point, and after that the main window is added,
 * started and, with its first frame, shown. Handlers that run later hold the main window's id
 * instead of a widget pointer and look the widget up each time, because it may be gone by then.
 */
#include "host/host_program.h"

#include <cstdio>

#include <QApplication>
#include <QWidget>

#include "engine/engine.h"
#include "host/app_library.h"
#include "host/core/window_geometry.h"
#include "host/qt_window_channel.h"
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
    // The host:: prefix is needed: inside this member the bare name would mean the function
    // itself, not the constant.
    return QString::fromUtf8(host::mainWindowTitle);
}

QStringList HostProgram::programArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void HostProgram::prepareWindow(engine::Engine& engine, plugins::WindowManager& windows) {
    plugins::registerNativePlugins(engine, windows);
    installClientWindowChannel(engine);
}

int HostProgram::run(const QString& libraryPath, const QStringList& arguments) {
    // Declared outside the inner block, so it outlives the windows that run code from the library.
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
        // The block destroys the signal watcher and then the window manager before run returns,
        // while the caller's QApplication still exists.
        plugins::WindowManager windows;
        windows.setNewWindowHook([&windows](engine::Engine& engine) { prepareWindow(engine, windows); });
        const engine::EntryPointFunction entryPoint = library.entryPoint();
        windows.setEntryPoint([entryPoint](engine::Engine& engine, QString& why) {
            const bool started = entryPoint(&engine, &why);
            // Printed here for any window that fails to start, so the main window's failure below
            // returns 1 without a second report.
            if (!started)
                report(why);
            return started;
        });

        engine::Engine& mainEngine = windows.addWindow(QString());
        mainEngine.setEntrypointArguments(arguments);
        const QString mainId = mainEngine.windowId();
        QWidget* mainWindow = windows.topLevelWidget(mainId);
        mainWindow->setWindowTitle(mainWindowTitle());
        // Logical pixels: Qt applies the screen's scale.
        mainWindow->resize(mainWindowSize.width, mainWindowSize.height);
        mainWindow->move(mainWindowOrigin.x, mainWindowOrigin.y);

        if (!windows.startWindow(mainEngine))
            return 1;

        // Closing another window leaves the program running. When the main one closes, the rest
        // are closed with it and exit(0) makes exec() below return 0.
        QObject::connect(&windows, &plugins::WindowManager::windowClosed, &windows,
                         [&windows, mainId](const QString& id) {
                             if (id != mainId)
                                 return;
                             windows.closeAll();
                             QCoreApplication::exit(0);
                         });
        TerminationSignal termination;
        // A termination signal becomes an ordinary close of the main window, so the program leaves
        // through the windowClosed handler above.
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
