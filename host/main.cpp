#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>

#include "host/host_program.h"

int main(int argc, char* argv[]) {
    // The embedded browser needs both before the application exists; its sandbox cannot run as
    // root, so it is turned off only then.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    const QStringList arguments = host::HostProgram::programArguments(argc, argv);
    QApplication application(argc, argv);
    return host::HostProgram::run({}, arguments);
}
