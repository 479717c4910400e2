#include "ui/workspace/records/task_context_menu.h"

#include <QVBoxLayout>

#include "state/practice_controller.h"

namespace app {

TaskContextMenu::TaskContextMenu(PracticeRecord record, PracticeController* controller, QWidget* child,
                                 QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_controller(controller)
    , m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void TaskContextMenu::setRecord(PracticeRecord record) {
    m_record = std::move(record);
}

} // namespace app
