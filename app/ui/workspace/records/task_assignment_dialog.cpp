#include "ui/workspace/records/task_assignment_dialog.h"

#include "state/practice_controller.h"

namespace app {

QCoro::Task<> showTaskAssignment(QWidget*, PracticeController*, PracticeRecord) {
    co_return;
}

} // namespace app
