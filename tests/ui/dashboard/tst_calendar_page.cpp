/*
 * Drives the calendar page as a user would, over records held in memory and with the clock pinned,
 * so that "today" is the same on each run. The Calendar fixture loads the records, builds and
 * shows the page, and logs its two callbacks as text. Tests click controls by their accessible
 * names, then compare the page's state, cells and agenda rows with what the records should give.
 * Dates in the names follow from the pinned month unless a test passes its own start.
 */
#include <QAbstractButton>
#include <QScrollArea>
#include <QtTest>

#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/surface_card.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_test_support.h"
#include "ui/dashboard/mini_month_calendar.h"
#include "ui/workspace/calendar/calendar_page.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;
using app::CalendarPage;
using app::PracticeRecord;
using testing::clientJson;
using testing::dueTask;
using testing::Held;
using testing::isoAt;
using testing::PracticeFixture;
using testing::workJson;

namespace {

const QDateTime pinnedNow(QDate(2026, 3, 9), QTime(10, 30));

// A calendar page as a window over the held records; the clock reads 9 March 2026, 10:30.
struct Calendar {
    // The clock is already pinned here, since members are initialised before the constructor body
    // runs. Records go in before the page is made, so its first build sees them. The callbacks
    // capture this, so a fixture must stay where it was created.
    explicit Calendar(const Held& held = {}, std::optional<QDateTime> initial = std::nullopt,
                      int width = 1200) {
        testing::hold(*practice.controller, held);
        page = std::make_unique<CalendarPage>(
            practice.controller.get(),
            [this](const PracticeRecord& record) { calls << u"open "_s + record.title(); },
            [this](const QDateTime& at) { calls << u"new task "_s + at.toString(Qt::ISODate); }, initial);
        app::applyPracticeTheme(page.get());
        page->resize(width, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    // Layout changes are posted as events, so they are processed here before the caller reads any
    // geometry.
    void widen(int width) {
        page->resize(width, 900);
        QCoreApplication::processEvents();
    }
    // Finds the button by the name a screen reader would speak, so a changed label fails here. The
    // check returns from this helper only: the test is marked as failed, but the caller's next
    // line still runs.
    void click(const QString& name) {
        auto* button = testing::findAccessible<QAbstractButton>(page.get(), name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Lists object names and not titles, because they hold both the kind and the id and so
    // identify each row, in the order shown.
    QStringList agenda() const {
        QStringList keys;
        for (app::TaskContextMenu* row : page->agendaRows()->rows())
            keys << row->objectName();
        return keys;
    }

    // The order of these members matters. The clock pin needs the services inside the practice,
    // and destruction runs in reverse, so the page goes before the controller it points to.
    PracticeFixture practice;
    testing::ClockPin clock{practice.auth->services().clock, pinnedNow};
    std::unique_ptr<CalendarPage> page;
    QStringList calls;
};

// Owing amount and currency are fixed, as these tests look only at status and date. The due time
// is 09:00, the default of isoAt.
QCborMap invoiceDue(const QString& oid, const QString& status, const QDate& due) {
    QCborMap map = testing::billedInvoice(oid, status, u"CAD"_s, 10);
    map.insert(u"DueDate"_s, isoAt(due));
    return map;
}

} // namespace

class CalendarPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Weeks start on Monday. February 2027 starts on one and has 28 days, so 4 rows and no blanks.
    // March 2026 starts on a Sunday: 6 blanks + 31 days = 37 cells, which need 6 rows. December
    // 2026 starts on a Tuesday: 1 + 31 = 32 cells, 5 rows.
    void gridShape_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("blanks");
        QTest::newRow("February 2027") << QDate(2027, 2, 1) << 4 << 0;
        QTest::newRow("March 2026") << QDate(2026, 3, 1) << 6 << 6;
        QTest::newRow("December 2026") << QDate(2026, 12, 1) << 5 << 1;
    }
    void gridShape() {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        QFETCH(int, blanks);
        Calendar fixture({}, month.startOfDay());
        app::MonthGrid* grid = fixture.page->grid();
        QCOMPARE(grid->rows(), rows);
        QCOMPARE(grid->leadingBlanks(), blanks);
        QCOMPARE(grid->height(), qCeil(rows * CalendarPage::rowHeight(grid->width())));
        const app::CalendarCell* first = fixture.page->cell(month);
        // Dividing x by the width of a column turns the position into a column number. Rounding
        // absorbs the fraction of a pixel when the width is not a multiple of 7.
        QCOMPARE(qRound(first->x() / (grid->width() / 7.0)), blanks);
        QCOMPARE(first->y(), 0);
        // The last day must stand in the last row. One pixel of tolerance is left because row
        // heights may be fractional while widgets sit on whole pixels.
        QVERIFY(fixture.page->cell(QDate(month.year(), month.month(), month.daysInMonth()))->y() >=
                qFloor((rows - 1) * grid->rowHeight()) - 1);
    }

    // At 700 the row is 105, or 15% of the width. The same share would give 84 at 560 and 150 at
    // 1000, so these two rows show the limits of 90 and 136.
    void rowHeights_data() {
        QTest::addColumn<int>("grid");
        QTest::addColumn<qreal>("row");
        QTest::newRow("700") << 700 << 105.0;
        QTest::newRow("560, the least") << 560 << 90.0;
        QTest::newRow("1000, the most") << 1000 << 136.0;
    }
    void rowHeights() {
        QFETCH(int, grid);
        QFETCH(qreal, row);
        QCOMPARE(CalendarPage::rowHeight(grid), row);
    }

    // Paging crosses the year in both directions: one step back from January 2026, then twelve
    // forward to December 2026 and one more into 2027. The selected day stays put throughout,
    // including its 08:00 time.
    void monthMovesLeaveTheAgenda() {
        Calendar fixture({}, QDateTime(QDate(2026, 1, 15), QTime(8, 0)));
        fixture.click(u"Previous month"_s);
        QCOMPARE(fixture.page->monthTitle(), u"December 2025"_s);
        QCOMPARE(fixture.page->agendaDay(), u"January 15"_s);
        QCOMPARE(fixture.page->agendaWeekday(), u"THURSDAY"_s);
        for (int i = 0; i < 12; ++i)
            fixture.click(u"Next month"_s);
        QCOMPARE(fixture.page->monthTitle(), u"December 2026"_s);
        fixture.click(u"Next month"_s);
        QCOMPARE(fixture.page->monthTitle(), u"January 2027"_s);
        QCOMPARE(fixture.page->state().selected, QDateTime(QDate(2026, 1, 15), QTime(8, 0)));
        fixture.click(u"Today"_s);
        QCOMPARE(fixture.page->monthTitle(), u"March 2026"_s);
        // Today moves both the month and the selection, and it takes the clock's full time of
        // 10:30, whereas clicking a day selects its midnight.
        QCOMPARE(fixture.page->state().selected, pinnedNow);
        QVERIFY(fixture.page->cell(pinnedNow.date())->isToday());
    }

    void eventsOfADay() {
        const QDate day(2026, 3, 12);
        Held held;
        held.clients << [&] {
            QCborMap client = clientJson(u"c1"_s, u"Dated client"_s);
            client.insert(u"DueDate"_s, isoAt(day));
            return client;
        }();
        // Due at 23:59 and still listed first, so the time of day does not decide the order.
        // Likewise t1, due at 07:00, comes after t2 at 12:00 because it is completed.
        held.works << workJson(u"w1"_s, u"Open work"_s, u"InProgress"_s, isoAt(day, QTime(23, 59)));
        held.tasks << dueTask(u"t1"_s, u"Completed"_s, QDateTime(day, QTime(7, 0)))
                   << dueTask(u"t2"_s, u"Planned"_s, QDateTime(day, QTime(12, 0)))
                   << dueTask(u"t3"_s, u"Planned"_s, {})
                   << dueTask(u"t4"_s, u"Planned"_s, QDateTime(day.addDays(1), QTime(9, 0)));
        held.invoices << invoiceDue(u"i1"_s, u"Sent"_s, day) << invoiceDue(u"i2"_s, u"Sent"_s, day.addDays(1))
                      << invoiceDue(u"i3"_s, u"Paid"_s, day.addDays(1))
                      << invoiceDue(u"i4"_s, u"Sent"_s, day.addDays(2))
                      << invoiceDue(u"i5"_s, u"Sent"_s, day.addDays(2));
        Calendar fixture(held);
        // Not complete first, then work, task, invoice; never the client, never the undated task.
        QCOMPARE(fixture.page->cell(day)->entries(), (QStringList{u"Open work"_s, u"t2"_s}));
        // Four records fall on this day and a cell shows two, which leaves "+2 more". The next day
        // has three, giving "+1 more", and with exactly two the text is empty.
        QCOMPARE(fixture.page->cell(day)->moreText(), u"+2 more"_s);
        QCOMPARE(fixture.page->cell(day.addDays(1))->entries(), (QStringList{u"t4"_s, u"INV-00i2"_s}));
        QCOMPARE(fixture.page->cell(day.addDays(1))->moreText(), u"+1 more"_s);
        QCOMPARE(fixture.page->cell(day.addDays(2))->entries().size(), 2);
        QCOMPARE(fixture.page->cell(day.addDays(2))->moreText(), QString());
        QCOMPARE(fixture.page->cell(day)->entryRows()->rows().first()->objectName(),
                 u"calendar-cell-menu-work-w1"_s);

        // The button's name includes the number of deadlines, so this click also checks the count.
        // The agenda then lists all four, in the same order the cell uses for its first two.
        fixture.click(u"March 12, 2026, 4 deadlines"_s);
        QCOMPARE(fixture.page->state().selected, day.startOfDay());
        QVERIFY(fixture.page->cell(day)->isSelected());
        QCOMPARE(fixture.agenda(),
                 (QStringList{u"calendar-agenda-menu-work-w1"_s, u"calendar-agenda-menu-task-t2"_s,
                              u"calendar-agenda-menu-invoice-i1"_s, u"calendar-agenda-menu-task-t1"_s}));
        QCOMPARE(fixture.page->agendaCount(), u"4 deadlines on your radar"_s);
        // The row is a context menu wrapper, so the click goes to its child. Index 2 is the
        // invoice, after the work and the open task.
        QTest::mouseClick(fixture.page->agendaRows()->rows().at(2)->child(), Qt::LeftButton);
        QTRY_COMPARE(fixture.calls, QStringList{u"open INV-00i1"_s});
        // The paid invoice counts towards the three and comes last, after the one that is still
        // open.
        fixture.click(u"March 13, 2026, 3 deadlines"_s);
        QCOMPARE(fixture.agenda(),
                 (QStringList{u"calendar-agenda-menu-task-t4"_s, u"calendar-agenda-menu-invoice-i2"_s,
                              u"calendar-agenda-menu-invoice-i3"_s}));
    }

    // With no start passed, the selected day is that of the pinned clock, which is where the task
    // falls. One deadline takes the singular, while zero takes the plural and turns on the empty
    // state.
    void agendaCounts() {
        Held held;
        held.tasks << dueTask(u"t1"_s, u"Planned"_s, pinnedNow);
        Calendar fixture(held);
        QCOMPARE(fixture.page->agendaCount(), u"1 deadline on your radar"_s);
        QVERIFY(!fixture.page->agendaEmpty());
        // A day without deadlines is named by its date alone, with no count.
        fixture.click(u"March 10, 2026"_s);
        QCOMPARE(fixture.page->agendaCount(), u"0 deadlines on your radar"_s);
        QVERIFY(fixture.page->agendaEmpty());
        QCOMPARE(fixture.page->agendaDay(), u"March 10"_s);
    }

    // Both buttons pass on the selection as it is. Before a day is clicked that is the opening
    // time, 16:45; after the click it is midnight of 7 April.
    void newTaskPassesTheSelection() {
        const QDateTime opened(QDate(2026, 4, 2), QTime(16, 45));
        Calendar fixture({}, opened);
        fixture.click(u"New task"_s);
        fixture.click(u"April 7, 2026"_s);
        fixture.click(u"Make a little progress"_s);
        QCOMPARE(fixture.calls,
                 (QStringList{u"new task 2026-04-02T16:45:00"_s, u"new task 2026-04-07T00:00:00"_s}));
    }

    // Each limit is tested on both sides. 1100 is the least width for side by side, and 640 the
    // least that keeps the month card; one pixel less switches the layout.
    void layouts() {
        Calendar fixture({}, std::nullopt, 1100);
        QCOMPARE(fixture.page->layoutMode(), CalendarPage::Layout::sideBySide);
        QCOMPARE(fixture.page->agendaCard()->width(), 300);
        QCOMPARE(fixture.page->agendaCard()->y(), fixture.page->monthCard()->y());
        fixture.widen(1099);
        QCOMPARE(fixture.page->layoutMode(), CalendarPage::Layout::stacked);
        QVERIFY(fixture.page->agendaCard()->y() > fixture.page->monthCard()->geometry().bottom());
        fixture.widen(640);
        QVERIFY(fixture.page->monthCard()->isVisible());
        fixture.widen(639);
        QCOMPARE(fixture.page->layoutMode(), CalendarPage::Layout::narrow);
        QVERIFY(fixture.page->monthCard()->isHidden());
        QVERIFY(fixture.page->miniCalendar()->isVisible());
    }

    void narrowMiniCalendar() {
        Held held;
        held.tasks << dueTask(u"t1"_s, u"Planned"_s, QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        Calendar fixture(held, std::nullopt, 500);
        // A QPointer turns null when its widget is deleted, which lets the test tell a calendar
        // that was kept from one that was replaced by another showing the same month.
        QPointer<app::MiniMonthCalendar> mini = fixture.page->miniCalendar();
        QVERIFY(mini->isMarked(QDate(2026, 3, 20)));
        // Moving the mini calendar and a rebuild keep it; a day of another month starts a new one.
        mini->showNextMonth();
        testing::hold(*fixture.practice.controller, held);
        QCOMPARE(fixture.page->miniCalendar(), mini.data());
        QCOMPARE(mini->title(), u"April 2026"_s);
        fixture.click(u"April 3, 2026"_s);
        QCOMPARE(fixture.page->agendaDay(), u"April 3"_s);
        // Retried because the old calendar may still exist for a moment after the click that
        // replaced it.
        QTRY_VERIFY(!mini);
        QCOMPARE(fixture.page->miniCalendar()->title(), u"April 2026"_s);
        fixture.click(u"April 20, 2026"_s);
        QCOMPARE(fixture.page->agendaDay(), u"April 20"_s);
        // Wider, the grid shows the month the page still holds.
        fixture.widen(900);
        // Picking days in April through the mini calendar moved the selection but not the page's
        // own month, so month and selected day may differ.
        QCOMPARE(fixture.page->monthTitle(), u"March 2026"_s);
        QCOMPARE(fixture.page->state().selected, QDate(2026, 4, 20).startOfDay());
    }

    // The notice shows its own fixed wording; the error text stored with the record kind does not
    // appear in it.
    void loadFailureNotice() {
        Held held;
        held.errors.insert(app::RecordKind::task, u"Tasks failed."_s);
        Calendar fixture(held);
        QVERIFY(fixture.page->errorNotice()->isVisible());
        QCOMPARE(fixture.page->errorNotice()->message(),
                 u"Some deadlines may be missing. Refresh your practice to try again."_s);
    }

    void everyControlIsNamed() {
        Held held;
        held.works << workJson(u"w1"_s, u"Year-end close"_s, u"InProgress"_s, isoAt(pinnedNow.date()));
        held.tasks << dueTask(u"t1"_s, u"Planned"_s, pinnedNow, u"Acme"_s)
                   << dueTask(u"t2"_s, u"Completed"_s, pinnedNow.addDays(2))
                   << dueTask(u"t3"_s, u"Planned"_s, pinnedNow.addDays(2));
        held.invoices << invoiceDue(u"i1"_s, u"Sent"_s, pinnedNow.date())
                      << invoiceDue(u"i2"_s, u"Sent"_s, pinnedNow.date());
        // One width for each layout: side by side, stacked and narrow. Each gets its own fixture,
        // so the controls of all three are checked for names.
        for (const int width : {1300, 900, 500}) {
            Calendar fixture(held, std::nullopt, width);
            QCOMPARE(testing::unnamedControls(fixture.page.get()), QStringList());
            // Setting the variable to a directory saves a picture per width. The directory has to
            // exist, as saving does not create it.
            const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
            if (!shots.isEmpty()) {
                // Stretches the page to the full height of its content, so the picture also holds
                // what would otherwise be scrolled out of sight.
                fixture.page->resize(width, fixture.page->findChild<QScrollArea*>()->widget()->height());
                QCoreApplication::processEvents();
                fixture.page->grab().save(shots + u"/calendar-"_s + QString::number(width) + u".png"_s);
            }
        }
    }
};

QTEST_MAIN(CalendarPageTest)
#include "tst_calendar_page.moc"
