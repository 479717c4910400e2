#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include "models/accounting/accounting_export_format.h"
#include "models/accounting/tax_slip_download.h"

class QWidget;

namespace app {

// Saving files where the user chooses, through the file dialogs of the parent's window (opened
// window-modal over it and awaited). Both suggest a cleaned name (see safeFileName), write in one
// step, give true when saved and false when the user cancelled, and fail with an ApiException
// worded for the user when the dialog or the write fails.

// Title "Export <label>", the name followed by the format's extension, only that extension
// offered. Fails with "Unable to save the file. Choose another location and try again.".
QCoro::Task<bool> saveAccountingExport(QWidget* parent, QByteArray bytes, AccountingExportFormat format,
                                       QString name);

// Title "Save tax slips", the download's own name (or "TaxSlips." and the extension of its content
// type), only its extension offered when it is pdf, zip or xml. Fails with "Unable to save the
// tax slips. Choose another location and try again.".
QCoro::Task<bool> saveTaxSlipDownload(QWidget* parent, TaxSlipDownload download);

// The name to suggest for a downloaded slip file: the content disposition's name when it is
// usable and has the fallback's extension, else the fallback.
QString taxSlipFilename(const std::optional<QString>& contentDisposition, const QString& fallback);

// Passes when the bytes are a file of the kind ("pdf", "zip" or "xml"); otherwise throws
// ApiException "Quorvane did not return a valid <KIND> tax slip file. Please try again.".
void validateTaxSlipDownload(const QByteArray& bytes, const QString& kind);

} // namespace app
