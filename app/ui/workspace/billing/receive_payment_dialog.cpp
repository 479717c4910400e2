#include "ui/workspace/billing/receive_payment_dialog.h"

#include "state/practice_controller.h"
#include "ui/components/placeholder_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

QCoro::Task<std::optional<bool>> showReceivePayment(QWidget* context, PracticeController*,
                                                    ReceivePaymentArguments) {
    co_await showPlaceholderDialog(context, u"receive-payment-dialog"_s, u"Receive payment"_s);
    co_return std::nullopt;
}

} // namespace app
