#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>

namespace app {

// The one source of "now" for the application, so tests can pin the date and time.
class Clock {
public:
    static QDateTime now();
    static QDate today();

    // Tests only: replaces the clock until reset with an empty function.
    static void setNowForTesting(std::function<QDateTime()> now);
};

} // namespace app
