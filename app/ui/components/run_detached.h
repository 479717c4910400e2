#pragma once

#include <QCoro/QCoroTask>

namespace app {

// Runs a task nobody awaits; whatever it throws ends here. The caller guards what it touches later.
template <class T> QCoro::Task<> runDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace app
