/*
 * Keeps a column of record rows in step with a list, reusing widgets where it can. setTasks()
 * matches old rows to new records by key, which is stored as the row's object name, then builds,
 * refills and reorders rows until the layout follows the list. The caller's build function makes a
 * row's content and its update function fills it, for new and reused rows alike.
 */
#include "ui/workspace/records/task_rows.h"

#include <QHash>
#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/tap_surface.h"
#include "ui/workspace/records/task_context_menu.h"

namespace app {

TaskRows::TaskRows(PracticeController* controller, QString keyPrefix, BuildRow build, UpdateRow update,
                   QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_prefix(std::move(keyPrefix))
    , m_build(std::move(build))
    , m_update(std::move(update))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void TaskRows::setSpacing(int spacing) {
    m_layout->setSpacing(spacing);
}

QString TaskRows::keyOf(const PracticeRecord& record) const {
    if (m_byKind)
        return m_prefix + name(record.kind()) + u'-' + record.id();
    return m_prefix + record.id();
}

TaskContextMenu* TaskRows::create(const PracticeRecord& record, const QString& key) {
    QWidget* child = m_build(record);
    auto* row = new TaskContextMenu(record, m_controller, child, this);
    row->setObjectName(key);
    if (auto* surface = qobject_cast<TapSurface*>(child)) {
        // Reads the row's record at the time of the tap, because setTasks() may have given the row
        // another one since.
        connect(surface, &TapSurface::tapped, this, [this, row] {
            if (m_onOpen)
                m_onOpen(row->record());
        });
    }
    return row;
}

void TaskRows::setTasks(const QList<PracticeRecord>& tasks) {
    QHash<QString, TaskContextMenu*> held;
    for (TaskContextMenu* row : std::as_const(m_rows))
        held.insert(row->objectName(), row);
    QStringList keys;
    QList<TaskContextMenu*> rows(tasks.size(), nullptr);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        keys << keyOf(tasks.at(i));
        // Taken out of the hash, so what is left afterwards are the rows no longer listed, and a
        // repeated key cannot claim the same row twice.
        rows[i] = held.take(keys.last());
    }
    QList<TaskContextMenu*> spare;
    for (TaskContextMenu* row : std::as_const(held)) {
        if (row->record().kind() == RecordKind::task)
            delete row;
        else
            spare << row;
    }
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const PracticeRecord& record = tasks.at(i);
        // Only rows of non-task records are handed on, and only to non-task records, since the
        // wrapper creates its menu state at construction.
        if (!rows[i] && record.kind() != RecordKind::task && !spare.isEmpty()) {
            rows[i] = spare.takeLast();
            rows[i]->setObjectName(keys.at(i));
        }
        if (rows[i])
            rows[i]->setRecord(record);
        else
            rows[i] = create(record, keys.at(i));
        m_update(rows[i]->child(), record);
        // Rows before this index are already in place. When A, B, C becomes C, A, B, only C is
        // moved; A and B then sit at 1 and 2.
        if (m_layout->indexOf(rows[i]) != i) {
            m_layout->removeWidget(rows[i]);
            m_layout->insertWidget(int(i), rows[i]);
        }
    }
    qDeleteAll(spare);
    m_rows = rows;
}

} // namespace app
