/*
 * Drives Qt's event loop and painting by hand so that a measurement ends at a known point, and
 * reads the process's peak memory from the kernel.
 */
#include "bench/support/bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace bench {

void preferOffscreen() {
    // This has to run before the QApplication is constructed, which picks its platform from the
    // variable then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void repaintNow(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    window.repaint();
}

void paintFrame(QWidget* widget) {
    // Layout requests go first so that sizes are settled before the other posted events and the
    // grab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents();
    const QPixmap frame = widget->grab();
    Q_UNUSED(frame);
}

namespace {

// The value of the VmHWM line, "123456 kB"; empty where the kernel does not give it.
QByteArray peakMemoryValue() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed();
    }
    return {};
}

} // namespace

qint64 peakMemoryKiB() {
    const QByteArray value = peakMemoryValue();
    // "123456 kB" is cut at the space and gives 123456.
    return value.isEmpty() ? -1 : value.split(' ').first().toLongLong();
}

QString peakMemory() {
    const QByteArray value = peakMemoryValue();
    return value.isEmpty() ? u"unknown"_s : QString::fromLatin1(value);
}

} // namespace bench
