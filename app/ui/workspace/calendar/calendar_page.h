#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

namespace app {

class PracticeController;

// The Calendar page: deadlines by month with a day agenda. The shell builds a new page whenever
// the date it is opened at changes.
class CalendarPage : public QWidget {
    Q_OBJECT

public:
    CalendarPage(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpen,
                 std::function<void(const QDateTime&)> onCreateTask,
                 std::optional<QDateTime> initialDate = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QDateTime>& initialDate() const { return m_initialDate; }

private:
    QPointer<PracticeController> m_controller;
    std::function<void(const PracticeRecord&)> m_onOpen;
    std::function<void(const QDateTime&)> m_onCreateTask;
    std::optional<QDateTime> m_initialDate;
};

} // namespace app
