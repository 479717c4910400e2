/*
 * Turns a label and a date into a button face and runs a date picker when pressed. The setters
 * store their value and rebuild the face through render(). pick() is a coroutine: it waits for the
 * dialog without blocking the event loop, then hands an accepted date to the callback and leaves
 * m_date as it was.
 */
#include "ui/workspace/accounting/accounting_date_button.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>

#include "ui/components/date_pickers.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

AccountingDateButton::AccountingDateButton(const QString& label, QDate date,
                                           std::function<void(QDate)> onChanged, bool enabled,
                                           QWidget* parent)
    : QPushButton(parent)
    , m_label(label)
    , m_date(date)
    , m_onChanged(std::move(onChanged)) {
    setObjectName(u"accounting-date-button"_s);
    setProperty("variant", u"outlined"_s);
    setCursor(Qt::PointingHandCursor);
    setIcon(practiceIcon(PracticeIcon::Calendar, QColor::fromRgba(PracticeColors::ink), 18));
    setIconSize(QSize(18, 18));
    setEnabled(enabled);
    // The returned task is dropped, so pick() itself has to cope with the button being deleted
    // while it waits.
    connect(this, &QPushButton::clicked, this, [this] { pick(); });
    render();
}

QString AccountingDateButton::faceText(const QString& label, QDate date) {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return label + u": "_s + locale.toString(date, u"MMM d, yyyy"_s);
}

void AccountingDateButton::setLabel(const QString& label) {
    m_label = label;
    render();
}

void AccountingDateButton::setDate(QDate date) {
    m_date = date;
    render();
}

void AccountingDateButton::render() {
    setText(faceText(m_label, m_date));
}

QCoro::Task<> AccountingDateButton::pick() {
    // One picker at a time: a further click while the first still waits ends here.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<AccountingDateButton> self(this);
    // The label is the picker's help text.
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(this, m_date, firstDate(), lastDate());
    dialog->setTitle(m_label);
    dialog->calendar()->setAccessibleName(m_label);
    const std::optional<int> result = co_await openDialog(dialog);
    std::optional<QDate> picked;
    if (dialog) {
        // A cancelled or destroyed dialog leaves picked empty, and the callback is then not run.
        if (result == QDialog::Accepted)
            picked = dialog->picked();
        dialog->deleteLater();
    }
    if (!self)
        co_return;
    // Cleared before the callback, since no member may be touched once the callback has run.
    m_picking = false;
    if (!picked)
        co_return;
    // Runs a copy, so a handler that calls setOnChanged or deletes the button does not destroy the
    // function it is running in.
    if (const std::function<void(QDate)> changed = m_onChanged)
        changed(*picked);
}

} // namespace app
