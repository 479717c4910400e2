/*
 * Checks the display text made from amounts, dates, due days and names. Most tests come in pairs:
 * a _data method fills a table of inputs and expected text, and its partner fetches one row at a
 * time and compares it with the result of the call. The process is put in a daylight-saving zone
 * before the rest runs, and the due-day tests rely on that because they turn local times into
 * calendar days.
 */
#include <time.h>

#include <QtTest>

#include "core/clock.h"
#include "core/formatting.h"

using namespace Qt::StringLiterals;

class FormattingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A zone with daylight-saving time, before anything reads local time.
    void initTestCase() {
        // tzset makes the C library take up the new TZ value, so it has to follow qputenv, and
        // both have to come before the first local QDateTime.
        qputenv("TZ", "America/Toronto");
        tzset();
    }
    void money_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << false << u"CAD"_s << u"$0"_s;
        QTest::newRow("negative") << -42.1 << false << u"CAD"_s << u"-$42.10"_s;
        // A whole amount drops its cents, while 1250.5 is padded to two places.
        QTest::newRow("whole grouped") << 1250.0 << false << u"CAD"_s << u"$1,250"_s;
        QTest::newRow("fraction grouped") << 1250.5 << false << u"CAD"_s << u"$1,250.50"_s;
        QTest::newRow("rounded") << 0.005 << false << u"CAD"_s << u"$0.01"_s;
        QTest::newRow("millions") << 1234567.891 << false << u"CAD"_s << u"$1,234,567.89"_s;
        QTest::newRow("usd") << 7.0 << false << u"USD"_s << u"$7"_s;
        QTest::newRow("euro") << 99.5 << false << u"EUR"_s << u"EUR 99.50"_s;
        // The minus sign goes before the currency, be it a dollar sign or a code.
        QTest::newRow("pound negative") << -3.0 << false << u"GBP"_s << u"-GBP 3"_s;
        QTest::newRow("compact below 10,000") << 9999.99 << true << u"CAD"_s << u"$9,999.99"_s;
        QTest::newRow("compact at 10,000") << 10000.0 << true << u"CAD"_s << u"$10.0K"_s;
        QTest::newRow("compact 12,500") << 12500.0 << true << u"CAD"_s << u"$12.5K"_s;
        QTest::newRow("compact negative") << -12500.0 << true << u"CAD"_s << u"-$12.5K"_s;
        // Compact amounts keep three figures: 12.5K has one decimal, but 456.789K has none and
        // rounds to 457K.
        QTest::newRow("compact hundreds of thousands") << 456789.0 << true << u"CAD"_s << u"$457K"_s;
        // 999.999K would round to 1000K, so the unit moves up and the text is 1.00M.
        QTest::newRow("compact carries to millions") << 999999.0 << true << u"CAD"_s << u"$1.00M"_s;
        QTest::newRow("compact billions") << 2345000000.0 << true << u"EUR"_s << u"EUR 2.35B"_s;
        // A sum that overflowed, or no number at all, reads as nothing.
        QTest::newRow("infinity") << qInf() << false << u"CAD"_s << u"$0"_s;
        QTest::newRow("infinity, compact") << qInf() << true << u"CAD"_s << u"$0"_s;
        QTest::newRow("minus infinity, compact") << -qInf() << true << u"EUR"_s << u"EUR 0"_s;
        QTest::newRow("nan") << qQNaN() << false << u"CAD"_s << u"$0"_s;
        QTest::newRow("nan, compact") << qQNaN() << true << u"CAD"_s << u"$0"_s;
    }
    void money() {
        QFETCH(double, amount);
        QFETCH(bool, compact);
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        QCOMPARE(app::money(amount, compact, currency), expected);
    }

    void dates() {
        QCOMPARE(app::shortDate(std::optional<QDate>()), u"No due date"_s);
        QCOMPARE(app::shortDate(std::optional<QDate>(QDate(2025, 3, 7))), u"Mar 7"_s);
        QCOMPARE(app::longDate(std::optional<QDate>()), u"Not set"_s);
        QCOMPARE(app::longDate(std::optional<QDate>(QDate(2025, 3, 7))), u"March 7, 2025"_s);
        QCOMPARE(app::relativeDue(std::optional<QDate>(), QDate(2025, 3, 7)), u"No due date"_s);
        // The calendar day decides, not the time between: almost 24 hours apart can match, and one
        // minute across midnight does not.
        QVERIFY(app::sameDay(QDateTime(QDate(2025, 3, 7), QTime(0, 0)),
                             QDateTime(QDate(2025, 3, 7), QTime(23, 59))));
        QVERIFY(!app::sameDay(QDateTime(QDate(2025, 3, 7), QTime(23, 59)),
                              QDateTime(QDate(2025, 3, 8), QTime(0, 0))));
    }

    // Runs in a zone with daylight-saving time (set in initTestCase): 2026-03-08 is 23 hours long there,
    // 2026-11-01 is 25 hours long.
    void relativeDueAcrossDaylightSaving_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tomorrow, spring")
            << QDateTime(QDate(2026, 3, 7), QTime(23, 30)) << QDate(2026, 3, 8) << u"Tomorrow"_s;
        // The midnights that start March 8 and March 9 are 23 hours apart, so whole 24-hour
        // periods would give 0 and read as today.
        QTest::newRow("yesterday, spring")
            << QDateTime(QDate(2026, 3, 9), QTime(0, 15)) << QDate(2026, 3, 8) << u"Yesterday"_s;
        QTest::newRow("today, spring")
            << QDateTime(QDate(2026, 3, 8), QTime(23, 59)) << QDate(2026, 3, 8) << u"Today"_s;
        QTest::newRow("tomorrow, autumn")
            << QDateTime(QDate(2026, 10, 31), QTime(0, 5)) << QDate(2026, 11, 1) << u"Tomorrow"_s;
        QTest::newRow("yesterday, autumn")
            << QDateTime(QDate(2026, 11, 2), QTime(23, 55)) << QDate(2026, 11, 1) << u"Yesterday"_s;
        QTest::newRow("two days") << QDateTime(QDate(2026, 3, 7), QTime(12, 0)) << QDate(2026, 3, 9)
                                  << u"Mar 9"_s;
    }
    void relativeDueAcrossDaylightSaving() {
        QFETCH(QDateTime, now);
        QFETCH(QDate, due);
        QFETCH(QString, expected);
        // Proves the zone took effect. In a zone without clock changes every day has 24 hours and
        // the rows below would pass without testing anything.
        QVERIFY(QDateTime(QDate(2026, 3, 8), QTime(12, 0)).isDaylightTime());
        app::Clock clock;
        clock.pin(now);
        const QDate today = clock.today();
        QCOMPARE(app::relativeDue(std::optional<QDate>(due), today), expected);
        // An instant late on the due day, as the service sends it in UTC.
        const QDateTime instant = QDateTime(due, QTime(23, 0)).toUTC();
        // 23:00 on March 8 is 03:00 UTC on March 9, so the instant must be brought back to local
        // time before its day is compared.
        QCOMPARE(app::relativeDue(std::optional<QDateTime>(instant), today), expected);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ampersand") << u"Baker & Sons"_s << u"BS"_s;
        QTest::newRow("spaces only") << u"   "_s << u"P"_s;
        // A name with no usable word gives P, so the result is not empty.
        QTest::newRow("empty") << QString() << u"P"_s;
        QTest::newRow("only ampersand") << u" & "_s << u"P"_s;
        QTest::newRow("one lower-case word") << u"acme"_s << u"A"_s;
        // Middle words are skipped, and a tab separates words just as spaces do.
        QTest::newRow("first and last") << u"  mary  jane\twatson "_s << u"MW"_s;
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(app::initials(name), expected);
    }
};

// These tests need no window system, so only a core application is created.
QTEST_GUILESS_MAIN(FormattingTest)
#include "tst_formatting.moc"
