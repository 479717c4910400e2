/*
 * Checks the request for a ledger page and turns it into texts, and reads those texts back.
 * parameters() holds the limits, and toJson goes through it, so an invalid query throws there too
 * instead of being stored. fromJson checks just that the numbers and dates can be read.
 */
#include "models/accounting/ledger_query.h"

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

QueryItems LedgerQuery::parameters() const {
    if (accountOid < 1)
        throw FormatError(u"Choose an account."_s);
    if (startDate > endDate)
        throw FormatError(u"Start date must be on or before end date."_s);
    // The comparison is strict, so December 30, 9999 is the last end date accepted.
    if (!(endDate < QDate(9999, 12, 31)))
        throw FormatError(u"End date must be earlier than December 31, 9999."_s);
    // Pages count from 0, and both 1 and 200 rows are accepted.
    if (pageSize < 1 || pageSize > 200 || pageIndex < 0)
        throw FormatError(u"Choose a valid page and 1–200 rows per page."_s);
    return {{u"accountOid"_s, QString::number(accountOid)},
            {u"startDate"_s, accountingDate(startDate)},
            {u"endDate"_s, accountingDate(endDate)},
            {u"showSalesTax"_s, showSalesTax ? u"true"_s : u"false"_s},
            {u"pageIndex"_s, QString::number(pageIndex)},
            {u"pageSize"_s, QString::number(pageSize)}};
}

QCborMap LedgerQuery::toJson() const {
    QCborMap map;
    for (const auto& [key, value] : parameters())
        map.insert(key, value);
    return map;
}

LedgerQuery LedgerQuery::fromJson(const QCborMap& map) {
    const auto wholeNumber = [&map](const QString& key) {
        bool ok = false;
        // Numbers were written as text by toJson, so they are parsed back from text; an empty or
        // non-numeric one fails under its key.
        const qint64 value = accounting_fields::text(map.value(key)).toLongLong(&ok);
        if (!ok)
            accounting_fields::fail(key);
        return value;
    };
    const auto date = [&map](const QString& key) {
        const QCborValue value = map.value(key);
        const QDate parsed = value.isString() ? QDate::fromString(value.toString(), Qt::ISODate) : QDate();
        if (!parsed.isValid())
            accounting_fields::fail(key);
        return parsed;
    };
    LedgerQuery query;
    query.accountOid = wholeNumber(u"accountOid"_s);
    query.startDate = date(u"startDate"_s);
    query.endDate = date(u"endDate"_s);
    // A text other than exactly "true" reads as false and does not fail.
    query.showSalesTax = accounting_fields::text(map.value(u"showSalesTax"_s)) == u"true"_s;
    query.pageIndex = wholeNumber(u"pageIndex"_s);
    query.pageSize = wholeNumber(u"pageSize"_s);
    return query;
}

} // namespace app
