#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "ui/workspace/accounting/general_ledger_model.h"

namespace app {

// What the general ledger page holds of its own; the rows themselves are held by its model.
struct GeneralLedgerPageState {
    // Every account of the client, in the service's order.
    QList<LedgerAccount> accounts;
    std::optional<qint64> selectedAccount;
    QString accountSearch;
    QDate startDate;
    QDate endDate;
    bool salesTax = false;
    bool loadingAccounts = true;
    bool loadingLedger = false;
    bool exporting = false;
    // The first page of the current ledger load, without its rows.
    std::optional<LedgerPage> firstPage;
    qint64 pagesLoaded = 0;
    std::optional<LedgerColumn> sortColumn;
    bool ascending = true;
    std::optional<QString> error;
    std::optional<QString> exportProgress;
    std::optional<QString> exportError;

    // The period from the first of the month of today up to today.
    explicit GeneralLedgerPageState(QDate today);

    bool canSort() const { return !loadingLedger && !error && firstPage.has_value(); }
    const LedgerAccount* selected() const;
    // The accounts whose label, type and master type contain the trimmed search, ignoring case.
    QList<LedgerAccount> shownAccounts() const;
    // The progress notice's lines, given the number of rows held; empty when nothing runs.
    QStringList loadingNotice(qsizetype rowsHeld) const;
    // The notice bar's value from 0 to 1, or none while it runs without one.
    std::optional<double> loadingProgress() const;

    // The source of one ledger page (the controller's generalLedger for the page's client).
    using PageSource = std::function<QCoro::Task<LedgerPage>(LedgerQuery)>;
    // Reads one account's ledger page after page, 200 rows a request and strictly one request at
    // a time, while `wanted` passes, handing each checked page to `reader`, which answers whether
    // it still listens. A page that disagrees with the query or with the first page, or repeats a
    // row, ends the reading with FormatError "The ledger changed or returned an incomplete page.
    // Please try again."; a last page after which rows are missing with "Some ledger rows were
    // missing. Please try again."; a query that fails its check with its own FormatError.
    static QCoro::Task<> ledgerPages(PageSource source, LedgerQuery query, std::function<bool()> wanted,
                                     std::function<bool(const LedgerPage&)> reader);
};

} // namespace app
