#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>

#include "host/host_program.h"

int main(int argc, char* argv[]) {
    // The embedded browser's sandbox cannot run as root, so it is turned off only then, before
    // the application exists. Qt::AA_ShareOpenGLContexts stays off: it makes Qt create an OpenGL
    // context before the first window (the largest cost of the first frame), and the browser,
    // loaded later, renders without it.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    const QStringList arguments = host::HostProgram::programArguments(argc, argv);
    QApplication application(argc, argv);
    return host::HostProgram::run({}, arguments);
}
