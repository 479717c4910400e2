#pragma once

#include <QString>

namespace engine {
class Engine;
}

namespace host {

// The program: the main window and its engine, the plug-ins on every engine and the application
// library run once per window. Runs after the QApplication exists; answers the exit code.
class HostProgram {
public:
    static constexpr int mainWindowX = 10;
    static constexpr int mainWindowY = 10;
    static constexpr int mainWindowWidth = 1440;
    static constexpr int mainWindowHeight = 900;

    static QString mainWindowTitle();

    // Loads the library at the path (the data folder beside the program by default), opens the
    // main window and runs the event loop: 0 when the main window closes, 1 when start-up fails.
    static int run(const QString& libraryPath = {});
};

} // namespace host
