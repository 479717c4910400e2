/*
 * Drives the accounting controls as a user would and checks what they show and report. Each widget
 * test puts one control in a real window, clicks it, and finds the resulting dialog or label
 * through the widget tree. The date and export tests are each one long sequence, where a step
 * starts from the state the step before it left, so their order matters. The error sentences are
 * checked without a window, from a table of thrown values.
 */
#include <stdexcept>

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api_exception.h"
#include "models/accounting/accounting_api_exception.h"
#include "support/accessibility.h"
#include "ui/components/date_pickers.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_export_button.h"
#include "ui/workspace/accounting/accounting_failure.h"

using namespace Qt::StringLiterals;
using app::AccountingExportFormat;

namespace {

// A themed window holding one control, shown as the application shows it.
struct Window {
    QWidget window;

    // The control must come from `new` and is not deleted by the test: it becomes a child of
    // `window`, which deletes it when this struct goes out of scope.
    explicit Window(QWidget* control) {
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        control->setParent(&window);
        layout->addWidget(control);
        window.resize(640, 480);
        window.show();
        // Clicks and visibility checks need a window that is really on screen. QVERIFY would only
        // return from this constructor and let the test go on, so qFatal ends the run instead.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
    }
};

// Skips hidden dialogs, because a closed one can remain a child of the window for a while. Null
// means that none is open, which the tests also use as a check.
QDialog* openDialog(QWidget* window) {
    for (QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Compares the whole text exactly and gives the first match in the tree, or null when there is
// none.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* candidate : root->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Turns a throw into a value that a test table can hold. Catching everything lets it keep types
// outside std::exception, such as an int, and the pointer keeps the exception alive after the
// handler ends.
std::exception_ptr thrown(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

class AccountingControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with errorSentence by name and runs that test once for each row added
    // here.
    void errorSentence_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("sentence");
        const QString fallback = u"Unable to load this client’s accounting. Please try again."_s;
        // The first three rows expect the exception's own message word for word; the 401 passed
        // here must not appear in the sentence.
        QTest::newRow("accounting") << thrown([] {
            throw app::AccountingApiException(u"Quorvane rejected the request."_s, 401);
        }) << u"Quorvane rejected the request."_s;
        QTest::newRow("practice") << thrown([] {
            throw app::ApiException(u"This workspace has been closed."_s);
        }) << u"This workspace has been closed."_s;
        QTest::newRow("format") << thrown([] { throw app::FormatError(u"Choose an account."_s); })
                                << u"Choose an account."_s;
        // This text is not meant for the user, so the fallback has to replace it; the next row
        // asks the same of a value that has no message at all.
        QTest::newRow("other") << thrown([] { throw std::runtime_error("disk on fire"); }) << fallback;
        QTest::newRow("not an exception") << thrown([] { throw 42; }) << fallback;
    }

    void errorSentence() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, sentence);
        QCOMPARE(app::accountingError(failure), sentence);
    }

