#pragma once

#include <chrono>
#include <coroutine>

#include <QCoro/QCoroTask>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace app {

namespace detail {
// Awaits a running timer's timeout. Header-only, so the Release program does not load QCoro's
// library (loading it cost the first frame about a third of a millisecond).
class TimerTimeout {
public:
    explicit TimerTimeout(QTimer& timer)
        : m_timer(&timer) {}
    bool await_ready() const noexcept { return !m_timer || !m_timer->isActive(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_connection = QObject::connect(m_timer.data(), &QTimer::timeout, [this, awaiting] {
            QObject::disconnect(m_connection);
            awaiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QTimer> m_timer;
    QMetaObject::Connection m_connection;
};
} // namespace detail

// Suspends for the time given on the event loop; 0 resumes on a later turn, never inline.
inline QCoro::Task<> sleepFor(std::chrono::milliseconds timeout) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(timeout);
    co_await detail::TimerTimeout(timer);
}

} // namespace app
