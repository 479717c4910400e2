#pragma once

#include <QDateTime>

#include "core/clock.h"

namespace testing {

// Pins a clock for the scope of a test and unpins it at the end, failure or not.
class ClockPin {
public:
    ClockPin(app::Clock& clock, const QDateTime& at)
        : m_clock(clock) {
        m_clock.pin(at);
    }
    ~ClockPin() { m_clock.unpin(); }
    ClockPin(const ClockPin&) = delete;
    ClockPin& operator=(const ClockPin&) = delete;

private:
    app::Clock& m_clock;
};

} // namespace testing
