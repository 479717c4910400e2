/*
 * Times json_text::parse on two OData-style pages of client records, one small and one of about 10
 * MB. The page text is built and serialized by json_text::write before timing starts, so only
 * parsing is measured. The parsed value is then checked for its record array.
 */
#include <QCborArray>
#include <QCborMap>
#include <QTest>

#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace {

QCborMap clientRecord(int i) {
    // The fields mix integers, doubles, nested maps and arrays, a null, non-ASCII names and a line
    // break that JSON must escape. For i = 107 the phone number ends in 07 and the code is
    // C-000107.
    return QCborMap{
        {u"Oid"_s, i},
        {u"CompanyName"_s, u"Client company number %1 Ltd."_s.arg(i)},
        {u"Email"_s, u"accounts%1@client-company.example.com"_s.arg(i)},
        {u"PhoneNumber"_s, u"+1 555 01%1"_s.arg(i % 100, 2, 10, QChar(u'0'))},
        {u"Address"_s, u"%1 Market Street, Suite 400\nSpringfield, IL 62701"_s.arg(i)},
        {u"Code"_s, u"C-%1"_s.arg(i, 6, 10, QChar(u'0'))},
        {u"CompanyRegistrationNumber"_s, u"RN%1"_s.arg(9000000 + i)},
        {u"SalesTaxNumber"_s, u"ST-%1-RT0001"_s.arg(100000 + i)},
        {u"Status"_s, i % 3 == 0 ? u"Inactive"_s : u"Active"_s},
        {u"Balance"_s, 1234.5 + i},
        {u"Currency"_s, QCborMap{{u"CurrencyName"_s, u"US Dollar"_s}}},
        {u"Contacts"_s,
         QCborArray{QCborMap{{u"Name"_s, u"Jordan Q. Example"_s}, {u"Email"_s, u"jordan@example.com"_s}},
                    QCborMap{{u"Name"_s, u"Zoë Müller"_s}, {u"Email"_s, QCborValue(nullptr)}}}},
    };
}

QByteArray page(qsizetype minimumBytes, int minimumRecords) {
    QCborArray records;
    qsizetype size = 0;
    // Runs until both minimums are met: page(0, 50) stops at exactly 50 records, while page(10
    // MiB, 0) goes on until the size is reached.
    for (int i = 0; i < minimumRecords || size < minimumBytes; ++i) {
        const QCborMap record = clientRecord(i);
        // The extra byte stands for the comma between records; the envelope is not counted, so the
        // finished text exceeds the minimum.
        size += app::json_text::write(record).size() + 1;
        records.append(record);
    }
    const QCborMap map{
        {u"@odata.context"_s, u"https://practice.example.com/api/odata/$metadata#Client"_s},
        {u"@odata.count"_s, records.size() * 3},
        {u"value"_s, records},
        {u"@odata.nextLink"_s, u"https://practice.example.com/api/odata/Client?$skip=50"_s},
    };
    return app::json_text::write(map);
}

} // namespace

class JsonTextBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsePage_data() {
        QTest::addColumn<QByteArray>("text");
        const QByteArray small = page(0, 50);
        const QByteArray large = page(10 * 1024 * 1024, 0);
        qInfo("pages of %lld and %lld bytes", qlonglong(small.size()), qlonglong(large.size()));
        QTest::newRow("50 records") << small;
        QTest::newRow("10 MB") << large;
    }

    void parsePage() {
        QFETCH(QByteArray, text);
        // Declared outside the benchmark, which may repeat its body, so the last result can be
        // checked; each repeat also frees the previous value within the timing.
        QCborValue value;
        QBENCHMARK {
            value = app::json_text::parse(text);
        }
        QVERIFY(value.toMap().value(u"value"_s).isArray());
    }
};

QTEST_GUILESS_MAIN(JsonTextBench)

#include "bench_json_text.moc"
