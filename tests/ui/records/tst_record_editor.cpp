/*
 * Drives the record editor through its widgets, over a fake service and a pinned clock, and checks
 * what the form shows, what its state holds and which bodies are written. A test builds a Practice
 * first, since it owns the controller the editors work with, and then one or more Opened values,
 * which show a window and start a coroutine that waits for the editor's outcome. Helpers find
 * controls by accessible name and act on them as a user would, while outcomes arrive through the
 * event loop, so the tests poll for them. An answer to a write has to be queued before the save
 * that needs it, and expected times rest on the time zone set in initTestCase().
 */
#include <ctime>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

#include "core/json_text.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/circle_action.h"
#include "ui/components/date_pickers.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::RecordEditor;
using app::RecordEditorArguments;
using app::RecordKind;
using testing::FakeAnswer;
using testing::map;
using Mode = testing::PracticeFixture::Mode;

namespace {

// The day lies four days before the change to daylight saving time, so a default due date a week
// later, 12 March, has another UTC offset than the start date.
const QDateTime pinned(QDate(2025, 3, 5), QTime(14, 20));

// Client 1 has no currency and its totals show "$"; client 2 has one and its totals show "EUR".
// Client 2 has no work below, which gives the tests a client with nothing to bill.
const QByteArray clientsJson = R"([
  {"Oid":1,"CompanyName":"Birch & Co","Status":0},
  {"Oid":2,"CompanyName":"Quill Ltd","Currency":{"CurrencyName":"EUR"}}])";
// Works 10 and 12 share one status and 11 has another; all three belong to client 1.
const QByteArray worksJson = R"([
  {"Oid":10,"Title":"Year-end","Client":{"Oid":1,"CompanyName":"Birch & Co"},"Status":2},
  {"Oid":11,"Title":"Payroll","Client":{"Oid":1,"CompanyName":"Birch & Co"},"Status":0},
  {"Oid":12,"Title":"Advice","Client":{"Oid":1,"CompanyName":"Birch & Co"},"Status":2}])";
// Task 100 is completed by its status and 101 by its flag, without a status. Task 103 is completed
// too but stands on invoice 50, and 102 is open, so 100 and 101 are what client 1 can still be
// billed for. The budgets come once as a number and once as text, and both have to read as
// amounts.
const QByteArray tasksJson = R"([
  {"Oid":100,"Subject":"Close books","Work":{"Oid":10,"Client":{"Oid":1}},"Status":5,"AllocatedBudget":1500},
  {"Oid":101,"Subject":"File return","Work":{"Oid":10,"Client":{"Oid":1}},"IsCompleted":true,"AllocatedBudget":"250"},
  {"Oid":102,"Subject":"Collect slips","Work":{"Oid":11,"Client":{"Oid":1}},"Status":0,"Priority":2},
  {"Oid":103,"Subject":"Old advice","Work":{"Oid":12,"Client":{"Oid":1}},"Status":5}])";
// Invoice 50 carries a tax that is not among the taxes the service lists, so the editor has to
// take it from the invoice itself. Invoice 51 has no lines.
const QByteArray invoicesJson = R"([
  {"Oid":50,"InvoiceNo":"7","Client":{"Oid":1,"CompanyName":"Birch & Co"},"Status":"Paid",
   "Date":"2025-02-01T15:00:00.000Z","DueDate":"2025-03-01T15:00:00.000Z","Description":"Advice",
   "Details":[{"Oid":900,"Task":{"Oid":103},"Amount":80,
               "Tax":{"Oid":"pst","SalesTaxName":"PST","Percent":7,"Tax2Percent":0,"Inactive":false}}]},
  {"Oid":51,"InvoiceNo":"8","Client":{"Oid":2,"CompanyName":"Quill Ltd"},"Status":"Sent",
   "Date":"2025-02-01T15:00:00.000Z","DueDate":"2025-03-01T15:00:00.000Z"}])";
// The second tax has two rates, which together show whether rounding happens before or after they
// are added.
const QByteArray taxesJson = R"([
  {"Oid":"hst","SalesTaxName":"HST","Percent":13,"Tax2Percent":0,"Inactive":false},
  {"Oid":"qc","SalesTaxName":"GST+QST","Percent":5,"Tax2Percent":9.975,"Inactive":false}])";

// Lets the editor's waiting task end once its window is gone.
struct Drain {
    ~Drain() { QCoreApplication::processEvents(); }
};

// A practice over the fake service holding the records above, its clock pinned.
struct Practice {
    // Declared before the pin, so the pin is destroyed first, while the controller whose clock it
    // was given still exists.
    testing::PracticeFixture fixture;
    std::optional<testing::ClockPin> pin;

    // The answers and the pinned clock have to be in place before initialize() runs, so that the
    // first load already meets them. With records set to false the four record sets get no answer
    // here, while taxes, work types and users still do.
    explicit Practice(Mode mode = Mode::signedIn, bool records = true)
        : fixture(mode) {
        if (records) {
            const std::pair<const char*, QByteArray> sets[] = {
                {"Client", clientsJson}, {"Work", worksJson}, {"Task", tasksJson}, {"Invoice", invoicesJson}};
            // The set name completes the path, so "Task" answers GET /api/odata/Task. A fallback
            // can serve repeated loads, unlike an answer queued for one request.
            for (const auto& [set, body] : sets)
                fixture.fake.setRouteFallback("GET", u"/api/odata/"_s + QLatin1String(set),
                                              FakeAnswer::json(200, body));
        }
        fixture.fake.setRouteFallback("GET", u"/api/odata/SalesTax"_s, FakeAnswer::json(200, taxesJson));
        fixture.fake.setRouteFallback(
            "GET", u"/api/odata/WorkType"_s,
            FakeAnswer::json(200, R"([{"Oid":3,"Name":"Audit","Description":""}])"));
        fixture.fake.setRouteFallback(
            "GET", u"/api/odata/ApplicationUser"_s,
            FakeAnswer::json(200, R"([{"Oid":"u-1","FirstName":"Ana","LastName":"Lee"}])"));
        pin.emplace(fixture.controller->services().clock, pinned);
        fixture.initialize();
    }
    app::PracticeController* controller() { return fixture.controller.get(); }
    // The lookup is dereferenced unchecked, so the record must have been loaded. Ids are passed as
    // text even where the JSON holds numbers: "102" finds Oid 102.
    PracticeRecord find(RecordKind kind, const QString& id) { return *controller()->find(kind, id); }
};

// The editor opened over a themed window, awaited in the background as a caller would.
struct Opened {
    // Members are destroyed in reverse order, so being first makes this the last to go: the window
    // closes with its editor, and then the pending events are processed.
    Drain drain;
    QWidget window;
    // Becomes null when the editor is deleted, so a test can still ask about it after a save has
    // closed the editor.
    QPointer<RecordEditor> editor;
    // The outer optional is empty while the editor is open. Once it is set, an empty inner value
    // means closed without saving, true means saved, and false is the outcome when the service
    // answers a save with 401.
    std::optional<std::optional<bool>> result;

