/*
 * Asks for a date, a time or both in modal-style dialogs, and gives the answer back through
 * coroutines that yield an empty optional when nothing was accepted. Each dialog class sets up its
 * editor and exposes the current value; the pick functions create it, await its result, read the
 * value and then delete it. Because widgets can be destroyed during an await, every pointer used
 * afterwards is a QPointer and is checked first.
 */
#include "ui/components/date_pickers.h"

#include <algorithm>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Fixed to US English whatever the system locale, so month names and AM/PM match the English
// titles and buttons.
const QLocale& pickerLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// "Cancel" and "OK" at the footer's end.
QPushButton* addPickerActions(DialogFrame* dialog) {
    dialog->addFooterCancel();
    auto* ok = new QPushButton(u"OK"_s, dialog);
    // Makes Enter in the dialog press OK.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->footer()->addWidget(ok);
    return ok;
}

DialogFrame::Options pickerOptions(int height) {
    DialogFrame::Options options;
    options.maximumSize = QSize(360, height);
    options.closeOnOutsideClick = true;
    options.closeButton = false;
    return options;
}

} // namespace

QDate firstPickableDate() {
    return QDate(2000, 1, 1);
}

QDate lastPickableDate() {
    return QDate(2100, 1, 1);
}

DatePickerDialog::DatePickerDialog(QWidget* context, QDate value, QDate first, QDate last)
    : DialogFrame(context, pickerOptions(540))
    , m_calendar(new QCalendarWidget(this)) {
    setObjectName(u"date-picker"_s);
    setTitle(u"Select date"_s);
    m_calendar->setObjectName(u"date-picker-calendar"_s);
    m_calendar->setAccessibleName(u"Select date"_s);
    m_calendar->setLocale(pickerLocale());
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setDateRange(first, last);
    // Outside the range the calendar opens on the nearer bound.
    m_calendar->setSelectedDate(value.isValid() ? std::clamp(value, first, last) : first);
    m_calendar->setMinimumHeight(280);
    body()->addWidget(m_calendar);
    m_ok = addPickerActions(this);
    m_ok->setObjectName(u"date-picker-ok"_s);
    // Double-clicking a day or pressing Enter on it accepts at once, without OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate DatePickerDialog::picked() const {
    return m_calendar->selectedDate();
}

TimePickerDialog::TimePickerDialog(QWidget* context, QTime value)
    : DialogFrame(context, pickerOptions(300))
    , m_time(new QTimeEdit(this)) {
    setObjectName(u"time-picker"_s);
    setTitle(u"Select time"_s);
    m_time->setObjectName(u"time-picker-time"_s);
    m_time->setAccessibleName(u"Select time"_s);
    m_time->setLocale(pickerLocale());
    m_time->setDisplayFormat(u"h:mm AP"_s);
    // An invalid time starts the editor at 9:00 AM.
    m_time->setTime(value.isValid() ? value : QTime(9, 0));
    m_time->setMinimumHeight(48);
    body()->addWidget(m_time);
    m_ok = addPickerActions(this);
    m_ok->setObjectName(u"time-picker-ok"_s);
}

QTime TimePickerDialog::picked() const {
    return m_time->time();
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate value, QDate first, QDate last) {
    // Becomes null if the dialog is destroyed during the wait, in which case the result is empty
    // and there is nothing left to delete.
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(context, value, first, last);
    const std::optional<int> result = co_await openDialog(dialog);
    std::optional<QDate> picked;
    if (dialog) {
        // An empty result never equals Accepted, so a dialog that ended without an answer counts
        // as cancelled. The value must be read before the deletion is scheduled.
        if (result == QDialog::Accepted)
            picked = dialog->picked();
        dialog->deleteLater();
    }
    co_return picked;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime value) {
    QPointer<TimePickerDialog> dialog = new TimePickerDialog(context, value);
    const std::optional<int> result = co_await openDialog(dialog);
    std::optional<QTime> picked;
    if (dialog) {
        if (result == QDialog::Accepted)
            picked = dialog->picked();
        dialog->deleteLater();
    }
    co_return picked;
}

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, QDateTime value, bool withTime) {
    QPointer<QWidget> guard(context);
    // The context is used again for the second dialog, after a wait during which it may have been
    // destroyed.
    const QDateTime local = value.toLocalTime();
    const std::optional<QDate> day =
        co_await pickDate(context, local.date(), firstPickableDate(), lastPickableDate());
    if (!day || !guard)
        co_return std::nullopt;
    QTime time = local.time();
    if (withTime) {
        const std::optional<QTime> picked = co_await pickTime(context, time);
        // Cancelling the time discards the date already chosen, so the caller gets both parts or
        // nothing.
        if (!picked || !guard)
            co_return std::nullopt;
        time = *picked;
    } else {
        // Keeps the original hour and minute but drops seconds: 14:35:20 becomes 14:35:00. If the
        // value was invalid this time is invalid too, and QDateTime then uses midnight.
        time = QTime(time.hour(), time.minute());
    }
    co_return QDateTime(*day, time);
}

} // namespace app
