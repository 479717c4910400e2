/*
 * Drives the controller's window snapshot both ways: windowSnapshot() writes the held state as a
 * CBOR map and applyWindowSnapshot() replaces the state from one. The apply tests start from
 * fullSnapshot or a variant of it, apply it to a fresh PracticeFixture and read the result back
 * through accessors or a second snapshot. Each test builds its own fixture and fullSnapshot is
 * constant, so the slots can run in any order. The last test needs no controller and looks records
 * up directly in a PracticeHeldState.
 */
#include <QCborArray>
#include <QTest>

#include "core/clock.h"
#include "core/json_text.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::parseMap;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

// Status is written 2.0 beside integer Oids so that a number type lost on the way shows up as
// different text. The flags are a mix of true and false for the same reason.
const QByteArray fullSnapshot = R"({
 "records": {"client": [{"Oid": 1, "CompanyName": "Acme"}], "work": [{"Oid": 2, "Title": "Year end"}],
             "task": [{"Oid": 3, "Status": 2.0}, {"Oid": 4}], "invoice": []},
 "members": [{"Oid": "m1", "UserName": "ann"}],
 "workTemplates": [{"Oid": 7, "Name": "Audit"}],
 "workTypes": [{"Oid": 8, "Name": "Review"}],
 "payments": [{"Oid": 9, "Amount": 12.5}],
 "paymentsLoaded": true, "paymentsLoading": false, "paymentsError": "Unable to load payments.",
 "templatesLoaded": true, "workTypesLoaded": false,
 "errors": {"work": "Unable to load work. Please refresh."},
 "pending": ["task:new", "client:1"],
 "loading": false, "refreshing": true,
 "isDemo": false, "workingPapersIdentity": "someone",
 "lastSynced": "2026-04-03T10:20:30.456"
})";

// Works on its own copy, so the caller's map stays as it was. An undefined value removes the key,
// which lets a data row ask for a missing entry with a plain QCborValue().
QCborMap withValue(QCborMap map, const QString& key, const QCborValue& value) {
    if (value.isUndefined())
        map.remove(key);
    else
        map.insert(key, value);
    return map;
}

} // namespace

class SnapshotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip() {
        PracticeFixture signedIn;
        signedIn.controller->applyWindowSnapshot(parseMap(fullSnapshot));
        const QCborMap first = signedIn.controller->windowSnapshot();
        // These two entries describe the receiving controller, not the snapshot: fullSnapshot says
        // "someone", yet "ana" is written back.
        QCOMPARE(first.value(u"isDemo"_s), QCborValue(false));
        QCOMPARE(first.value(u"workingPapersIdentity"_s), QCborValue(u"ana"_s));

        // A demo fixture differs from the signed-in one in exactly those two entries, so the
        // others can be compared directly.
        PracticeFixture window(Mode::demo);
        window.controller->applyWindowSnapshot(first);
        // Applying replaces many parts at once but must be announced as a single change.
        QCOMPARE(window.changes->size(), 1);
        const QCborMap second = window.controller->windowSnapshot();
        QCOMPARE(second.value(u"isDemo"_s), QCborValue(true));
        QCOMPARE(second.value(u"workingPapersIdentity"_s), QCborValue(u""_s));

