#pragma once

#include <QCborMap>
#include <QDate>

#include "core/api_client.h"

namespace app {

// The request of one ledger page.
struct LedgerQuery {
    qint64 accountOid = 0;
    qint64 pageIndex = 0;
    qint64 pageSize = 0;
    QDate startDate;
    QDate endDate;
    bool showSalesTax = false;

    // Checks the query (FormatError worded for the user) and gives its texts, which are both the
    // ledger request's query and the window form.
    QueryItems parameters() const;
    QCborMap toJson() const;
    // Reads the window form back; the limits are checked again only by parameters().
    static LedgerQuery fromJson(const QCborMap& map);

    bool operator==(const LedgerQuery&) const = default;
};

} // namespace app
