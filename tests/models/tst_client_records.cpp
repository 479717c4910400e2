#include <QTest>

#include "core/api_exception.h"
#include "models/practice/client_records.h"

using namespace Qt::StringLiterals;
using app::ClientRecords;
using app::PracticeRecord;
using app::RecordKind;

namespace {

PracticeRecord work(const QString& id, const QString& clientId) {
    return PracticeRecord(RecordKind::work,
                          QCborMap{{u"Oid"_s, id}, {u"Client"_s, QCborMap{{u"Oid"_s, clientId}}}});
}

QStringList ids(const QList<PracticeRecord>& records) {
    QStringList out;
    for (const PracticeRecord& record : records)
        out << record.id();
    return out;
}

// What a plain look at every record finds.
QStringList readAnew(const QList<PracticeRecord>& records, const QString& clientId) {
    QStringList out;
    for (const PracticeRecord& record : records) {
        if (record.clientId() == clientId)
            out << record.id();
    }
    return out;
}

} // namespace

class ClientRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // After any change of the list, or of the client asked for, it finds what reading every record
    // anew finds: a record kept from the last look never stands for one that changed.
    void findsWhatReadingAnewFinds_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("nothing changed") << u"none"_s << u"A"_s << QStringList{u"w1"_s, u"w3"_s};
        QTest::newRow("a work moves to the client")
            << u"join"_s << u"A"_s << QStringList{u"w1"_s, u"w2"_s, u"w3"_s};
        QTest::newRow("a work leaves the client") << u"leave"_s << u"A"_s << QStringList{u"w3"_s};
        QTest::newRow("a work added") << u"append"_s << u"A"_s << QStringList{u"w1"_s, u"w3"_s, u"w4"_s};
        QTest::newRow("a work removed") << u"remove"_s << u"A"_s << QStringList{u"w3"_s};
        QTest::newRow("another client") << u"none"_s << u"B"_s << QStringList{u"w2"_s};
    }
    void findsWhatReadingAnewFinds() {
        QFETCH(QString, change);
        QFETCH(QString, clientId);
        QFETCH(QStringList, found);
        QList<PracticeRecord> works{work(u"w1"_s, u"A"_s), work(u"w2"_s, u"B"_s), work(u"w3"_s, u"A"_s)};
        ClientRecords records;
        QCOMPARE(ids(records.of(works, u"A"_s)), (QStringList{u"w1"_s, u"w3"_s}));

        if (change == u"join"_s)
            works[1] = work(u"w2"_s, u"A"_s);
        else if (change == u"leave"_s)
            works[0] = work(u"w1"_s, u"B"_s);
        else if (change == u"append"_s)
            works.append(work(u"w4"_s, u"A"_s));
        else if (change == u"remove"_s)
            works.removeFirst();
        QCOMPARE(readAnew(works, clientId), found);
        QCOMPARE(ids(records.of(works, clientId)), found);
    }

    // A record that cannot be read fails every look until it is fixed, and is not remembered.
    void anUnreadableRecordFailsUntilFixed() {
        const PracticeRecord unreadable(
            RecordKind::task, QCborMap{{u"Oid"_s, u"t1"_s}, {u"SourceEmail"_s, QCborMap{{u"Client"_s, 7}}}});
        QList<PracticeRecord> tasks{work(u"t0"_s, u"A"_s), unreadable};
        ClientRecords records;
        QVERIFY_THROWS_EXCEPTION(app::FormatError, records.of(tasks, u"A"_s));
        QVERIFY_THROWS_EXCEPTION(app::FormatError, records.of(tasks, u"A"_s));
        tasks[1] = PracticeRecord(RecordKind::task, QCborMap{{u"Oid"_s, u"t1"_s}});
        QCOMPARE(ids(records.of(tasks, u"A"_s)), QStringList{u"t0"_s});
    }
};

QTEST_APPLESS_MAIN(ClientRecordsTest)
#include "tst_client_records.moc"
