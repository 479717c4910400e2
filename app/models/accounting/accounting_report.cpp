/*
 * Keeps the fixed facts of each report in one table and builds the query that asks the service for
 * it. The small accessors read a report's row through info(), the lookup by name searches the
 * rows, and the menu list copies their order. parameters() refuses bad input before it builds
 * anything, then picks the date keys by the kind of report.
 */
#include "models/accounting/accounting_report.h"

#include <array>

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

struct ReportInfo {
    AccountingReport report;
    const char16_t* name;
    const char16_t* label;
    const char16_t* title;
    bool ranged;
};

// Rows must stand in the enum's order, because info() uses the enumerator's value as the index:
// cashFlow has the value 5, so its row is reports[5]. A misplaced row would give one report
// another's texts, and a new enumerator needs its row here and a larger array size.
constexpr std::array<ReportInfo, 12> reports{{
    {AccountingReport::profitAndLoss, u"profitAndLoss", u"P&L", u"Profit and Loss", true},
    {AccountingReport::balanceSheet, u"balanceSheet", u"BS", u"Balance Sheet", false},
    {AccountingReport::agedPayables, u"agedPayables", u"A/P", u"Aged Payables", false},
    {AccountingReport::agedReceivables, u"agedReceivables", u"A/R", u"Aged Receivables", false},
    {AccountingReport::trialBalance, u"trialBalance", u"TB", u"Trial Balance", false},
    {AccountingReport::cashFlow, u"cashFlow", u"CF", u"Cash Flow Report", true},
    {AccountingReport::salesTax, u"salesTax", u"Tax", u"Sales Tax", true},
    {AccountingReport::pd7a, u"pd7a", u"PD7A", u"PD7A Report", true},
    {AccountingReport::salesSummary, u"salesSummary", u"Sales S", u"Sales By Customer Summary", true},
    {AccountingReport::salesDetail, u"salesDetail", u"Sales D", u"Sales By Customer Detail", true},
    {AccountingReport::purchasesSummary, u"purchasesSummary", u"Purch S", u"Purchases By Vendor Summary",
     true},
    {AccountingReport::purchasesDetail, u"purchasesDetail", u"Purch D", u"Purchases By Vendor Detail", true},
}};

const ReportInfo& info(AccountingReport report) {
    // The index is not checked, so the value must be one of the enumerators.
    return reports[std::size_t(report)];
}

} // namespace

const QList<AccountingReport>& accountingReports() {
    // Built on the first call and kept, so callers can hold on to the reference.
    static const QList<AccountingReport> all = [] {
        QList<AccountingReport> list;
        for (const ReportInfo& report : reports)
            list.append(report.report);
        return list;
    }();
    return all;
}

QString label(AccountingReport report) {
    return QString::fromUtf16(info(report).label);
}

QString title(AccountingReport report) {
    return QString::fromUtf16(info(report).title);
}

bool ranged(AccountingReport report) {
    return info(report).ranged;
}

QString name(AccountingReport report) {
    return QString::fromUtf16(info(report).name);
}

// Compares the member name exactly, not the label: "trialBalance" is found, "TB" is not.
std::optional<AccountingReport> accountingReportFromName(const QString& text) {
    for (const ReportInfo& report : reports) {
        if (QString::fromUtf16(report.name) == text)
            return report.report;
    }
    return std::nullopt;
}

QueryItems parameters(AccountingReport report, const QDate& endDate, std::optional<qint64> salesTaxOid,
                      const QDate& startDate, AccountingExportFormat format) {
    // Equal dates pass and give a one-day range. For a report that is not ranged, the start date
    // is neither checked nor sent.
    if (ranged(report) && startDate > endDate)
        throw FormatError(u"Start date must be on or before end date."_s);
    // This check also guards the dereference of salesTaxOid at the end; other reports may leave it
    // empty.
    if (report == AccountingReport::salesTax && (!salesTaxOid || *salesTaxOid <= 0))
        throw FormatError(u"Choose a sales tax."_s);
    QueryItems query{{u"fileType"_s, fileType(format)}};
    // pd7a is itself ranged, so it must be tested before the general ranged branch, or it would be
    // sent under the wrong keys.
    if (report == AccountingReport::pd7a) {
        query.append({u"StartDates"_s, accountingDate(startDate)});
        query.append({u"EndDates"_s, accountingDate(endDate)});
    } else if (ranged(report)) {
        query.append({u"Start Date"_s, accountingDate(startDate)});
        query.append({u"End Date"_s, accountingDate(endDate)});
    } else if (report == AccountingReport::trialBalance) {
        query.append({u"Date"_s, accountingDate(endDate)});
    } else {
        // A balance sheet at 31 March 2024 as PDF gives fileType=Pdf and As Of Date=2024-03-31.
        query.append({u"As Of Date"_s, accountingDate(endDate)});
    }
    if (report == AccountingReport::salesTax)
        query.append({u"Sales Tax"_s, QString::number(*salesTaxOid)});
    return query;
}

} // namespace app
