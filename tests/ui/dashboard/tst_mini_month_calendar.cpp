/*
 * Drives the month calendar widget through a real window and checks its grid, its day names, its
 * task marks and its month stepping. Each test builds a fixture that pins today to 9 March 2026
 * and collects the days the widget hands to its tap callback. The tests then read the result back
 * from the widget's own accessors, from accessible names and from the geometry of its child
 * widgets. The window has to be exposed before positions are read, which the fixture sees to.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include "models/practice/practice_record.h"
#include "support/accessibility.h"
#include "ui/components/practice_theme.h"
#include "ui/dashboard/mini_month_calendar.h"
#include "ui/shell/held_records.h"

using namespace Qt::StringLiterals;
using app::MiniMonthCalendar;
using app::PracticeRecord;
using app::RecordKind;

namespace {

// The oid fills both of the first two arguments. The due time is a local time, and Qt::ISODate
// writes local times without an offset, so 20 March 23:59 becomes "2026-03-20T23:59:00".
PracticeRecord task(const QString& oid, const QString& status, const QDateTime& due) {
    return {RecordKind::task, testing::taskJson(oid, oid, status, due.toString(Qt::ISODate))};
}

// A calendar in a window; today is 9 March 2026.
struct Calendar {
    // With no initial day the calendar opens on the month of the pinned today. The tap callback
    // captures this fixture, so the fixture must stay where it was built.
    explicit Calendar(std::optional<QDate> initial, QList<PracticeRecord> tasks = {}) {
        app::applyPracticeTheme(&window);
        calendar = new MiniMonthCalendar(
            std::move(tasks), [this](const QDate& day) { tapped << day; }, false, initial,
            [] { return QDate(2026, 3, 9); }, &window);
        // The window has no layout, so the calendar and the window are given the same size by
        // hand.
        calendar->resize(300, 320);
        window.resize(300, 320);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The visible day buttons, as an assistive tool lists them.
    QList<QAbstractButton*> days() const {
        QList<QAbstractButton*> buttons;
        for (auto* button : calendar->findChildren<QAbstractButton*>()) {
            // Day names such as "March 9, 2026" hold a comma and a space, while "Previous month"
            // and "Next month" do not. That is what keeps the stepping buttons out of the list.
            if (button->isVisible() && button->accessibleName().contains(u", "_s))
                buttons << button;
        }
        return buttons;
    }
    // The weekday column a button stands in, from the header letters above it.
    int column(const QAbstractButton* button) const {
        QList<QLabel*> header;
        for (auto* label : calendar->findChildren<QLabel*>()) {
            if (label->text().size() == 1)
                header << label;
        }
        // findChildren follows the object tree, not the screen, so the letters are sorted from
        // left to right to make the index a weekday, with 0 for Monday.
        std::sort(header.begin(), header.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        const int centre = button->geometry().center().x();
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (header.at(i)->geometry().left() <= centre && centre <= header.at(i)->geometry().right())
                return int(i);
        }
        // No header letter spans the button's centre, and -1 matches no expected column.
        return -1;
    }

    QWidget window;
    MiniMonthCalendar* calendar = nullptr;
    QList<QDate> tapped;
};

} // namespace

class MiniMonthCalendarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Weeks start on Monday. The rows are the blanks plus the days of the month, divided by seven
    // and rounded up: March 2026 gives 6 + 31 = 37 cells and so 6 rows, February 2027 gives 0 + 28
    // and so exactly 4.
    void monthShape_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("rows");
        QTest::newRow("starts on a Monday") << QDate(2026, 6, 1) << 0 << 5;
        QTest::newRow("starts on a Sunday") << QDate(2026, 3, 1) << 6 << 6;
        QTest::newRow("leap February from a Monday") << QDate(2016, 2, 1) << 0 << 5;
        QTest::newRow("31 days from a Saturday") << QDate(2026, 8, 1) << 5 << 6;
        QTest::newRow("28 days from a Monday") << QDate(2027, 2, 1) << 0 << 4;
    }
    void monthShape() {
        QFETCH(QDate, month);
        QFETCH(int, blanks);
        QFETCH(int, rows);
        // Opens on the 11th, so the next check proves that month() goes back to the first.
        Calendar fixture(month.addDays(10));
        QCOMPARE(fixture.calendar->month(), month);
        const QList<QAbstractButton*> days = fixture.days();
        QCOMPARE(days.size(), month.daysInMonth());
        QAbstractButton* first = fixture.calendar->dayButton(month);
        QCOMPARE(first->accessibleName(),
                 QLocale(QLocale::English, QLocale::UnitedStates).toString(month, u"MMMM d, yyyy"_s));
        // Columns count from 0, so the first day's column equals the number of blank cells before
        // it.
        QCOMPARE(fixture.column(first), blanks);
        // Buttons in one row share their y, so the number of distinct values is the number of rows
        // laid out.
        QSet<int> tops;
        for (const QAbstractButton* day : days)
            tops.insert(day->y());
        QCOMPARE(tops.size(), rows);
        QCOMPARE(MiniMonthCalendar::rowCount(month), rows);
    }

    void namesEachDayAndHandsItOver() {
        Calendar fixture(std::nullopt);
        QCOMPARE(fixture.calendar->title(), u"March 2026"_s);
        auto* ninth = testing::findAccessible<QAbstractButton>(fixture.calendar, u"March 9, 2026"_s);
        QVERIFY(ninth);
        QTest::mouseClick(ninth, Qt::LeftButton);
        // Comparing the whole list also fails if one click reports the day twice.
        QCOMPARE(fixture.tapped, QList<QDate>{QDate(2026, 3, 9)});
        QCOMPARE(testing::unnamedControls(&fixture.window), QStringList());
    }

    void marksOnlyOpenTasksDueThatDay() {
        const QDate day(2026, 3, 20);
        // The three tasks fall on the 20th, 21st and 22nd, and only the first is open. Its due
        // time of 23:59 also shows that a late hour stays on its own day.
        Calendar fixture(std::nullopt,
                         {task(u"late"_s, u"Planned"_s, QDateTime(day, QTime(23, 59))),
                          task(u"done"_s, u"Completed"_s, QDateTime(day.addDays(1), QTime(9, 0))),
                          task(u"off"_s, u"Cancelled"_s, QDateTime(day.addDays(2), QTime(9, 0)))});
        QVERIFY(fixture.calendar->isMarked(day));
        QVERIFY(!fixture.calendar->isMarked(day.addDays(1)));
        QVERIFY(!fixture.calendar->isMarked(day.addDays(2)));
        QVERIFY(!fixture.calendar->isMarked(day.addDays(-1)));
    }

    void previousMonthFromJanuaryIsDecemberOfTheYearBefore() {
        Calendar fixture(QDate(2026, 1, 14));
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.calendar, u"Previous month"_s),
                          Qt::LeftButton);
        QCOMPARE(fixture.calendar->title(), u"December 2025"_s);
        QVERIFY(testing::findAccessible(fixture.calendar, u"December 31, 2025"_s)->isVisible());
        // From December 2025 two steps forward pass the year's end again and reach February 2026.
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.calendar, u"Next month"_s),
                          Qt::LeftButton);
        QTest::mouseClick(testing::findAccessible<QAbstractButton>(fixture.calendar, u"Next month"_s),
                          Qt::LeftButton);
        QCOMPARE(fixture.calendar->month(), QDate(2026, 2, 1));
    }

    void rebuildsKeepTheShownMonth() {
        Calendar fixture(QDate(2026, 3, 9));
        // Moves away from the initial month first, so a rebuild that fell back to March would be
        // noticed.
        fixture.calendar->showNextMonth();
        fixture.calendar->setTasks({task(u"t"_s, u"Planned"_s, QDateTime(QDate(2026, 4, 2), QTime(9, 0)))});
        QCOMPARE(fixture.calendar->month(), QDate(2026, 4, 1));
        QVERIFY(fixture.calendar->isMarked(QDate(2026, 4, 2)));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(MiniMonthCalendarTest)
#include "tst_mini_month_calendar.moc"
