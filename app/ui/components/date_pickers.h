#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QTime>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;
class QWidget;

#include "ui/components/dialog_frame.h"

// Date and time pickers, each a small modal dialog awaited as a task. None means dismissed.
// Object names for tests and tools: "date-picker" (its calendar "date-picker-calendar"), "time-picker"
// (its editor "time-picker-time"); the buttons are "Cancel" and "OK".
namespace app {

// Opens on the value (on the nearest bound when it lies outside first..last) and completes with the
// picked day, or none when dismissed or when the context went away meanwhile.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate value, QDate first, QDate last);

// Opens on the value's time, shown as "h:mm AP"; completes with the picked time or none.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime value);

// A date field's whole change: a day from the date picker (1 January 2000 to 1 January 2100), then,
// with a time, the time picker on the old time. Dismissing either abandons the change (none).
// Without a time the picked day keeps the old value's hour and minute. Local time throughout.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, QDateTime value, bool withTime);

// The earliest and latest day a date field offers.
QDate firstPickableDate();
QDate lastPickableDate();

// The picker dialogs themselves, for tests that drive them.
class DatePickerDialog : public DialogFrame {
    Q_OBJECT

public:
    DatePickerDialog(QWidget* context, QDate value, QDate first, QDate last);
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* okButton() const { return m_ok; }
    QDate picked() const;

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_ok;
};

class TimePickerDialog : public DialogFrame {
    Q_OBJECT

public:
    TimePickerDialog(QWidget* context, QTime value);
    QTimeEdit* timeEdit() const { return m_time; }
    QPushButton* okButton() const { return m_ok; }
    QTime picked() const;

private:
    QTimeEdit* m_time;
    QPushButton* m_ok;
};

} // namespace app
