/*
 * Reads one page of an account's ledger with its account, totals, paging numbers, dates and rows,
 * and writes the same shape back. The account and each row are handed to their own types, and a
 * failure in one of them ends the reading of the whole page. No check compares the totals or
 * counts with the rows.
 */
#include "models/accounting/ledger_page.h"

#include <QCborArray>

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Reads a date the page cannot do without. A text under ten characters becomes an invalid date at
// once, a longer one is cut to its first ten, so "2024-01-31T00:00:00" gives January 31, and an
// invalid result fails under the key's name.
QDate pageDate(const QCborMap& map, const QString& key) {
    const QString text = accounting_fields::text(map, key);
    const QDate date = text.size() >= 10 ? QDate::fromString(text.left(10), Qt::ISODate) : QDate();
    if (!date.isValid())
        accounting_fields::fail(key);
    return date;
}

} // namespace

LedgerPage LedgerPage::fromJson(const QCborMap& map) {
    using namespace accounting_fields;
    LedgerPage page;
    const QCborValue account = accountingField(map, u"Account"_s);
    // A missing account reads as no map and fails here, before its fields are looked at.
    if (!account.isMap())
        fail(u"Account"_s);
    page.account = LedgerAccount::fromJson(account.toMap());
    page.openingBalance = number(map, u"OpeningBalance"_s);
    page.closingBalance = number(map, u"ClosingBalance"_s);
    page.periodDebit = number(map, u"PeriodDebit"_s);
    page.periodCredit = number(map, u"PeriodCredit"_s);
    page.transactionCount = whole(map, u"TransactionCount"_s);
    page.totalRowCount = whole(map, u"TotalRowCount"_s);
    page.pageIndex = whole(map, u"PageIndex"_s);
    page.pageSize = whole(map, u"PageSize"_s);
    page.pageCount = whole(map, u"PageCount"_s);
    page.showSalesTax = exactlyTrue(map, u"ShowSalesTax"_s);
    page.startDate = pageDate(map, u"StartDate"_s);
    page.endDate = pageDate(map, u"EndDate"_s);
    const QCborValue items = accountingField(map, u"Items"_s);
    if (!items.isArray())
        fail(u"Items"_s);
    for (const QCborValue& item : items.toArray()) {
        // One element that is not an object refuses the page instead of being skipped, so a reader
        // never gets a page with silently dropped rows.
        if (!item.isMap())
            fail(u"Items"_s);
        page.items.append(LedgerItem::fromJson(item.toMap()));
    }
    return page;
}

QCborMap LedgerPage::toJson() const {
    QCborArray rows;
    for (const LedgerItem& item : items)
        rows.append(item.toJson());
    return QCborMap{{u"Account"_s, account.toJson()},
                    {u"StartDate"_s, accountingDate(startDate)},
                    {u"EndDate"_s, accountingDate(endDate)},
                    {u"ShowSalesTax"_s, showSalesTax},
                    {u"OpeningBalance"_s, openingBalance},
                    {u"ClosingBalance"_s, closingBalance},
                    {u"PeriodDebit"_s, periodDebit},
                    {u"PeriodCredit"_s, periodCredit},
                    {u"TransactionCount"_s, transactionCount},
                    {u"TotalRowCount"_s, totalRowCount},
                    {u"PageIndex"_s, pageIndex},
                    {u"PageSize"_s, pageSize},
                    {u"PageCount"_s, pageCount},
                    {u"Items"_s, rows}};
}

} // namespace app
