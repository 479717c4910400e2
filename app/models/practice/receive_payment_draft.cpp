/*
 * Turns a payment draft into the service's map and back, and checks it against the current
 * accounts, clients and invoices before it is saved. Sums and comparisons run in whole cents, and
 * a value becomes a decimal amount again only on the way out, so binary fractions cannot pile up.
 * When a stored payment is edited, its own allocations have already lowered the invoice balances;
 * paymentEditInvoices adds them back, and the resulting list is the kind validate needs to judge
 * the edited amounts fairly.
 */
#include "models/practice/receive_payment_draft.h"

#include <cmath>

#include <QCborArray>
#include <QSet>

#include "core/api_exception.h"
#include "models/practice/payment_account.h"
#include "models/practice/payment_cents.h"
#include "models/practice/practice_record.h"
#include "models/practice/received_payment.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

double centsToAmount(qint64 cents) {
    return double(cents) / 100.0;
}

// The product is tested too because a finite value can overflow when scaled to cents: 1e307 is
// finite, but 1e309 is beyond a double. validate calls this before it converts an amount to cents.
bool finiteMoney(double value) {
    return std::isfinite(value) && std::isfinite(value * 100.0);
}

FormatError notADraft() {
    return FormatError(u"Invalid payment draft."_s);
}

} // namespace

// Adds the received amounts only. Discounts are left out because they lower an invoice's balance
// without using up any of the payment.
qint64 ReceivePaymentDraft::allocatedCents() const {
    qint64 sum = 0;
    for (const PaymentAllocation& allocation : allocations)
        sum += paymentCents(allocation.amount);
    return sum;
}

// Subtracts in cents: a total of 100.00 with allocations of 60.10 and 20.00 gives 10000 - 8010 =
// 1990, so 19.90. The result is negative while a draft is over-allocated, a state validate
// refuses.
double ReceivePaymentDraft::unmatched() const {
    return centsToAmount(paymentCents(totalAmount) - allocatedCents());
}

QCborMap ReceivePaymentDraft::toJson() const {
    // The day is written as midnight UTC whatever the local zone is. paymentCalendarDate reads a
    // zoned text in UTC, so fromJson gets the same day back.
    const QString eventDateText = eventDate.toString(u"yyyy-MM-dd"_s) + u"T00:00:00.000Z"_s;
    const double total = centsToAmount(paymentCents(totalAmount));
    QCborMap json;
    json.insert(u"Bank"_s, oidMap(accountId));
    json.insert(u"Client"_s, oidMap(clientId));
    json.insert(u"EventDate"_s, eventDateText);
    json.insert(u"ReferenceNo"_s, referenceNo.trimmed());
    json.insert(u"PaymentType"_s, paymentType.trimmed());
    json.insert(u"TotalAmount"_s, total);
    json.insert(u"Cleared"_s, cleared);
    // One allocation is enough for "Applied", even when part of the payment stays unmatched.
    json.insert(u"Status"_s, allocations.isEmpty() ? u"Unapplied"_s : u"Applied"_s);
    json.insert(u"ExchangeRate"_s, 1);
    json.insert(u"TotalAfterExchange"_s, total);
    json.insert(u"UnmatchedAmount"_s, unmatched());
    QCborArray details;
    for (const PaymentAllocation& allocation : allocations) {
        QCborMap detail;
        // Only an allocation that already has a detail id sends one; for others the member is left
        // out altogether.
        if (allocation.detailOid)
            detail.insert(u"Oid"_s, integerOrText(*allocation.detailOid));
        detail.insert(u"Invoice"_s, oidMap(integerOrText(allocation.invoiceId)));
        detail.insert(u"Client"_s, oidMap(clientId));
        detail.insert(u"Date"_s, eventDateText);
        detail.insert(u"AmountReceived"_s, centsToAmount(paymentCents(allocation.amount)));
        detail.insert(u"Discount"_s, centsToAmount(paymentCents(allocation.discount)));
        details.append(detail);
    }
    json.insert(u"Details"_s, details);
    return json;
}

ReceivePaymentDraft ReceivePaymentDraft::fromJson(const QCborMap& json) {
    const QCborValue client = json.value(u"Client"_s);
    const QCborValue bank = json.value(u"Bank"_s);
    const QCborValue eventDate = json.value(u"EventDate"_s);
    const QCborValue paymentType = json.value(u"PaymentType"_s);
    const QCborValue total = json.value(u"TotalAmount"_s);
    const QCborValue details = json.value(u"Details"_s);
    // These members must be present with the right type. ReferenceNo and Cleared are not checked,
    // so a map without them still reads as a draft.
    if (!client.isMap() || !bank.isMap() || !eventDate.isString() || !paymentType.isString() ||
        !(total.isInteger() || total.isDouble()) || !details.isArray())
        throw notADraft();
    const auto day = paymentCalendarDate(eventDate.toString());
    if (!day)
        throw notADraft();

    ReceivePaymentDraft draft;
    draft.clientId = jsonValueText(client.toMap().value(u"Oid"_s));
    draft.accountId = jsonValueText(bank.toMap().value(u"Oid"_s));
    draft.eventDate = *day;
    draft.totalAmount = total.isInteger() ? double(total.toInteger()) : total.toDouble();
    draft.paymentType = paymentType.toString();
    draft.referenceNo = jsonValueText(json.value(u"ReferenceNo"_s));
    // Comparing with a boolean value means a missing member, or one of another type such as the
    // number 1, reads as not cleared.
    draft.cleared = json.value(u"Cleared"_s) == QCborValue(true);
    for (const QCborValue& detail : details.toArray()) {
        // An entry that is not a map is passed over, while a wrong type in the members checked
        // above rejects the whole draft.
        if (detail.isMap())
            draft.allocations.append(PaymentAllocation::fromJson(detail.toMap()));
    }
    return draft;
}

