/*
 * Turns one ledger row into a typed item and back into a map. Ids, date and sales tax may be
 * absent: a missing entry and a null one both read as an empty optional, and toJson writes null
 * for it, so a row keeps its gaps on the way through. A bad id ends the reading, while a date that
 * does not parse just leaves the row undated.
 */
#include "models/accounting/ledger_item.h"

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Ids must be JSON whole numbers: 7.0 or "7" are refused rather than guessed at.
std::optional<qint64> optionalId(const QCborMap& map, const QString& key) {
    const QCborValue value = accountingField(map, key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A JSON 42 passes here, while 42.5 or a text goes to fail, which names the key at fault.
    if (!value.isInteger())
        accounting_fields::fail(key);
    return value.toInteger();
}

QCborValue orNull(const std::optional<qint64>& value) {
    return value ? QCborValue(*value) : QCborValue(nullptr);
}

} // namespace

LedgerItem LedgerItem::fromJson(const QCborMap& map) {
    using namespace accounting_fields;
    LedgerItem item;
    item.key = text(map, u"Key"_s);
    item.transactionOid = optionalId(map, u"TransactionOid"_s);
    item.documentId = optionalId(map, u"DocumentId"_s);
    const QCborValue date = accountingField(map, u"Date"_s);
    if (!date.isUndefined() && !date.isNull()) {
        const QString dateText = text(date);
        // Cuts a time off the text before parsing: "2024-03-05T00:00:00" is read as "2024-03-05".
        const QDate parsed =
            QDate::fromString(dateText.size() >= 10 ? dateText.left(10) : dateText, Qt::ISODate);
        if (parsed.isValid())
            item.date = parsed;
    }
    item.entryType = text(map, u"EntryType"_s);
    item.description = text(map, u"Description"_s);
    item.splitAccount = text(map, u"SplitAccount"_s);
    item.debit = number(map, u"Debit"_s);
    item.credit = number(map, u"Credit"_s);
    // Kept apart from the plain amounts so that a row without sales tax stays distinct from one
    // whose tax is 0.
    const QCborValue tax = accountingField(map, u"SalesTaxAmount"_s);
    if (!tax.isUndefined() && !tax.isNull())
        item.salesTaxAmount = number(map, u"SalesTaxAmount"_s);
    item.balance = number(map, u"Balance"_s);
    return item;
}

QCborMap LedgerItem::toJson() const {
    return QCborMap{{u"Key"_s, key},
                    {u"TransactionOid"_s, orNull(transactionOid)},
                    {u"DocumentId"_s, orNull(documentId)},
                    {u"Date"_s, date ? QCborValue(accountingDate(*date)) : QCborValue(nullptr)},
                    {u"EntryType"_s, entryType},
                    {u"Description"_s, description},
                    {u"SplitAccount"_s, splitAccount},
                    {u"Debit"_s, debit},
                    {u"Credit"_s, credit},
                    {u"SalesTaxAmount"_s, salesTaxAmount ? QCborValue(*salesTaxAmount) : QCborValue(nullptr)},
                    {u"Balance"_s, balance}};
}

} // namespace app
