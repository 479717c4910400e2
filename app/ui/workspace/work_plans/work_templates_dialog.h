#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace app {

class PracticeController;

// Opens the work template manager over the context's window (window-modal; a click outside closes
// it) and completes, with no value, when it closes.
QCoro::Task<> showWorkTemplates(QWidget* context, PracticeController* controller);

} // namespace app
