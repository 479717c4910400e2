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

// The head of a downloaded file as the format checks read it: its first 512 bytes as UTF-8
// (malformed sequences replaced), without its first byte order mark and its leading blanks,
// lower-cased.
QString downloadHead(const QByteArray& bytes);

} // namespace app
