#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "ui/dashboard/mini_month_calendar.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class CalendarCell;
class InlineNotice;
class MonthGrid;
class PracticeController;
class SurfaceCard;
class TaskRows;

// The screen state of the calendar page, set when the page is created.
struct CalendarPageState {
    // Whose agenda is shown; only its day counts, except that it goes to a new task unchanged.
    QDateTime selected;
    // The first day of the month the grid shows.
    QDate month;
};

// A dot in a kind's colour and its label.
class Legend : public QWidget {
    Q_OBJECT

public:
    Legend(const QColor& color, const QString& label, QWidget* parent = nullptr);
};

// The Calendar page: deadlines by month with a day agenda. The shell builds a new page whenever
// the date it is opened at changes.
class CalendarPage : public QWidget {
    Q_OBJECT

public:
    enum class Layout { sideBySide, stacked, narrow };

    CalendarPage(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpen,
                 std::function<void(const QDateTime&)> onCreateTask,
                 std::optional<QDateTime> initialDate = std::nullopt, QWidget* parent = nullptr);

    static constexpr int sideBySideFrom = 1100;
    static constexpr int monthCardFrom = 640;
    // A row of a grid this wide: its seventh times 1.05, within 90 to 136.
    static qreal rowHeight(qreal gridWidth);
    static QColor kindColor(RecordKind kind);
    // The day's works, tasks and invoices by due date: not complete first, then work, task, invoice.
    QList<PracticeRecord> events(const QDate& day) const;

    const std::optional<QDateTime>& initialDate() const { return m_initialDate; }
    const CalendarPageState& state() const { return m_state; }
    Layout layoutMode() const { return m_layout; }

    void showToday();
    void showPreviousMonth();
    void showNextMonth();
    void select(const QDate& day);
    void render();

    QString monthTitle() const;
    MonthGrid* grid() const { return m_grid; }
    CalendarCell* cell(const QDate& day) const;
    SurfaceCard* monthCard() const { return m_monthCard; }
    SurfaceCard* agendaCard() const { return m_agendaCard; }
    SurfaceCard* miniCard() const { return m_miniCard; }
    MiniMonthCalendar* miniCalendar() const { return m_mini; }
    InlineNotice* errorNotice() const { return m_notice; }
    QString agendaWeekday() const;
    QString agendaDay() const;
    QString agendaCount() const;
    bool agendaEmpty() const;
    TaskRows* agendaRows() const { return m_agendaRows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void rebuildMini();
    void gatherEvents();

    QPointer<PracticeController> m_controller;
    std::function<void(const PracticeRecord&)> m_onOpen;
    std::function<void(const QDateTime&)> m_onCreateTask;
    std::optional<QDateTime> m_initialDate;
    CalendarPageState m_state;
    Layout m_layout = Layout::stacked;
    bool m_arranged = false;
    // Events by day, gathered once per build for the shown month and the selected day.
    QHash<QDate, QList<PracticeRecord>> m_events;
    QScrollArea* m_scroll;
    InlineNotice* m_notice;
    QWidget* m_content;
    QGridLayout* m_contentGrid;
    SurfaceCard* m_monthCard;
    QLabel* m_monthTitle;
    MonthGrid* m_grid;
    SurfaceCard* m_agendaCard;
    QLabel* m_weekday;
    QLabel* m_day;
    QLabel* m_count;
    QLabel* m_empty;
    TaskRows* m_agendaRows;
    SurfaceCard* m_miniCard;
    QPointer<MiniMonthCalendar> m_mini;
    int m_miniKey = 0;
};

// One day of the month grid: its number, its first two events and "+N more"; a tap selects it.
class CalendarCell : public QAbstractButton {
    Q_OBJECT

public:
    CalendarCell(PracticeController* controller, QWidget* parent = nullptr);
    void present(const QDate& day, bool today, bool selected, const QList<PracticeRecord>& events);
    QDate day() const { return m_day; }
    bool isToday() const { return m_today; }
    bool isSelected() const { return m_selected; }
    QStringList entries() const;
    QString moreText() const;
    TaskRows* entryRows() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate m_day;
    bool m_today = false;
    bool m_selected = false;
    QWidget* m_number;
    TaskRows* m_entries;
    QLabel* m_more;
};

// Seven columns of day cells, Monday first, as many rows as the month needs, every row
// clamp(width / 7 × 1.05, 90, 136) high; the blanks are painted pale.
class MonthGrid : public QWidget {
    Q_OBJECT

public:
    MonthGrid(PracticeController* controller, std::function<void(const QDate&)> onSelect,
              QWidget* parent = nullptr);
    void setMonth(const QDate& month);
    QDate month() const { return m_month; }
    int rows() const;
    int leadingBlanks() const;
    qreal rowHeight() const;
    CalendarCell* cell(int index) const { return m_cells[index]; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QDate m_month;
    std::array<CalendarCell*, 42> m_cells{};
};

} // namespace app
