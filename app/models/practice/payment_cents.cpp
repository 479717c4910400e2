#include "models/practice/payment_cents.h"

#include <cmath>
#include <limits>

namespace app {

qint64 paymentCents(double amount) {
    const double rounded = std::round(amount * 100.0);
    if (!std::isfinite(rounded))
        return 0;
    // Out of range for 64 bits: clamp rather than overflow the conversion.
    constexpr double limit = 9.0e18;
    if (rounded >= limit)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

} // namespace app
