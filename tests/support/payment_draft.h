/*
 * Builds a filled-in payment draft from the four values that tests vary, with the date and the
 * payment type fixed.
 */
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "models/practice/receive_payment_draft.h"

namespace testing {

// A cheque received on 2026-12-20, split over these allocations.
inline app::ReceivePaymentDraft chequeDraft(const QString& clientId, const QString& accountId, double total,
                                            const QList<app::PaymentAllocation>& allocations) {
    app::ReceivePaymentDraft draft;
    draft.clientId = clientId;
    draft.accountId = accountId;
    draft.eventDate = QDate(2026, 12, 20);
    // Not compared with the allocations: a total of 100 over allocations of 60 goes through
    // unchanged.
    draft.totalAmount = total;
    draft.paymentType = QStringLiteral("Cheque");
    draft.allocations = allocations;
    return draft;
}

} // namespace testing
