#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"

class QVBoxLayout;

namespace app {

class PracticeController;
class TaskContextMenu;

// A column of record rows, each wrapped in the task context menu under the caller's key (a prefix
// and the Oid, or with the kind's name between). A row keeps its identity while its key is listed;
// a task's row (its menu's state belongs to its task) goes with its key, while a row of another
// kind whose record left serves a record of another kind that came in.
class TaskRows : public QWidget {
    Q_OBJECT

public:
    // Builds an empty row for any record; the update fills it in for a record.
    using BuildRow = std::function<QWidget*(const PracticeRecord&)>;
    using UpdateRow = std::function<void(QWidget*, const PracticeRecord&)>;
    TaskRows(PracticeController* controller, QString keyPrefix, BuildRow build, UpdateRow update,
             QWidget* parent = nullptr);
    // Keys as the prefix, the kind's name, "-" and the Oid.
    void setKeyedByKind(bool byKind) { m_byKind = byKind; }
    // Rows that are tap surfaces open their record with this when tapped.
    void setOnOpen(std::function<void(const PracticeRecord&)> onOpen) { m_onOpen = std::move(onOpen); }
    void setSpacing(int spacing);
    QString keyOf(const PracticeRecord& record) const;
    void setTasks(const QList<PracticeRecord>& tasks);
    QList<TaskContextMenu*> rows() const { return m_rows; }

private:
    TaskContextMenu* create(const PracticeRecord& record, const QString& key);

    QPointer<PracticeController> m_controller;
    QString m_prefix;
    BuildRow m_build;
    UpdateRow m_update;
    std::function<void(const PracticeRecord&)> m_onOpen;
    QVBoxLayout* m_layout;
    QList<TaskContextMenu*> m_rows;
    bool m_byKind = false;
};

} // namespace app
