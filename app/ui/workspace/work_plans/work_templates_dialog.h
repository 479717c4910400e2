#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace app {

class PracticeController;

// Opens the work template manager as a dialog over the context's window; completes when it closes.
QCoro::Task<> showWorkTemplates(QWidget* context, PracticeController* controller);

} // namespace app
