#pragma once

#include <QCoro/QCoroTask>

#include "models/practice/practice_record.h"

class QWidget;

namespace app {

class PracticeController;

// Opens the invoice report of the invoice in a dialog over the context's window; completes when it
// closes.
QCoro::Task<> showInvoiceReport(QWidget* context, PracticeController* controller, PracticeRecord invoice);

} // namespace app
