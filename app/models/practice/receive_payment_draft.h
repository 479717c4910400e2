#pragma once

#include <optional>

#include <QCborMap>
#include <QDate>
#include <QList>
#include <QString>

#include "models/practice/payment_allocation.h"

namespace app {

class PaymentAccount;
class PracticeRecord;

// A payment being entered or edited, with one allocation per invoice it pays.
struct ReceivePaymentDraft {
    QString clientId;
    QString accountId;
    QDate eventDate;
    double totalAmount = 0;
    QString paymentType;
    QString referenceNo;
    bool cleared = false;
    QList<PaymentAllocation> allocations;

    qint64 allocatedCents() const;
    double unmatched() const;

    // The service body of the payment; also the map a client window sends.
    QCborMap toJson() const;
    // Throws FormatError when the map is not a draft.
    static ReceivePaymentDraft fromJson(const QCborMap& json);

    // The first problem as a message, or none when the draft may be saved.
    std::optional<QString> validate(const QList<PaymentAccount>& accounts,
                                    const QList<PracticeRecord>& clients,
                                    const QList<PracticeRecord>& invoices) const;
};

// The invoices as they stood before the given allocations were applied to them.
QList<PracticeRecord> paymentEditInvoices(const QList<PracticeRecord>& invoices,
                                          const QList<PaymentAllocation>& allocations);

} // namespace app
