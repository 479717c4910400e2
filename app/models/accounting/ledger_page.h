#pragma once

#include <QCborMap>
#include <QDate>
#include <QList>

#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_item.h"

namespace app {

// One page of one account's general ledger.
struct LedgerPage {
    LedgerAccount account;
    double openingBalance = 0;
    double closingBalance = 0;
    double periodDebit = 0;
    double periodCredit = 0;
    qint64 transactionCount = 0;
    qint64 totalRowCount = 0;
    qint64 pageIndex = 0;
    qint64 pageSize = 0;
    qint64 pageCount = 0;
    bool showSalesTax = false;
    QDate startDate;
    QDate endDate;
    QList<LedgerItem> items;

    // Reads in field order; the first failure ends the reading with a FormatError.
    static LedgerPage fromJson(const QCborMap& map);
    QCborMap toJson() const;

    bool operator==(const LedgerPage&) const = default;
};

} // namespace app
