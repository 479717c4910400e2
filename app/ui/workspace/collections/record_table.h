#pragma once

#include <functional>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "ui/workspace/collections/in_view.h"

namespace app {

class PracticeController;
class RecordTableRow;
class TaskContextMenu;

// The rows of a record list, in display order.
class RecordRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<PracticeRecord> records);
    const QList<PracticeRecord>& records() const { return m_records; }
    const PracticeRecord& record(int row) const { return m_records.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PracticeRecord> m_records;
};

// What the rows of a table do.
struct RecordTableActions {
    // A click on a row, "View invoice".
    std::function<void(const PracticeRecord&)> onOpen;
    // Given on a task table: rows lead with a completion box.
    std::function<void(const PracticeRecord&)> onToggleTask;
    // Given on a client table: a double-click opens the client in a tab.
    std::function<void(const PracticeRecord&)> onOpenClientTab;
};

// A table of records of one kind: wide from 720 of its own width, else compact. It is as tall as
// all its rows but builds only the rows in view of the scroll area around it, all of one height.
class RecordTable : public QWidget {
    Q_OBJECT

public:
    RecordTable(RecordKind kind, PracticeController* controller, RecordTableActions actions,
                QWidget* parent = nullptr);
    ~RecordTable() override;

    RecordKind kind() const { return m_kind; }
    RecordRowsModel* model() const { return m_model; }
    void setRecords(QList<PracticeRecord> records);
    // Brings the built rows up to date with the controller (pending keys, balances, errors).
    void render();

    bool isWide() const { return width() >= wideFrom; }
    int rowHeight() const { return rowHeight(isWide()); }
    int headerHeight() const;
    // The rows built now, in display order; each is the row's TaskContextMenu wrapper.
    QList<QWidget*> builtRows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int wideFrom = 720;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int rowHeight(bool wide) const;
    void measureRows();
    void layoutRows();
    void rebuildHeader();

    RecordKind m_kind;
    QPointer<PracticeController> m_controller;
    RecordTableActions m_actions;
    RecordRowsModel* m_model;
    QWidget* m_header = nullptr;
    bool m_headerWide = false;
    ScrollFollower m_scroll;
    // Built rows by record id; a row keeps its identity while its record stays in view.
    QHash<QString, TaskContextMenu*> m_rows;
    bool m_rowsWide = false;
    // Extra currency lines beyond the first on a client table, so every row fits.
    int m_extraLines = 0;
    bool m_laying = false;
};

} // namespace app
