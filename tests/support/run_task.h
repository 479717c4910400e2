#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "core/settle.h"

// QCoro::waitFor (0.8) never returns when the awaited task fails, so tests wait through these,
// which hand the failure back after the wait.
namespace testing {

// Waits for the task; its failure is rethrown here.
template <class T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(app::settle(std::move(task))).take();
}

// Waits for the task and returns its failure of type E; none when it succeeded. Other failures
// are rethrown.
template <class E, class T> std::optional<E> failure(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(app::settle(std::move(task)));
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
