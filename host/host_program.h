#pragma once

#include <QString>
#include <QStringList>

namespace engine {
class Engine;
}

namespace plugins {
class WindowManager;
}

namespace host {

// The program: the main window and its engine, the plug-ins on every engine and the application
// library run once per window. Runs after the QApplication exists; answers the exit code.
class HostProgram {
public:
    static QString mainWindowTitle();

    // The program's arguments without its path, as the command line gave them: read before the
    // QApplication takes out the options it knows.
    static QStringList programArguments(int argc, const char* const* argv);

    // What every new window's engine gets before the app starts on it: the native plug-ins, then
    // the native window channel.
    static void prepareWindow(engine::Engine& engine, plugins::WindowManager& windows);

    // Loads the library at the path (the data folder beside the program by default), opens the
    // main window, whose engine gets the arguments, and runs the event loop: 0 when the main
    // window closes, 1 when start-up fails.
    static int run(const QString& libraryPath = {}, const QStringList& arguments = {});
};

} // namespace host
