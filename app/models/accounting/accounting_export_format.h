#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace app {

// The file formats of the accounting and invoice reports; crosses windows by member name.
enum class AccountingExportFormat { pdf, csv, xls };

QString label(AccountingExportFormat format);
QString fileType(AccountingExportFormat format);
QString mediaType(AccountingExportFormat format);
// The file name extension, without the dot.
QString extension(AccountingExportFormat format);
QString name(AccountingExportFormat format);
std::optional<AccountingExportFormat> accountingExportFormatFromName(const QString& name);

// Passes when the bytes look like a file of that format; otherwise throws ApiException
// "The server did not return a valid <label>. Please try again.".
void validateReportExport(const QByteArray& bytes, AccountingExportFormat format);

} // namespace app
