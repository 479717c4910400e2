#pragma once

#include <QString>
#include <QTest>

class QWidget;

namespace bench {

// Benchmarks run on the offscreen platform unless the environment names another.
void preferOffscreen();

// Hands the event loop what a change left: the posted events, then what they queued.
void settle();

// The posted events, then the window painted at once: what a change costs until it shows.
void repaintNow(QWidget& window);

// Lays out and paints the whole widget, as its next frame would (grab() paints every visible
// child; the offscreen platform may not have exposed the window yet).
void paintFrame(QWidget* widget);

// The process's peak resident memory from the kernel's own count: in KiB (-1 where it does not
// say), and as the kernel writes it ("unknown" where it does not say).
qint64 peakMemoryKiB();
QString peakMemory();

} // namespace bench

// QTEST_MAIN on the offscreen platform.
#define QP_BENCH_MAIN(TestObject)                                                                            \
    QTEST_MAIN_WRAPPER(TestObject, ::bench::preferOffscreen(); QTEST_MAIN_SETUP())
