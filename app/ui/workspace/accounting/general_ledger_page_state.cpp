/*
 * Holds the selections and load progress behind a ledger view, and fetches one account's ledger
 * page by page. The const methods derive what to show from the current fields and change nothing.
 * The paging coroutine touches none of those fields: it gets pages from a supplied source, checks
 * each against the first, and hands it to a reader callback, so a caller must record progress
 * itself.
 */
#include "ui/workspace/accounting/general_ledger_page_state.h"

#include <algorithm>

#include <QSet>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr qint64 rowsPerPage = 200;

QString changedPage() {
    return u"The ledger changed or returned an incomplete page. Please try again."_s;
}

// Amounts are compared exactly: the service sends the same totals with every page.
bool sameTotals(const LedgerPage& page, const LedgerPage& reference) {
    return page.pageCount == reference.pageCount && page.totalRowCount == reference.totalRowCount &&
           page.openingBalance == reference.openingBalance && page.periodDebit == reference.periodDebit &&
           page.periodCredit == reference.periodCredit && page.closingBalance == reference.closingBalance;
}

} // namespace

// The period starts as the month to date: a today of 17 May gives 1 May to 17 May.
GeneralLedgerPageState::GeneralLedgerPageState(QDate today)
    : startDate(today.year(), today.month(), 1)
    , endDate(today) {}

const LedgerAccount* GeneralLedgerPageState::selected() const {
    if (!selectedAccount)
        return nullptr;
    // A selected oid that is absent from the accounts list gives null, just as no selection does.
    for (const LedgerAccount& account : accounts) {
        if (account.oid == *selectedAccount)
            return &account;
    }
    return nullptr;
}

QList<LedgerAccount> GeneralLedgerPageState::shownAccounts() const {
    const QString search = accountSearch.trimmed().toLower();
    if (search.isEmpty())
        return accounts;
    // The fields are joined into one text, so a search can match across the space between label
    // and type.
    QList<LedgerAccount> shown;
    for (const LedgerAccount& account : accounts) {
        const QString haystack =
            (account.label() + u' ' + account.accountType + u' ' + account.masterAccountType).toLower();
        if (haystack.contains(search))
            shown.append(account);
    }
    return shown;
}

QStringList GeneralLedgerPageState::loadingNotice(qsizetype rowsHeld) const {
    QStringList lines;
    if (loadingAccounts)
        lines << u"Loading accounts…"_s;
    if (loadingLedger) {
        if (firstPage)
            lines << u"Loading ledger… %1 of %2 pages · %3 of %4 rows loaded"_s.arg(pagesLoaded)
                         .arg(firstPage->pageCount)
                         .arg(rowsHeld)
                         .arg(firstPage->totalRowCount);
        else
            lines << u"Loading ledger…"_s;
    }
    if (exportProgress)
        lines << *exportProgress;
    return lines;
}

// No value means there is no measurable fraction. Accounts loading or an export hides the ledger's
// fraction even while its pages arrive. With 1 of 4 pages loaded the result is 0.25.
std::optional<double> GeneralLedgerPageState::loadingProgress() const {
    if (loadingAccounts || exporting || !loadingLedger || !firstPage || firstPage->pageCount < 1)
        return std::nullopt;
    return std::clamp(double(pagesLoaded) / double(firstPage->pageCount), 0.0, 1.0);
}

// Parameters are taken by value so that they outlive each suspension. A load no longer wanted ends
// quietly, while a bad page throws FormatError, by which time the reader may already hold earlier
// pages.
QCoro::Task<> GeneralLedgerPageState::ledgerPages(PageSource source, LedgerQuery query,
                                                  std::function<bool()> wanted,
                                                  std::function<bool(const LedgerPage&)> reader) {
    QSet<QString> keys;
    std::optional<LedgerPage> reference;
    qint64 index = 0;
    do {
        if (!wanted())
            co_return;
        LedgerQuery pageQuery = query;
        pageQuery.pageIndex = index;
        pageQuery.pageSize = rowsPerPage;
        // Refused before anything is sent.
        pageQuery.parameters();

        const LedgerPage page = co_await source(pageQuery);
        // Asked again because the filters or selection may have changed during the await.
        if (!wanted())
            co_return;

        if (page.account.oid != pageQuery.accountOid || page.pageIndex != index || page.pageCount < 1 ||
            page.items.isEmpty() || page.showSalesTax != pageQuery.showSalesTax ||
            (reference && !sameTotals(page, *reference)))
            throw FormatError(changedPage());
        // Keys gather across all pages, so a row repeated on a later page is caught too.
        for (const LedgerItem& row : page.items) {
            if (keys.contains(row.key))
                throw FormatError(changedPage());
            keys.insert(row.key);
        }
        // On the last page the distinct keys must equal the total: with 3 pages and 450 rows,
        // index 2 must bring the set to 450.
        if (page.pageCount == index + 1 && keys.size() != page.totalRowCount)
            throw FormatError(u"Some ledger rows were missing. Please try again."_s);

        if (!reader(page))
            co_return;
        if (!reference) {
            reference = page;
            // Only the totals are compared; the rows are held by the reader.
            reference->items.clear();
        }
        ++index;
    } while (index < reference->pageCount);
}

} // namespace app
