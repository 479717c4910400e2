#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QString>

#include "core/api_client.h"
#include "models/accounting/accounting_export_format.h"

namespace app {

// The accounting service's reports, in menu order; crosses windows by member name.
enum class AccountingReport {
    profitAndLoss,
    balanceSheet,
    agedPayables,
    agedReceivables,
    trialBalance,
    cashFlow,
    salesTax,
    pd7a,
    salesSummary,
    salesDetail,
    purchasesSummary,
    purchasesDetail,
};

const QList<AccountingReport>& accountingReports();
QString label(AccountingReport report);
// The name under which the service downloads the report.
QString title(AccountingReport report);
// A ranged report covers a start and an end date; the others are taken as of one date.
bool ranged(AccountingReport report);
QString name(AccountingReport report);
std::optional<AccountingReport> accountingReportFromName(const QString& name);

// Checks the dates and the sales tax (FormatError worded for the user) and gives the report's query.
QueryItems parameters(AccountingReport report, const QDate& endDate, std::optional<qint64> salesTaxOid,
                      const QDate& startDate, AccountingExportFormat format = AccountingExportFormat::pdf);

} // namespace app
