/*
 * Exercises the practice controller's saves, reloads, billing rules and error handling. Demo
 * fixtures work on records held in memory, mostly put there by a window snapshot, while signed-in
 * fixtures talk to a fake service whose answers a test scripts before the call. Saves and
 * refreshes start running when they are called, so the tests read the pending and refreshing state
 * first and run the task to its end later. Many checks lean on the list of recorded changes: a
 * demo save or a failed request adds two, one at its start and one at its end, and a save refused
 * beforehand adds none.
 */
#include <QCborArray>
#include <QTest>

#include "core/clock.h"
#include "data/practice/practice_repository.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::failureOf;
using testing::FakeAnswer;
using testing::parseMap;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

// A snapshot holding these records, with nothing loading.
QCborMap heldState(const QByteArray& recordsJson, const QByteArray& extra = "") {
    // The extra text follows the fixed keys and has to begin with a comma. It may repeat one of
    // them, as the rows with "errors" do, and those rows count on the later value being taken.
    return parseMap("{\"records\":" + recordsJson + ",\"members\":[],\"errors\":{},\"pending\":[]" + extra +
                    "}");
}

// Work 10 (client 1) is complete: tasks 100, 101 and 105 (105 already invoiced). Work 11 has an open
// task. Task 104 belongs to client 2. Invoice 50 bills task 101 on its line 500.
const QByteArray billingRecords = R"({
 "client": [{"Oid": 1}, {"Oid": 2}],
 "work": [{"Oid": 10, "Client": {"Oid": 1}}, {"Oid": 11, "Client": {"Oid": 1}}, {"Oid": 12, "Client": {"Oid": 2}}],
 "task": [
  {"Oid": 100, "Work": {"Oid": 10, "Client": {"Oid": 1}}, "Status": 5},
  {"Oid": 101, "Work": {"Oid": 10, "Client": {"Oid": 1}}, "Status": 5},
  {"Oid": 105, "Work": {"Oid": 10, "Client": {"Oid": 1}}, "Status": 5, "Invoiced": true},
  {"Oid": 102, "Work": {"Oid": 11, "Client": {"Oid": 1}}, "Status": 5},
  {"Oid": 103, "Work": {"Oid": 11, "Client": {"Oid": 1}}, "Status": 2},
  {"Oid": 104, "Work": {"Oid": 12, "Client": {"Oid": 2}}, "IsCompleted": true}],
 "invoice": [{"Oid": 50, "Client": {"Oid": 1}, "Details": [{"Oid": 500, "Amount": 5, "Task": {"Oid": 101}}]}]
})";

} // namespace

