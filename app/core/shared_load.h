#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/load_outcome.h"

namespace app {

// One load in flight that any number of callers can await: the first caller starts it, the
// others join it and all of them receive the same result or the same failure. Once it ends the
// next caller starts a new load. Single-threaded, like the rest of the application.
template <typename T> class SharedLoad {
public:
    SharedLoad() = default;
    SharedLoad(const SharedLoad&) = delete;
    SharedLoad& operator=(const SharedLoad&) = delete;

    bool isRunning() const { return bool(*m_slot); }

    // Joins the load in flight, or starts one with `start`.
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        std::shared_ptr<State> state = *m_slot;
        if (!state) {
            state = std::make_shared<State>();
            *m_slot = state;
            drive(m_slot, state, std::move(start));
        }
        // A named awaiter: GCC 12 destroys a braced temporary in a co_await expression twice.
        Awaiter awaiter{state};
        co_return co_await awaiter;
    }

    // Joins the load in flight; none when idle.
    std::optional<QCoro::Task<T>> join() {
        if (!*m_slot)
            return std::nullopt;
        return wait(*m_slot);
    }

private:
    using State = detail::LoadOutcome<T>;
    using Awaiter = typename State::Awaiter;
    using Slot = std::shared_ptr<State>;

    static QCoro::Task<T> wait(std::shared_ptr<State> state) {
        Awaiter awaiter{state};
        co_return co_await awaiter;
    }

    // The owner may be gone when the load ends, so it is reached through a weak slot.
    static QCoro::Task<> drive(std::weak_ptr<Slot> slot, std::shared_ptr<State> state,
                               std::function<QCoro::Task<T>()> start) {
        try {
            state->value = co_await start();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (const auto owner = slot.lock(); owner && *owner == state)
            owner->reset();
        state->wake();
    }

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

} // namespace app
