#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QPointer>
#include <QString>

#include "core/load_number.h"
#include "models/practice/received_payment.h"
#include "ui/components/dialog_frame.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class InlineNotice;
class LoadingBar;
class PracticeController;

struct PaymentDetailsState {
    bool loading = true;
    std::optional<QString> error;
    QList<QCborMap> details;
};

// The details of one received payment and the invoices it was applied to. "Edit payment" closes
// it with true (accepted); "Done" and a click outside close it without a result.
class PaymentDetails : public DialogFrame {
    Q_OBJECT

public:
    PaymentDetails(QWidget* context, PracticeController* controller, ReceivedPayment payment);

    const PaymentDetailsState& state() const { return m_state; }
    // Starts a new load of the allocations; an earlier one's answer is dropped.
    QCoro::Task<> load();

    // "INV-" and the invoice number padded to four digits.
    static QString invoiceLabel(const QCborMap& detail);

private:
    void render();
    void renderAllocations();

    QPointer<PracticeController> m_controller;
    ReceivedPayment m_payment;
    PaymentDetailsState m_state;
    LoadNumber m_loads;
    LoadingBar* m_loadingBar;
    InlineNotice* m_notice;
    QPushButton* m_retry;
    QLabel* m_none;
    QWidget* m_allocations;
    QVBoxLayout* m_allocationsLayout;
};

// Opens the payment's details over the context's window; true for "Edit payment", else none.
QCoro::Task<std::optional<bool>> showPaymentDetails(QWidget* context, PracticeController* controller,
                                                    ReceivedPayment payment);

} // namespace app
