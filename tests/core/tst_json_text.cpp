/*
 * Checks the JSON reader and writer in json_text, which hold JSON as QCborValue trees, by parsing
 * text, writing values and comparing the results. Most tests are table-driven: Qt Test runs a test
 * once for each row added by the method of the same name ending in _data, and QFETCH picks up that
 * row's columns by name and type. The tests share no state, so they don't depend on one another's
 * order. Input that can't be read and values that can't be written are both expected to end in
 * FormatError.
 */
#include <QCborArray>
#include <QCborMap>
#include <QTest>

#include "core/api_exception.h"
#include "core/json_text.h"

using namespace Qt::StringLiterals;
using app::FormatError;
namespace json_text = app::json_text;

class JsonTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("member order") << QByteArray(R"({"z":1,"a":{"y":true,"b":null},"m":[]})");
        // The decimal point must survive in 2.0, and the last number is the int64 maximum, which a
        // double can't hold exactly.
        QTest::newRow("integer and decimal") << QByteArray(R"([2,2.0,-0.5,1e+300,9223372036854775807])");
        QTest::newRow("nul character") << QByteArray(R"(["a\u0000b"])");
        QTest::newRow("escapes") << QByteArray("[\"\\\"\\\\\\n\\t\\r\\b\\f\\u001f/\"]");
        QTest::newRow("non-ascii as utf-8") << QByteArray("[\"caf\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80\"]");
        QTest::newRow("scalar") << QByteArray("\"just text\"");
        QTest::newRow("empty containers") << QByteArray(R"({"":{},"x":[[],{}]})");
    }

    void roundTrip() {
        QFETCH(QByteArray, text);
        // The comparison is on bytes, so a new row must already be in the writer's own form, for
        // example without spaces between members.
        QCOMPARE(json_text::write(json_text::parse(text)), text);
    }

    void integersAndDecimalsStayApart_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<double>("number");
        QTest::newRow("2") << QByteArray("2") << true << 2.0;
        QTest::newRow("2.0") << QByteArray("2.0") << false << 2.0;
        QTest::newRow("exponent") << QByteArray("1e2") << false << 100.0;
        QTest::newRow("negative") << QByteArray("-7") << true << -7.0;
        // As a double this literal rounds up to 9223372036854775808, the same number as in the
        // next row, so only isInteger tells the two rows apart.
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true << 9223372036854775807.0;
        QTest::newRow("beyond int64") << QByteArray("9223372036854775808") << false << 9223372036854775808.0;
        QTest::newRow("beyond uint64")
            << QByteArray("18446744073709551616") << false << 18446744073709551616.0;
    }

    void integersAndDecimalsStayApart() {
        QFETCH(QByteArray, text);
        QFETCH(bool, isInteger);
        QFETCH(double, number);
        const QCborValue value = json_text::parse(text);
        QCOMPARE(value.isInteger(), isInteger);
        QCOMPARE(value.isDouble(), !isInteger);
        QCOMPARE(value.toDouble(), number);
    }

    void wholeDoublesWriteAsDecimals() {
        QCOMPARE(json_text::write(QCborValue(2.0)), QByteArray("2.0"));
        QCOMPARE(json_text::write(QCborValue(-0.0)), QByteArray("-0.0"));
        QCOMPARE(json_text::write(QCborValue(0.1)), QByteArray("0.1"));
        QCOMPARE(json_text::write(QCborValue(qint64(2))), QByteArray("2"));
        // The spelling of 1e21 is left open; what matters is that it doesn't read back as an
        // integer.
        QVERIFY(json_text::parse(json_text::write(QCborValue(1e21))).isDouble());
    }

    void nulCharacter() {
        const QCborValue value = json_text::parse(QByteArray(R"("a\u0000b")"));
        // The explicit length is needed because QString would otherwise stop at the nul and hold
        // just "a".
        QCOMPARE(value.toString(), QString(u"a\0b"_s.data(), 3));
        QCOMPARE(value.toString().size(), 3);
        QCOMPARE(json_text::writeText(value), uR"("a\u0000b")"_s);
    }

    void repeatedKeyKeepsFirstPlaceAndLastValue() {
        const QCborValue value = json_text::parse(QByteArray(R"({"a":1,"b":2,"a":3})"));
        QCOMPARE(value.toMap().size(), 2);
        QCOMPARE(json_text::write(value), QByteArray(R"({"a":3,"b":2})"));

        // The repeat sits inside an array and replaces a whole object: the later {"y":null} takes
        // over, and nothing of {"x":[1,2.0]} is merged in.
        const QByteArray nested("[{\"a\":{\"x\":[1,2.0]},\"b\":\"\xc3\xa9\",\"a\":{\"y\":null}}]");
        QCOMPARE(json_text::write(json_text::parse(nested)),
                 QByteArray("[{\"a\":{\"y\":null},\"b\":\"\xc3\xa9\"}]"));

        // A repeat among many members.
        QByteArray wide("{");
        // Each member ends in a comma, so the repeated k35 can be appended directly before the
        // closing brace.
        for (int i = 0; i < 40; ++i)
            wide += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        wide += "\"k35\":\"last\"}";
        const QCborMap map = json_text::parse(wide).toMap();
        QCOMPARE(map.size(), 40);
        // Members start at k0, so offset 35 is the original place of k35, which must now hold the
        // later value.
        QCOMPARE((map.constBegin() + 35).value(), QCborValue(u"last"_s));
    }

    void parsesTextFromQString() {
        const QCborValue value = json_text::parse(u"{\"name\":\"Zoë\"}"_s);
        QCOMPARE(value.toMap().value(u"name"_s).toString(), u"Zoë"_s);
    }

    void invalidTextFails_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  \n");
        QTest::newRow("unclosed object") << QByteArray("{\"a\":1");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("member without value") << QByteArray("{\"a\"}");
        QTest::newRow("bare word") << QByteArray("hello");
        QTest::newRow("two values") << QByteArray("1 2");
        QTest::newRow("single quotes") << QByteArray("{'a':1}");
        QTest::newRow("comment") << QByteArray("[1 /* x */]");
        QTest::newRow("invalid utf-8") << QByteArray("\"\xff\"");
        // C++ turns \n into a real newline byte here, and JSON allows control characters in
        // strings only as escapes.
        QTest::newRow("raw control character") << QByteArray("\"a\nb\"");
        // The raw literal keeps the escape for the parser to decode: a high surrogate with no low
        // half after it.
        QTest::newRow("lone surrogate escape") << QByteArray(R"("\ud800")");
    }

    void invalidTextFails() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(FormatError, json_text::parse(text));
    }

    void hostileNestingFailsCleanly_data() {
        QTest::addColumn<QByteArray>("open");
        QTest::newRow("arrays") << QByteArray("[");
        QTest::newRow("objects") << QByteArray("{\"a\":");
    }

    void hostileNestingFailsCleanly() {
        QFETCH(QByteArray, open);
        // Reading that recursed once per level without a limit could exhaust the stack and end the
        // whole test process instead of throwing.
        const QByteArray text = open.repeated(100000);
        QVERIFY_THROWS_EXCEPTION(FormatError, json_text::parse(text));
    }

    // 512 levels are read and 513 refused, whether the text goes straight to CBOR or, with a
    // repeated member name, through the tree builder.
    void depthLimit_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("repeatedKey");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("512, straight") << 512 << false << true;
        QTest::newRow("513, straight") << 513 << false << false;
        QTest::newRow("512, tree") << 512 << true << true;
        QTest::newRow("513, tree") << 513 << true << false;
    }

    void depthLimit() {
        QFETCH(int, depth);
        QFETCH(bool, repeatedKey);
        QFETCH(bool, accepted);
        // The innermost level is an object: with a repeated key it takes the last value.
        const QByteArray inner = repeatedKey ? QByteArray(R"({"a":1,"a":2})") : QByteArray(R"({"a":2})");
        // The inner object counts as one level, so a depth of 512 is made of 511 arrays around it.
        const QByteArray text =
            QByteArray("[").repeated(depth - 1) + inner + QByteArray("]").repeated(depth - 1);
        if (!accepted) {
            QVERIFY_THROWS_EXCEPTION(FormatError, json_text::parse(text));
            return;
        }
        QCborValue value = json_text::parse(text);
        // Takes off the depth - 1 arrays, leaving the object.
        for (int level = 1; level < depth; ++level)
            value = value.toArray().at(0);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(value.toMap(), (QCborMap{{u"a"_s, 2}}));
    }

    void ordinaryNestingParses() {
        const QByteArray text =
            QByteArray("[").repeated(200) + QByteArray("1") + QByteArray("]").repeated(200);
        QCOMPARE(json_text::write(json_text::parse(text)), text);
    }

    void valuesWithoutJsonFormAreRefused_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::newRow("bytes") << QCborValue(QByteArray("x"));
        // The outer array is fine by itself, so the writer has to refuse a value it meets further
        // down.
        QTest::newRow("nested bytes") << QCborValue(QCborArray{1, QByteArray("x")});
        QTest::newRow("nan") << QCborValue(qQNaN());
        QTest::newRow("infinity") << QCborValue(qInf());
        QTest::newRow("tag") << QCborValue(QCborKnownTags::Bigfloat, QCborArray{1, 2});
        // An exact decimal has a JSON form only over two integers.
        QTest::newRow("decimal of a double") << QCborValue(QCborKnownTags::Decimal, QCborArray{-2, 1.5});
        // CBOR maps accept integer keys, but JSON member names must be strings.
        QTest::newRow("integer key") << QCborValue(QCborMap{{1, 2}});
    }

    void valuesWithoutJsonFormAreRefused() {
        QFETCH(QCborValue, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, json_text::write(value));
    }

    void undefinedWritesAsNull() {
        // A default QCborValue is undefined, which JSON lacks. Unlike the refused values above it
        // is written as null, so a round trip doesn't bring undefined back.
        QCOMPARE(json_text::write(QCborMap{{u"a"_s, QCborValue()}}), QByteArray(R"({"a":null})"));
    }
};

QTEST_GUILESS_MAIN(JsonTextTest)

#include "tst_json_text.moc"
