#pragma once

#include <optional>

#include <QCborMap>
#include <QString>

namespace app {

// The share of a payment that goes to one invoice.
struct PaymentAllocation {
    QString invoiceId;
    double amount = 0;
    double discount = 0;
    // The stored payment detail this allocation came from; none for a new one.
    std::optional<QString> detailOid;

    // Reads one stored payment detail; never fails.
    static PaymentAllocation fromJson(const QCborMap& detail);
};

} // namespace app
