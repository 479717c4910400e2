/*
 * Tests ClientRecords, whose of() picks the records of one client out of a list, by comparing it
 * with PracticeRecord::clientId(). One test asks the same object again after the list or the
 * client has changed, so an answer kept too long would show. Another runs through the shapes a
 * client reference can take, and the last covers a record that cannot be read. The functions
 * ending in _data supply the rows for the test of the same name.
 */
#include <QCborStreamWriter>
#include <QTest>

#include "core/api_exception.h"
#include "models/practice/client_records.h"

using namespace Qt::StringLiterals;
using app::ClientRecords;
using app::PracticeRecord;
using app::RecordKind;

namespace {

// Holds just the two fields these tests rely on, the record's id and its reference to a client.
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

// A work map with "Client" twice, as a decoded message may hold it: the first is the one read.
QCborMap twoClients(const QString& first, const QString& second) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The announced length must match what follows: Oid and two Client entries make three. Written
    // as a stream because inserting into a QCborMap would replace the first Client.
    writer.startMap(3);
    writer.append("Oid"_L1);
    writer.append("w"_L1);
    for (const QString& id : {first, second}) {
        writer.append("Client"_L1);
        writer.startMap(1);
        writer.append("Oid"_L1);
        writer.append(id);
        writer.endMap();
    }
    writer.endMap();
    return QCborValue::fromCbor(bytes).toMap();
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
        // The first look gives the object something to remember; without it the changes below
        // would prove nothing.
        QCOMPARE(ids(records.of(works, u"A"_s)), (QStringList{u"w1"_s, u"w3"_s}));

        // The change none matches no branch, so the list stays as it was and at most the client
        // differs.
        if (change == u"join"_s)
            works[1] = work(u"w2"_s, u"A"_s);
        else if (change == u"leave"_s)
            works[0] = work(u"w1"_s, u"B"_s);
        else if (change == u"append"_s)
            works.append(work(u"w4"_s, u"A"_s));
        else if (change == u"remove"_s)
            works.removeFirst();
        // Checks the row's expectation with the plain scan first, so a mistake in the table is not
        // blamed on ClientRecords.
        QCOMPARE(readAnew(works, clientId), found);
        QCOMPARE(ids(records.of(works, clientId)), found);
    }

    // However the client is referred to, a record belongs exactly when clientId() names the client.
    void readsTheClientAsTheRecordDoes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QCborMap>("json");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("belongs");
        // Hides the helper function of the same name within this function.
        const int work = int(RecordKind::work);
        const QCborMap workOfA{{u"Oid"_s, u"x"_s}, {u"Client"_s, QCborMap{{u"Oid"_s, u"A"_s}}}};
        QTest::newRow("text id") << work
                                 << QCborMap{{u"Oid"_s, u"w"_s}, {u"Client"_s, QCborMap{{u"Oid"_s, u"A"_s}}}}
                                 << u"A"_s << true;
        // AB begins with A, so comparing just the start of the id would wrongly accept it.
        QTest::newRow("another client's text id")
            << work << QCborMap{{u"Client"_s, QCborMap{{u"Oid"_s, u"AB"_s}}}} << u"A"_s << false;
        QTest::newRow("id outside ASCII")
            << work << QCborMap{{u"Client"_s, QCborMap{{u"Oid"_s, u"Ōtaki’s"_s}}}} << u"Ōtaki’s"_s << true;
        // The number 7 is read as the text 7 and matches it.
        QTest::newRow("integer id") << work << QCborMap{{u"Client"_s, QCborMap{{u"Oid"_s, 7}}}} << u"7"_s
                                    << true;
        // Without an Oid the client's id is empty, which equals the empty id asked for, so the
        // record belongs.
        QTest::newRow("no id, no client asked")
            << work << QCborMap{{u"Client"_s, QCborMap{{u"Name"_s, u"A"_s}}}} << QString() << true;
        // A reference without content does not settle the matter: the client is then taken from
        // the work, here A.
        QTest::newRow("empty reference, the work's client")
            << int(RecordKind::task) << QCborMap{{u"Client"_s, QCborMap()}, {u"Work"_s, workOfA}} << u"A"_s
            << true;
        QTest::newRow("null reference, the work's client")
            << int(RecordKind::task) << QCborMap{{u"Client"_s, QCborValue(nullptr)}, {u"Work"_s, workOfA}}
            << u"A"_s << true;
        // The reference has to be a map; bare text is not taken as an id, even when it equals the
        // one asked for.
        QTest::newRow("reference that is text") << work << QCborMap{{u"Client"_s, u"A"_s}} << u"A"_s << false;
        QTest::newRow("key given twice, the first decides")
            << work << twoClients(u"B"_s, u"A"_s) << u"A"_s << false;
        // A client record counts as its own client, by its own Oid.
        QTest::newRow("a client itself")
            << int(RecordKind::client) << QCborMap{{u"Oid"_s, u"A"_s}} << u"A"_s << true;
    }
    void readsTheClientAsTheRecordDoes() {
        QFETCH(int, kind);
        QFETCH(QCborMap, json);
        QFETCH(QString, clientId);
        QFETCH(bool, belongs);
        const PracticeRecord record(RecordKind(kind), json);
        // Confirms what the record itself says before ClientRecords is held to the same answer.
        QCOMPARE(record.clientId() == clientId, belongs);
        ClientRecords records;
        QCOMPARE(records.of({record}, clientId).size(), belongs ? 1 : 0);
    }

    // A record that cannot be read fails every look until it is fixed, and is not remembered.
    void anUnreadableRecordFailsUntilFixed() {
        // The Client inside SourceEmail is a number where a map belongs, so reading this record's
        // client throws.
        const PracticeRecord unreadable(
            RecordKind::task, QCborMap{{u"Oid"_s, u"t1"_s}, {u"SourceEmail"_s, QCborMap{{u"Client"_s, 7}}}});
        QList<PracticeRecord> tasks{work(u"t0"_s, u"A"_s), unreadable};
        ClientRecords records;
        QVERIFY_THROWS_EXCEPTION(app::FormatError, records.of(tasks, u"A"_s));
        // The second look must fail as well: the first must not have left a partial result that
        // now passes for an answer.
        QVERIFY_THROWS_EXCEPTION(app::FormatError, records.of(tasks, u"A"_s));
        // The repaired task names no client at all, so it is readable but does not belong to A,
        // and t0 alone remains.
        tasks[1] = PracticeRecord(RecordKind::task, QCborMap{{u"Oid"_s, u"t1"_s}});
        QCOMPARE(ids(records.of(tasks, u"A"_s)), QStringList{u"t0"_s});
    }
};

// These tests need no event loop, so main runs without an application object.
QTEST_APPLESS_MAIN(ClientRecordsTest)
#include "tst_client_records.moc"
