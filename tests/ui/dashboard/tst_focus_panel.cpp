/*
 * Shows a FocusPanel on its own, without the dashboard around it, and checks its day counter,
 * progress ring, task rows, calendar and callbacks. A Panel holds the tasks in a fixture
 * controller, pins the clock and records the three callbacks as strings in calls. Due times are
 * built as offsets from the pinned day, so each row of data reads as today, overdue or coming up.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/practice_theme.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_test_support.h"
#include "ui/dashboard/focus_panel.h"
#include "ui/dashboard/mini_month_calendar.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;
using app::FocusPanel;
using app::PracticeRecord;
using testing::dueTask;
using testing::Held;
using testing::PracticeFixture;

// Lets QtTest carry a list of tasks as a data column. The macro has to stand outside any namespace
// and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(QList<QCborMap>)

namespace {

const QDate pinnedDay(2026, 3, 9);
const QDateTime now(pinnedDay, QTime(10, 30));

// Counts days from the pinned day, negative for the past. The default hour of 9 lies before the
// pinned 10:30, so at(0) is a time already past but still today.
QDateTime at(int days, int hour = 9, int minute = 0) {
    return QDateTime(pinnedDay.addDays(days), QTime(hour, minute));
}

// A focus panel as a window over the held tasks; the clock reads 9 March 2026, 10:30.
struct Panel {
    explicit Panel(const QList<QCborMap>& tasks = {}) {
        Held held;
        held.tasks = tasks;
        testing::hold(*practice.controller, held);
        panel = std::make_unique<FocusPanel>(
            practice.controller.get(),
            [this](const PracticeRecord& task) { calls << u"open "_s + task.title(); },
            [this](const QDateTime& when) { calls << u"calendar "_s + when.toString(Qt::ISODate); },
            [this] { calls << u"new task"_s; });
        app::applyPracticeTheme(panel.get());
        panel->resize(300, 900);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    // Each row as its key, then its texts.
    QStringList rows() const {
        QStringList out;
        for (app::TaskContextMenu* row : panel->rows()->rows()) {
            QStringList texts;
            for (QLabel* label : row->findChildren<QLabel*>())
                texts << label->text();
            out << row->objectName() + u": "_s + texts.join(u" | "_s);
        }
        return out;
    }

    // The pin needs practice.auth, and the panel needs both, so this order has to stay; the panel
    // is also destroyed before them.
    PracticeFixture practice;
    testing::ClockPin clock{practice.auth->services().clock, now};
    std::unique_ptr<FocusPanel> panel;
    QStringList calls;
};

} // namespace

class FocusPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The counter holds the open tasks due today, in two digits. The ring is the closed share of
    // today's tasks: one done beside two open gives 1/3, and no tasks give 0.
    void today_data() {
        QTest::addColumn<QList<QCborMap>>("tasks");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<double>("ring");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no tasks") << QList<QCborMap>() << u"00"_s << 0.0 << u"COMING UP"_s << QStringList();
        QTest::newRow("two open and one done today")
            << QList<QCborMap>{dueTask(u"a"_s, u"Planned"_s, at(0, 8)),
                               dueTask(u"done"_s, u"Completed"_s, at(0)),
                               dueTask(u"b"_s, u"InProgress"_s, at(0, 23, 59), u"Acme"_s)}
            << u"02"_s << 1.0 / 3 << u"TODAY"_s
            << QStringList{u"focus-task-menu-a: a | Today | Today"_s,
                           u"focus-task-menu-b: b | Acme | Today"_s};
        // Nothing open is due today, so the panel turns to other days, sorted by due time with the
        // overdue task first. The cancelled task counts as closed, which makes the ring 1 of 1,
        // and the undated one isn't listed.
        QTest::newRow("overdue first, then the earlier")
            << QList<QCborMap>{dueTask(u"later"_s, u"Planned"_s, at(5)),
                               dueTask(u"soon"_s, u"Planned"_s, at(1)),
                               dueTask(u"late"_s, u"Planned"_s, at(-3)),
                               dueTask(u"undated"_s, u"Planned"_s, {}),
                               dueTask(u"cancelled"_s, u"Cancelled"_s, at(0))}
            << u"00"_s << 1.0 << u"COMING UP"_s
            << QStringList{u"focus-task-menu-late: late | Mar 6 | Mar 6"_s,
                           u"focus-task-menu-soon: soon | Tomorrow | Tomorrow"_s,
                           u"focus-task-menu-later: later | Mar 14 | Mar 14"_s};
        QList<QCborMap> five;
        // The size is read before each append, so e is due at 20:00, d at 19:00 and so on down to
        // a at 16:00. Getting e, d, c back shows that today's tasks keep their held order instead
        // of being sorted, and that the rows stop at three while the counter says 05.
        for (const QString& name : {u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s})
            five << dueTask(name, u"Planned"_s, at(0, 20 - int(five.size())));
        QTest::newRow("five today, the first three as held")
            << five << u"05"_s << 0.0 << u"TODAY"_s
            << QStringList{u"focus-task-menu-e: e | Today | Today"_s,
                           u"focus-task-menu-d: d | Today | Today"_s,
                           u"focus-task-menu-c: c | Today | Today"_s};
    }
    void today() {
        QFETCH(QList<QCborMap>, tasks);
        QFETCH(QString, counter);
        QFETCH(double, ring);
        QFETCH(QString, label);
        QFETCH(QStringList, rows);
        Panel fixture(tasks);
        QCOMPARE(fixture.panel->counter(), counter);
        QCOMPARE(fixture.panel->ring(), ring);
        QCOMPARE(fixture.panel->label(), label);
        QCOMPARE(fixture.rows(), rows);
        QCOMPARE(fixture.panel->showsBreathingRoom(), rows.isEmpty());
    }

    // The task is due on 11 March but starts on the 10th at 14:05. The start time takes the place
    // of the due day, without saying which day it belongs to.
    void aStartTimeShowsEvenOnAnotherDay() {
        QCborMap task = dueTask(u"call"_s, u"Planned"_s, at(2), u"Acme"_s);
        task.insert(u"StartOn"_s, at(1, 14, 5).toString(Qt::ISODate));
        Panel fixture({task});
        QCOMPARE(fixture.rows(), QStringList{u"focus-task-menu-call: call | Acme | 2:05 PM"_s});
    }

    void actionsHandOver() {
        Panel fixture({dueTask(u"a"_s, u"Planned"_s, at(0))});
        QTest::mouseClick(fixture.panel->rows()->rows().first()->child(), Qt::LeftButton);
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.panel.get(), u"New task"_s),
                          Qt::LeftButton);
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.panel.get(), u"Open calendar"_s),
                          Qt::LeftButton);
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.panel.get(), u"March 20, 2026"_s),
                          Qt::LeftButton);
        // The calendar button passes on the current time, 10:30 included, while a day in the
        // calendar passes on its midnight. The comparison retries because a call may arrive after
        // further events.
        QTRY_COMPARE(fixture.calls,
                     (QStringList{u"open a"_s, u"new task"_s, u"calendar 2026-03-09T10:30:00"_s,
                                  u"calendar 2026-03-20T00:00:00"_s}));
        QVERIFY(fixture.panel->calendar()->isMarked(pinnedDay));
        QCOMPARE(testing::unnamedControls(fixture.panel.get()), QStringList());
    }

    // With the clock moved to 10 March, the task due that day counts as today's. A panel that kept
    // its first time would still count 00. The calendar was turned to April beforehand and must
    // not jump back to the current month.
    void rebuildsKeepTheCalendarMonthAndTakeNowAfresh() {
        Panel fixture;
        fixture.panel->calendar()->showNextMonth();
        fixture.practice.auth->services().clock.pin(now.addDays(1));
        Held held;
        held.tasks << dueTask(u"a"_s, u"Planned"_s, at(1));
        testing::hold(*fixture.practice.controller, held);
        // The dashboard rebuilds its panel on every notification.
        fixture.panel->render();
        QCOMPARE(fixture.panel->calendar()->title(), u"April 2026"_s);
        QCOMPARE(fixture.panel->counter(), u"01"_s);
    }
};

QTEST_MAIN(FocusPanelTest)
#include "tst_focus_panel.moc"
