/*
 * Reads a stored payment detail leniently: missing or unreadable amounts become 0, and a missing
 * invoice leaves its id empty.
 */
#include "models/practice/payment_allocation.h"

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

PaymentAllocation PaymentAllocation::fromJson(const QCborMap& detail) {
    PaymentAllocation allocation;
    const QCborValue oid = detail.value(u"Oid"_s);
    // Set only for a real Oid, so detailOid stays unset, rather than empty, when the key is
    // missing or null.
    if (!oid.isUndefined() && !oid.isNull())
        allocation.detailOid = jsonValueText(oid);
    const QCborValue invoice = detail.value(u"Invoice"_s);
    if (invoice.isMap())
        allocation.invoiceId = jsonValueText(invoice.toMap().value(u"Oid"_s));
    allocation.amount = jsonNumber(detail.value(u"AmountReceived"_s));
    allocation.discount = jsonNumber(detail.value(u"Discount"_s));
    return allocation;
}

} // namespace app
