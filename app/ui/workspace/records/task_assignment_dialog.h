#pragma once

#include <QCoro/QCoroTask>

#include "models/practice/practice_record.h"

class QWidget;

namespace app {

class PracticeController;

// Opens "Assign task" for one saved task over the context's window (window-modal; a click outside
// does not close it) and completes when it closes, after a save or a cancel. Shows no toast.
QCoro::Task<> showTaskAssignment(QWidget* context, PracticeController* controller, PracticeRecord task);

} // namespace app
