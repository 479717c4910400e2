#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include "models/practice/practice_record.h"
#include "models/practice/received_payment.h"

class QWidget;

namespace app {

class PracticeController;

// What the receive-payment dialog is opened with; both optional. Name the value before awaiting.
struct ReceivePaymentArguments {
    // A new payment preset to this invoice.
    std::optional<PracticeRecord> invoice;
    // The stored payment to edit.
    std::optional<ReceivedPayment> payment;
};

// Opens the receive-payment dialog over the context's window (window-modal; a click outside does
// not close it). Completes with true after a save; after a save it shows its own toast.
QCoro::Task<std::optional<bool>> showReceivePayment(QWidget* context, PracticeController* controller,
                                                    ReceivePaymentArguments arguments = {});

} // namespace app
