/*
 * Gets a report's bytes, from the PDF already held or by a request, and saves them, and words the
 * message for a failed export.
 */
#include "ui/workspace/accounting/report_export.h"

#include <utility>

#include "data/accounting/accounting_files.h"
#include "ui/workspace/accounting/accounting_error.h"

using namespace Qt::StringLiterals;

namespace app {

QCoro::Task<> exportShownReport(QPointer<QWidget> owner, AccountingExportFormat format,
                                std::optional<QByteArray> held,
                                std::function<QCoro::Task<QByteArray>()> fetch, QString name,
                                std::function<bool()> stillAsked) {
    QByteArray bytes;
    if (format == AccountingExportFormat::pdf && held)
        bytes = std::move(*held);
    else
        bytes = co_await fetch();
    // The owner is tested first, because `stillAsked` may use it. A report that went or was
    // replaced during the fetch opens no save step.
    if (owner && stillAsked())
        co_await saveAccountingExport(owner, bytes, format, name);
}

QString exportFailureMessage(AccountingExportFormat format, const std::exception_ptr& failure) {
    return u"Unable to export "_s + label(format) + u". "_s + accountingError(failure);
}

} // namespace app
