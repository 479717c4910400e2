#include "core/clock.h"

namespace app {

namespace {
std::function<QDateTime()>& override() {
    static std::function<QDateTime()> value;
    return value;
}
} // namespace

QDateTime Clock::now() {
    const auto& fixed = override();
    return fixed ? fixed() : QDateTime::currentDateTime();
}

QDate Clock::today() {
    return now().toLocalTime().date();
}

void Clock::setNowForTesting(std::function<QDateTime()> now) {
    override() = std::move(now);
}

} // namespace app