    void failureRetries() {
        // Declared before the window, so the counter outlives the control whose callback refers to
        // it.
        int retries = 0;
        auto* failure = new app::AccountingFailure(u"<b>Quorvane</b> is down."_s, [&retries] { ++retries; });
        Window w(failure);
        auto* message = failure->findChild<QLabel*>(u"accounting-failure-message"_s);
        // The message carries tags on purpose: as plain text they are shown literally instead of
        // turning a word bold.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(failure->message(), u"<b>Quorvane</b> is down."_s);
        auto* retry = testing::findAccessible<QPushButton>(failure, u"Try again"_s);
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->property("variant").toString(), u"outlined"_s);
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 1);
        QVERIFY(testing::unnamedControls(&w.window).isEmpty());
    }

    void dateButtonPicksWithinItsRange() {
        QList<QDate> changes;
        auto* dateButton = new app::AccountingDateButton(u"As of"_s, QDate(2023, 12, 31),
                                                         [&changes](QDate date) { changes.append(date); });
        Window w(dateButton);
        QCOMPARE(dateButton->text(), u"As of: Dec 31, 2023"_s);
        // The day has no leading zero: the 5th reads "Jan 5", not "Jan 05".
        QCOMPARE(app::AccountingDateButton::faceText(u"From"_s, QDate(2024, 1, 5)), u"From: Jan 5, 2024"_s);

        QTest::mouseClick(dateButton, Qt::LeftButton);
        // The cast gives null both for no dialog and for a dialog of another kind, so the check
        // below covers the two cases before the picker is used.
        auto* picker = qobject_cast<app::DatePickerDialog*>(openDialog(&w.window));
        QVERIFY(picker);
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        // The label is the picker's help text.
        QCOMPARE(picker->titleLabel()->text(), u"As of"_s);
        auto* calendar = picker->calendar();
        QCOMPARE(calendar->selectedDate(), QDate(2023, 12, 31));
        QCOMPARE(calendar->minimumDate(), QDate(1900, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(9999, 12, 30));
        // One day past the maximum: the calendar pulls it back to December 30 instead of taking it
        // or keeping the old selection.
        calendar->setSelectedDate(QDate(9999, 12, 31));
        QCOMPARE(calendar->selectedDate(), QDate(9999, 12, 30));

        calendar->setSelectedDate(QDate(2024, 2, 29));
        QTest::mouseClick(button(picker, u"OK"_s), Qt::LeftButton);
        // Polled, since the picker may finish only after the click has returned; the callback's
        // result is read once picking is over.
        QTRY_VERIFY(!dateButton->picking());
        QCOMPARE(changes, QList<QDate>{QDate(2024, 2, 29)});
        // The owner shows the new date.
        QCOMPARE(dateButton->date(), QDate(2023, 12, 31));
        // The button only reports a pick and keeps its own date, still December 31, 2023 here. The
        // test plays the owner and hands the date back, and only then does the face change.
        dateButton->setDate(changes.constLast());
        QCOMPARE(dateButton->text(), u"As of: Feb 29, 2024"_s);

        // Makes sure the first picker is gone, so the one found after the next click is a new one.
        QVERIFY(!openDialog(&w.window));
        QTest::mouseClick(dateButton, Qt::LeftButton);
        picker = qobject_cast<app::DatePickerDialog*>(openDialog(&w.window));
        QVERIFY(picker);
        // Another date is selected before cancelling, so a pick reported by mistake would make the
        // list grow to two.
        picker->calendar()->setSelectedDate(QDate(2020, 1, 1));
        QTest::mouseClick(button(picker, u"Cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!dateButton->picking());
        QVERIFY(!openDialog(&w.window));
        QCOMPARE(changes.size(), 1);

        dateButton->setEnabled(false);
        QTest::mouseClick(dateButton, Qt::LeftButton);
        QVERIFY(!openDialog(&w.window));
        // The fourth argument creates the button disabled, and the parent passed last deletes it
        // along with the window.
        auto* disabled = new app::AccountingDateButton(u"To"_s, QDate(2024, 1, 1), {}, false, &w.window);
        QVERIFY(!disabled->isEnabled());
    }

    void exportButtonOffersFormatsOnlyWhenItCan() {
        QList<AccountingExportFormat> chosen;
        auto* exportButton = new app::AccountingExportButton(
            [&chosen](AccountingExportFormat format) { chosen.append(format); });
        Window w(exportButton);
        QCOMPARE(exportButton->toolTip(), u"Export report"_s);
        // Fetched once and used to the end, so the steps below rely on the button keeping the same
        // menu.
        QMenu* menu = exportButton->formatMenu();

        // Nothing to export.
        QVERIFY(!exportButton->isEnabled());
        // A new button starts with nothing to export, and a click on it must not open the menu.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(!menu->isVisible());

        exportButton->setAvailable(true);
        QVERIFY(exportButton->isEnabled());
        QCOMPARE(exportButton->text(), u"Export"_s);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(menu->isVisible());
        QStringList labels;
        for (QAction* action : menu->actions())
            labels.append(action->text());
        // The order counts as well as the names: the next step picks index 1 and expects CSV.
        QCOMPARE(labels, (QStringList{u"PDF"_s, u"CSV"_s, u"XLS"_s}));
        menu->actions().at(1)->trigger();
        QCOMPARE(chosen, QList<AccountingExportFormat>{AccountingExportFormat::csv});

        // An export under way closes the menu and keeps it closed.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(menu->isVisible());
        // Called while the menu is open. The checks after it do not poll, so the menu has to close
        // within this call.
        exportButton->setExporting(true);
        QVERIFY(!menu->isVisible());
        QVERIFY(!exportButton->isEnabled());
        QVERIFY(!menu->isEnabled());
        QCOMPARE(exportButton->text(), u"Exporting…"_s);
        QVERIFY(exportButton->findChild<app::ProgressSpinner*>()->isVisible());
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(!menu->isVisible());

        // Availability was set once, before the export, and is not set again: the button must
        // remember it and become enabled by itself.
        exportButton->setExporting(false);
        QVERIFY(exportButton->isEnabled());
        QCOMPARE(exportButton->text(), u"Export"_s);
        // The spinner is hidden and not deleted after an export, since this line still finds it
        // and asks for its visibility.
        QVERIFY(!exportButton->findChild<app::ProgressSpinner*>()->isVisible());
    }
};

// Supplies a main function with the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AccountingControlsTest)
#include "tst_accounting_controls.moc"