    // The window is shown before the editor opens over it. QCoro tasks start at once, so wait()
    // runs up to its first suspension and the editor is already a child of the window when
    // findChild() looks for it. The returned task is dropped, and the coroutine goes on without
    // it.
    Opened(app::PracticeController* controller, RecordKind kind, RecordEditorArguments arguments = {},
           QSize size = {1000, 900}) {
        app::applyPracticeTheme(&window);
        window.resize(size);
        window.show();
        wait(controller, kind, std::move(arguments));
        editor = window.findChild<RecordEditor*>();
    }
    // The arguments are taken by value so that they live in the coroutine's frame for as long as
    // the editor is open; a reference to the caller's object could end at the first suspension.
    QCoro::Task<> wait(app::PracticeController* controller, RecordKind kind,
                       RecordEditorArguments arguments) {
        const std::optional<bool> outcome =
            co_await app::showRecordEditor(&window, controller, kind, arguments);
        result = outcome;
    }

    // Looks below the editor for a widget with this accessible name and type, hidden ones
    // included. The warning matters because many callers use the result unchecked: it names the
    // missing control before a null pointer is followed.
    template <class T = QWidget> T* find(const QString& name) const {
        T* found = testing::findAccessible<T>(editor, name);
        if (!found)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return found;
    }
    QLineEdit* line(const QString& caption) const { return find<QLineEdit>(caption); }
    QComboBox* choice(const QString& caption) const { return find<QComboBox>(caption); }
    // A line's light dropdown.
    app::ChoiceButton* lineChoice(const QString& caption) const { return find<app::ChoiceButton>(caption); }
    // Climbs from the control to the nearest enclosing form field, which holds the validation
    // message. The climb begins at the control itself, so a name borne by the field works as well.
    // Gives null when nothing has the name or no field encloses it.
    app::FormField* field(const QString& caption) const {
        QWidget* control = find<QWidget>(caption);
        for (QWidget* at = control; at; at = at->parentWidget()) {
            if (auto* field = qobject_cast<app::FormField*>(at))
                return field;
        }
        return nullptr;
    }
    // No message reads as an empty text. The caption has to lead to a form field, since the result
    // of field() is not checked.
    QString message(const QString& caption) const { return field(caption)->message().value_or(QString()); }
    // A hidden notice counts as no error, whatever text it still holds.
    QString formError() const {
        return editor->formErrorNotice()->isVisible() ? editor->formErrorNotice()->message() : QString();
    }
    QPushButton* save() const { return editor->saveButton(); }
    // Replaces the whole text. QLineEdit emits textEdited for typed keys but not for clear(), so
    // emptying a field has to emit the signal by hand, or a form that listens for edits would keep
    // the old value.
    void type(const QString& caption, const QString& text) const {
        QLineEdit* edit = line(caption);
        edit->clear();
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
        else
            edit->textEdited(QString());
    }
    app::RecordEditorState const& state() const { return editor->state(); }
};

// The user opens the dropdown, moves to the entry with this label and takes it with Enter.
void pick(QComboBox* box, const QString& label) {
    // By default a failed check leaves this helper only, and the calling test goes on with its
    // next line.
    QVERIFY(box);
    const int row = box->findText(label);
    QVERIFY2(row >= 0, qPrintable(label));
    box->showPopup();
    QAbstractItemView* view = box->view();
    // The key has to reach an open list, so the popup is waited for first.
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // Waiting for the list to close keeps the next step of the test from landing in it.
    QTRY_VERIFY(!view->isVisible());
}

// The same with a light dropdown: it opens, the user moves to the entry and takes it with Enter.
void pick(app::ChoiceButton* button, const QString& label) {
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QListView* list = nullptr;
    // The list may not exist right after the click, so it is fetched anew on each try until it is
    // both there and visible.
    QTRY_VERIFY((list = button->popupList()) && list->isVisible());
    int row = -1;
    for (int at = 0; at < list->model()->rowCount(); ++at) {
        // Hidden rows are not on offer to a user and do not count. If several visible rows bear
        // the label, the last is taken; if none does, row stays -1 and the check below fails with
        // the label.
        if (!list->isRowHidden(at) && list->model()->index(at, 0).data().toString() == label)
            row = at;
    }
    QVERIFY2(row >= 0, qPrintable(label));
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
}

// What a light dropdown offers when opened.
QStringList entries(app::ChoiceButton* button) {
    QStringList shown;
    // Rows are read while the popup is open, so what is reported is what a user sees at that
    // moment. Without a list the answer is empty.
    button->showPopup();
    QListView* list = button->popupList();
    for (int row = 0; list && row < list->model()->rowCount(); ++row) {
        if (!list->isRowHidden(row))
            shown << list->model()->index(row, 0).data().toString();
    }
    // Escape closes the list without choosing, which leaves the current entry as it was.
    if (list)
        QTest::keyClick(list, Qt::Key_Escape);
    return shown;
}

// A combo box holds its items without being opened, so they are read directly.
QStringList entries(QComboBox* box) {
    QStringList shown;
    for (int row = 0; row < box->count(); ++row)
        shown << box->itemText(row);
    return shown;
}

