#pragma once

// The guard templates of PracticeController, for the features that add gated operations.

#include "state/accounting_area.h"
#include "state/controller_core.h"
#include "state/practice_controller.h"

namespace app {

template <class T>
QCoro::Task<T> PracticeController::accountingRequest(std::function<QCoro::Task<T>()> operation) {
    co_return co_await m_accounting->accountingRequest<T>(std::move(operation));
}

template <class T>
QCoro::Task<T> PracticeController::paymentRequest(std::function<QCoro::Task<T>()> operation) {
    co_return co_await m_core->paymentRequest<T>(std::move(operation));
}

} // namespace app
