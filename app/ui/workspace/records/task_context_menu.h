#pragma once

#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

namespace app {

class PracticeController;

// Wraps a row or card: for a task it adds the task's context menu (secondary click or long press);
// for any other record it shows the child unchanged. Callers give each instance its own identity
// (object name) per record.
class TaskContextMenu : public QWidget {
    Q_OBJECT

public:
    TaskContextMenu(PracticeRecord record, PracticeController* controller, QWidget* child,
                    QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    const PracticeRecord& record() const { return m_record; }
    void setRecord(PracticeRecord record);

private:
    PracticeRecord m_record;
    QPointer<PracticeController> m_controller;
    QWidget* m_child;
};

} // namespace app