// Checks run from client to account to amounts, because later ones use what earlier ones found:
// the client's currency decides which accounts and invoices fit. The first failure is returned and
// nothing is changed.
std::optional<QString> ReceivePaymentDraft::validate(const QList<PaymentAccount>& accounts,
                                                     const QList<PracticeRecord>& clients,
                                                     const QList<PracticeRecord>& invoices) const {
    const PracticeRecord* client = nullptr;
    for (const PracticeRecord& candidate : clients) {
        if (candidate.text(u"Oid"_s) == clientId) {
            client = &candidate;
            break;
        }
    }
    if (!client)
        return u"Choose a client."_s;

    const PaymentAccount* account = nullptr;
    for (const PaymentAccount& candidate : accounts) {
        if (candidate.id() == accountId) {
            account = &candidate;
            break;
        }
    }
    if (!account || !account->active())
        return u"Choose an active account."_s;

    const QString clientCurrency = client->currency();
    // An account without a currency is refused even when the client has none either, as two empty
    // texts would otherwise count as a match.
    if (account->currency().isEmpty() || account->currency() != clientCurrency)
        return u"Choose an account in "_s + clientCurrency + u" for this payment."_s;

    // The last test catches a total that is above zero but comes to no whole cent.
    if (!finiteMoney(totalAmount) || !(totalAmount > 0) || paymentCents(totalAmount) <= 0)
        return u"Enter a payment amount greater than zero."_s;

    if (paymentType.trimmed().isEmpty())
        return u"Enter a payment method."_s;

    QSet<QString> seen;
    for (const PaymentAllocation& allocation : allocations) {
        const QString invalidAmount = u"Enter a valid amount or discount for each selected invoice."_s;
        if (!finiteMoney(allocation.amount) || !finiteMoney(allocation.discount) || allocation.amount < 0 ||
            allocation.discount < 0)
            return invalidAmount;
        // Amount and discount count together, so an invoice may be settled by discount alone: 0.00
        // with a discount of 5.00 gives 500 and passes, while two zeros are refused below.
        const qint64 applied = paymentCents(allocation.amount) + paymentCents(allocation.discount);
        if (applied < 1)
            return invalidAmount;
        // Each allocation is compared with the invoice's full balance on its own. Without this
        // check, two allocations of 60.00 could both pass against a balance of 100.00.
        if (seen.contains(allocation.invoiceId))
            return u"Select each invoice only once."_s;
        seen.insert(allocation.invoiceId);

        const PracticeRecord* invoice = nullptr;
        for (const PracticeRecord& candidate : invoices) {
            if (candidate.id() == allocation.invoiceId) {
                invoice = &candidate;
                break;
            }
        }
        // The null test must come first, since the other conditions read the invoice. The negated
        // comparison also refuses a balance that is not a number.
        if (!invoice || jsonValueText(invoice->clientData().value(u"Oid"_s)) != clientId ||
            invoice->status() == u"Draft"_s || invoice->status() == u"Paid"_s ||
            !(invoice->number(u"DueAmount"_s) > 0) || invoice->currency() != clientCurrency)
            return u"An invoice is no longer available. Refresh and review the allocation."_s;
        // Settling the exact balance is allowed: with 100.00 due, 95.00 plus a discount of 5.00
        // passes, and a discount of 5.01 makes 10001 cents and fails.
        if (paymentCents(invoice->number(u"DueAmount"_s)) < applied)
            return invoice->title() + u": payment and discount exceed the current balance."_s;
    }

    // Allocating less than the total is fine; the rest is reported by unmatched.
    if (paymentCents(totalAmount) < allocatedCents())
        return u"The allocated amount exceeds the payment received."_s;
    return std::nullopt;
}

// Works on copies and keeps the order of the list, so the caller's invoices stay as they are.
QList<PracticeRecord> paymentEditInvoices(const QList<PracticeRecord>& invoices,
                                          const QList<PaymentAllocation>& allocations) {
    QList<PracticeRecord> result;
    result.reserve(invoices.size());
    for (const PracticeRecord& invoice : invoices) {
        const QString invoiceId = invoice.text(u"Oid"_s);
        qint64 sum = 0;
        for (const PaymentAllocation& allocation : allocations) {
            if (allocation.invoiceId == invoiceId)
                sum += paymentCents(allocation.amount) + paymentCents(allocation.discount);
        }
        if (sum == 0) {
            result.append(invoice);
            continue;
        }
        // An invoice with nothing due and status "Paid", allocated 40.00 plus a discount of 10.00,
        // comes back with 50.00 due and "PartiallyPaid". Both changes are needed, because validate
        // refuses a paid invoice as well as one with no balance. Other statuses are kept.
        QCborMap changes;
        changes.insert(u"DueAmount"_s, centsToAmount(paymentCents(invoice.number(u"DueAmount"_s)) + sum));
        const QString status = invoice.status();
        changes.insert(u"Status"_s, status == u"Paid"_s ? u"PartiallyPaid"_s : status);
        result.append(invoice.updated(changes));
    }
    return result;
}

} // namespace app
