/*
 * Loads received payments, their details, accounts, currencies and account types, and saves
 * accounts and payments. The reads join a fixed query to an entity set name. savePayment does the
 * most work: it takes the draft's JSON, matches its detail lines with the ones stored earlier,
 * binds the references and sends payment and details in one write.
 */
#include <QCborArray>

#include "data/practice/practice_repository.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Accepts ASCII digits with a value from 1 up to the unsigned 64-bit limit. The loop is needed
// because the conversion by itself tolerates surrounding spaces and a leading plus. "12" passes;
// an empty text, "0" and "12a" do not.
bool wholeNumberOfAtLeastOne(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok, 10);
    return ok && number >= 1;
}

QueryItems paymentsQuery() {
    return {
        {u"$select"_s,
         u"Oid,EventDate,ReferenceNo,PaymentType,TotalAmount,Cleared,Status,ExchangeRate,TotalAfterExchange,UnmatchedAmount,StripeCheckoutId"_s},
        {u"$expand"_s,
         u"Client($select=Oid,CompanyName;$expand=Currency($select=CurrencyName)),Bank($select=Oid,AccountName;$expand=Currency($select=CurrencyName))"_s},
        {u"$orderby"_s, u"EventDate desc,Oid"_s}};
}

// The id is joined into the filter as it stands, so the caller must have checked it first, as
// receivePaymentDetails does.
QueryItems paymentDetailsQuery(const QString& paymentId) {
    return {{u"$select"_s, u"Oid,Date,DueAmount,AmountReceived,Discount"_s},
            {u"$expand"_s, u"Invoice($select=Oid,InvoiceNo)"_s},
            {u"$filter"_s, u"ReceivePayments/Oid eq "_s + paymentId},
            {u"$orderby"_s, u"Date,Oid"_s}};
}

QueryItems accountsQuery() {
    return {{u"$select"_s, u"Oid,AccountName,Status"_s},
            {u"$expand"_s, u"AccountType($select=Oid,Name),Currency($select=Oid,CurrencyName)"_s},
            {u"$orderby"_s, u"AccountName,Oid"_s}};
}

QueryItems currenciesQuery() {
    return {{u"$select"_s, u"Oid,CurrencyName"_s}, {u"$orderby"_s, u"Oid"_s}};
}

QueryItems accountTypesQuery() {
    return {{u"$select"_s, u"Oid,Name"_s}, {u"$orderby"_s, u"Name,Oid"_s}};
}

} // namespace

QCoro::Task<QList<ReceivedPayment>> PracticeRepository::receivePayments() {
    co_return co_await fetchModels<ReceivedPayment>(u"ReceivePayments"_s, paymentsQuery());
}

QCoro::Task<QList<QCborMap>> PracticeRepository::receivePaymentDetails(QString paymentId) {
    // The id goes into a filter expression and may come from another window: digits only.
    if (!wholeNumberOfAtLeastOne(paymentId))
        throw ApiException(u"Choose a saved payment to view its details."_s);
    co_return co_await fetchCollection(u"ReceivePaymentsDetail"_s, paymentDetailsQuery(paymentId));
}

QCoro::Task<QList<PaymentAccount>> PracticeRepository::paymentAccounts() {
    co_return co_await fetchModels<PaymentAccount>(u"Accounts"_s, accountsQuery());
}

QCoro::Task<QList<QCborMap>> PracticeRepository::paymentCurrencies() {
    co_return co_await fetchCollection(u"Currency"_s, currenciesQuery());
}

QCoro::Task<QList<QCborMap>> PracticeRepository::paymentAccountTypes() {
    co_return co_await fetchCollection(u"AccountType"_s, accountTypesQuery());
}

QCoro::Task<> PracticeRepository::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    QCborMap body = values;
    bindReference(body, u"AccountType"_s, u"AccountType"_s);
    bindReference(body, u"Currency"_s, u"Currency"_s);
    co_await writeEntity(u"Accounts"_s, accountId, body);
}

// With a paymentId the draft's lines are matched by invoice to earlierAllocations. Say invoices 5
// and 6 were stored as details 11 and 12, and the draft now holds 5 and 8. The write then carries
// invoice 5 with Oid 11, invoice 8 without an Oid, and Oid 12 with zero amounts. Without a
// paymentId the earlier allocations are not looked at.
QCoro::Task<> PracticeRepository::savePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                                              QList<PaymentAllocation> earlierAllocations) {
    QCborMap body = draft.toJson();
    QCborArray details = body.value(u"Details"_s).toArray();
    if (paymentId) {
        // Invoices still on the draft. Earlier details whose invoice is not in this set are zeroed
        // further down.
        QSet<QString> kept;
        for (const PaymentAllocation& allocation : std::as_const(draft.allocations))
            kept.insert(allocation.invoiceId);
        for (qsizetype i = 0; i < details.size(); ++i) {
            QCborMap detail = details.at(i).toMap();
            // Any Oid from the draft is dropped, so on an edit a detail's Oid can come only from
            // the matching earlier allocation.
            detail.remove(u"Oid"_s);
            // Read while Invoice is still a nested map with an Oid, which is why the references
            // are bound in a later loop and not here.
            const QString invoiceId = jsonValueText(detail.value(u"Invoice"_s).toMap().value(u"Oid"_s));
            for (const PaymentAllocation& earlier : std::as_const(earlierAllocations)) {
                // An earlier allocation without a detailOid has no stored line to update and is
                // passed over. With no match the detail goes out without an Oid.
                if (earlier.invoiceId == invoiceId && earlier.detailOid) {
                    // Put "Oid" first, where a stored detail carries it.
                    QCborMap withOid;
                    withOid.insert(u"Oid"_s, integerOrText(*earlier.detailOid));
                    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it)
                        withOid.insert(it.key(), it.value());
                    detail = withOid;
                    break;
                }
            }
            // The detail taken out above is a copy, so changes count only once it is put back.
            details[i] = detail;
        }
        // Details of invoices taken off the payment are zeroed, not deleted.
        for (const PaymentAllocation& earlier : std::as_const(earlierAllocations)) {
            if (!earlier.detailOid || kept.contains(earlier.invoiceId))
                continue;
            QCborMap zeroed;
            zeroed.insert(u"Oid"_s, integerOrText(*earlier.detailOid));
            zeroed.insert(u"AmountReceived"_s, 0);
            zeroed.insert(u"Discount"_s, 0);
            details.append(zeroed);
        }
    }
    // Runs for new and edited payments alike, and after the zeroed lines are appended, so they go
    // through the same binding. The array is a copy too and must go back into the body before the
    // write.
    for (qsizetype i = 0; i < details.size(); ++i) {
        QCborMap detail = details.at(i).toMap();
        bindReference(detail, u"Invoice"_s, u"Invoice"_s);
        bindReference(detail, u"Client"_s, u"Client"_s);
        details[i] = detail;
    }
    body.insert(u"Details"_s, details);
    // The one reference here whose entity set has another name than the field: Bank points into
    // Accounts.
    bindReference(body, u"Bank"_s, u"Accounts"_s);
    bindReference(body, u"Client"_s, u"Client"_s);
    co_await writeEntity(u"ReceivePayments"_s, paymentId, body);
}

} // namespace app
