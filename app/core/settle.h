#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

namespace app {

// The outcome of an awaited task, held instead of thrown, so a coroutine can clean up (and await
// while doing so) before the failure passes on: `auto outcome = co_await settle(task); ...;
// co_return outcome.take();`.
template <class T> struct Settled {
    std::optional<T> value;
    std::exception_ptr error;

    bool failed() const { return bool(error); }
    // The value, or the failure rethrown.
    T take() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <> struct Settled<void> {
    std::exception_ptr error;

    bool failed() const { return bool(error); }
    void take() const {
        if (error)
            std::rethrow_exception(error);
    }
};

// Awaits the task and hands back its outcome; never throws.
template <class T> QCoro::Task<Settled<T>> settle(QCoro::Task<T> task) {
    Settled<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Runs a function when the scope ends, also when a coroutine's frame is destroyed.
template <class F> class ScopeExit {
public:
    explicit ScopeExit(F onExit)
        : m_onExit(std::move(onExit)) {}
    ~ScopeExit() {
        if (m_armed)
            m_onExit();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void release() { m_armed = false; }

private:
    F m_onExit;
    bool m_armed = true;
};

} // namespace app
