#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>

namespace app {

// The source of "now" of one engine's services, so tests can pin the date and time. Each engine
// has its own: pinning one window's clock never moves another's.
class Clock {
public:
    QDateTime now() const;
    QDate today() const;

    // Tests only: answers from this function (or this instant) until unpinned.
    void pin(std::function<QDateTime()> now);
    void pin(const QDateTime& at);
    void unpin();

private:
    std::function<QDateTime()> m_pinned;
};

} // namespace app
