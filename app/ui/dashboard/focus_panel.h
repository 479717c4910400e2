#pragma once

#include <functional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"
#include "ui/dashboard/dashboard_figures.h"

class QLabel;
class QPushButton;

namespace app {

class MiniMonthCalendar;
class PracticeController;
class ProgressRing;
class TaskRows;

// The dark panel beside the Overview's main column: today's counter and ring, the next three
// tasks, a month calendar and shortcuts to a new task and the calendar page.
class FocusPanel : public QWidget {
    Q_OBJECT

public:
    FocusPanel(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpenRecord,
               std::function<void(const QDateTime&)> onOpenCalendar, std::function<void()> onNewTask,
               QWidget* parent = nullptr);

    void render();

    const dashboard::FocusFigures& figures() const { return m_figures; }
    QString counter() const;
    QString label() const;
    double ring() const;
    bool showsBreathingRoom() const;
    TaskRows* rows() const { return m_rows; }
    MiniMonthCalendar* calendar() const { return m_calendar; }

private:
    QPointer<PracticeController> m_controller;
    std::function<void(const QDateTime&)> m_onOpenCalendar;
    QDateTime m_now;
    dashboard::FocusFigures m_figures;
    QLabel* m_date;
    QLabel* m_counter;
    ProgressRing* m_ring;
    QLabel* m_upNext;
    TaskRows* m_rows;
    QLabel* m_breathing;
    MiniMonthCalendar* m_calendar;
};

} // namespace app
