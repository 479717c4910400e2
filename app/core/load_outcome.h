#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace app::detail {

// The outcome of one operation that several callers await (see SharedLoad and KeptLoad): its value
// or failure once done, and the callers suspended until then.
template <typename T> struct LoadOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Resumes every caller that waits.
    void wake() {
        const auto waiting = std::move(waiters);
        waiters.clear();
        for (const auto waiter : waiting)
            waiter.resume();
    }

    // What a caller awaits: the value, or the failure rethrown.
    struct Awaiter {
        std::shared_ptr<LoadOutcome> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
};

} // namespace app::detail
