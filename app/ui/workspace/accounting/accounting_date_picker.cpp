/*
 * Builds a small calendar dialog in code, opens it and suspends the calling coroutine until it
 * finishes. OK, Cancel and the calendar's own activation all end in accept or reject, so the
 * result code alone decides whether the selected date is returned. The dialog is made for one
 * question and deleted afterwards.
 */
#include "ui/workspace/accounting/accounting_date_picker.h"

#include <QCoro/QCoroSignal>

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

QCoro::Task<std::optional<QDate>> pickAccountingDate(QWidget* context, QString helpText, QDate initial,
                                                     QDate first, QDate last) {
    // The context's window owns the dialog and may delete it during the wait, hence the guarded
    // pointer. Without a context the dialog has no parent.
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(u"accounting-date-picker"_s);
    dialog->setWindowTitle(helpText);
    dialog->setWindowModality(Qt::WindowModal);
    // A dialog is a window of its own: the theme does not reach it from its parent.
    applyPracticeTheme(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* help = new QLabel(helpText, dialog);
    help->setTextFormat(Qt::PlainText);
    help->setFont(practiceFont(12, QFont::DemiBold));
    layout->addWidget(help);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(u"accounting-date-calendar"_s);
    calendar->setAccessibleName(helpText);
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setDateRange(first, last);
    // An initial date outside the range starts at the nearer end: with first = Jan 1, 1900, an
    // initial date in 1850 selects Jan 1, 1900. Requires first <= last.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setGridVisible(false);
    layout->addWidget(calendar);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(u"Cancel"_s, dialog);
    cancel->setProperty("variant", u"text"_s);
    auto* ok = new QPushButton(u"OK"_s, dialog);
    ok->setProperty("variant", u"text"_s);
    ok->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    layout->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Double-clicking a day or pressing Enter on it answers like OK.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);

    // open() returns at once and runs no nested event loop; the wait is the co_await below.
    dialog->open();
    calendar->setFocus();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The calendar is the dialog's child, so it may be read only while the dialog still exists.
    if (!dialog)
        co_return std::nullopt;
    const QDate picked = calendar->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return picked;
}

} // namespace app
