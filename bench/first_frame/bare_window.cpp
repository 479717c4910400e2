// The baseline: an empty Qt window of the main window's size and place, shown at once.
#include <QApplication>
#include <QWidget>

#include "host/core/window_geometry.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(host::mainWindowSize.width, host::mainWindowSize.height);
    window.move(host::mainWindowOrigin.x, host::mainWindowOrigin.y);
    window.show();
    return QApplication::exec();
}
