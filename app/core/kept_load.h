#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include <QCoro/QCoroTask>

#include "core/load_outcome.h"

namespace app {

// One operation that any number of callers await, like SharedLoad, but it keeps its result: a
// caller that arrives after it ended receives the same value or the same failure at once. Caches
// hold it by shared pointer, so an entry can be compared with the operation a caller waited for
// before it is removed. Single-threaded, like the rest of the application.
template <typename T> class KeptLoad {
public:
    // Starts the operation at once.
    static std::shared_ptr<KeptLoad> start(std::function<QCoro::Task<T>()> operation) {
        auto load = std::shared_ptr<KeptLoad>(new KeptLoad);
        drive(load->m_state, std::move(operation));
        return load;
    }

    KeptLoad(const KeptLoad&) = delete;
    KeptLoad& operator=(const KeptLoad&) = delete;

    bool isDone() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }

    // The result, once the operation has ended; its failure is rethrown to every caller.
    QCoro::Task<T> result() const {
        // A named awaiter: GCC 12 destroys a braced temporary in a co_await expression twice.
        Awaiter awaiter{m_state};
        co_return co_await awaiter;
    }

private:
    KeptLoad() = default;

    using State = detail::LoadOutcome<T>;
    using Awaiter = typename State::Awaiter;

    // Holds the state itself: the load ends even when every cache entry and caller is gone.
    static QCoro::Task<> drive(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> operation) {
        try {
            state->value = co_await operation();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        state->wake();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace app
