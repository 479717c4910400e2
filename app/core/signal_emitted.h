#pragma once

#include <coroutine>

#include <QObject>
#include <QPointer>

namespace app {

// Awaits the next emission of a signal and resumes from inside it; at once when `done` already
// holds or the sender is gone. A queued wait (QCoro's signal awaiter) is lost when the sender is
// deleted before it is delivered, and the wait never ends. Header-only, so the Release program
// needs no library of QCoro's for it.
template <class Sender, class Signal> class SignalEmitted {
public:
    SignalEmitted(Sender* sender, Signal signal, bool done)
        : m_sender(sender)
        , m_signal(signal)
        , m_done(done) {}

    bool await_ready() const noexcept { return m_done || !m_sender; }
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(
            m_sender.data(), m_signal, m_sender.data(), [waiting] { waiting.resume(); },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    bool m_done;
};

} // namespace app