        // fullSnapshot has 17 top-level keys. A key added to the written snapshot has to be
        // counted here too; comparing keys() also fixes their order.
        QCOMPARE(first.size(), 17);
        QCOMPARE(second.keys(), first.keys());
        for (const QCborValue& key : first.keys()) {
            if (key == QCborValue(u"isDemo"_s) || key == QCborValue(u"workingPapersIdentity"_s))
                continue;
            QVERIFY2(second.value(key) == first.value(key), qPrintable(key.toString()));
        }
        // The applied snapshot is the one written: same JSON text, decimals kept apart from integers.
        QCOMPARE(json_text::write(first.value(u"records"_s)),
                 json_text::write(parseMap(fullSnapshot).value(u"records"_s)));
        QCOMPARE(window.controller->pending(), (QStringList{u"task:new"_s, u"client:1"_s}));
        // The text carries no zone, so it is read as local time, and its .456 must survive as 456
        // milliseconds.
        QCOMPARE(window.controller->lastSynced(),
                 std::optional(QDateTime(QDate(2026, 4, 3), QTime(10, 20, 30, 456))));
        QCOMPARE(window.controller->payments().first().json().value(u"Amount"_s), QCborValue(12.5));
    }

    // A push keeps a payment whose map is the tree it held, and reads every other one afresh, at
    // any place in the list.
    void aPushReadsTheChangedPaymentsAfresh() {
        PracticeFixture window(Mode::demo);
        QCborMap snapshot = parseMap(fullSnapshot);
        // parseMap yields a map, so the list travels under the key "p" and is taken out again.
        snapshot.insert(u"payments"_s,
                        parseMap(R"({"p": [{"Oid": 1, "TotalAmount": 10, "EventDate": "2026-03-01"},
                                                         {"Oid": 2, "TotalAmount": 20}]})")
                            .value(u"p"_s));
        window.controller->applyWindowSnapshot(snapshot);
        const QCborArray first = snapshot.value(u"payments"_s).toArray();
        // Reads the controller's current list at each call, so the same lambda serves after every
        // push.
        const auto amounts = [&] {
            QList<double> result;
            for (const ReceivedPayment& payment : window.controller->payments())
                result.append(payment.amount());
            return result;
        };
        QCOMPARE(amounts(), (QList<double>{10, 20}));

        // The first payment keeps its Oid but has new content, so matching by Oid alone would
        // wrongly keep amount 10. The second is the very value applied before and shares its tree.
        QCborArray changed;
        changed.append(parseMap(R"({"Oid": 1, "TotalAmount": 15, "EventDate": "2026-03-02"})"));
        changed.append(first.at(1));
        snapshot.insert(u"payments"_s, changed);
        window.controller->applyWindowSnapshot(snapshot);
        QCOMPARE(amounts(), (QList<double>{15, 20}));
        // The day key packs the date as digits: 2026-03-02 gives 20260302, which shows that the
        // date was read again as well as the amount.
        QCOMPARE(window.controller->payments().first().dayKey(), 20260302);
        // Equal content would not prove that the payment was kept; sharing the same tree does.
        QVERIFY(json_text::sharesTree(window.controller->payments().at(1).json(), first.at(1).toMap()));

        // Swaps the two payments and adds a third, so one kept merely by position would leave 15
        // before 20.
        QCborArray reordered;
        reordered.append(changed.at(1));
        reordered.append(changed.at(0));
        reordered.append(parseMap(R"({"Oid": 3, "TotalAmount": 30})"));
        snapshot.insert(u"payments"_s, reordered);
        window.controller->applyWindowSnapshot(snapshot);
        QCOMPARE(amounts(), (QList<double>{20, 15, 30}));
    }

    void lastSyncedText() {
        PracticeFixture workspace(Mode::demo);
        // Before the first refresh the entry is present with a null value, not left out.
        QCOMPARE(workspace.controller->windowSnapshot().value(u"lastSynced"_s), QCborValue(nullptr));
        // The 7 milliseconds check the padding: they must be written as three digits, .007.
        workspace.auth->services().clock.pin(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 58, 7)));
        testing::run(workspace.controller->refresh());
        // The clock runs again before the snapshot is written, so the expected text can only come
        // from the time stored by the refresh.
        workspace.auth->services().clock.unpin();
        QCOMPARE(workspace.controller->windowSnapshot().value(u"lastSynced"_s),
                 QCborValue(u"2026-01-31T23:59:58.007"_s));
    }

    void flagsAndOptionalParts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QCborValue>("value");
        QTest::newRow("loading as text") << u"loading"_s << QCborValue(u"true"_s);
        QTest::newRow("refreshing as 1") << u"refreshing"_s << QCborValue(1);
        QTest::newRow("templates loaded null") << u"templatesLoaded"_s << QCborValue(nullptr);
        // The undefined value makes withValue() remove the key.
        QTest::newRow("payments loaded missing") << u"paymentsLoaded"_s << QCborValue();
    }

    // Only a real boolean true switches a flag on. Text "true", the number 1, null and a missing
    // key all read as false, and the snapshot is still accepted.
    void flagsAndOptionalParts() {
        QFETCH(QString, key);
        QFETCH(QCborValue, value);
        const QCborMap snapshot = withValue(parseMap(fullSnapshot), key, value);
        PracticeFixture workspace(Mode::demo);
        workspace.controller->applyWindowSnapshot(snapshot);
        const QCborMap written = workspace.controller->windowSnapshot();
        QCOMPARE(written.value(key), QCborValue(false));
    }

    // Covers what may be absent or odd without the snapshot being refused: lists that are missing
    // or null come out empty.
    void lenientParts() {
        QCborMap snapshot = parseMap(fullSnapshot);
        snapshot.remove(u"workTemplates"_s);
        snapshot.remove(u"workTypes"_s);
        snapshot.insert(u"payments"_s, QCborValue(nullptr));
        // Only the invoice entry survives: 5 is not text, and "payment" is not one of the kinds
        // listed under records.
        snapshot.insert(u"errors"_s, parseMap(R"({"task": 5, "payment": "x", "invoice": "Unable."})"));
        // Repeated keys collapse to the first occurrence, so a, b, a becomes a, b.
        snapshot.insert(u"pending"_s, json_text::parse(QByteArrayView(R"(["a", "b", "a"])")));
        snapshot.remove(u"lastSynced"_s);
        PracticeFixture workspace(Mode::demo);
        workspace.controller->applyWindowSnapshot(snapshot);
        QVERIFY(workspace.controller->workTemplates().isEmpty());
        QVERIFY(workspace.controller->workTypes().isEmpty());
        QVERIFY(workspace.controller->payments().isEmpty());
        QCOMPARE(workspace.controller->errors().size(), size_t(1));
        QCOMPARE(workspace.controller->error(RecordKind::invoice), std::optional(u"Unable."_s));
        QCOMPARE(workspace.controller->pending(), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(workspace.controller->lastSynced(), std::nullopt);
    }

    void malformedChangesNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        // Empty bytes are never valid JSON, so they are free to mean that the key is removed.
        QTest::newRow("no members") << u"members"_s << QByteArray();
        QTest::newRow("records not a map") << u"records"_s << "[]"_ba;
        QTest::newRow("a kind list missing")
            << u"records"_s << R"({"client": [], "work": [], "task": []})"_ba;
        QTest::newRow("a record not a map")
            << u"records"_s << R"({"client": [], "work": [], "task": [], "invoice": [1]})"_ba;
        QTest::newRow("a template not a map") << u"workTemplates"_s << R"(["x"])"_ba;
        QTest::newRow("errors not a map") << u"errors"_s << R"([])"_ba;
        // The first key is valid and the second is not, so an apply that stored keys while reading
        // would leave "a" behind.
        QTest::newRow("pending key not text") << u"pending"_s << R"(["a", 2])"_ba;
        QTest::newRow("payments error a number") << u"paymentsError"_s << "3"_ba;
        QTest::newRow("last sync a number") << u"lastSynced"_s << "3"_ba;
    }

    // Applying must check the whole snapshot before it stores anything. The fixture is filled
    // first so that a partial apply has something to overwrite.
    void malformedChangesNothing() {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        PracticeFixture workspace(Mode::demo);
        workspace.controller->applyWindowSnapshot(parseMap(fullSnapshot));
        const QCborMap before = workspace.controller->windowSnapshot();
        // Forgets the change from the valid apply, so the count below belongs to the broken one.
        workspace.changes->clear();
        const QCborMap broken =
            withValue(parseMap(fullSnapshot), key, value.isEmpty() ? QCborValue() : json_text::parse(value));
        QVERIFY_THROWS_EXCEPTION(FormatError, workspace.controller->applyWindowSnapshot(broken));
        QCOMPARE(workspace.changes->size(), 0);
        QCOMPARE(workspace.controller->windowSnapshot(), before);
    }

    // After dispose() a snapshot is dropped quietly: no exception, no change signalled and no
    // records stored.
    void ignoredAfterDispose() {
        PracticeFixture workspace(Mode::demo);
        workspace.controller->dispose();
        workspace.controller->applyWindowSnapshot(parseMap(fullSnapshot));
        QCOMPARE(workspace.changes->size(), 0);
        QVERIFY(workspace.controller->clients().isEmpty());
    }

    // A record is found by its Oid as its id() reads it, text or number, the first of equals winning.
    void findsTheFirstRecordWithTheId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("found");
        QTest::newRow("text") << u"b"_s << u"second"_s;
        QTest::newRow("integer") << u"7"_s << u"third"_s;
        // The text "9" and the number 9 both read as "9", so the earlier record wins whatever its
        // type.
        QTest::newRow("text and integer alike, the first") << u"9"_s << u"fourth"_s;
        QTest::newRow("repeated, the first") << u"a"_s << u"first"_s;
        // An empty id matches a record that has no Oid, rather than matching nothing.
        QTest::newRow("none, the first without one") << QString() << u"sixth"_s;
        QTest::newRow("missing") << u"x"_s << QString();
    }
    void findsTheFirstRecordWithTheId() {
        QFETCH(QString, id);
        QFETCH(QString, found);
        PracticeHeldState held;
        const auto record = [](const QCborValue& oid, const QString& title) {
            QCborMap json{{u"Title"_s, title}};
            // Leaves Oid out altogether for an undefined value, as the sixth record needs.
            if (!oid.isUndefined())
                json.insert(u"Oid"_s, oid);
            return PracticeRecord(RecordKind::work, json);
        };
        held.loadedRecords[RecordKind::work] = {record(u"a"_s, u"first"_s),  record(u"b"_s, u"second"_s),
                                                record(7, u"third"_s),       record(u"9"_s, u"fourth"_s),
                                                record(9, u"fifth"_s),       record(QCborValue(), u"sixth"_s),
                                                record(u"a"_s, u"seventh"_s)};
        const std::optional<PracticeRecord> result = held.find(RecordKind::work, id);
        // No match becomes an empty string, which is what the "missing" row expects.
        QCOMPARE(result ? result->text(u"Title"_s) : QString(), found);
    }
};

QTEST_GUILESS_MAIN(SnapshotTest)
#include "tst_window_snapshot.moc"
