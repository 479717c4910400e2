#pragma once

#include <QtGlobal>

namespace app {

// The one rounding rule for payment money: amount x 100 in double precision, rounded to the
// nearest integer with halves away from zero (1.005 gives 100: the product is 100.4999...).
// Amounts that are not finite give 0.
qint64 paymentCents(double amount);

} // namespace app
