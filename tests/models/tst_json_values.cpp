/*
 * Pins how a CBOR value becomes display text and how it becomes a number. A _data slot fills a
 * table, and Qt Test runs the slot of the same name once per row, which fetches the input and
 * compares one conversion with the expected column.
 */
#include <limits>

#include <QCborValue>
#include <QTest>

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

class JsonValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Numbers read as the usual shortest round-trip text: plain digits below 1e21.
    void text_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QCborValue(42) << u"42"_s;
        QTest::newRow("whole decimal") << QCborValue(2.0) << u"2"_s;
        QTest::newRow("million") << QCborValue(1000000.0) << u"1000000"_s;
        QTest::newRow("negative million") << QCborValue(-2500000.0) << u"-2500000"_s;
        QTest::newRow("decimal") << QCborValue(12.5) << u"12.5"_s;
        QTest::newRow("shortest form") << QCborValue(0.1) << u"0.1"_s;
        QTest::newRow("large with fraction") << QCborValue(123456789.125) << u"123456789.125"_s;
        QTest::newRow("below 1e21") << QCborValue(1e20) << u"100000000000000000000"_s;
        // The step to exponent form lies here: 1e20 still prints all 21 digits, while 1e21 gets a
        // mantissa and a signed exponent.
        QTest::newRow("1e21") << QCborValue(1e21) << u"1e+21"_s;
        QTest::newRow("millionth") << QCborValue(0.000001) << u"0.000001"_s;
        QTest::newRow("smaller") << QCborValue(1.5e-7) << u"1.5e-7"_s;
        // The sign of a zero is dropped, so no "-0" reaches the reader.
        QTest::newRow("negative zero") << QCborValue(-0.0) << u"0"_s;
        // This value needs 63 bits and a double keeps 53, so the row fails if integers take a
        // detour through double.
        QTest::newRow("int64") << QCborValue(std::numeric_limits<qint64>::max()) << u"9223372036854775807"_s;
    }

    void text() {
        QFETCH(QCborValue, value);
        QTEST(app::jsonValueText(value), "text");
    }

    // A text reads as its number only when that number is finite.
    void number_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<double>("number");
        // Blanks around the number are ignored.
        QTest::newRow("decimal text") << QCborValue(u" 12.50 "_s) << 12.5;
        QTest::newRow("exponent text") << QCborValue(u"1e3"_s) << 1000.0;
        // Qt's own text-to-double conversion accepts "inf" and "nan", so parsing without a finite
        // check would let these rows through instead of giving 0.
        QTest::newRow("inf") << QCborValue(u"inf"_s) << 0.0;
        QTest::newRow("-inf") << QCborValue(u"-inf"_s) << 0.0;
        QTest::newRow("nan") << QCborValue(u"nan"_s) << 0.0;
        QTest::newRow("overflowing text") << QCborValue(u"1e999"_s) << 0.0;
        QTest::newRow("word") << QCborValue(u"abc"_s) << 0.0;
    }

    void number() {
        QFETCH(QCborValue, value);
        QTEST(app::jsonNumber(value), "number");
    }
};

QTEST_GUILESS_MAIN(JsonValuesTest)
#include "tst_json_values.moc"
