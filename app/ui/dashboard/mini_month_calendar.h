#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QDate>
#include <QList>
#include <QSet>
#include <QWidget>

#include "models/practice/practice_record.h"

class QAbstractButton;
class QLabel;

namespace app {

class CircleAction;
class MiniDayCell;

// A compact Monday-first month grid: a dot on the days an open task is due, today filled, each day
// a button that hands its date to the caller. The shown month is its own: the date it starts from
// is read once, so a caller that wants another month builds a new calendar.
class MiniMonthCalendar : public QWidget {
    Q_OBJECT

public:
    MiniMonthCalendar(QList<PracticeRecord> tasks, std::function<void(const QDate&)> onSelectDay, bool dark,
                      std::optional<QDate> initialDate, std::function<QDate()> today,
                      QWidget* parent = nullptr);

    // The days on which an open task of the list is due, in one pass.
    static QSet<QDate> markedDays(const QList<PracticeRecord>& tasks);
    // Monday 0 to Sunday 6.
    static int leadingBlanks(const QDate& month);
    static int rowCount(const QDate& month);

    void setTasks(const QList<PracticeRecord>& tasks);
    // The same, from days a caller has already gathered.
    void setMarkedDays(QSet<QDate> days);
    void showPreviousMonth();
    void showNextMonth();
    void render();

    QDate month() const { return m_month; }
    QString title() const;
    int rows() const { return rowCount(m_month); }
    bool isMarked(const QDate& day) const { return m_marked.contains(day); }
    // The button of a day of the shown month, else null.
    QAbstractButton* dayButton(const QDate& day) const;

private:
    std::function<void(const QDate&)> m_onSelectDay;
    std::function<QDate()> m_today;
    bool m_dark;
    QDate m_month;
    QSet<QDate> m_marked;
    QLabel* m_title;
    CircleAction* m_previous;
    CircleAction* m_next;
    std::array<MiniDayCell*, 42> m_cells{};
};

} // namespace app
