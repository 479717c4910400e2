#pragma once

#include <chrono>

#include <QCoro/QCoroTask>

#include <QTimer>

#include "core/signal_emitted.h"

namespace app {

// Suspends for the time given on the event loop; 0 resumes on a later turn, never inline. Header-only,
// so the Release program does not load QCoro's library (loading it cost the first frame about a
// third of a millisecond).
inline QCoro::Task<> sleepFor(std::chrono::milliseconds timeout) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(timeout);
    SignalEmitted timedOut(&timer, &QTimer::timeout, false);
    co_await timedOut;
}

} // namespace app
