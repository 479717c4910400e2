#include "ui/workspace/work_plans/work_templates_dialog.h"

#include "state/practice_controller.h"
#include "ui/components/placeholder_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

QCoro::Task<> showWorkTemplates(QWidget* context, PracticeController*) {
    co_await showPlaceholderDialog(context, u"work-templates-dialog"_s, u"Work templates"_s);
}

} // namespace app
