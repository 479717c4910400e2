/*
 * Drives the record table in a shown window and checks its layout, texts, menus, clicks and row
 * building. Most tests fill a Held with JSON records and pass it to a Table fixture, which loads
 * the controller first and then gives the table the same records. Rows and buttons are then looked
 * up by object names that carry the record's id, so a failed lookup also serves as proof that a
 * row is gone. Callbacks write record titles into string lists, which the tests compare after
 * sending mouse events. The last test builds a whole collection page over a fake service, so a
 * status change travels from the checkbox to a request and back.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/json_text.h"
#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/collections/client_outstanding.h"
#include "ui/workspace/collections/collection_page.h"
#include "ui/workspace/collections/record_table.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::RecordKind;
using app::RecordTable;
using testing::clientJson;
using testing::clientRef;
using testing::FakeAnswer;
using testing::Held;
using testing::invoiceJson;
using testing::PracticeFixture;
using testing::taskJson;
using testing::workJson;

namespace {

// A table in a scroll area of its own window, over a controller holding the records.
struct Table {
    // Loads the controller before the table exists, then shows the window and waits for the first
    // rows. With full set to false the toggle and client tab callbacks stay unset, which is how a
    // table without those actions is made. The lambdas capture this, so the fixture has to stay
    // where it was built.
    Table(RecordKind kind, const Held& held, int width = 900, bool full = true) {
        testing::hold(*practice.controller, held);
        app::RecordTableActions actions;
        actions.onOpen = [this](const PracticeRecord& record) {
            opened << record.title();
        };
        if (full) {
            actions.onToggleTask = [this](const PracticeRecord& record) {
                toggled << record.title();
            };
            actions.onOpenClientTab = [this](const PracticeRecord& record) {
                tabs << record.title();
            };
        }
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&window);
        // The column follows the viewport's width, so resizing the window resizes the table, which
        // tableWidth() depends on.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        table = new RecordTable(kind, practice.controller.get(), actions);
        columnLayout->addWidget(table);
        // The stretch takes up spare height below the table, so a short list is not pulled taller
        // to fill the viewport.
        columnLayout->addStretch(1);
        area->setWidget(column);
        layout->addWidget(area);
        QList<PracticeRecord> records;
        // Picks the list that matches the kind. The other lists in held still reach the
        // controller, as when a client table is tested with invoices.
        const QList<QCborMap>& maps = kind == RecordKind::client ? held.clients
                                      : kind == RecordKind::work ? held.works
                                      : kind == RecordKind::task ? held.tasks
                                                                 : held.invoices;
        for (const QCborMap& map : maps)
            records.append(PracticeRecord(kind, map));
        table->setRecords(records);
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Rows may appear only after the window is exposed, so this retries until one is built. An
        // empty record list passes at once, as it has no row to wait for.
        QTRY_VERIFY(!table->builtRows().isEmpty() || records.isEmpty());
    }
    // Sizes the window so that the table itself gets the asked width. The window is changed by the
    // difference between the two: a table of 885 in a window of 900, asked for 720, gives a window
    // of 735. The loop repeats up to four times because a resize can change what surrounds the
    // table, such as a scroll bar.
    void tableWidth(int width) {
        for (int i = 0; i < 4 && table->width() != width; ++i) {
            window.resize(window.width() + width - table->width(), 600);
            QCoreApplication::processEvents();
        }
        QCOMPARE(table->width(), width);
    }
    // Finds a row by kind and record id. The result is null when no row is built for that record,
    // which tests use to show that a row was dropped or never made.
    QWidget* row(const QString& oid) const {
        return table->findChild<QWidget*>(u"task-menu-"_s + app::name(table->kind()) + u'-' + oid);
    }
    // Collects the row's label texts, leaving out empty labels and those hidden within the row.
    // Visibility is asked relative to the row, so a row scrolled out of sight still reports its
    // texts. The row must be built, since it is used without a null check.
    QStringList texts(const QString& oid) const {
        QStringList out;
        for (QLabel* label : row(oid)->findChildren<QLabel*>()) {
            if (label->isVisibleTo(row(oid)) && !label->text().isEmpty())
                out << label->text();
        }
        return out;
    }

    // Declared before the window so that it is destroyed after it: the table, a child of the
    // window, goes while its controller is still alive.
    PracticeFixture practice;
    // Needs practice to be constructed already, and is set before the constructor body runs, so
    // the table never sees another time. Relative dates in these tests count from noon on 9 March
    // 2026.
    testing::ClockPin clock{practice.auth->services().clock, QDateTime(QDate(2026, 3, 9), QTime(12, 0))};
    QWidget window;
    QScrollArea* area = nullptr;
    RecordTable* table = nullptr;
    QStringList opened;
    QStringList toggled;
    QStringList tabs;
};

// Clicks the invoice's actions button and returns the menu that is then open. It reads the active
// popup right after the click, so the click must return while the menu is still up. Null means
// there was no such button, or that the popup is not a menu.
QMenu* openInvoiceActions(Table& fixture, const QString& oid) {
    auto* button = fixture.table->findChild<QToolButton*>(u"invoice-actions-"_s + oid);
    if (!button)
        return nullptr;
    button->click();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Works on its own copy of the map and gives it total tasks, the first done of them completed.
// With 3 and 4, tasks 1 to 3 are completed and task 4 is planned.
QCborMap nestedTasks(QCborMap work, int done, int total) {
    QCborArray tasks;
    for (int i = 0; i < total; ++i)
        tasks.append(taskJson(QString::number(i + 1), u"Step"_s, i < done ? u"Completed"_s : u"Planned"_s));
    work.insert(u"Tasks"_s, tasks);
    return work;
}

} // namespace

// Each slot builds its own fixture, so no records, windows or recorded clicks pass from one test
// to the next.
class RecordTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins both sides of the breakpoint: 720 is wide and 719 is not. The width that counts is the
    // table's own, not the window's, hence tableWidth().
    void wideFrom720OfItsOwnWidth() {
        Held held;
        held.works = {workJson(u"w1"_s, u"Audit"_s)};
        Table fixture(RecordKind::work, held);
        fixture.tableWidth(720);
        QTRY_VERIFY(fixture.table->isWide());
        auto* header = fixture.table->findChild<QWidget*>(u"record-table-header"_s);
        QVERIFY(header);
        QLabel* first = testing::findAccessible<QLabel>(header, u"WORK / CLIENT"_s);
        // Checks real size as well as visibility, because a label squeezed to nothing would still
        // count as visible.
        QVERIFY(first && first->isVisible() && first->width() > 100 && first->height() > 10);
        QCOMPARE(fixture.row(u"w1"_s)->height(), fixture.table->rowHeight());
        fixture.tableWidth(719);
        QTRY_VERIFY(!fixture.table->isWide());
        // The narrow layout must remove the header, not just hide it, as findChild() also finds
        // hidden widgets.
        QVERIFY(!fixture.table->findChild<QWidget*>(u"record-table-header"_s));
    }

    void outstandingLines_data() {
        QTest::addColumn<QList<QCborMap>>("invoices");
        QTest::addColumn<QString>("clientCurrency");
        QTest::addColumn<QStringList>("lines");
        const QCborMap acme = clientRef(u"c1"_s, u"Acme"_s);
        QTest::newRow("one CAD balance")
            << QList<QCborMap>{invoiceJson(u"1"_s, acme, 1250.5, u"Sent"_s, u"CAD"_s)} << QString()
            << QStringList{u"$1,250.50 CAD"_s};
        // With nothing owed the cell still shows one zero line, in the client's own currency if it
        // has one and in CAD otherwise.
        QTest::newRow("no invoices") << QList<QCborMap>{} << QString() << QStringList{u"$0 CAD"_s};
        QTest::newRow("no invoices, own currency")
            << QList<QCborMap>{} << u"USD"_s << QStringList{u"$0 USD"_s};
        QTest::newRow("euros") << QList<QCborMap>{invoiceJson(u"1"_s, acme, 300, u"Sent"_s, u"EUR"_s)}
                               << QString() << QStringList{u"EUR 300 EUR"_s};
        // The USD invoice comes first in the input, yet CAD leads the result. The draft of 9 is
        // left out of the balance, so CAD shows 7 and not 16.
        QTest::newRow("CAD before USD")
            << QList<QCborMap>{invoiceJson(u"1"_s, acme, 5, u"Sent"_s, u"USD"_s),
                               invoiceJson(u"2"_s, acme, 7, u"PartiallyPaid"_s, u"CAD"_s),
                               invoiceJson(u"3"_s, acme, 9, u"Draft"_s, u"CAD"_s)}
            << QString() << QStringList{u"$7 CAD"_s, u"$5 USD"_s};
    }
    void outstandingLines() {
        QFETCH(QList<QCborMap>, invoices);
        QFETCH(QString, clientCurrency);
        QFETCH(QStringList, lines);
        Held held;
        // The client's currency is set apart from the invoices' currencies, so the rows without
        // invoices can tell the fallback from a sum.
        held.clients = {clientJson(u"c1"_s, u"Acme"_s, u"Active"_s, clientCurrency)};
        held.invoices = invoices;
        Table fixture(RecordKind::client, held);
        auto* outstanding = fixture.table->findChild<app::ClientOutstanding*>(u"client-outstanding-c1"_s);
        QVERIFY(outstanding);
        QCOMPARE(outstanding->lines(), lines);
        // Every row is as tall as the one with the most currencies.
        QVERIFY(fixture.row(u"c1"_s)->height() >= outstanding->sizeHint().height() + 36);
    }

    void rowsShowTheirTextsAndFallbacks() {
        Held held;
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        Table clients(RecordKind::client, held);
        QStringList texts = clients.texts(u"c1"_s);
        QVERIFY2(texts.contains(u"No email added"_s), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(u"—"_s));

        Held tasks;
        // Due the day before the pinned clock's date, which is what makes the cell read
        // "Yesterday" whatever day the test runs.
        QCborMap task = taskJson(u"17"_s, u"File returns"_s, u"Planned"_s,
                                 QDateTime(QDate(2026, 3, 8), QTime(9, 0)).toString(Qt::ISODate));
        tasks.tasks = {task, taskJson(u"18"_s, u"Sign"_s)};
        Table table(RecordKind::task, tasks);
        texts = table.texts(u"17"_s);
        QVERIFY2(texts.contains(u"No work assigned"_s) && texts.contains(u"Unassigned"_s) &&
                     texts.contains(u"Yesterday"_s),
                 qPrintable(texts.join(u'|')));
        // The second task is built without a due date, so it takes the fallback text.
        QVERIFY(table.texts(u"18"_s).contains(u"No due date"_s));
        // The helper lists controls that lack an accessible name; an empty list means that each
        // one it looked at has a name.
        QCOMPARE(testing::unnamedControls(table.table), QStringList());
    }

    void progressCells_data() {
        QTest::addColumn<QCborMap>("work");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor light = QColor::fromRgba(0xFFB7C88C);
        const QColor dark = QColor::fromRgba(0xFF526534);
        // Three of four tasks completed gives 75%, in the light colour used while work is still
        // open.
        QTest::newRow("three of four") << nestedTasks(workJson(u"w1"_s, u"A"_s), 3, 4) << u"75%"_s << light;
        // The work's own status outranks its tasks: none of the two is completed, yet the cell
        // shows 100% in the dark colour.
        QTest::newRow("completed with tasks")
            << nestedTasks(workJson(u"w1"_s, u"A"_s, u"Completed"_s), 0, 2) << u"100%"_s << dark;
        QTest::newRow("completed without tasks")
            << workJson(u"w1"_s, u"A"_s, u"Completed"_s) << u"100%"_s << dark;
        // An invalid colour stands for a row whose track is hidden, with the text taking its
        // place.
        QTest::newRow("open without tasks") << workJson(u"w1"_s, u"A"_s) << u"No tasks yet"_s << QColor();
    }
    void progressCells() {
        QFETCH(QCborMap, work);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        Held held;
        held.works = {work};
        Table fixture(RecordKind::work, held, 1000);
        QVERIFY(fixture.texts(u"w1"_s).contains(text));
        // The track has to exist even in a row without tasks, where it is only hidden, because its
        // visibility is read without a null check.
        auto* track = fixture.row(u"w1"_s)->findChild<app::ProgressTrack*>();
        QCOMPARE(track->isVisibleTo(fixture.row(u"w1"_s)), colour.isValid());
        // Samples just right of the middle, which is filled at both 75% and 100%. On a track 100
        // wide that is x = 51, inside a fill reaching 75. A new row at half or less would hit the
        // unfilled part and need another point.
        if (colour.isValid())
            QCOMPARE(track->grab().toImage().pixelColor(track->width() / 2 + 1, 2).rgb(), colour.rgb());
    }

    void receivePaymentOnlyForInvoicesThatCanTakeOne() {
        Held held;
        const QCborMap acme = clientRef(u"c1"_s, u"Acme"_s);
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        held.invoices = {invoiceJson(u"1"_s, acme, 50, u"Sent"_s, u"CAD"_s, 50),
                         invoiceJson(u"2"_s, acme, 50, u"Draft"_s), invoiceJson(u"3"_s, acme, 0, u"Paid"_s)};
        Table fixture(RecordKind::invoice, held, 1000);
        // Opens the menu afresh on each call, so the result shows the controller's state at that
        // moment. The payment action is read by position, the second entry, and the texts compared
        // below pin that order. The menu is closed again so that the next call does not pick up an
        // old popup.
        const auto receive = [&](const QString& oid) {
            QMenu* menu = openInvoiceActions(fixture, oid);
            const QList<QAction*> actions = menu->actions();
            QStringList texts;
            for (QAction* action : actions)
                texts << action->text();
            const bool enabled = actions.at(1)->isEnabled();
            menu->close();
            return std::make_pair(texts, enabled);
        };
        QCOMPARE(receive(u"1"_s).first,
                 (QStringList{u"View invoice"_s, u"Receive payment"_s, u"Invoice Report"_s}));
        // A sent invoice can take a payment, while the draft and the paid one keep the entry but
        // have it disabled.
        QVERIFY(receive(u"1"_s).second);
        QVERIFY(!receive(u"2"_s).second);
        QVERIFY(!receive(u"3"_s).second);
        // Only the controller's state changes here, not the table's records. Invoice 1 could take
        // a payment a moment ago and must refuse one while a refresh is running.
        held.refreshing = true;
        testing::hold(*fixture.practice.controller, held);
        QVERIFY(!receive(u"1"_s).second);

        QMenu* menu = openInvoiceActions(fixture, u"1"_s);
        // The first entry goes through the same onOpen callback as a click on the row.
        menu->actions().first()->trigger();
        QCOMPARE(fixture.opened, QStringList{u"INV-0001"_s});
        menu = openInvoiceActions(fixture, u"1"_s);
        menu->actions().last()->trigger();
        QDialog* report = nullptr;
        // The assignment sits inside the retried condition, so the lookup repeats until the dialog
        // exists and report is set by then.
        QTRY_VERIFY((report = fixture.window.findChild<QDialog*>(u"invoice-report-dialog"_s)));
        QVERIFY(report->isModal());
        QCOMPARE(report->windowModality(), Qt::WindowModal);
        report->reject();
        // Waits for the dialog to be destroyed: one that was merely hidden would still be found by
        // name.
        QTRY_VERIFY(!fixture.window.findChild<QDialog*>(u"invoice-report-dialog"_s));
        // The amount with its currency code below it.
        const QStringList texts = fixture.texts(u"1"_s);
        QVERIFY2(texts.contains(u"$50"_s) && texts.contains(u"CAD"_s), qPrintable(texts.join(u'|')));
    }

    void clientRowsOpenATabOnADoubleClickOnly() {
        Held held;
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        Table fixture(RecordKind::client, held);
        QWidget* row = fixture.row(u"c1"_s);
        // The row's first button is the surface that takes its clicks.
        auto* surface = row->findChildren<QAbstractButton*>().first();
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(40, 30));
        // Waits past the double-click interval, so that an open held back by the first press would
        // have happened by now. Only then does an empty opened list prove that the double click
        // did not open the record as well.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(fixture.tabs, QStringList{u"Acme"_s});
        QVERIFY(fixture.opened.isEmpty());
        // A single click may have to wait until no second one can follow, so its result is retried
        // instead of read at once.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 30));
        QTRY_COMPARE(fixture.opened, QStringList{u"Acme"_s});
    }

    // Rows of records that left the view serve the ones that came in, except a task's row: its menu
    // belongs to its task.
    void anotherListReusesRowsButNotTaskRows() {
        Held held;
        const QCborMap acme = clientRef(u"c1"_s, u"Acme"_s);
        held.invoices = {invoiceJson(u"1"_s, acme, 10, u"Sent"_s), invoiceJson(u"2"_s, acme, 20, u"Sent"_s)};
        Table invoices(RecordKind::invoice, held);
        // Cuts the list to one record and lets pending events run, so each call makes the previous
        // record leave as the new one arrives.
        const auto only = [](Table& fixture, const QCborMap& json) {
            fixture.table->setRecords({PracticeRecord(fixture.table->kind(), json)});
            QCoreApplication::processEvents();
        };
        only(invoices, held.invoices.at(0));
        // A guarded pointer, which turns null if the widget is deleted. That lets the same
        // variable show reuse for invoices and deletion for tasks.
        QPointer<QWidget> first = invoices.row(u"1"_s);
        only(invoices, held.invoices.at(1));
        // The same widget now answers to the new record's name, and its actions button has been
        // renamed with it.
        QCOMPARE(invoices.row(u"2"_s), first.data());
        QVERIFY(!invoices.row(u"1"_s));
        QVERIFY(invoices.table->findChild<QToolButton*>(u"invoice-actions-2"_s));
        QVERIFY(!invoices.table->findChild<QToolButton*>(u"invoice-actions-1"_s));
        // A reused row must also act for its new record: the click has to report INV-0002, not the
        // invoice the row was built for.
        QTest::mouseClick(first->findChildren<QAbstractButton*>().first(), Qt::LeftButton, {},
                          QPoint(40, 30));
        QTRY_COMPARE(invoices.opened, QStringList{u"INV-0002"_s});

        held.tasks = {taskJson(u"1"_s, u"Call"_s), taskJson(u"2"_s, u"Sign"_s)};
        Table tasks(RecordKind::task, held);
        only(tasks, held.tasks.at(0));
        first = tasks.row(u"1"_s);
        only(tasks, held.tasks.at(1));
        // Retried because the old row may be deleted only once control returns to the event loop.
        QTRY_VERIFY(!first);
        QVERIFY(tasks.row(u"2"_s));
    }

    void aTableWithoutTheTaskActionsLeadsWithAvatars() {
        Held held;
        held.tasks = {taskJson(u"1"_s, u"Call"_s)};
        Table fixture(RecordKind::task, held, 900, false);
        // The checkbox exists only to complete or reopen a task, so without that callback the row
        // has none.
        QVERIFY(!fixture.row(u"1"_s)->findChild<QCheckBox*>());
        // No tab callback is set here, so the row has to get through a double click without one.
        QTest::mouseDClick(fixture.row(u"1"_s)->findChildren<QAbstractButton*>().first(), Qt::LeftButton, {},
                           QPoint(40, 30));
        QVERIFY(fixture.tabs.isEmpty());
    }

    void onlyTheRowsInViewAreBuilt() {
        Held held;
        for (int i = 0; i < 500; ++i)
            held.works.append(workJson(QString::number(i), u"Work "_s + QString::number(i)));
        Table fixture(RecordKind::work, held, 900);
        // The table is as tall as the full list, 41 pixels above the rows plus 500 row heights,
        // although few rows exist. That keeps the scroll bar's range right for rows not yet built.
        QCOMPARE(fixture.table->height(), 41 + 500 * fixture.table->rowHeight());
        QVERIFY(fixture.table->builtRows().size() < 20);
        QVERIFY(fixture.row(u"0"_s));
        QVERIFY(!fixture.row(u"300"_s));
        // Puts the top of row 300 at the top of the viewport. The checks after it do not retry, so
        // rows must be built and dropped while the scroll bar's value is being set.
        fixture.area->verticalScrollBar()->setValue(41 + 300 * fixture.table->rowHeight());
        QVERIFY(fixture.row(u"300"_s));
        QVERIFY(!fixture.row(u"0"_s));
        QVERIFY(fixture.table->builtRows().size() < 20);
    }

    void completingAndReopeningATask() {
        Held held;
        held.tasks = {taskJson(u"17"_s, u"File returns"_s, u"Completed"_s), taskJson(u"18"_s, u"Sign"_s)};
        // A task page against the fake service, so the status goes out for real.
        PracticeFixture* practice = nullptr;
        QWidget window;
        auto fixture = std::make_unique<PracticeFixture>();
        practice = fixture.get();
        // A fallback answers repeated reads of the task list, unlike the answers queued for single
        // writes below.
        practice->fake.setRouteFallback(
            "GET", u"/api/odata/Task"_s,
            FakeAnswer::json(
                200, app::json_text::writeText(QCborArray{held.tasks.at(0), held.tasks.at(1)}).toUtf8()));
        // Comes after the route is set, so a load started here already finds the two tasks.
        practice->initialize();
        app::CollectionPageActions actions;
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        auto* page = new app::CollectionPage(RecordKind::task, practice->controller.get(), actions, u"all"_s,
                                             {}, &window);
        layout->addWidget(page);
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCheckBox* reopen = nullptr;
        // The accessible name tells the state: "Reopen" with the title for a completed task,
        // "Complete" for an open one.
        QTRY_VERIFY((reopen = testing::findAccessible<QCheckBox>(&window, u"Reopen File returns"_s)));
        QVERIFY(reopen->isChecked());
        QVERIFY(testing::findAccessible<QCheckBox>(&window, u"Complete Sign"_s));
        // Searches from two levels above the checkbox, which limits the match to the widgets
        // around it.
        QLabel* title =
            testing::findAccessible<QLabel>(reopen->parentWidget()->parentWidget(), u"File returns"_s);
        QVERIFY(title && title->font().strikeOut());

        // The delay of 300 ms keeps the write pending long enough for the checks on the waiting
        // box to see it.
        practice->fake.enqueue("PATCH", u"/api/odata/Task/17"_s,
                               FakeAnswer{.status = 204, .delay = std::chrono::milliseconds(300)});
        reopen->click();
        // The held status shows until the service answers; the box waits meanwhile.
        QVERIFY(reopen->isChecked());
        QTRY_VERIFY(practice->controller->isPending(u"task:17"_s));
        QVERIFY(!reopen->isEnabled());
        QTRY_COMPARE(practice->writes(), QStringList{u"PATCH /api/odata/Task/17"_s});
        // Reopening sends the status alone, as 0, and no other field of the task.
        QCOMPARE(practice->writeBody(0), testing::map({{u"Status"_s, 0}}));
        // Lets the first write finish before the second task's begins, so the two do not overlap.
        QTRY_VERIFY(!practice->controller->isPending(u"task:17"_s));

        // A refusal is told as a toast with the service's text.
        QCheckBox* complete = testing::findAccessible<QCheckBox>(&window, u"Complete Sign"_s);
        // The message nested in the error body is the text the toast must show.
        practice->fake.enqueue("PATCH", u"/api/odata/Task/18"_s,
                               FakeAnswer::json(400, R"({"error":{"message":"This task is locked."}})"));
        complete->click();
        QWidget* toast = nullptr;
        QTRY_VERIFY((toast = window.findChild<QWidget*>(u"practice-toast"_s)) && toast->isVisible());
        QCOMPARE(toast->accessibleName(), u"This task is locked."_s);
        // After a refusal the box is usable again and still unchecked, matching the status the
        // service kept.
        QTRY_VERIFY(complete->isEnabled());
        QVERIFY(!complete->isChecked());
        window.close();
        // The fixture is declared after the window and so is destroyed before it. Deleting the
        // page here lets it go while its controller still exists.
        delete page;
    }
};

QTEST_MAIN(RecordTableTest)
#include "tst_record_table.moc"
