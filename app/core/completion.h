#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <QObject>

#include "core/settle.h"

namespace app {

// A result that one side completes once and any number of others await, with or without a time
// limit. Held by shared_ptr, so a waiter keeps it alive whatever happens to its owner.
class Completion : public QObject {
    Q_OBJECT

public:
    bool isDone() const { return m_done; }
    // Keeps the first completion only.
    void complete() {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT completed();
    }

    // True once completed; false when the limit passed first.
    static QCoro::Task<bool> wait(std::shared_ptr<Completion> completion,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
        if (completion->m_done)
            co_return true;
        const auto signalled = co_await qCoro(completion.get(), &Completion::completed, limit);
        co_return signalled.has_value() || completion->m_done;
    }

Q_SIGNALS:
    void completed();

private:
    bool m_done = false;
};

namespace detail {
template <class T> struct Race {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    Settled<T> outcome;
};

template <class T> QCoro::Task<> runRace(std::shared_ptr<Race<T>> race, QCoro::Task<T> task) {
    race->outcome = co_await settle(std::move(task));
    race->done->complete();
}
} // namespace detail

// Awaits the task for at most the limit: its outcome, or none when the limit passed first (the
// task then runs on and its outcome is dropped).
template <class T>
QCoro::Task<std::optional<Settled<T>>> withinTime(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto race = std::make_shared<detail::Race<T>>();
    detail::runRace(race, std::move(task));
    if (!co_await Completion::wait(race->done, limit))
        co_return std::nullopt;
    co_return std::move(race->outcome);
}

} // namespace app
