/*
 * Suspends the caller until the manager closes, then deletes it, unless it was already destroyed
 * during the wait, which the QPointer detects.
 */
#include "ui/workspace/work_plans/work_templates_dialog.h"

#include <QPointer>

#include "ui/workspace/work_plans/work_template_manager.h"

namespace app {

QCoro::Task<> showWorkTemplates(QWidget* context, PracticeController* controller) {
    QPointer<WorkTemplateManager> manager = new WorkTemplateManager(context, controller);
    co_await openDialog(manager);
    if (manager)
        manager->deleteLater();
}

} // namespace app
