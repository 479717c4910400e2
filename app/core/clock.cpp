/*
 * Answers the current time from a pinned function when one is set, else from the system; today()
 * takes its local day from now().
 */
#include "core/clock.h"

namespace app {

QDateTime Clock::now() const {
    return m_pinned ? m_pinned() : QDateTime::currentDateTime();
}

QDate Clock::today() const {
    return now().toLocalTime().date();
}

void Clock::pin(std::function<QDateTime()> now) {
    m_pinned = std::move(now);
}

void Clock::pin(const QDateTime& at) {
    m_pinned = [at] {
        return at;
    };
}

void Clock::unpin() {
    m_pinned = nullptr;
}

} // namespace app
