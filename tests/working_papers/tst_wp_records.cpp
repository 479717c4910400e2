/*
 * Checks how working-paper records turn CBOR and JSON values into cents, text, ids, flags and
 * dates, and how amounts and dates are written back out. Qt Test pairs a slot with the "_data"
 * slot of the same name: the table is filled first, then the test body runs once per row and
 * fetches its columns by name. Slots without a table build their own input. Failures of the amount
 * reader go through one helper that turns the exception into text, so good and bad input can share
 * a table.
 */
#include <cmath>
#include <stdexcept>

#include <QTest>
#include <QTimeZone>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "engine/standard_codec.h"
#include "models/working_papers/wp_record.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// The message wpCents fails with; empty when it reads.
QString centsFailure(const QCborValue& value, qint64* read = nullptr) {
    try {
        const qint64 cents = wpCents(value);
        // Written only after wpCents has returned, so on a failure the caller's value stays as it
        // was.
        if (read)
            *read = cents;
        return {};
    } catch (const FormatError& error) {
        return error.message();
    }
}

WpRecord record(const QByteArray& json) {
    // toMap() gives an empty map when the JSON is not an object, so a mistyped literal shows up as
    // missing fields, not as an error here.
    return WpRecord(json_text::parse(json).toMap());
}

} // namespace

class TestWpRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cents_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("failure");
        // Two messages keep apart input of the wrong form and well-formed input that is too big.
        // Failing rows carry 0 cents as a filler that is not compared.
        const QString format = wpAmountFormatMessage();
        const QString large = wpAmountTooLargeMessage();
        QTest::newRow("text 12") << QCborValue(u"12"_s) << qint64(1200) << QString();
        QTest::newRow("spaces around") << QCborValue(u" 12.5 "_s) << qint64(1250) << QString();
        QTest::newRow("one decimal") << QCborValue(12.5) << qint64(1250) << QString();
        QTest::newRow("two decimals") << QCborValue(u"12.05"_s) << qint64(1205) << QString();
        QTest::newRow("integer") << QCborValue(7) << qint64(700) << QString();
        QTest::newRow("leading zeros") << QCborValue(u"0012.30"_s) << qint64(1230) << QString();
        // The limit is inclusive: 90071992547409.91 is 9007199254740991 cents, or 2^53 - 1. One
        // cent more, in the "above largest" row, must fail for its size and not for its form.
        QTest::newRow("largest") << QCborValue(u"90071992547409.91"_s) << qint64(wpMaxCents) << QString();
        QTest::newRow("three decimals") << QCborValue(u"12.345"_s) << qint64(0) << format;
        QTest::newRow("negative") << QCborValue(-1) << qint64(0) << format;
        QTest::newRow("grouping") << QCborValue(u"1,000"_s) << qint64(0) << format;
        QTest::newRow("currency") << QCborValue(u"$5"_s) << qint64(0) << format;
        QTest::newRow("exponent") << QCborValue(u"1e3"_s) << qint64(0) << format;
        QTest::newRow("empty") << QCborValue(u""_s) << qint64(0) << format;
        QTest::newRow("text null") << QCborValue(u"null"_s) << qint64(0) << format;
        QTest::newRow("null itself") << QCborValue(nullptr) << qint64(0) << format;
        // The sum is 0.30000000000000004 as a double, so it must be refused, not quietly rounded
        // to 30 cents.
        QTest::newRow("inexact double") << QCborValue(0.1 + 0.2) << qint64(0) << format;
        // These are digits to Unicode, yet only ASCII digits may count as an amount.
        QTest::newRow("arabic-indic digits") << QCborValue(u"١٢"_s) << qint64(0) << format;
        QTest::newRow("point without decimals") << QCborValue(u"12."_s) << qint64(0) << format;
        QTest::newRow("inner line break") << QCborValue(u"12\n"_s + u"5"_s) << qint64(0) << format;
        QTest::newRow("above largest") << QCborValue(u"90071992547409.92"_s) << qint64(0) << large;
        // Twenty digits no longer fit a qint64, and a thousand are beyond a double too. Both must
        // be reported as too large, not wrap around or turn into a format failure.
        QTest::newRow("twenty nines") << QCborValue(QString(20, u'9')) << qint64(0) << large;
        QTest::newRow("a thousand digits") << QCborValue(QString(1000, u'7')) << qint64(0) << large;
        QTest::newRow("huge double") << QCborValue(1e300) << qint64(0) << large;
    }
    void cents() {
        QFETCH(QCborValue, value);
        QFETCH(qint64, cents);
        QFETCH(QString, failure);
        // No row expects -1, so a reading that never reached the variable cannot pass as a result.
        qint64 read = -1;
        QCOMPARE(centsFailure(value, &read), failure);
        if (failure.isEmpty())
            QCOMPARE(read, cents);
    }

    void amountText_data() {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0.00"_s;
        // Whole units and cents cannot simply be split by division: -1 / 100 is 0, which loses the
        // sign.
        QTest::newRow("minus one cent") << qint64(-1) << u"-0.01"_s;
        QTest::newRow("minus five cents") << qint64(-5) << u"-0.05"_s;
        QTest::newRow("a million, no grouping") << qint64(100000000) << u"1000000.00"_s;
        QTest::newRow("cents") << qint64(123456) << u"1234.56"_s;
        // This value has no positive counterpart in qint64, so negating it before formatting would
        // overflow.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << u"-92233720368547758.08"_s;
    }
    void amountText() {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(wpAmount(cents), text);
    }

    // What the service reads must give back the same cents, also where a double cannot.
    void amountOnTheWire_data() {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("decimal") << qint64(123450) << QByteArray("1234.5");
        QTest::newRow("whole") << qint64(1200) << QByteArray("12.0");
        QTest::newRow("negative") << qint64(-5) << QByteArray("-0.05");
        // Fifteen digits are the most a double is sure to keep. From sixteen digits on, the next
        // row expects both decimals to be written, "10000000000000.00", where a smaller whole
        // amount gives "12.0".
        QTest::newRow("last exact double") << qint64(999999999999999) << QByteArray("9999999999999.99");
        QTest::newRow("first decimal form") << qint64(1000000000000000) << QByteArray("10000000000000.00");
        QTest::newRow("largest") << qint64(wpMaxCents) << QByteArray("90071992547409.91");
        QTest::newRow("largest negative") << -qint64(wpMaxCents) << QByteArray("-90071992547409.91");
    }
    void amountOnTheWire() {
        QFETCH(qint64, cents);
        QFETCH(QByteArray, json);
        const QCborValue value = wpAmountValue(cents);
        QCOMPARE(json_text::write(value), json);
        // Both written forms must pass the codec as a field of a map, not just print correctly.
        QVERIFY(engine::StandardCodec::isStandard(QCborMap{{u"DebitAmount"_s, value}}));
        // wpCents refuses negative amounts, so only the others can make the return trip.
        if (cents >= 0)
            QCOMPARE(wpCents(QString::fromLatin1(json)), cents);
    }

    void codecRefusesOtherTags() {
        // A decimal tag holds an exponent and an integer mantissa: [-2, 123] means 1.23. Here the
        // mantissa is a fraction, then it is absent, and last the array is well formed but its tag
        // counts in powers of two.
        QVERIFY(!engine::StandardCodec::isStandard(QCborValue(QCborKnownTags::Decimal, QCborArray{-2, 1.5})));
        QVERIFY(!engine::StandardCodec::isStandard(QCborValue(QCborKnownTags::Decimal, QCborArray{-2})));
        QVERIFY(!engine::StandardCodec::isStandard(QCborValue(QCborKnownTags::Bigfloat, QCborArray{-2, 1})));
    }

    void text() {
        const WpRecord row = record(R"j({"i":1200,"d":12.0,"m":1000000.0,"h":150.0,"f":12.5,"t":true,"n":null,
                                        "s":"true"})j");
        // The parser keeps 12.0 a decimal, so its text keeps ".0" and never takes an exponent.
        QVERIFY(row.value(u"d"_s).isDouble());
        QCOMPARE(row.text(u"i"_s), u"1200"_s);
        QCOMPARE(row.text(u"d"_s), u"12.0"_s);
        QCOMPARE(row.text(u"m"_s), u"1000000.0"_s);
        QCOMPARE(row.text(u"h"_s), u"150.0"_s);
        QCOMPARE(row.text(u"f"_s), u"12.5"_s);
        QCOMPARE(row.text(u"t"_s), u"true"_s);
        QCOMPARE(row.text(u"n"_s), QString());
        QCOMPARE(row.text(u"missing"_s), QString());
        // A JSON integer counts whole units, not cents, so 1200 becomes 120000.
        QCOMPARE(row.cents(u"i"_s), qint64(120000));
        QCOMPARE(row.cents(u"d"_s), qint64(1200));
        // A null or missing field counts as zero here, although wpCents itself refuses a null.
        QCOMPARE(row.cents(u"n"_s), qint64(0));
        QCOMPARE(row.cents(u"missing"_s), qint64(0));
        QVERIFY(row.flag(u"t"_s));
        // Only a real boolean sets a flag; the text "true" does not.
        QVERIFY(!row.flag(u"s"_s));
        QVERIFY(!row.flag(u"missing"_s));
    }

    void labelAndRef() {
        QCOMPARE(record(R"j({"Reference":"A-1"})j").label(), u"A-1"_s);
        QCOMPARE(record(R"j({"Reference":"A-100","Name":"Cash"})j").label(), u"A-100 · Cash"_s);
        // An empty part is dropped together with the separator, just like a missing one.
        QCOMPARE(record(R"j({"Reference":"","Name":"Cash"})j").label(), u"Cash"_s);
        QCOMPARE(record(R"j({})j").label(), QString());
        const WpRecord row = record(R"j({"Client":{"Oid":"abc"},"PriorYear":"WorkingPapers(3)"})j");
        QCOMPARE(row.ref(u"Client"_s)->text(u"Oid"_s), u"abc"_s);
        // Only a nested object yields a record; a reference given as text yields none.
        QVERIFY(!row.ref(u"PriorYear"_s));
        QVERIFY(!row.ref(u"missing"_s));
    }

    void id_data() {
        QTest::addColumn<QCborValue>("oid");
        QTest::addColumn<qint64>("key");
        QTest::newRow("integer") << QCborValue(12) << qint64(12);
        QTest::newRow("fraction cut") << QCborValue(12.9) << qint64(12);
        // Cut toward zero: rounding down would give -13.
        QTest::newRow("negative fraction cut") << QCborValue(-12.9) << qint64(-12);
        QTest::newRow("text") << QCborValue(u"12"_s) << qint64(0);
        QTest::newRow("missing") << QCborValue() << qint64(0);
        QTest::newRow("too large") << QCborValue(1e300) << qint64(0);
        // 2^63 is exact as a double but one above the largest qint64, so a range check that
        // compares with "greater than" against the rounded limit would let it through.
        QTest::newRow("two to the 63") << QCborValue(9223372036854775808.0) << qint64(0);
        QTest::newRow("infinite") << QCborValue(qInf()) << qint64(0);
        QTest::newRow("not a number") << QCborValue(qQNaN()) << qint64(0);
    }
    void id() {
        QFETCH(QCborValue, oid);
        QFETCH(qint64, key);
        QCborMap map;
        // An undefined value stands for a record without the field, so nothing is inserted.
        if (!oid.isUndefined())
            map.insert(u"Oid"_s, oid);
        const WpRecord row(map);
        // A 0 in the table means that there is no usable key: key() is then empty and id() throws.
        if (key != 0) {
            QCOMPARE(row.id(), key);
        } else {
            QVERIFY(!row.key());
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, row.id());
        }
    }

    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << u"2024-12-31"_s << QDate(2024, 12, 31);
        QTest::newRow("utc") << u"2024-12-31T00:00:00Z"_s << QDate(2024, 12, 31);
        QTest::newRow("fraction") << u"2024-12-31T00:00:00.123Z"_s << QDate(2024, 12, 31);
        // The day as written, whatever the zone: UTC would read 2024-12-30 and 2025-01-01.
        QTest::newRow("ahead of utc") << u"2024-12-31T00:00:00+05:00"_s << QDate(2024, 12, 31);
        QTest::newRow("behind utc") << u"2024-12-31T23:30:00-05:00"_s << QDate(2024, 12, 31);
        QTest::newRow("no zone") << u"2024-12-31T08:00:00"_s << QDate(2024, 12, 31);
        QTest::newRow("empty") << QString() << QDate();
        // An impossible day must not roll over into March.
        QTest::newRow("no such day") << u"2024-02-30"_s << QDate();
        // The day part alone is valid, but an unreadable time spoils the whole value.
        QTest::newRow("unreadable time") << u"2024-12-31Tlater"_s << QDate();
        QTest::newRow("words") << u"yesterday"_s << QDate();
    }
    void dates() {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const WpRecord row(QCborMap{{u"Date"_s, text}});
        const std::optional<QDate> read = row.date(u"Date"_s);
        // A null date stands for "no date" in the table, so an empty result compares equal to it.
        QCOMPARE(read.value_or(QDate()), date);
    }

    void dateForms() {
        // The year is padded to four digits.
        QCOMPARE(wpDate(QDate(987, 3, 4)), u"0987-03-04"_s);
        QCOMPARE(wpApiDate(QDate(2024, 1, 5)), u"2024-01-05T00:00:00Z"_s);
        // The zone is five hours behind UTC, so 10:26:07.123 must come out as 15:26:07.123Z with
        // its milliseconds kept.
        const QDateTime local(QDate(2025, 3, 4), QTime(10, 26, 7, 123), QTimeZone(-5 * 3600));
        QCOMPARE(wpInstant(local), u"2025-03-04T15:26:07.123Z"_s);
    }
};

// Runs the slots without a GUI. The moc file has to be included below because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestWpRecords)
#include "tst_wp_records.moc"