// Each test builds its own PracticeFixture, so no records, requests or changes carry over from one
// test to the next.
class ControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void invoiceLines_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        // One message covers the different ways a task can be unbillable: on another invoice,
        // marked as invoiced, open, in unfinished work, of another client, or not held.
        const QString unavailable =
            u"A selected task is no longer available to bill. Refresh and choose completed, unbilled work."_s;
        // The amount is pasted in as raw JSON, so the caller chooses its type: 5 gives a number,
        // while a quoted "0" gives a string. A null task leaves the Task key out.
        const auto line = [](const char* amount, const char* task) -> QByteArray {
            QByteArray text = QByteArray("{\"Amount\":") + amount;
            if (task)
                text += QByteArray(",\"Task\":{\"Oid\":") + task + "}";
            return text + "}";
        };
        const auto values = [](const QByteArray& lines) -> QByteArray {
            return "{\"Client\":{\"Oid\":1},\"Details\":[" + lines + "]}";
        };
        // Task 100 is the billable one. A row that pairs it with a good amount therefore tests the
        // one condition named in its title.
        QTest::newRow("refreshing") << ",\"refreshing\":true"_ba << values(line("5", "100")) << QString()
                                    << u"Refresh work, tasks and invoices before billing."_s;
        QTest::newRow("invoice load error")
            << ",\"errors\":{\"invoice\":\"x\"}"_ba << values(line("5", "100")) << QString()
            << u"Refresh work, tasks and invoices before billing."_s;
        // Billing depends on work, tasks and invoices, so a failed client load does not block it.
        QTest::newRow("client load error only")
            << ",\"errors\":{\"client\":\"x\"}"_ba << values(line("5", "100")) << QString() << QString();
        QTest::newRow("no lines") << ""_ba << values("") << QString()
                                  << u"Add at least one completed task to the invoice."_s;
        QTest::newRow("zero") << ""_ba << values(line("\"0\"", "100")) << QString()
                              << u"Enter an amount greater than zero."_s;
        QTest::newRow("negative") << ""_ba << values(line("-5", "100")) << QString()
                                  << u"Enter an amount greater than zero."_s;
        // This line has two faults, an empty amount and no task. The message expected shows that
        // the amount is checked first.
        QTest::newRow("empty amount before missing task")
            << ""_ba << values(line("\"\"", nullptr)) << QString() << u"Enter an amount greater than zero."_s;
        // Spaces around a text amount are ignored, so " 12.5 " counts as 12.5 and passes.
        QTest::newRow("amount with spaces")
            << ""_ba << values(line("\" 12.5 \"", "100")) << QString() << QString();
        QTest::newRow("create without task") << ""_ba << values(line("5", nullptr)) << QString()
                                             << u"Choose a completed task for each invoice item."_s;
        // The line refused in the row above is accepted here because id 50 makes the save an
        // update. The task is required on a create.
        QTest::newRow("update without task") << ""_ba << values(line("5", nullptr)) << u"50"_s << QString();
        // The first line gives the task id as the number 100 and the second as the string "100".
        // Both must count as the same task.
        QTest::newRow("same task twice") << ""_ba << values(line("5", "100") + "," + line("6", "\"100\""))
                                         << QString() << u"Each task can only appear once on an invoice."_s;
        QTest::newRow("billed on another invoice")
            << ""_ba << values(line("5", "101")) << QString() << unavailable;
        // No held invoice has task 105 on a line; its Invoiced flag is enough to rule it out.
        QTest::newRow("already invoiced") << ""_ba << values(line("5", "105")) << QString() << unavailable;
        // Task 102 itself is complete, but task 103 of the same work 11 has status 2, which keeps
        // the whole work from being billed.
        QTest::newRow("work has an open task")
            << ""_ba << values(line("5", "102")) << QString() << unavailable;
        QTest::newRow("open task") << ""_ba << values(line("5", "103")) << QString() << unavailable;
        // Task 104 is complete and is the one task of its work, so the refusal comes from its
        // client: it belongs to client 2 and the invoice is for client 1.
        QTest::newRow("another client") << ""_ba << values(line("5", "104")) << QString() << unavailable;
        QTest::newRow("task not held") << ""_ba << values(line("5", "999")) << QString() << unavailable;
        // The same task 101 passes when invoice 50 itself is saved, because an invoice's own lines
        // do not count as billed elsewhere.
        QTest::newRow("line stays on its own invoice")
            << ""_ba << values("{\"Oid\":500,\"Amount\":5,\"Task\":{\"Oid\":101}}") << u"50"_s << QString();
        // These values carry no Client. The check has to take client 1 from the held invoice 50,
        // or task 101 could not be matched to it.
        QTest::newRow("client from the held invoice")
            << ""_ba
            << "{\"Details\":[{\"Oid\":500,\"Amount\":5,\"Task\":{\"Oid\":101}}]}"_ba << u"50"_s << QString();
    }

    void invoiceLines() {
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, values);
        QFETCH(QString, id);
        QFETCH(QString, message);
        PracticeFixture workspace(Mode::demo);
        workspace.controller->applyWindowSnapshot(heldState(billingRecords, extra));
        const QList<PracticeRecord> before = workspace.controller->invoices();
        // Drops whatever applying the snapshot has recorded, so that the counts below belong to
        // the save alone.
        workspace.changes->clear();
        // An empty id in the table stands for a create and is passed on as nullopt.
        const auto failure = failureOf(workspace.controller->save(
            RecordKind::invoice, parseMap(values), id.isEmpty() ? std::nullopt : std::optional(id)));
        if (message.isEmpty()) {
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
            // One change when the save becomes pending and one when it is done.
            QCOMPARE(workspace.changes->size(), 2);
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->message(), message);
            // No status code, because the refusal comes from the controller's own check and not
            // from an answer of the service. The checks below show that nothing became pending and
            // no invoice was added.
            QCOMPARE(failure->statusCode(), std::nullopt);
            QCOMPARE(workspace.changes->size(), 0);
            QCOMPARE(workspace.controller->invoices().size(), before.size());
            QVERIFY(workspace.controller->pending().isEmpty());
        }
    }

    // The answers come from an index of the held tasks and invoices, which must follow each change.
    void billingAnswersFollowTheHeldRecords() {
        PracticeFixture workspace(Mode::demo);
        PracticeController& controller = *workspace.controller;
        controller.applyWindowSnapshot(heldState(billingRecords));
        // A copy, so it stays usable when later snapshots replace the held records. The
        // dereference needs work 10 to be held, which the snapshot above ensures.
        const PracticeRecord work = *controller.find(RecordKind::work, u"10"_s);
        const auto ids = [](const QList<PracticeRecord>& records) {
            QStringList out;
            for (const PracticeRecord& record : records)
                out << record.id();
            return out;
        };
        QCOMPARE(ids(controller.tasksForWork(u"10"_s)), (QStringList{u"100"_s, u"101"_s, u"105"_s}));
        // Of the three tasks, 101 is on invoice 50 and 105 is flagged as invoiced, which leaves
        // 100.
        QCOMPARE(ids(controller.unbilledWorkTasks(work)), QStringList{u"100"_s});
        // Work 10 is listed because its tasks are complete and one is still unbilled. Work 11 is
        // left out for its open task 103.
        QCOMPARE(ids(controller.completedUnbilledWorks(u"1"_s)), QStringList{u"10"_s});

        testing::run(
            controller.save(RecordKind::invoice,
                            parseMap(R"({"Client":{"Oid":1},"Details":[{"Amount":5,"Task":{"Oid":100}}]})")));
        // The new invoice bills task 100, the last unbilled one, so the work also drops out of the
        // list for its client.
        QVERIFY(controller.unbilledWorkTasks(work).isEmpty());
        QVERIFY(controller.completedUnbilledWorks(u"1"_s).isEmpty());

        // A task of the work reopened: the work is no longer complete.
        controller.applyWindowSnapshot(
            heldState(QByteArray(billingRecords)
                          .replace(R"("Oid": 100, "Work": {"Oid": 10, "Client": {"Oid": 1}}, "Status": 5)",
                                   R"("Oid": 100, "Work": {"Oid": 10, "Client": {"Oid": 1}}, "Status": 2)")));
        // The new snapshot lists invoice 50 alone, so task 100 is not billed in it. The list below
        // is empty because that task now has status 2.
        QVERIFY(!controller.allWorkTasksComplete(work));
        QVERIFY(controller.unbilledWorkTasks(work).isEmpty());
    }

    void secondSaveUnderAPendingKeyFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("task") << u"task"_s << u"A task is already being saved. Please wait and try again."_s;
        QTest::newRow("client") << u"client"_s
                                << u"A client is already being saved. Please wait and try again."_s;
        QTest::newRow("work") << u"work"_s << u"Work is already being saved. Please wait and try again."_s;
        QTest::newRow("invoice") << u"invoice"_s
                                 << u"An invoice is already being saved. Please wait and try again."_s;
    }

    // A create is pending under its kind plus ":new". A second create of that kind must fail while
    // the first one waits, and must leave no change behind.
    void secondSaveUnderAPendingKeyFails() {
        QFETCH(QString, kind);
        PracticeFixture workspace;
        // The dereference needs a known kind name, so the table may hold no others.
        const RecordKind recordKind = *recordKindFromName(kind);
        const QString path = u"/api/odata/"_s + label(recordKind);
        // The 200 ms delay keeps the first create pending while the second is refused and the
        // update is started.
        workspace.fake.enqueue("POST", path,
                               FakeAnswer{.status = 201, .delay = std::chrono::milliseconds(200)});
        // Answers the reloads that follow the successful saves.
        workspace.fake.setFallback(FakeAnswer::json(200, "[]"));
        QCoro::Task<> first = workspace.controller->save(recordKind, parseMap("{\"Name\":\"first\"}"));
        // Can be read before the task is awaited, because the save runs up to its first wait
        // inside the call.
        QCOMPARE(workspace.controller->pending(), QStringList{kind + u":new"_s});
        QCOMPARE(workspace.changes->size(), 1);

        const auto failure =
            failureOf(workspace.controller->save(recordKind, parseMap("{\"Name\":\"second\"}")));
        QVERIFY(failure);
        QTEST(failure->message(), "message");
        QCOMPARE(workspace.changes->size(), 1);

        // An update of an existing record is another key and runs beside it.
        workspace.fake.enqueue("PATCH", path + u"/7"_s, FakeAnswer{.status = 204});
        testing::run(workspace.controller->save(recordKind, parseMap("{\"Name\":\"other\"}"), u"7"_s));

        // The first save has to end before the fixture goes out of scope, and its key must then be
        // free again.
        testing::run(std::move(first));
        QVERIFY(workspace.controller->pending().isEmpty());
        int posts = 0;
        for (const auto& request : workspace.fake.requests())
            posts += request.method == "POST";
        // The refused create sent nothing: the one POST is that of the first save.
        QCOMPARE(posts, 1);
    }

    void saveReloadsAndStampsTheSync() {
        PracticeFixture workspace;
        // Fixes the clock for the whole test, so the sync time can be compared exactly at the end.
        testing::ClockPin pin(workspace.auth->services().clock, QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
        workspace.fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer{.status = 201});
        workspace.fake.setRouteFallback("GET", u"/api/odata/Client"_s,
                                        FakeAnswer::json(200, "[{\"Oid\":1}]"));
        workspace.fake.setRouteFallback("GET", u"/api/odata/Work"_s, FakeAnswer::json(200, "[]"));
        workspace.fake.setRouteFallback("GET", u"/api/odata/Task"_s, FakeAnswer::json(200, "[{\"Oid\":3}]"));
        // Makes one of the four reloads fail although the POST itself succeeds.
        workspace.fake.setRouteFallback("GET", u"/api/odata/Invoice"_s, FakeAnswer::json(500, "{}"));
        testing::run(workspace.controller->save(RecordKind::task, parseMap("{\"Subject\":\"s\"}")));
        // A reload failure is held, does not fail the save, and keeps the sync time unset.
        QCOMPARE(workspace.controller->tasks().size(), 1);
        QCOMPARE(
            workspace.controller->error(RecordKind::invoice),
            std::optional(
                u"Unable to load invoices. The practice server is temporarily unavailable. Please try again."_s));
        QCOMPARE(workspace.controller->lastSynced(), std::nullopt);

        // With invoices answering again, the reload after the next save is complete and may set
        // the sync time.
        workspace.fake.setRouteFallback("GET", u"/api/odata/Invoice"_s, FakeAnswer::json(200, "[]"));
        workspace.fake.enqueue("PATCH", u"/api/odata/Task/3"_s, FakeAnswer{.status = 204});
        testing::run(
            workspace.controller->updateStatus(workspace.controller->tasks().first(), u"WaitingForClient"_s));
        // A GET as the last request shows that the reload comes after the PATCH.
        QCOMPARE(workspace.fake.requests().last().method, "GET"_ba);
        bool patched = false;
        for (const auto& request : workspace.fake.requests()) {
            if (request.method == "PATCH") {
                // The status name WaitingForClient goes out as the number 4, and no other field is
                // sent with it.
                QCOMPARE(request.body, "{\"Status\":4}"_ba);
                patched = true;
            }
        }
        // The comparison in the loop runs for a PATCH alone. Without this flag the test would pass
        // if none had been sent.
        QVERIFY(patched);
        QCOMPARE(workspace.controller->lastSynced(),
                 std::optional(QDateTime(QDate(2026, 5, 1), QTime(8, 0))));
    }

    void refreshRules() {
        PracticeFixture workspace;
        // These three sets answer after 50 ms, so the first refresh is still running when the
        // second one is started.
        for (const char* set : {"Client", "Work", "Invoice"})
            workspace.fake.setRouteFallback("GET", u"/api/odata/"_s + QString::fromLatin1(set),
                                            FakeAnswer{.status = 200,
                                                       .headers = {{"Content-Type", "application/json"}},
                                                       .body = "[{\"Oid\":1}]",
                                                       .delay = std::chrono::milliseconds(50)});
        workspace.fake.enqueue("GET", u"/api/odata/Task"_s,
                               FakeAnswer::json(200, "[{\"Oid\":1},{\"Oid\":2}]"));
        // A new controller counts as loading before its first refresh has begun.
        QVERIFY(workspace.controller->loading());
        QCoro::Task<> first = workspace.controller->refresh();
        QVERIFY(workspace.controller->refreshing());
        QCOMPARE(workspace.changes->size(), 1);
        // A refresh during another one ends at once without waiting for it. The change count is
        // still 1, while the end of the first refresh would make it 2.
        testing::run(workspace.controller->refresh());
        QCOMPARE(workspace.changes->size(), 1);
        testing::run(std::move(first));
        // One request for each of the four record sets, so the overlapping refresh sent none.
        QCOMPARE(workspace.fake.requests().size(), 4);
        QCOMPARE(workspace.changes->size(), 2);
        QVERIFY(!workspace.controller->loading() && !workspace.controller->refreshing());
        QVERIFY(workspace.controller->lastSynced());
        const auto synced = workspace.controller->lastSynced();

        // A failing task load keeps the previous tasks and the previous sync time.
        workspace.fake.enqueue("GET", u"/api/odata/Task"_s, FakeAnswer::json(403, "{}"));
        testing::run(workspace.controller->refresh());
        QCOMPARE(workspace.controller->tasks().size(), 2);
        QCOMPARE(workspace.controller->error(RecordKind::task),
                 std::optional(u"Unable to load tasks. Your account does not have permission to do this."_s));
        QCOMPARE(workspace.controller->lastSynced(), synced);
        // The held tasks may be out of date after the failed load, so billing is closed although
        // two tasks are still shown.
        QVERIFY(!workspace.controller->billingAvailable());

        // After dispose a refresh does nothing and raises no error, whereas a save has to tell its
        // caller that the workspace is closed.
        workspace.controller->dispose();
        workspace.fake.clearRequests();
        testing::run(workspace.controller->refresh());
        QCOMPARE(workspace.fake.requests().size(), 0);
        const auto failure = failureOf(workspace.controller->save(RecordKind::client, {}));
        QCOMPARE(failure->message(), u"This workspace has been closed."_s);
    }

    void loadFailureThatIsNoServiceError() {
        PracticeFixture workspace;
        workspace.fake.setFallback(FakeAnswer::json(200, "[]"));
        // The byte 0xff is not valid UTF-8, so the load fails while the body is read, although the
        // status is 200. The message then gives no reason from the service, just the advice to
        // refresh.
        workspace.fake.enqueue("GET", u"/api/odata/Client"_s,
                               FakeAnswer::text(200, "[\"\xff\"]", "application/json; charset=utf-8"));
        testing::run(workspace.controller->refresh());
        QCOMPARE(workspace.controller->error(RecordKind::client),
                 std::optional(u"Unable to load clients. Please refresh."_s));
        // The other three sets got an empty list from the fallback, so the client error stands
        // alone.
        QCOMPARE(workspace.controller->errors().size(), size_t(1));
    }

    void unauthorizedSaveSignsOutOnce() {
        PracticeFixture workspace;
        workspace.fake.enqueue("POST", u"/api/odata/Task"_s,
                               FakeAnswer::json(401, "{\"message\":\"expired\"}"));
        const auto failure = failureOf(workspace.controller->save(RecordKind::task, {}));
        // The text the service sent, "expired", is replaced by the controller's own wording.
        QCOMPARE(failure->message(), u"Your session has expired. Please sign in again."_s);
        QCOMPARE(failure->statusCode(), std::optional(401));
        QVERIFY(!workspace.auth->session());
        QCOMPARE(workspace.auth->notice(), std::optional(AuthController::expiredSessionNotice()));
        QVERIFY(workspace.controller->pending().isEmpty());
        // The pending key set and cleared again are the two changes; the failed save adds none for
        // a reload.
        QCOMPARE(workspace.changes->size(), 2);
    }

    void lateUnauthorizedSignsOutNobody_data() {
        QTest::addColumn<bool>("dispose");
        QTest::addColumn<QString>("nextUser");
        QTest::addColumn<QString>("nextToken");
        QTest::newRow("after dispose") << true << QString() << QString();
        QTest::newRow("after a session switch") << false << u"bob"_s << u"token-b"_s;
        // Same key, so only the token tells the new session from the one the save was sent with.
        QTest::newRow("after the same user signs in again") << false << u"ana"_s << u"tok2"_s;
    }

    void lateUnauthorizedSignsOutNobody() {
        QFETCH(bool, dispose);
        QFETCH(QString, nextUser);
        QFETCH(QString, nextToken);
        PracticeFixture workspace;
        // The 401 comes after 100 ms, which leaves time to dispose the controller or change the
        // session while the save waits.
        workspace.fake.enqueue("POST", u"/api/odata/Task"_s,
                               FakeAnswer{.status = 401, .delay = std::chrono::milliseconds(100)});
        // The request belongs to the session of ana with token tok, which is current when the save
        // starts.
        QCoro::Task<> save = workspace.controller->save(RecordKind::task, {});
        if (dispose)
            workspace.controller->dispose();
        else
            testing::run(workspace.auth->switchSession(PracticeFixture::session(nextUser, nextToken)));
        const auto failure = failureOf(std::move(save));
        QCOMPARE(failure->statusCode(), std::optional(401));
        // The caller still gets the 401, but whoever is signed in by now stays signed in. After
        // dispose that is still ana with tok; otherwise it is the next user with the next token.
        QVERIFY(workspace.auth->session());
        QCOMPARE(workspace.auth->session()->username(), dispose ? u"ana"_s : nextUser);
        QCOMPARE(workspace.auth->session()->token(), dispose ? u"tok"_s : nextToken);
    }

    void demoSaves() {
        PracticeFixture workspace(Mode::demo);
        workspace.controller->applyWindowSnapshot(heldState(R"({"client": [{"Oid": "c1"}], "work": [],
            "task": [{"Oid": 3}, {"Oid": "x"}, {"Oid": 7}],
            "invoice": [{"Oid": 1}, {"Oid": 2}, {"Oid": 3}, {"Oid": 4}]})"));
        testing::run(workspace.controller->save(RecordKind::task, parseMap("{\"Subject\":\"New\"}")));
        // New records go to the front of the list.
        const PracticeRecord task = workspace.controller->tasks().first();
        // A new Oid is one above the highest numeric one held: with 3, "x" and 7 it becomes 8, and
        // the text id is passed over.
        QCOMPARE(task.json().value(u"Oid"_s), QCborValue(8));
        QCOMPARE(task.title(), u"New"_s);

        // An invoice without a Details key is accepted, while the empty Details list in the
        // invoiceLines table is refused.
        testing::run(workspace.controller->save(RecordKind::invoice, parseMap("{\"Description\":\"d\"}")));
        const PracticeRecord invoice = workspace.controller->invoices().first();
        QCOMPARE(invoice.json().value(u"Oid"_s), QCborValue(5));
        QCOMPARE(invoice.json().value(u"InvoiceNo"_s), QCborValue(1069));
        // Both generated keys must come first in the record, ahead of the Description passed in.
        QCOMPARE(invoice.json().keys().mid(0, 2), (QList<QCborValue>{u"Oid"_s, u"InvoiceNo"_s}));

        testing::run(
            workspace.controller->save(RecordKind::client, parseMap("{\"CompanyName\":\"Kestrel\"}")));
        // A new client gets a text id with the prefix demo- and not the next number.
        QVERIFY(workspace.controller->clients().first().id().startsWith(u"demo-"_s));
        QCOMPARE(workspace.controller->clients().size(), 2);

        // An update of an id that is not held changes nothing but still stamps the sync.
        testing::ClockPin pin(workspace.auth->services().clock, QDateTime(QDate(2026, 2, 2), QTime(2, 2)));
        testing::run(
            workspace.controller->save(RecordKind::client, parseMap("{\"CompanyName\":\"Z\"}"), u"nope"_s));
        QCOMPARE(workspace.controller->clients().size(), 2);
        QCOMPARE(workspace.controller->lastSynced(),
                 std::optional(QDateTime(QDate(2026, 2, 2), QTime(2, 2))));
        // An update of a held id changes that record, and its title follows the new CompanyName.
        testing::run(workspace.controller->save(RecordKind::client, parseMap("{\"CompanyName\":\"Renamed\"}"),
                                                u"c1"_s));
        QCOMPARE(workspace.controller->find(RecordKind::client, u"c1"_s)->title(), u"Renamed"_s);
    }

    void demoInitialize() {
        PracticeFixture workspace(Mode::demo);
        QVERIFY(workspace.controller->isDemo());
        testing::run(workspace.controller->initialize());
        QVERIFY(!workspace.controller->loading());
        QVERIFY(workspace.controller->templatesLoaded() && workspace.controller->workTypesLoaded());
        QVERIFY(!workspace.controller->clients().isEmpty());
        QVERIFY(workspace.controller->lastSynced());
        // The demo data must come in as a single change and without a request to the service.
        QCOMPARE(workspace.changes->size(), 1);
        QCOMPARE(workspace.fake.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(ControllerTest)
#include "tst_practice_controller.moc"
