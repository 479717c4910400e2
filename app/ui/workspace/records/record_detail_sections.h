#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "ui/components/tap_surface.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class RecordDetail;
class TaskContextMenu;

// A double in its shortest decimal text form, a whole one with one decimal ("2.0", "1.5").
QString decimalText(double value);
// "Not set", or the short date, " · " and the time of day.
QString detailDateTime(const std::optional<QDateTime>& value);
// The loaded tasks of a work by position, then by Oid as text.
QList<PracticeRecord> orderedWorkTasks(const QList<PracticeRecord>& tasks);

// Label and value rows; a row with an empty value is left out. Updated in place while the rows
// keep their labels.
class InfoRows : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString label;
        QString value;
        // Makes the row a link.
        std::function<void()> onTap = {};
        QString objectName = {};
    };

    explicit InfoRows(QWidget* parent = nullptr);
    void setRows(const QList<Row>& rows);

private:
    QVBoxLayout* m_layout;
    QString m_shape;
    QList<QLabel*> m_values;
    QList<std::function<void()>> m_taps;
};

// One related record: its completion, title and status, for a task its assignee, and an arrow.
// Tapping it opens the record in the detail. It draws its icons and texts itself and places the
// assignee button: a new text repaints the row alone, never changes the height of the list it sits
// in, so a long list is not laid out again.
class RelatedRow : public TapSurface {
    Q_OBJECT

public:
    RelatedRow(RecordDetail* detail, QWidget* parent = nullptr);
    // While the detail is locked the assignee button is disabled.
    void setRecord(const PracticeRecord& record, bool locked);
    void setLocked(bool locked);
    const PracticeRecord& record() const { return m_record; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Places the assignee button if its text changed while the row was far from view.
    void catchUp();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void arrangeWhenShown();
    QRect titleRect() const;
    QRect statusRect() const;

    RecordDetail* m_detail;
    PracticeRecord m_record;
    QPushButton* m_assign = nullptr;
    // What the row shows, to leave it alone when a notification changed nothing of it.
    QString m_title;
    QString m_status;
    QString m_assignText;
    bool m_complete = false;
    bool m_enabled = true;
    bool m_drawn = false;
    bool m_arrangeLater = false;
    // Worked out again when the row or its button takes a new look, not for a new text.
    mutable int m_hintHeight = -1;
    mutable int m_titleHeight = 0;
    mutable int m_statusHeight = 0;
    mutable QFont m_titleFont;
    mutable QFont m_statusFont;
    // The title as drawn, for the width and text it was cut for.
    mutable QStringList m_titleLines;
    mutable QString m_titleLinesFor;
    mutable int m_titleLinesWidth = -1;
};

// A related row in its task context menu, named "related-task-menu-<kind>-<Oid>".
TaskContextMenu* relatedRow(RecordDetail* detail, const PracticeRecord& record, QWidget* parent);

// A caption with the count and "Add", then the rows of the related records (kept by Oid across
// renders), or "No … added yet.". Rows far outside the scrolled view take new texts without asking
// to be painted; they are painted as they come near.
class RelatedSection : public QWidget {
    Q_OBJECT

public:
    RelatedSection(RecordDetail* detail, QString caption, RecordKind kind, QWidget* parent = nullptr);
    // The client or work a new record is preset to.
    void setRecords(const QList<PracticeRecord>& records, std::optional<PracticeRecord> client,
                    std::optional<PracticeRecord> work);
    QList<TaskContextMenu*> rows() const { return m_order; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNearRowsOnly();

    QPointer<QWidget> m_viewport;
    RecordDetail* m_detail;
    QString m_caption;
    RecordKind m_kind;
    QLabel* m_title;
    QPushButton* m_add;
    QLabel* m_empty;
    QVBoxLayout* m_rows;
    QHash<QString, TaskContextMenu*> m_byKey;
    QList<TaskContextMenu*> m_order;
    // The Oids of m_order's records, as read.
    QList<QCborValue> m_oids;
    std::optional<PracticeRecord> m_client;
    std::optional<PracticeRecord> m_work;
};

// The body of the detail for one kind; built once per record shown and brought up to date by
// render() with the freshest copy of the record.
class DetailBody : public QWidget {
    Q_OBJECT

public:
    static DetailBody* create(RecordDetail* detail, const PracticeRecord& record);
    virtual void render(const PracticeRecord& record) = 0;

protected:
    DetailBody(RecordDetail* detail);
    RecordDetail* m_detail;
};

} // namespace app
