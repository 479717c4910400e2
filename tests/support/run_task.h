#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

// QCoro::waitFor (0.8) never returns when the awaited task fails, so tests wait through these,
// which hand the failure back after the wait.
namespace testing {

namespace detail {

template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void> { std::exception_ptr error; };

template <class T> QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task) {
    Outcome<T> outcome;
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

} // namespace detail

// Waits for the task; its failure is rethrown here.
template <class T> T run(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(detail::settle(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Waits for the task and returns its failure of type E; none when it succeeded. Other failures
// are rethrown.
template <class E, class T> std::optional<E> failure(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(detail::settle(std::move(task)));
    if (!outcome.error)
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return error;
    }
}

// A shared pointer to an object the test keeps alive itself while it waits (owns nothing).
template <class T> std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &object);
}

} // namespace testing
