#include "ui/workspace/accounting/invoice_report_dialog.h"

#include "state/practice_controller.h"
#include "ui/components/placeholder_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

QCoro::Task<> showInvoiceReport(QWidget* context, PracticeController*, PracticeRecord) {
    co_await showPlaceholderDialog(context, u"invoice-report-dialog"_s, u"Invoice Report"_s);
}

} // namespace app
