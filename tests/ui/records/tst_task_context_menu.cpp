/*
 * Checks the menu that a task row opens and the list that keeps such rows, using mouse clicks, key
 * presses and menu events. The Row helper wraps one tap surface over a signed-in controller, opens
 * the menu with a right click and turns a submenu into plain strings to compare. Opening the menu
 * starts loading the users, so the fake answer has to be set before that. Changes chosen in the
 * menu are checked through the requests the fake service recorded, or through the toast shown in
 * the window. The last case leaves out the controller and follows which row widgets are kept,
 * reused or deleted.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>

#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/practice_theme.h"
#include "ui/components/tap_surface.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/records/task_context_menu.h"
#include "ui/workspace/records/task_rows.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::RecordKind;
using app::TaskContextMenu;
using testing::FakeAnswer;
using testing::map;

namespace {

const QString membersPath = u"/api/odata/ApplicationUser"_s;
// The last entry has no Oid and must not be offered, so two names are expected from this list. The
// second has just a user name, which becomes its label.
const QByteArray twoMembers =
    R"([{"Oid":"u-1","FirstName":"Ana","LastName":"Lee"},{"Oid":"u-2","UserName":"bo"},{"UserName":"no oid"}])";

// Takes the task by value and returns the changed copy, so the caller's map stays without a Work.
QCborMap withWork(QCborMap task, const QString& workId) {
    task.insert(u"Work"_s, map({{u"Oid"_s, workId}}));
    return task;
}

// A window with one wrapped row over a signed-in controller holding the records.
struct Row {
    // The record asked for by kind and id must be among the held ones, because the wrapper is
    // built from it.
    explicit Row(const testing::Held& held, RecordKind kind = RecordKind::task, const QString& id = u"17"_s) {
        testing::hold(*practice.controller, held);
        app::applyPracticeTheme(&window);
        window.resize(600, 400);
        auto* layout = new QVBoxLayout(&window);
        surface = new app::TapSurface;
        surface->setAccessibleName(u"Row"_s);
        surface->setMinimumHeight(60);
        // Counts taps that get through to the row, which is how the cases show that opening or
        // closing the menu is not taken for a tap.
        QObject::connect(surface, &app::TapSurface::tapped, surface, [this] { ++taps; });
        const auto record = practice.controller->find(kind, id);
        wrapper = new TaskContextMenu(*record, practice.controller.get(), surface, &window);
        wrapper->setObjectName(u"task-menu-task-17"_s);
        layout->addWidget(wrapper);
        layout->addStretch(1);
        window.show();
        // Mouse events and popups need a window that is really on screen. A failure here returns
        // from the constructor alone, and the test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // A menu left open would remain the active popup for the next case and take its mouse events,
    // so it is closed before the window goes.
    ~Row() {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // Gives null both for a row without a menu and for a menu that did not show, so one check in
    // the test covers both.
    QMenu* openMenu() {
        QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(40, 20));
        QMenu* menu = wrapper->menuState() ? wrapper->menuState()->menu() : nullptr;
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // Looks just at actions that carry a submenu, so a plain entry with the same text is not
    // mistaken for one. Gives null when none matches.
    QMenu* submenu(const QString& title) const {
        for (QAction* action : wrapper->menuState()->menu()->actions()) {
            if (action->menu() && action->text() == title)
                return action->menu();
        }
        return nullptr;
    }
    // An empty submenu title searches the top level of the menu.
    QAction* entry(const QString& submenuTitle, const QString& text) const {
        QMenu* menu = submenuTitle.isEmpty() ? wrapper->menuState()->menu() : submenu(submenuTitle);
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // Each entry as "text" with "*" when checked and "-" when inactive.
    QStringList entries(const QString& submenuTitle) const {
        QStringList shown;
        for (QAction* action : submenu(submenuTitle)->actions()) {
            // An entry made from a widget, such as the retry button, has its wording in the widget
            // and not in the action. It is listed by its accessible name, without marks.
            if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
                shown << testing::accessibleName(widget->defaultWidget());
                continue;
            }
            // Both marks can appear together: the current choice, checked but not open to choose
            // again, reads "Unassigned*-".
            shown << action->text() + (action->isChecked() ? u"*"_s : QString()) +
                         (action->isEnabled() ? QString() : u"-"_s);
        }
        return shown;
    }

    // Declared before the window so that it outlives the wrapper, which holds a pointer to its
    // controller.
    testing::PracticeFixture practice;
    QWidget window;
    app::TapSurface* surface = nullptr;
    TaskContextMenu* wrapper = nullptr;
    int taps = 0;
};

// The default task has id 17, the one Row looks up unless told otherwise.
testing::Held oneTask(QCborMap task = testing::taskJson(u"17"_s, u"File the return"_s)) {
    testing::Held held;
    held.tasks = {std::move(task)};
    return held;
}

} // namespace

class TaskContextMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTasksGetAMenu() {
        testing::Held held;
        // A work with the same id 17 as the task in the other cases, so it is the kind of record
        // that decides whether there is a menu.
        held.works = {testing::workJson(u"17"_s, u"Year end"_s)};
        Row row(held, RecordKind::work);
        QVERIFY(!row.wrapper->menuState());
        QTest::mouseClick(row.surface, Qt::RightButton);
        QVERIFY(!QApplication::activePopupWidget());
        // Without a menu the wrapper must still let an ordinary tap through to the row.
        QTest::mouseClick(row.surface, Qt::LeftButton);
        QTRY_COMPARE(row.taps, 1);
    }

    void membersLoadOnFirstOpening() {
        Row row(oneTask());
        // Delayed by 150 ms so that the entry shown during loading can be read before the users
        // arrive.
        row.practice.fake.enqueue("GET", membersPath,
                                  FakeAnswer{.status = 200,
                                             .headers = {{"Content-Type", "application/json"}},
                                             .body = twoMembers,
                                             .delay = std::chrono::milliseconds(150)});
        QMenu* menu = row.openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accessibleName(), u"Task context menu"_s);
        // The trailing "-" means the loading line is there to read and cannot be chosen.
        QCOMPARE(row.entries(u"Assign to"_s), QStringList{u"Loading users…-"_s});
        // The release opened it: the row was not tapped.
        QCOMPARE(row.taps, 0);
        QTRY_VERIFY(row.wrapper->menuState()->membersLoaded());
        // Unassigned is current: checked and inactive; a member without an Oid is not listed.
        QCOMPARE(row.entries(u"Assign to"_s), (QStringList{u"Unassigned*-"_s, u"Ana Lee"_s, u"bo"_s}));
        // The current status is checked and inactive like the current assignee, so choosing it
        // again cannot send a needless change.
        QCOMPARE(row.entries(u"Change status"_s),
                 (QStringList{u"Planned*-"_s, u"Ready to start"_s, u"In progress"_s, u"Waiting"_s,
                              u"Waiting for client"_s, u"Completed"_s, u"Cancelled"_s}));
        // Not complete: no "Convert to invoice".
        QVERIFY(!row.entry(QString(), u"Convert to invoice"_s)->isVisible());

        row.practice.fake.enqueue("PATCH", u"/api/odata/Task/17"_s, FakeAnswer::json(204, {}));
        // trigger runs the action directly, with no need to open the submenu on screen.
        row.entry(u"Assign to"_s, u"bo"_s)->trigger();
        QTRY_COMPARE(row.practice.writes(), QStringList{u"PATCH /api/odata/Task/17"_s});
        // The assignee goes out as a full address ending in the Oid. The label "bo" was used just
        // to find the entry.
        QCOMPARE(row.practice.writeBody(0),
                 map({{u"AssignedTo@odata.bind"_s,
                       QCborValue(row.practice.origin() + u"/api/odata/ApplicationUser(u-2)"_s)}}));
    }

    void aFailedLoadOffersARetryThatKeepsTheMenuOpen() {
        Row row(oneTask());
        row.practice.fake.enqueue("GET", membersPath,
                                  FakeAnswer::json(500, R"({"error":{"message":"Users are unavailable."}})"));
        QMenu* menu = row.openMenu();
        // The service's message is an inactive entry. The retry line is a widget, so the helper
        // adds no mark to it.
        QTRY_COMPARE(row.entries(u"Assign to"_s),
                     (QStringList{u"Users are unavailable.-"_s, u"Retry loading users"_s}));
        // Queued before the click, which starts the second load.
        row.practice.fake.enqueue("GET", membersPath, FakeAnswer::json(200, "[]"));
        // The retry is a real button inside the submenu. Clicking it does not trigger a menu
        // action, so the menu can stay open to show the result.
        auto* retry = row.submenu(u"Assign to"_s)->findChild<QPushButton*>(u"retry-loading-users"_s);
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY(row.wrapper->menuState()->membersLoaded());
        QVERIFY(menu->isVisible());
        // An empty list still leaves "Unassigned", followed by an inactive line that says there is
        // nobody else.
        QCOMPARE(row.entries(u"Assign to"_s), (QStringList{u"Unassigned*-"_s, u"No users available-"_s}));
    }

    void aSaveOfTheTaskAnywhereDisablesEveryChange() {
        // Completed, because "Convert to invoice" is hidden for an unfinished task and its lock
        // could not be checked.
        testing::Held held = oneTask(withWork(testing::taskJson(u"17"_s, u"Sign"_s, u"Completed"_s), u"3"_s));
        held.tasks.first().insert(u"AssignedTo"_s, map({{u"Oid"_s, u"u-1"_s}}));
        held.works = {testing::workJson(u"3"_s, u"Year end"_s, u"InProgress"_s, {},
                                        testing::clientRef(u"5"_s, u"Bloom"_s))};
        held.clients = {testing::clientJson(u"5"_s, u"Bloom"_s)};
        // The key is the kind and the id of the record, and marks a save of task 17 as running
        // somewhere.
        held.pending = {u"task:17"_s};
        Row row(held);
        row.practice.fake.setRouteFallback("GET", membersPath, FakeAnswer::json(200, twoMembers));
        QVERIFY(row.openMenu());
        QTRY_VERIFY(row.wrapper->menuState()->membersLoaded());
        // u-1 keeps its check mark as the current assignee. The other entries, open to choose in
        // the cases above, are now inactive as well.
        QCOMPARE(row.entries(u"Assign to"_s), (QStringList{u"Unassigned-"_s, u"Ana Lee*-"_s, u"bo-"_s}));
        for (const QString& entry : row.entries(u"Change status"_s))
            QVERIFY2(entry.endsWith(u'-'), qPrintable(entry));
        QVERIFY(!row.entry(QString(), u"Convert to invoice"_s)->isEnabled());

        // A change that still reaches the controller while the key is held fails, and says so.
        const PracticeRecord task = row.wrapper->menuState()->current();
        app::PracticeController* controller = row.practice.controller.get();
        // This lambda is a coroutine, and its captures live in the lambda object and not in the
        // coroutine's frame. Whoever runs it must keep that object until the coroutine ends, or
        // controller and task would dangle.
        testing::run(row.wrapper->menuState()->save([controller, task]() -> QCoro::Task<> {
            co_await controller->updateStatus(task, u"InProgress"_s);
        }));
        QWidget* toast = row.window.findChild<QWidget*>(u"practice-toast"_s);
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->accessibleName(), u"A task is already being saved. Please wait and try again."_s);
        // The controller refuses the second save before any request goes out.
        QVERIFY(row.practice.writes().isEmpty());
    }

    void convertToInvoiceSaysWhyItIsBlocked_data() {
        QTest::addColumn<bool>("withWork");
        QTest::addColumn<QString>("otherStatus");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("active");
        // Task 17 is completed in each row. What varies is whether it belongs to work 3 and
        // whether task 18, which does, is finished.
        QTest::newRow("open tasks in the work")
            << true << u"InProgress"_s << u"Finish all tasks in this work before billing."_s << false;
        // The task has a client of its own here, but that is not enough: it is still blocked for
        // lack of a work.
        QTest::newRow("no work") << false << u"Completed"_s
                                 << u"Assign this task to work with a client before billing."_s << false;
        QTest::newRow("ready to bill")
            << true << u"Completed"_s << u"Review amounts and taxes before creating the invoice."_s << true;
    }
    void convertToInvoiceSaysWhyItIsBlocked() {
        QFETCH(bool, withWork);
        QFETCH(QString, otherStatus);
        QFETCH(QString, tooltip);
        QFETCH(bool, active);
        const QCborMap client = testing::clientRef(u"5"_s, u"Bloom"_s);
        QCborMap task = testing::taskJson(u"17"_s, u"Sign"_s, u"Completed"_s);
        task.insert(u"Client"_s, client);
        testing::Held held;
        held.clients = {testing::clientJson(u"5"_s, u"Bloom"_s)};
        held.works = {testing::workJson(u"3"_s, u"Year end"_s, u"InProgress"_s, {}, client)};
        // The leading "::" is needed because the bool fetched above has the same name and hides
        // the function.
        QCborMap other = ::withWork(testing::taskJson(u"18"_s, u"Review"_s, otherStatus), u"3"_s);
        held.tasks = {withWork ? ::withWork(task, u"3"_s) : task, other};
        Row row(held);
        row.practice.fake.setRouteFallback("GET", membersPath, FakeAnswer::json(200, "[]"));
        QVERIFY(row.openMenu());
        QAction* convert = row.entry(QString(), u"Convert to invoice"_s);
        // Shown in all three rows because the task is completed. Being blocked makes the entry
        // inactive, not hidden, so that its tooltip can say why.
        QVERIFY(convert->isVisible());
        QCOMPARE(convert->toolTip(), tooltip);
        QCOMPARE(convert->isEnabled(), active);
        // A QMenu does not show the tooltips of its actions unless this property is on, so the
        // texts checked above would stay unseen.
        QVERIFY(row.wrapper->menuState()->menu()->toolTipsVisible());
    }

    void aFailedStatusChangeToastsTheServiceMessage() {
        Row row(oneTask());
        row.practice.fake.setRouteFallback("GET", membersPath, FakeAnswer::json(200, "[]"));
        row.practice.fake.enqueue("PATCH", u"/api/odata/Task/17"_s,
                                  FakeAnswer::json(400, R"({"error":{"message":"This task is locked."}})"));
        QVERIFY(row.openMenu());
        // "In progress" is the third status in the list, so counted from zero it goes out as 2.
        row.entry(u"Change status"_s, u"In progress"_s)->trigger();
        QWidget* toast = nullptr;
        // The toast appears once the answer has come back, so it is searched for again on each
        // round of the wait and kept for the check below.
        QTRY_VERIFY((toast = row.window.findChild<QWidget*>(u"practice-toast"_s)) && toast->isVisible());
        QCOMPARE(toast->accessibleName(), u"This task is locked."_s);
        // A failed save must also end the saving state, or the menu would stay locked.
        QTRY_VERIFY(!row.wrapper->menuState()->saving());
        // The status goes as its position among the task statuses.
        QCOMPARE(row.practice.writeBody(0), map({{u"Status"_s, 2}}));
    }

    void escapeClosesAndAClickOutsideStaysWithTheMenu() {
        Row row(oneTask());
        row.practice.fake.setRouteFallback("GET", membersPath, FakeAnswer::json(200, "[]"));
        QMenu* menu = row.openMenu();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());

        // Opened a second time, and the pointer from the first opening is used again below, so
        // both openings must show the same menu object.
        QVERIFY(row.openMenu());
        // Pressed outside the menu, over the row: the menu closes, the row hears nothing.
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->mapFromGlobal(row.surface->mapToGlobal(QPoint(500, 30))));
        QTRY_VERIFY(!menu->isVisible());
        // Waits a little longer than a double click may take, so that a tap held back for that
        // reason would have been counted by now.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QCOMPARE(row.taps, 0);
    }

    void aLongPressOrTheMenuKeyOpensIt() {
        Row row(oneTask());
        row.practice.fake.setRouteFallback("GET", membersPath, FakeAnswer::json(200, "[]"));
        // Pressed and not released: the menu has to open while the button is still down.
        QTest::mousePress(row.surface, Qt::LeftButton, {}, QPoint(30, 20));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = row.wrapper->menuState()->menu()) && menu->isVisible());
        // The release that ends a long press reaches the row after the menu has opened, and must
        // not count as a tap.
        QTest::mouseRelease(row.surface, Qt::LeftButton, {}, QPoint(30, 20));
        QTest::qWait(50);
        QCOMPARE(row.taps, 0);
        menu->close();

        // The keyboard reason makes this the event that the menu key sends. It carries the same
        // point twice, in the row's coordinates and in screen coordinates.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10),
                              row.surface->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row.surface, &key);
        // sendEvent delivers the event before it returns, so no wait is needed here.
        QVERIFY(menu->isVisible());
    }

    // A column of wrapped rows keeps each row with its key, in the order given; a row of a work or an
    // invoice whose record left serves the next one that came in, a task's row never does (its
    // menu's state belongs to its task). A tap opens the record the row shows now.
    void taskRowsKeepTheirKeys() {
        QWidget window;
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        QStringList opened;
        // Takes one function that builds an empty row and another that fills it from a record. The
        // split lets an existing row be filled again for a different record.
        auto* rows = new app::TaskRows(
            nullptr, u"k-"_s,
            [](const PracticeRecord&) -> QWidget* {
                auto* surface = new app::TapSurface;
                surface->setMinimumHeight(30);
                return surface;
            },
            [](QWidget* row, const PracticeRecord& record) { row->setAccessibleName(record.title()); },
            &window);
        // Puts the kind into the key. Without it task 1 and work 1, both in the list below, would
        // share the number 1.
        rows->setKeyedByKind(true);
        rows->setOnOpen([&](const PracticeRecord& record) { opened << record.title(); });
        layout->addWidget(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const PracticeRecord t1(RecordKind::task, testing::taskJson(u"1"_s, u"Call"_s));
        const PracticeRecord t2(RecordKind::task, testing::taskJson(u"2"_s, u"Sign"_s));
        const PracticeRecord w1(RecordKind::work, testing::workJson(u"1"_s, u"Year end"_s));
        const PracticeRecord w2(RecordKind::work, testing::workJson(u"2"_s, u"Payroll"_s));
        // Reads the key from the wrapper and the name from the row inside it, so a reused row that
        // updated just one of the two would be noticed.
        const auto keysAndNames = [&] {
            QStringList shown;
            for (TaskContextMenu* row : rows->rows())
                shown << row->objectName() + u" "_s + row->child()->accessibleName();
            return shown;
        };

        rows->setTasks({t1, w1});
        // These pointers follow the widgets themselves: they show whether a row was moved or built
        // anew, and turn null when it is deleted.
        const QPointer<TaskContextMenu> task = rows->rows().at(0);
        const QPointer<TaskContextMenu> work = rows->rows().at(1);
        rows->setTasks({w1, t1});
        QCOMPARE(keysAndNames(), (QStringList{u"k-work-1 Year end"_s, u"k-task-1 Call"_s}));
        // The order changed but the widgets are the same ones, so nothing was built again.
        QCOMPARE(rows->rows(), (QList<TaskContextMenu*>{work, task}));
        // The layout moves the widgets when it is next activated, so their positions can lag
        // behind the list.
        QTRY_VERIFY(work->geometry().bottom() < task->y());

        // Both records are replaced. The work row is reused, so "k-work-1 Year end" becomes
        // "k-work-2 Payroll" in the same widget, while task 2 gets a new row.
        rows->setTasks({w2, t2});
        QCOMPARE(keysAndNames(), (QStringList{u"k-work-2 Payroll"_s, u"k-task-2 Sign"_s}));
        QCOMPARE(rows->rows().at(0), work.data());
        // The old task row leaves the list at once, but its widget may be deleted a little later.
        QTRY_VERIFY(!task);
        QTest::mouseClick(rows->rows().at(0)->child(), Qt::LeftButton);
        // The reused row was built for "Year end" but opens "Payroll", so the tap must look up the
        // record at the time of the click.
        QCOMPARE(opened, QStringList{u"Payroll"_s});

        rows->setTasks({});
        // An empty list takes out the remaining rows, the reusable work row included, since no new
        // record needs it.
        QVERIFY(rows->rows().isEmpty());
        QTRY_VERIFY(!work);
    }
};

QTEST_MAIN(TaskContextMenuTest)
#include "tst_task_context_menu.moc"