// A dismissed dialog can remain a child until it is deleted, so visibility decides which one is in
// use. Gives null when no such dialog is showing, which callers use to wait for a picker to close.
template <class T> T* visiblePicker(QWidget* root) {
    for (T* dialog : root->findChildren<T*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The user taps the date box, picks the day and then, for a field with a time, the time (none
// dismisses the time picker).
void pickDay(const Opened& opened, const QString& caption, QDate day, std::optional<QTime> time = {},
             bool withTime = false) {
    auto* box = opened.find<app::DateBox>(caption);
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton);
    app::DatePickerDialog* dates = nullptr;
    QTRY_VERIFY((dates = visiblePicker<app::DatePickerDialog>(opened.editor)));
    dates->calendar()->setSelectedDate(day);
    QTest::mouseClick(dates->okButton(), Qt::LeftButton);
    // The time picker follows the date picker's OK, so it is polled for. The caller has to say
    // whether the field asks for a time; when withTime is false, a given time is ignored.
    if (withTime) {
        app::TimePickerDialog* times = nullptr;
        QTRY_VERIFY((times = visiblePicker<app::TimePickerDialog>(opened.editor)));
        if (time) {
            times->timeEdit()->setTime(*time);
            QTest::mouseClick(times->okButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(times, Qt::Key_Escape);
        }
    }
    QTRY_VERIFY(!visiblePicker<app::DatePickerDialog>(opened.editor) &&
                !visiblePicker<app::TimePickerDialog>(opened.editor));
    // The dialogs are gone, but what their closing has queued may still have to run before the
    // caller reads the new value from the state.
    QCoreApplication::processEvents();
}

// Reads the day and time as local time and converts them with the application's own function. In
// Toronto 5 March 9:00 is 14:00 UTC, and 12 March 17:00, after the clock change, is 21:00 UTC.
// Comparisons with it check the moment sent, not independently the format of the text.
QString utc(QDate day, QTime time) {
    return app::utcIsoText(QDateTime(day, time));
}

} // namespace

// Qt Test runs initTestCase() first and then the other slots in the order they are declared. A
// slot ending in _data fills a table for its namesake, which then runs once for each row. Tests
// build their own Practice, so records and queued answers do not carry over; the time zone is what
// they share.
class RecordEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // tzset() makes the C library read the new zone. The two offsets below prove that it is in
        // effect on both sides of the clock change; if either fails, Qt Test runs none of the
        // tests.
        qputenv("TZ", "America/Toronto");
        tzset();
        // Daylight saving starts on 9 March 2025 in Toronto.
        QCOMPARE(QDateTime(QDate(2025, 3, 5), QTime(12, 0)).offsetFromUtc(), -5 * 3600);
        QCOMPARE(QDateTime(QDate(2025, 3, 12), QTime(12, 0)).offsetFromUtc(), -4 * 3600);
    }

    // ---- Opening --------------------------------------------------------------------------------

    void defaultsFollowTheClock() {
        Practice practice;
        Opened task(practice.controller(), RecordKind::task);
        // The due date is a week from the pinned day at 17:00, and the start and end are on that
        // day from 9:00 to 10:00. The pinned hour, 14:20, plays no part in them.
        QCOMPARE(task.state().due, QDateTime(QDate(2025, 3, 12), QTime(17, 0)));
        QCOMPARE(task.state().start, QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        QCOMPARE(task.state().end, QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        // The due date shows its day alone although it holds an hour, while the start shows both.
        QCOMPARE(task.find<app::DateBox>(u"Due date"_s)->text(), u"Mar 12, 2025"_s);
        QCOMPARE(task.find<app::DateBox>(u"Starts"_s)->text(), u"Mar 5, 2025 · 9:00 AM"_s);
        QCOMPARE(task.editor->titleLabel()->text(), u"A new task."_s);
        QCOMPARE(task.save()->text(), u"Create task"_s);

        // A dismissed time picker abandons the change, day included.
        pickDay(task, u"Starts"_s, QDate(2025, 3, 6), std::nullopt, true);
        QCOMPARE(task.state().start, QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        pickDay(task, u"Ends"_s, QDate(2025, 3, 6), QTime(11, 30), true);
        QCOMPARE(task.state().end, QDateTime(QDate(2025, 3, 6), QTime(11, 30)));

        // A day handed in by the caller replaces the pinned one, and the due date then falls on
        // that same day, 20 March, instead of a week later.
        RecordEditorArguments fromCalendar{.date = QDate(2025, 3, 20)};
        Opened work(practice.controller(), RecordKind::work, fromCalendar);
        QCOMPARE(work.state().start, QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
        QCOMPARE(work.state().due, QDateTime(QDate(2025, 3, 20), QTime(17, 0)));
        // Another due day keeps 17:00.
        pickDay(work, u"Due date"_s, QDate(2025, 4, 2));
        QCOMPARE(work.state().due, QDateTime(QDate(2025, 4, 2), QTime(17, 0)));
        QCOMPARE(work.find<app::DateBox>(u"Due date"_s)->text(), u"Apr 2, 2025"_s);
    }

    void storedRecordsOpenWithTheirValues() {
        Practice practice;
        RecordEditorArguments untitled{.record = PracticeRecord(RecordKind::client, map({{u"Oid"_s, 9}}))};
        Opened client(practice.controller(), RecordKind::client, untitled);
        QCOMPARE(client.line(u"Company name"_s)->text(), u"Untitled client"_s);
        QCOMPARE(client.editor->titleLabel()->text(), u"Edit client"_s);
        QCOMPARE(client.save()->text(), u"Save changes"_s);

        // The stored priority is the number 2, shown as its label. The task holds only the ids of
        // its work and client, so the text "Payroll · Birch & Co" has to come from the loaded work
        // 11.
        RecordEditorArguments stored{.record = practice.find(RecordKind::task, u"102"_s)};
        Opened task(practice.controller(), RecordKind::task, stored);
        QCOMPARE(task.choice(u"Priority"_s)->currentText(), u"High"_s);
        QCOMPARE(task.choice(u"Work"_s)->currentText(), u"Payroll · Birch & Co"_s);
        QCOMPARE(entries(task.choice(u"Status"_s)),
                 (QStringList{u"Planned"_s, u"Ready to start"_s, u"In progress"_s, u"Waiting"_s,
                              u"Waiting for client"_s, u"Completed"_s, u"Cancelled"_s}));
    }

    // ---- Checks ---------------------------------------------------------------------------------

    void checksRunInSaveOrder() {
        Practice practice;
        // Opening from a work fills in the work field, so the check for missing work does not
        // stand in the way of the ones tested here.
        RecordEditorArguments onWork{.work = practice.find(RecordKind::work, u"11"_s)};
        Opened task(practice.controller(), RecordKind::task, onWork);
        QTRY_VERIFY(task.state().membersLoaded);
        // Now two things are wrong: the title is empty and 4 March lies before the start on 5
        // March. Only the title is reported, because the date order is looked at once the fields
        // themselves pass.
        pickDay(task, u"Due date"_s, QDate(2025, 3, 4));
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.message(u"Task title"_s), u"Enter task title."_s);
        QCOMPARE(task.formError(), QString());

        // Blanks alone count as no title.
        task.type(u"Task title"_s, u"   "_s);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.message(u"Task title"_s), u"Enter task title."_s);

        task.type(u"Task title"_s, u"Reconcile"_s);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.message(u"Task title"_s), QString());
        QCOMPARE(task.formError(), u"Choose a due date on or after the start date."_s);

        // Due the same day as the start, at an earlier hour, passes; an end equal to the start does not.
        pickDay(task, u"Due date"_s, QDate(2025, 3, 5));
        // The new day keeps the hour, so the due time is 17:00 and lies before the start of 18:00
        // set next. The due date is compared with the start by day, the end by its exact time.
        QCOMPARE(task.state().due, QDateTime(QDate(2025, 3, 5), QTime(17, 0)));
        pickDay(task, u"Starts"_s, QDate(2025, 3, 5), QTime(18, 0), true);
        pickDay(task, u"Ends"_s, QDate(2025, 3, 5), QTime(18, 0), true);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.formError(), u"The end time needs to be after the start time."_s);
        // All-day hides the times and keeps them, so the same end is still refused.
        QTest::mouseClick(task.find<app::ToggleSwitch>(u"All-day task"_s), Qt::LeftButton);
        QCOMPARE(task.find<app::DateBox>(u"Starts"_s)->text(), u"Mar 5, 2025"_s);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.formError(), u"The end time needs to be after the start time."_s);
        // None of the refused saves has sent anything.
        QVERIFY(practice.fixture.writes().isEmpty());

        Opened invoice(practice.controller(), RecordKind::invoice,
                       RecordEditorArguments{.task = practice.find(RecordKind::task, u"101"_s)});
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        // An invoice compares its due date with the invoice date, which starts out as the pinned
        // day, 5 March.
        pickDay(invoice, u"Due date"_s, QDate(2025, 3, 4));
        QTest::mouseClick(invoice.save(), Qt::LeftButton);
        QCOMPARE(invoice.formError(), u"Choose a due date on or after the invoice date."_s);
    }

    void taskNumberChecks() {
        Practice practice;
        RecordEditorArguments onWork{.work = practice.find(RecordKind::work, u"11"_s)};
        Opened task(practice.controller(), RecordKind::task, onWork);
        task.type(u"Task title"_s, u"Reconcile"_s);
        // The two values lie on either side of the limit: -1 is refused and 0 passes.
        task.type(u"Allocated hours"_s, u"-1"_s);
        task.type(u"Allocated budget"_s, u"0"_s);
        // The days are checked only with the reminder on; taskBody() shows that unreadable text
        // there does not stop a save when it is off.
        QTest::mouseClick(task.find<app::ToggleSwitch>(u"Enable reminder"_s), Qt::LeftButton);
        task.type(u"Days before due date"_s, QString());
        QTest::mouseClick(task.save(), Qt::LeftButton);
        // One save reports both bad fields, so the field checks do not stop at the first failure.
        QCOMPARE(task.message(u"Allocated hours"_s), u"Enter zero or a positive number."_s);
        QCOMPARE(task.message(u"Allocated budget"_s), QString());
        QCOMPARE(task.message(u"Days before due date"_s), u"Enter zero or a positive whole number."_s);
        task.type(u"Days before due date"_s, u"-2"_s);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.message(u"Days before due date"_s), u"Enter zero or a positive whole number."_s);
        QVERIFY(practice.fixture.writes().isEmpty());
    }

    void emailCheck_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("passes");
        // The address is optional.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("padded") << u" a@b.co "_s << true;
        // The check is skipped for an empty text alone. Two blanks are not empty, so they are
        // tested as an address and refused.
        QTest::newRow("blanks only") << u"  "_s << false;
        QTest::newRow("no dot in the domain") << u"a@b"_s << false;
        QTest::newRow("a blank inside") << u"a b@c.de"_s << false;
    }
    void emailCheck() {
        QFETCH(QString, email);
        QFETCH(bool, passes);
        Practice practice(Mode::signedIn, false);
        // Queued for every row, though the refused ones never come to use it.
        practice.fixture.fake.enqueue("POST", u"/api/odata/Client"_s, FakeAnswer::json(201, "{\"Oid\":3}"));
        Opened client(practice.controller(), RecordKind::client);
        client.type(u"Company name"_s, u"Aster"_s);
        client.type(u"Email"_s, email);
        QTest::mouseClick(client.save(), Qt::LeftButton);
        QCOMPARE(client.message(u"Email"_s), passes ? QString() : u"Enter a valid email."_s);
        // A passing save has to be waited for, because the answer arrives through the event loop.
        // A refused one is settled within the click, so the absence of writes can be checked at
        // once.
        if (passes)
            QTRY_VERIFY(client.result.has_value());
        else
            QVERIFY(practice.fixture.writes().isEmpty());
    }

    // ---- Bodies ---------------------------------------------------------------------------------

    void clientAndWorkBodies() {
        Practice practice;
        practice.fixture.fake.enqueue("POST", u"/api/odata/Client"_s, FakeAnswer::json(201, "{\"Oid\":3}"));
        {
            // The inner block closes this editor before the second part opens its own.
            Opened client(practice.controller(), RecordKind::client);
            client.type(u"Company name"_s, u"  Aster Studio "_s);
            client.type(u"Email"_s, u" hi@aster.co "_s);
            client.type(u"Phone"_s, u"555"_s);
            // The address is a multi-line control, which type() does not handle.
            QTest::keyClicks(client.find<QPlainTextEdit>(u"Address"_s), u"1 Main St"_s);
            client.type(u"Client code"_s, u"AST"_s);
            client.type(u"Registration number"_s, u"R-1"_s);
            client.type(u"Sales tax number"_s, u"T-2"_s);
            pick(client.choice(u"Status"_s), u"Inactive"_s);
            QTest::mouseClick(client.save(), Qt::LeftButton);
            QTRY_COMPARE(client.result, std::optional<std::optional<bool>>(true));
        }
        // The whole map is compared, so a key too many fails as well as one missing. The name and
        // email are sent trimmed.
        QCOMPARE(practice.fixture.writeBody(0), map({{u"CompanyName"_s, u"Aster Studio"_s},
                                                     {u"Email"_s, u"hi@aster.co"_s},
                                                     {u"PhoneNumber"_s, u"555"_s},
                                                     {u"Address"_s, u"1 Main St"_s},
                                                     {u"Code"_s, u"AST"_s},
                                                     {u"CompanyRegistrationNumber"_s, u"R-1"_s},
                                                     {u"SalesTaxNumber"_s, u"T-2"_s},
                                                     {u"Status"_s, u"Inactive"_s}}));

        practice.fixture.fake.enqueue("POST", u"/api/odata/Work"_s, FakeAnswer::json(201, "{\"Oid\":13}"));
        {
            RecordEditorArguments forClient{.client = practice.find(RecordKind::client, u"2"_s)};
            Opened work(practice.controller(), RecordKind::work, forClient);
            // One entry is the fetched type, the other stands for no type. Leaving that choice
            // alone is what gives the null Type in the body.
            QTRY_VERIFY(work.choice(u"Work type"_s)->count() == 2);
            work.type(u"Work title"_s, u"Year-end statements"_s);
            QCOMPARE(work.choice(u"Client"_s)->currentText(), u"Quill Ltd"_s);
            QTest::mouseClick(work.save(), Qt::LeftButton);
            QTRY_COMPARE(work.result, std::optional<std::optional<bool>>(true));
        }
        const QString origin = practice.fixture.origin();
        // This is the second write of the same fixture, hence index 1. The client is sent as a
        // link with the service's origin in it, not as an id.
        QCOMPARE(practice.fixture.writeBody(1),
                 map({{u"Title"_s, u"Year-end statements"_s},
                      {u"Client@odata.bind"_s, QString(origin + u"/api/odata/Client(2)"_s)},
                      {u"Description"_s, QString()},
                      {u"Status"_s, u"ReadyToStart"_s},
                      {u"StartDate"_s, utc(QDate(2025, 3, 5), QTime(9, 0))},
                      {u"DueDate"_s, utc(QDate(2025, 3, 12), QTime(17, 0))},
                      {u"Type"_s, QCborValue(nullptr)}}));
    }

    void taskBody_data() {
        // The rows give two of the four combinations: without members the choice is disabled, so
        // unassigning can be tried only when they have loaded.
        QTest::addColumn<bool>("membersFail");
        QTest::addColumn<bool>("unassign");
        QTest::newRow("members loaded, unassigned") << false << true;
        QTest::newRow("members failed: the assignment is left alone") << true << false;
    }
    void taskBody() {
        QFETCH(bool, membersFail);
        QFETCH(bool, unassign);
        Practice practice;
        // Queued after the Practice has initialized, so it is the editor's own request for members
        // that meets the failure. The queued answer has to win over the fallback, which would
        // succeed.
        if (membersFail)
            practice.fixture.fake.enqueue("GET", u"/api/odata/ApplicationUser"_s,
                                          FakeAnswer::json(500, "{}"));
        practice.fixture.fake.enqueue("PATCH", u"/api/odata/Task/101"_s, FakeAnswer::json(204, ""));
        QCborMap stored = practice.find(RecordKind::task, u"101"_s).json();
        // Gives the task an assignee, so there is something to clear in the first row and
        // something to preserve in the second.
        stored.insert(u"AssignedTo"_s, map({{u"Oid"_s, u"u-1"_s}}));
        RecordEditorArguments edit{.record = PracticeRecord(RecordKind::task, stored)};
        Opened task(practice.controller(), RecordKind::task, edit);
        QTRY_VERIFY(!task.state().loadingMembers);
        // The notice may be absent or merely hidden when the members have loaded; both count as
        // not shown. The null test comes first so that isVisible() is not called on a missing
        // widget.
        QCOMPARE(
            task.find<app::InlineNotice>(
                u"Practice members are unavailable. Current assignments will be preserved. Retry to choose a member."_s) !=
                    nullptr &&
                task.find<app::InlineNotice>(
                        u"Practice members are unavailable. Current assignments will be preserved. Retry to choose a member."_s)
                    ->isVisible(),
            membersFail);
        QCOMPARE(task.choice(u"Assigned to"_s)->isEnabled(), !membersFail);
        if (unassign)
            pick(task.choice(u"Assigned to"_s), u"Unassigned"_s);
        // The record has no status, only the completed flag, and the editor takes that as the
        // status Completed. It goes out as the number 5 below.
        QCOMPARE(task.choice(u"Status"_s)->currentText(), u"Completed"_s);
        // The reminder is off: its hidden field still goes, as a whole number or 1.
        task.type(u"Days before due date"_s, u"x"_s);
        task.type(u"Allocated budget"_s, u"99.5"_s);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QTRY_COMPARE(task.result, std::optional<std::optional<bool>>(true));

        const QString origin = practice.fixture.origin();
        // The record holds no dates, priority or hours, so the defaults go out for them. The title
        // is sent under two keys.
        QCborMap expected = map({{u"Subject"_s, u"File return"_s},
                                 {u"Name"_s, u"File return"_s},
                                 {u"Work@odata.bind"_s, QString(origin + u"/api/odata/Work(10)"_s)},
                                 {u"Description"_s, QString()},
                                 {u"Status"_s, 5},
                                 {u"Priority"_s, u"Medium"_s},
                                 {u"DueDate"_s, utc(QDate(2025, 3, 12), QTime(17, 0))},
                                 {u"StartOn"_s, utc(QDate(2025, 3, 5), QTime(9, 0))},
                                 {u"EndOn"_s, utc(QDate(2025, 3, 5), QTime(10, 0))},
                                 {u"AllDay"_s, false},
                                 {u"EnableReminder"_s, false},
                                 {u"RemindBeforeDays"_s, 1},
                                 {u"AllocatedHours"_s, 0.0},
                                 {u"AllocatedBudget"_s, 99.5}});
        // A null clears the assignment on the service. With the members unavailable the key is
        // left out altogether, so the PATCH does not touch the stored assignee.
        if (!membersFail)
            expected.insert(u"AssignedTo"_s, QCborValue(nullptr));
        QCOMPARE(practice.fixture.writeBody(0), expected);
    }

    // A stored status or priority that the lists do not hold is offered last and goes back as it
    // was stored unless the user picks another.
    void storedValuesOutsideTheLists() {
        Practice practice;
        practice.fixture.fake.enqueue("PATCH", u"/api/odata/Task/102"_s, FakeAnswer::json(204, ""));
        QCborMap stored = practice.find(RecordKind::task, u"102"_s).json();
        // One value is a number and the other text. The list shows "9", yet what goes back has to
        // be the number 9, so the editor must keep the stored value beside its label.
        stored.insert(u"Status"_s, 9);
        stored.insert(u"Priority"_s, u"Urgent"_s);
        RecordEditorArguments edit{.record = PracticeRecord(RecordKind::task, stored)};
        Opened task(practice.controller(), RecordKind::task, edit);
        QCOMPARE(entries(task.choice(u"Status"_s)).last(), u"9"_s);
        QCOMPARE(task.choice(u"Status"_s)->currentText(), u"9"_s);
        QCOMPARE(entries(task.choice(u"Priority"_s)),
                 (QStringList{u"Low"_s, u"Medium"_s, u"High"_s, u"Urgent"_s}));
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QTRY_COMPARE(task.result, std::optional<std::optional<bool>>(true));
        QCOMPARE(practice.fixture.writeBody(0).value(u"Status"_s), QCborValue(9));
        QCOMPARE(practice.fixture.writeBody(0).value(u"Priority"_s), QCborValue(u"Urgent"_s));
    }

    void newTaskNeedsWork() {
        // Without records there is no work to choose, which is the case the button and the message
        // are for.
        Practice practice(Mode::signedIn, false);
        Opened task(practice.controller(), RecordKind::task);
        task.type(u"Task title"_s, u"Reconcile"_s);
        QVERIFY(task.find<QPushButton>(u"Create work first"_s)->isVisible());
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.message(u"Work"_s), u"Choose work for this task."_s);
        QCOMPARE(task.state().status, u"Planned"_s);
        QCOMPARE(task.state().priority, u"Medium"_s);
        // The field exists with its default while the reminder is off and is merely hidden, which
        // is why it can still supply a value to the body.
        QCOMPARE(task.line(u"Days before due date"_s)->text(), u"1"_s);
        QVERIFY(!task.line(u"Days before due date"_s)->isVisible());
    }

    // ---- Invoices -------------------------------------------------------------------------------

    void invoiceTotals() {
        Practice practice;
        RecordEditorArguments forClient{.client = practice.find(RecordKind::client, u"1"_s)};
        Opened invoice(practice.controller(), RecordKind::invoice, forClient);
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        // A new invoice starts with one blank line, so this makes two. The button for removing a
        // line shows only from the second line on.
        QTest::mouseClick(invoice.find<QPushButton>(u"Add item"_s), Qt::LeftButton);
        QVERIFY(invoice.find<QWidget>(u"Remove item"_s)->isVisible());
        const QList<QWidget*> amounts = testing::findAllAccessible(invoice.editor, u"Amount"_s);
        QList<QLineEdit*> amountEdits;
        for (QWidget* widget : amounts) {
            // Other widgets may bear the same accessible name, so only the line edits are kept.
            // Their order is taken as the order of the lines.
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                amountEdits << edit;
        }
        QCOMPARE(amountEdits.size(), 2);
        QTest::keyClicks(amountEdits[0], u"100"_s);
        QTest::keyClicks(amountEdits[1], u"50"_s);
        QList<app::ChoiceButton*> taxes;
        for (QWidget* widget : testing::findAllAccessible(invoice.editor, u"Sales tax"_s)) {
            if (auto* button = qobject_cast<app::ChoiceButton*>(widget))
                taxes << button;
        }
        // Only the first line is taxed: 13% of 100 is 13, and 150 + 13 = 163. The second line
        // keeps a tax of 0.
        pick(taxes[0], u"HST"_s);
        QCOMPARE(invoice.editor->findChild<app::ValueLabel*>(u"invoice-subtotal"_s)->text(), u"$150"_s);
        QCOMPARE(invoice.editor->findChild<app::ValueLabel*>(u"invoice-tax"_s)->text(), u"$13"_s);
        QCOMPARE(invoice.editor->findChild<app::ValueLabel*>(u"invoice-total"_s)->text(), u"$163"_s);
        QVERIFY(invoice.find<app::ValueLabel>(u"Tax: $13"_s));
        QVERIFY(invoice.find<app::ValueLabel>(u"Tax: $0"_s));

        // Two rates add up before anything is rounded.
        pick(taxes[0], u"GST+QST"_s);
        // On the first line's 100 the rates give 5 and 9.975, together 14.975. Rounding each to
        // cents first would give 5.00 + 9.98 = 14.98.
        QCOMPARE(invoice.state().totalTax(), 100 * 5 / 100.0 + 100 * 9.975 / 100.0);
        QVERIFY(qFuzzyCompare(invoice.state().totalTax(), 14.975));

        // An amount that does not read counts as 0 and fails when saving.
        amountEdits[1]->clear();
        QTest::keyClicks(amountEdits[1], u"abc"_s);
        // The second line's 50 no longer counts, so 150 falls to 100. The total stays readable
        // while the user is still typing.
        QCOMPARE(invoice.editor->findChild<app::ValueLabel*>(u"invoice-subtotal"_s)->text(), u"$100"_s);
        QTest::mouseClick(invoice.save(), Qt::LeftButton);
        QVERIFY(practice.fixture.writes().isEmpty());
    }

    void invoiceFromWork() {
        Practice practice;
        practice.fixture.fake.enqueue("POST", u"/api/odata/Invoice"_s, FakeAnswer::json(201, "{\"Oid\":52}"));
        RecordEditorArguments fromWork{.client = practice.find(RecordKind::client, u"1"_s),
                                       .work = practice.find(RecordKind::work, u"10"_s)};
        Opened invoice(practice.controller(), RecordKind::invoice, fromWork);
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        QCOMPARE(invoice.state().lines.size(), 2);
        // Budgets become texts with two decimals, whether stored as the number 1500 or the text
        // "250". Completed tasks of other works, such as 103, are not brought in.
        QCOMPARE(invoice.state().lines[0].amount, u"1500.00"_s);
        QCOMPARE(invoice.state().lines[1].amount, u"250.00"_s);
        QCOMPARE(invoice.find<QPlainTextEdit>(u"Description"_s)->toPlainText(), u"Year-end"_s);
        // Both unbilled tasks stand on lines: "Add work" adds nothing more.
        auto* add = invoice.editor->findChild<QPushButton*>(u"add-work-10"_s);
        QVERIFY(add);
        QVERIFY(!add->isEnabled());
        // click() does nothing on a disabled button, so the number of lines has to stay at two.
        invoice.editor->findChild<QPushButton*>(u"add-work-10"_s)->click();
        QCOMPARE(invoice.state().lines.size(), 2);

        pickDay(invoice, u"Invoice date"_s, QDate(2025, 3, 1));
        pickDay(invoice, u"Due date"_s, QDate(2025, 3, 31));
        QTest::mouseClick(invoice.save(), Qt::LeftButton);
        QTRY_COMPARE(invoice.result, std::optional<std::optional<bool>>(true));
        const QCborMap body = practice.fixture.writeBody(0);
        // The exact list of keys is compared, so an added or dropped key fails here even if its
        // value is not looked at.
        QCOMPARE(testing::keysOf(body), (QStringList{u"Client@odata.bind"_s, u"Description"_s, u"Date"_s,
                                                     u"DueDate"_s, u"Status"_s, u"Days"_s, u"Details"_s}));
        // 1 March to 31 March in local days, across the change to daylight saving time.
        QCOMPARE(body.value(u"Days"_s), QCborValue(30));
        // Picking another day keeps the time the invoice date began with, 14:20 from the pinned
        // clock.
        QCOMPARE(body.value(u"Date"_s), QCborValue(utc(QDate(2025, 3, 1), QTime(14, 20))));
        const QCborMap first = body.value(u"Details"_s).toArray().at(0).toMap();
        const QString origin = practice.fixture.origin();
        // A new line has no id to send, and no tax is sent as an explicit null.
        QCOMPARE(first, map({{u"Task@odata.bind"_s, QString(origin + u"/api/odata/Task(100)"_s)},
                             {u"Amount"_s, 1500.0},
                             {u"Tax"_s, QCborValue(nullptr)}}));
    }

    // A long invoice shows its first lines at once and the rest shortly after; a save before
    // they all came in still checks every line.
    void longInvoiceChecksEveryLine() {
        Practice practice;
        QCborArray tasks;
        // Tasks 301 to 320 are all completed and belong to work 10. The last alone has a budget of
        // 0, so the one faulty line is at the far end, where it is not among the first lines
        // shown.
        for (int i = 1; i <= 20; ++i)
            tasks.append(map({{u"Oid"_s, 300 + i},
                              {u"Subject"_s, u"Step %1"_s.arg(i)},
                              {u"Work"_s, map({{u"Oid"_s, 10}, {u"Client"_s, map({{u"Oid"_s, 1}})}})},
                              {u"Status"_s, 5},
                              {u"AllocatedBudget"_s, i == 20 ? 0 : 10}}));
        practice.fixture.fake.setRouteFallback(
            "GET", u"/api/odata/Task"_s, FakeAnswer::json(200, app::json_text::write(QCborValue(tasks))));
        // The controller loaded its tasks when the Practice was built, so it has to load again to
        // see the new answer. run() turns the event loop until the coroutine has finished.
        testing::run(practice.controller()->refresh());
        RecordEditorArguments fromWork{.client = practice.find(RecordKind::client, u"1"_s),
                                       .work = practice.find(RecordKind::work, u"10"_s)};
        Opened invoice(practice.controller(), RecordKind::invoice, fromWork);
        QCOMPARE(invoice.state().lines.size(), 20);
        // Counts the lines that have controls so far, as opposed to the lines in the state, which
        // are complete from the start.
        const auto amounts = [&invoice] {
            qsizetype count = 0;
            for (QWidget* widget : testing::findAllAccessible(invoice.editor, u"Amount"_s))
                count += qobject_cast<QLineEdit*>(widget) ? 1 : 0;
            return count;
        };
        // Has to come before anything that turns the event loop, since the remaining lines are
        // added there.
        QVERIFY(amounts() < 20);
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        invoice.editor->save();
        QCOMPARE(amounts(), 20);
        QList<app::FormField*> refused;
        for (app::FormField* field : invoice.editor->findChildren<app::FormField*>()) {
            if (field->message() == std::optional<QString>(u"Enter an amount greater than zero."_s))
                refused << field;
        }
        // Only the line with the amount 0 is refused; the nineteen with 10 pass.
        QCOMPARE(refused.size(), 1);
        QVERIFY(practice.fixture.writes().isEmpty());
    }

    void clientChangeLeavesOneBlankLine() {
        Practice practice;
        RecordEditorArguments forClient{.client = practice.find(RecordKind::client, u"1"_s)};
        Opened invoice(practice.controller(), RecordKind::invoice, forClient);
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        // The two unbilled tasks take the place of the blank first line, and "Add item" then makes
        // three; had the blank line stayed, there would be four.
        invoice.editor->findChild<QPushButton*>(u"add-work-10"_s)->click();
        QTest::mouseClick(invoice.find<QPushButton>(u"Add item"_s), Qt::LeftButton);
        QCOMPARE(invoice.state().lines.size(), 3);

        // A notification whose client list changed refills the selector, and no line goes.
        practice.fixture.fake.setRouteFallback(
            "GET", u"/api/odata/Client"_s,
            FakeAnswer::json(200, R"([{"Oid":0,"CompanyName":"Acorn"},)" + clientsJson.mid(1)));
        testing::run(practice.controller()->refresh());
        QCOMPARE(invoice.choice(u"Client"_s)->count(), 3);
        QCOMPARE(invoice.choice(u"Client"_s)->currentText(), u"Birch & Co"_s);
        QCOMPARE(invoice.state().lines.size(), 3);

        // The lines belong to the old client's tasks, so choosing another client drops them. One
        // blank line is left to start from.
        pick(invoice.choice(u"Client"_s), u"Quill Ltd"_s);
        QCOMPARE(invoice.state().lines.size(), 1);
        QVERIFY(invoice.state().lines[0].isBlank());
        QVERIFY(invoice.find<QLabel>(u"No completed, unbilled work for this client."_s)->isVisible());
        // Quill bills in euros.
        QCOMPARE(invoice.editor->findChild<app::ValueLabel*>(u"invoice-total"_s)->text(), u"EUR 0"_s);
        QVERIFY(!invoice.find<QWidget>(u"Remove item"_s)->isVisible());
    }

    void storedInvoices() {
        Practice practice;
        practice.fixture.fake.enqueue("PATCH", u"/api/odata/Invoice/50"_s, FakeAnswer::json(204, ""));
        {
            RecordEditorArguments paid{.record = practice.find(RecordKind::invoice, u"50"_s)};
            Opened invoice(practice.controller(), RecordKind::invoice, paid);
            QTRY_VERIFY(!invoice.state().loadingTaxes);
            // Paid is offered here because the invoice already has that status; invoice 51 below
            // is offered only Draft and Sent.
            QCOMPARE(entries(invoice.choice(u"Status"_s)), (QStringList{u"Draft"_s, u"Sent"_s, u"Paid"_s}));
            // Task 103 is already billed and would not be offered on a new invoice, but a stored
            // line still shows it, fixed.
            app::ChoiceButton* task = invoice.lineChoice(u"Completed task"_s);
            QCOMPARE(task->currentText(), u"Old advice"_s);
            QVERIFY(!task->isEnabled());
            QVERIFY(!invoice.choice(u"Client"_s)->isEnabled());
            app::ChoiceButton* tax = invoice.lineChoice(u"Sales tax"_s);
            QCOMPARE(tax->currentText(), u"PST"_s);
            // The invoice's own tax is added after the fetched ones, so it can stay selected
            // although the service does not list it.
            QCOMPARE(entries(tax), (QStringList{u"No tax"_s, u"HST"_s, u"GST+QST"_s, u"PST"_s}));
            QVERIFY(!invoice.find<QPushButton>(u"Add item"_s)->isVisible());
            QVERIFY(!invoice.find<QWidget>(u"Remove item"_s)->isVisible());
            QTest::mouseClick(invoice.save(), Qt::LeftButton);
            QTRY_COMPARE(invoice.result, std::optional<std::optional<bool>>(true));
        }
        const QCborMap line = practice.fixture.writeBody(0).value(u"Details"_s).toArray().at(0).toMap();
        // The line's id is sent so that the service can match it to the stored one. It goes out as
        // text although it was stored as a number.
        QCOMPARE(line.value(u"Oid"_s), QCborValue(u"900"_s));
        QCOMPARE(line.value(u"Amount"_s), QCborValue(80.0));
        QCOMPARE(practice.fixture.writeBody(0).value(u"Status"_s), QCborValue(u"Paid"_s));

        RecordEditorArguments sent{.record = practice.find(RecordKind::invoice, u"51"_s)};
        Opened empty(practice.controller(), RecordKind::invoice, sent);
        QTRY_VERIFY(!empty.state().loadingTaxes);
        QCOMPARE(entries(empty.choice(u"Status"_s)), (QStringList{u"Draft"_s, u"Sent"_s}));
        // A stored invoice without lines opens with none, unlike a new one, which begins with a
        // blank line. Saving it is refused and the editor stays open.
        QVERIFY(empty.state().lines.isEmpty());
        QTest::mouseClick(empty.save(), Qt::LeftButton);
        QTRY_COMPARE(empty.formError(), u"Add at least one completed task to the invoice."_s);
        QVERIFY(empty.editor->isVisible());
        // The one write is that of invoice 50 above.
        QCOMPARE(practice.fixture.writes().size(), 1);
    }

    // A stored tax the editor cannot read is shown and sent back as it was.
    void unreadableStoredTaxIsKept() {
        Practice practice;
        // Maps and arrays taken out of a CBOR value are copies, so after the change each has to be
        // put back into its parent, from the tax outward to the record.
        QCborMap stored = practice.find(RecordKind::invoice, u"50"_s).json();
        QCborArray details = stored.value(u"Details"_s).toArray();
        QCborMap detail = details.at(0).toMap();
        const QCborMap oddTax =
            map({{u"Oid"_s, QString()}, {u"SalesTaxName"_s, u"Old levy"_s}, {u"Percent"_s, 2}});
        detail.insert(u"Tax"_s, oddTax);
        details[0] = detail;
        stored.insert(u"Details"_s, details);
        RecordEditorArguments edit{.record = PracticeRecord(RecordKind::invoice, stored)};
        Opened invoice(practice.controller(), RecordKind::invoice, edit);
        QTRY_VERIFY(!invoice.state().loadingTaxes);
        QCOMPARE(invoice.lineChoice(u"Sales tax"_s)->currentText(), u"Old levy"_s);
        // Reads the body the editor would send without saving. The tax has to come out as the same
        // map, with no key added or normalized.
        QCOMPARE(invoice.state().invoiceMap().value(u"Details"_s).toArray().at(0).toMap().value(u"Tax"_s),
                 QCborValue(oddTax));
    }

    // ---- Outcomes -------------------------------------------------------------------------------

    void refusedSaves() {
        Practice practice;
        RecordEditorArguments onWork{.work = practice.find(RecordKind::work, u"11"_s)};
        Opened task(practice.controller(), RecordKind::task, onWork);
        task.type(u"Task title"_s, u"Reconcile"_s);
        FakeAnswer refused = FakeAnswer::json(500, "{\"message\":\"The ledger is closed.\"}");
        // The delay keeps the save under way long enough for the checks that follow to see the
        // form in that state.
        refused.delay = std::chrono::milliseconds(200);
        practice.fixture.fake.enqueue("POST", u"/api/odata/Task"_s, refused);
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QCOMPARE(task.save()->text(), u"Saving…"_s);
        QVERIFY(!task.editor->cancelButton()->isEnabled());
        QVERIFY(!task.editor->closeButton()->isEnabled());
        QVERIFY(!task.line(u"Task title"_s)->isEnabled());
        // Escape would normally close the editor; during a save it must not, or the outcome would
        // have nowhere to be shown.
        QTest::keyClick(task.editor, Qt::Key_Escape);
        QVERIFY(task.editor->isVisible());

        // While one new task saves, a second new-task editor cannot start another.
        Opened second(practice.controller(), RecordKind::task, onWork);
        QVERIFY(!second.save()->isEnabled());

        // The service's own message is shown in the form. After the failure both editors can save
        // again and the typed title is still there.
        QTRY_COMPARE(task.formError(), u"The ledger is closed."_s);
        QCOMPARE(task.save()->text(), u"Create task"_s);
        QVERIFY(task.save()->isEnabled());
        QCOMPARE(task.line(u"Task title"_s)->text(), u"Reconcile"_s);
        QVERIFY(second.save()->isEnabled());

        // A save that reaches the controller while another runs under its key (as from another
        // window) is refused there and shown; the input stays.
        FakeAnswer slow = FakeAnswer::json(201, "{\"Oid\":200}");
        slow.delay = std::chrono::milliseconds(300);
        practice.fixture.fake.enqueue("POST", u"/api/odata/Task"_s, slow);
        // The save starts at once and takes the key for new tasks. Holding the task lets it stay
        // under way while the editor tries to save, and the longer delay makes sure that the
        // editor's attempt falls inside it.
        QCoro::Task<> other = practice.controller()->save(RecordKind::task, map({{u"Subject"_s, u"x"_s}}));
        testing::run(task.editor->save());
        QCOMPARE(task.formError(), u"A task is already being saved. Please wait and try again."_s);
        QVERIFY(task.editor->isVisible());
        // A refused save leaves the outcome open, so the caller goes on waiting.
        QVERIFY(!task.result);
        testing::run(std::move(other));
        // The two writes are the one answered with 500 and the direct one. The attempt refused by
        // the controller did not reach the service.
        QCOMPARE(practice.fixture.writes().size(), 2);

        // A 401 is treated differently from other failures: the editor closes and reports false
        // instead of showing an error.
        practice.fixture.fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(401, ""));
        QTest::mouseClick(task.save(), Qt::LeftButton);
        QTRY_COMPARE(task.result, std::optional<std::optional<bool>>(false));
        // By now the editor may be deleted or merely hidden; either will do.
        QVERIFY(!task.editor || !task.editor->isVisible());
    }

    void closingGivesNoValue() {
        Practice practice;
        Opened client(practice.controller(), RecordKind::client);
        QTest::mouseClick(client.editor->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(client.result.has_value());
        // An empty value, not false, tells the caller that the user simply closed the editor.
        QCOMPARE(*client.result, std::optional<bool>());
    }

    void demoChangesOnlyLocalData() {
        Practice practice(Mode::demo, false);
        // The demo practice brings its own clients, so the test counts from whatever number it
        // starts with.
        const qsizetype before = practice.controller()->clients().size();
        Opened client(practice.controller(), RecordKind::client);
        QVERIFY(
            client.find<app::InlineNotice>(u"Demo practice · Changes stay in this preview."_s)->isVisible());
        client.type(u"Company name"_s, u"Aster"_s);
        QTest::mouseClick(client.save(), Qt::LeftButton);
        QTRY_COMPARE(client.result, std::optional<std::optional<bool>>(true));
        QCOMPARE(practice.controller()->clients().size(), before + 1);
        // Not even a read may have gone out, which is stricter than checking the writes.
        QVERIFY(practice.fixture.fake.requests().isEmpty());
    }

    // ---- Names ----------------------------------------------------------------------------------

    void everyControlIsNamed_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("recordId");
        // The kind is stored as an int, so the enum needs no registration as a metatype for the
        // test table. New and stored invoices have separate rows because the controls on their
        // lines differ.
        QTest::newRow("client") << int(RecordKind::client) << QString();
        QTest::newRow("work") << int(RecordKind::work) << QString();
        QTest::newRow("task") << int(RecordKind::task) << u"102"_s;
        QTest::newRow("new invoice") << int(RecordKind::invoice) << QString();
        QTest::newRow("stored invoice") << int(RecordKind::invoice) << u"50"_s;
    }
    void everyControlIsNamed() {
        QFETCH(int, kind);
        QFETCH(QString, recordId);
        Practice practice;
        RecordEditorArguments arguments;
        // The two invoice rows take different ways: the stored one opens with its record, the new
        // one with client 1, which has completed work to offer.
        if (!recordId.isEmpty())
            arguments.record = practice.find(RecordKind(kind), recordId);
        else if (RecordKind(kind) == RecordKind::invoice)
            arguments.client = practice.find(RecordKind::client, u"1"_s);
        Opened opened(practice.controller(), RecordKind(kind), arguments);
        // Controls can change when the loads finish, so the names are checked after both.
        QTRY_VERIFY(!opened.state().loadingTaxes && !opened.state().loadingMembers);
        // Comparing the joined names with an empty text makes a failure print which controls have
        // no name.
        QCOMPARE(testing::unnamedControls(opened.editor).join(u", "_s), QString());
        // These object names are a fixed handle for finding the controls, separate from the
        // accessible names.
        QVERIFY(opened.editor->findChild<QPushButton*>(u"record-save"_s));
        if (RecordKind(kind) == RecordKind::task)
            QVERIFY(opened.editor->findChild<QWidget*>(u"task-assignee"_s));
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RecordEditorTest)
#include "tst_record_editor.moc"
