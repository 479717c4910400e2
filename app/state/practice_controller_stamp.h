#pragma once

#include <chrono>

#include <QtGlobal>

namespace app {

// Microseconds since the epoch, for the ids of records made in demo mode. The system clock, not
// Clock: the ids must differ even while a test holds Clock still.
inline qint64 demoIdStamp() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace app
