// The main window's side of client windows, through the real window manager: client windows here
// are scripted by the test, so each can behave well or badly.

#include <QCborArray>
#include <QElapsedTimer>
#include <QTest>

#include "core/json_text.h"
#include "engine/engine.h"
#include "engine/platform_error.h"
#include "host_fixture.h"
#include "models/practice/work_plan.h"
#include "state/client_window_host.h"
#include "support/practice_fixture.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::Host;
using testing::PracticeFixture;
using testing::Received;
using testing::Start;

namespace {

// A call that did not fail gives a readable text instead of reading an empty optional, so the
// comparison reports what happened and the test does not crash.
QString refusalCode(const std::optional<engine::PlatformError>& error) {
    return error ? error->code() : u"no failure"_s;
}

} // namespace

// Each test starts its own Host, sets how the client windows should behave in its starts map, and
// then opens them, since the script is read once when a window's app starts. Tasks that are held
// in a variable are already running; this is how a test acts while a window is still starting.
class ClientWindowHostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchArgumentsAndWorkspaceId();
    void onlyItsOwnWindowsWithItsWorkspaceIdAreAnswered();
    void readyFromAnotherClientsWindowChangesNothing();
    void aNewWindowsFirstSnapshotIsAnswered();
    void twoOpensShareOneWindowAndAnOpenWindowIsFocused();
    void revisionsGrowAcrossPushesAndAnswers();
    void aBurstOfChangesGivesOnePushAfterTheLast();
    void startupFailuresAndTimeOutsCloseTheWindow_data();
    void startupFailuresAndTimeOutsCloseTheWindow();
    void disposeClosesEveryWindowAndRefusesLater();
    void argumentFaultsFailWithoutAnErrorMap_data();
    void argumentFaultsFailWithoutAnErrorMap();
    void apiFailuresAnswerTheErrorMap();
    void unknownActionIsNotImplemented();
    void saveWorkPlanAnswersPlanSnapshotAndFailure();
    void attachOpensTheTabOfAHeldClientOnly();
};

void ClientWindowHostTest::launchArgumentsAndWorkspaceId() {
    // The arguments are compared as text, so the order of the members counts. The client id
    // contains a quote, which must be escaped to keep the JSON readable for the new window.
    QCOMPARE(ClientWindowHost::launchArguments(u"0"_s, u"ab"_s, u"c\"1"_s),
             uR"({"type":"client","parentId":"0","workspaceId":"ab","clientId":"c\"1"})"_s);
    Host fixture;
    const QString id = fixture.host->workspaceId();
    // The id has 32 lower-case hexadecimal digits and differs between hosts, so a message meant
    // for one workspace is not taken for another's.
    QCOMPARE(id.size(), 32);
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());
    Host other;
    QVERIFY(other.host->workspaceId() != id);
}

void ClientWindowHostTest::onlyItsOwnWindowsWithItsWorkspaceIdAreAnswered() {
    Host fixture;
    engine::Engine& own = fixture.opened(0);
    // The good case comes first. It shows that the refusals below come from the sender or the id
    // and not from the message.
    QVERIFY(testing::run(fixture.send(own, u"snapshot"_s)).isMap());

    // A window the host did not open, though it knows the workspace id.
    engine::Engine& stranger = fixture.windows.open(u"stranger"_s);
    QCOMPARE(refusalCode(testing::failure<engine::PlatformError>(fixture.send(stranger, u"snapshot"_s))),
             u"workspace_closed"_s);
    // Its own window with another shell instance's id, whatever the message.
    for (const QString& method : {u"snapshot"_s, u"save"_s, u"attach"_s, u"nonsense"_s}) {
        // The made-up action is refused with the same code as the real ones, so the workspace id
        // is tested before the action is looked up. Otherwise it would fail as not implemented.
        const auto refused = testing::failure<engine::PlatformError>(
            fixture.send(own, method, QCborMap{{u"clientId"_s, fixture.client(0).id()}}, u"0123"_s));
        QCOMPARE(refusalCode(refused), u"workspace_closed"_s);
        QCOMPARE(refused->message(), u"This workspace has been closed."_s);
    }
    // One of the refused messages was an attach for a client that exists, so an empty list shows
    // that it had no effect before it was refused.
    QVERIFY(fixture.attached.isEmpty());
}

void ClientWindowHostTest::readyFromAnotherClientsWindowChangesNothing() {
    Host fixture;
    const QString a = fixture.client(0).id();
    const QString b = fixture.client(1).id();
    // A's window makes no report of its own, so B's false report is the one thing that could make
    // it ready.
    fixture.starts.insert(a, Start::silent);
    // B's window also reports A as ready.
    fixture.alsoReportsFor.insert(b, a);
    // A's opening is started but not waited for, so it is still pending while B's window opens and
    // sends both reports.
    auto openA = fixture.host->open(fixture.client(0));
    testing::run(fixture.host->open(fixture.client(1)));
    // A window is listed while it is still starting, not just once it is ready.
    QVERIFY(fixture.host->windows().contains(a));
    // A still waits, and times out.
    const auto failed = testing::failureOf(std::move(openA));
    QVERIFY(failed);
    QCOMPARE(failed->message(), ClientWindowHost::timeoutMessage());
    QVERIFY(!fixture.host->windows().contains(a));
    QVERIFY(fixture.host->windows().contains(b));
}

void ClientWindowHostTest::aNewWindowsFirstSnapshotIsAnswered() {
    Host fixture;
    // The window asks for a snapshot before the call that creates it has answered, and reports
    // ready after it gets one. If the host refused because it did not know the window yet, the
    // report would not come and the opening below would time out.
    fixture.starts.insert(fixture.client(0).id(), Start::snapshotThenReady);
    testing::run(fixture.host->open(fixture.client(0)));
    QVERIFY(fixture.startupSnapshot.isMap());
    // The host made no snapshot before this one, so the numbering starts at 1.
    QCOMPARE(fixture.startupSnapshot.toMap().value(u"revision"_s).toInteger(), 1);
    QCOMPARE(fixture.startupSnapshot.toMap().value(u"records"_s).toMap().value(u"client"_s).toArray().size(),
             fixture.practice.controller->clients().size());
}

void ClientWindowHostTest::twoOpensShareOneWindowAndAnOpenWindowIsFocused() {
    Host fixture;
    const PracticeRecord client = fixture.client(0);
    auto first = fixture.host->open(client);
    // The second opening begins before the first has finished. It must join the window that is
    // starting and not create another for the same client.
    auto second = fixture.host->open(client);
    testing::run(std::move(first));
    testing::run(std::move(second));
    // The two ids are the main window and one client window.
    QCOMPARE(fixture.manager().windowIds().size(), 2);

    // The window is ready now, so opening the client again sends it a focus message and the number
    // of windows stays the same.
    testing::run(fixture.host->open(client));
    QCOMPARE(fixture.manager().windowIds().size(), 2);
    QVERIFY(testing::run(fixture.host->focusIfOpen(client.id())));
    QStringList methods;
    for (const Received& message : fixture.received.value(client.id()))
        methods.append(message.method);
    // One focus comes from the third opening and one from focusIfOpen(). The two openings that
    // shared the start sent none.
    QCOMPARE(methods, (QStringList{u"focus"_s, u"focus"_s}));

    // Closed by the user: forgotten, and the client opens as a tab again.
    fixture.manager().closeWindow(fixture.host->windows().value(client.id()));
    QVERIFY(!testing::run(fixture.host->focusIfOpen(client.id())));
    QVERIFY(!testing::run(fixture.host->focusIfOpen(fixture.client(1).id())));
}

void ClientWindowHostTest::revisionsGrowAcrossPushesAndAnswers() {
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    fixture.change();
    // The push comes some time after the change, so the test has to wait for it.
    QTRY_COMPARE(fixture.received.value(fixture.client(0).id()).size(), 1);
    const Received push = fixture.received.value(fixture.client(0).id()).first();
    QCOMPARE(push.method, u"snapshot"_s);
    // This scripted window asks for no snapshot when it starts, so the push is the first one and
    // has revision 1.
    QCOMPARE(push.arguments.toMap().value(u"revision"_s).toInteger(), 1);
    // Answers take their number from the same counter as pushes. A window that receives both can
    // therefore tell which state is newer, even if they arrive out of order.
    const QCborValue answer = testing::run(fixture.send(window, u"snapshot"_s));
    QCOMPARE(answer.toMap().value(u"revision"_s).toInteger(), 2);
}

void ClientWindowHostTest::aBurstOfChangesGivesOnePushAfterTheLast() {
    Host fixture;
    fixture.opened(0);
    fixture.opened(1);
    qint64 last = 0;
    for (int i = 0; i < 10; ++i) {
        fixture.change();
        // Taken from the same clock that stamps received messages, so the two times can be
        // subtracted below. After the loop it holds the time of the tenth change.
        last = fixture.clock.elapsed();
        QTest::qWait(10);
    }
    // Leaves time for the push to arrive, and for a second one that should not come.
    QTest::qWait(150);
    for (int index : {0, 1}) {
        const QList<Received> pushes = fixture.received.value(fixture.client(index).id());
        QCOMPARE(pushes.size(), 1);
        // The changes are about 10 ms apart, and a push follows at least 40 ms after the last one.
        // Each change must therefore restart the wait; a wait counted from the first change would
        // push in the middle of the burst.
        QVERIFY2(pushes.first().at - last >= 40, qPrintable(QString::number(pushes.first().at - last)));
    }
    // One snapshot for the burst, whatever the number of windows.
    QCOMPARE(fixture.host->revision(), 1);
}

void ClientWindowHostTest::startupFailuresAndTimeOutsCloseTheWindow_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("message");
    QTest::newRow("startupFailed") << int(Start::fail) << u"This client is no longer available."_s;
    // This window reports nothing, so the opening ends by the start-up limit, which the fixture
    // sets to 400 ms.
    QTest::newRow("no report") << int(Start::silent) << ClientWindowHost::timeoutMessage();
}

void ClientWindowHostTest::startupFailuresAndTimeOutsCloseTheWindow() {
    QFETCH(int, start);
    QFETCH(QString, message);
    Host fixture;
    const PracticeRecord client = fixture.client(0);
    fixture.starts.insert(client.id(), Start(start));
    // Both rows must make the opening fail instead of leaving the caller waiting; the message
    // comes from the window in the first and from the host in the second.
    const auto failed = testing::failureOf(fixture.host->open(client));
    QVERIFY(failed);
    QCOMPARE(failed->message(), message);
    // The host forgets the window by the time the opening fails, so the same client can be opened
    // afresh.
    QVERIFY(fixture.host->windows().isEmpty());
    // Asked to close, and gone.
    QCOMPARE(fixture.received.value(client.id()).last().method, u"close"_s);
    // The window goes away a little later than the failure is reported, so this waits until the
    // main window is the one left.
    QTRY_COMPARE(fixture.manager().windowIds().size(), 1);
    // A late "ready" of the failed start-up is answered and changes nothing.
    QVERIFY(!fixture.host->windows().contains(client.id()));
}

void ClientWindowHostTest::disposeClosesEveryWindowAndRefusesLater() {
    Host fixture;
    engine::Engine& first = fixture.opened(0);
    fixture.opened(1);
    QPointer<engine::Engine> alive(&first);
    // The third window stays silent, so its opening is still pending when the host is disposed of.
    fixture.starts.insert(fixture.client(2).id(), Start::silent);
    auto starting = fixture.host->open(fixture.client(2));
    // Main, two ready windows and one that is starting make four. Waiting for the count ensures
    // that the third window exists, so that dispose() has to close it as well.
    QTRY_COMPARE(fixture.manager().windowIds().size(), 4);

    fixture.host->dispose();
    // The pending opening fails with the closed-workspace message and not with the time-out
    // message, so dispose() ends the wait itself.
    const auto closed = testing::failureOf(std::move(starting));
    QVERIFY(closed);
    QCOMPARE(closed->message(), u"This workspace has been closed."_s);
    // Closing is not finished when dispose() returns, so the test waits for the main window to be
    // the last.
    QTRY_COMPARE(fixture.manager().windowIds(), QStringList{fixture.main->windowId()});
    QVERIFY(testing::failureOf(fixture.host->open(fixture.client(0))));
    QVERIFY(!testing::run(fixture.host->focusIfOpen(fixture.client(0).id())));
    // The host answers nobody now.
    fixture.change();
    QTest::qWait(60);
    // No snapshot was made before dispose(), so a revision of 0 shows that the change afterwards
    // did not lead to one either.
    QCOMPARE(fixture.host->revision(), 0);
}

void ClientWindowHostTest::argumentFaultsFailWithoutAnErrorMap_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborMap>("arguments");
    // Kinds are matched with their exact case: "Client" is unknown, while "client" in the next row
    // is accepted and leaves the payload as the fault.
    QTest::newRow("unknown kind") << u"save"_s
                                  << QCborMap{{u"kind"_s, u"Client"_s}, {u"payload"_s, QCborMap{}}};
    QTest::newRow("payload not a map") << u"save"_s << QCborMap{{u"kind"_s, u"client"_s}, {u"payload"_s, 1}};
    // A number is not turned into text, so an id of the wrong type fails instead of being looked
    // up as "5".
    QTest::newRow("task id a number") << u"loadTaskComments"_s << QCborMap{{u"taskId"_s, 5}};
    QTest::newRow("missing client id") << u"accountingStatus"_s << QCborMap{};
    QTest::newRow("unknown format") << u"invoiceReport"_s
                                    << QCborMap{{u"invoiceId"_s, u"1"_s}, {u"format"_s, u"doc"_s}};
    // The client and both dates are well formed, so the report name is the one fault in this row.
    QTest::newRow("unknown report") << u"accountingReport"_s
                                    << QCborMap{{u"clientId"_s, u"1"_s},
                                                {u"report"_s, u"x"_s},
                                                {u"startDate"_s, u"2026-01-01"_s},
                                                {u"endDate"_s, u"2026-01-31"_s}};
    // Dates are expected in the year-month-day form used in the row above, and "31/01" does not
    // fit it.
    QTest::newRow("bad date") << u"trialBalance"_s
                              << QCborMap{{u"clientId"_s, u"1"_s}, {u"date"_s, u"31/01"_s}};
    QTest::newRow("unreadable plan") << u"saveWorkPlan"_s << QCborMap{{u"plan"_s, u"plan"_s}};
}

void ClientWindowHostTest::argumentFaultsFailWithoutAnErrorMap() {
    QFETCH(QString, method);
    QFETCH(QCborMap, arguments);
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    // A malformed message makes the call itself fail with the general code. This sets it apart
    // from a practice failure, which comes back as a normal answer with an error map.
    const auto error = testing::failure<engine::PlatformError>(fixture.send(window, method, arguments));
    QVERIFY(error);
    QCOMPARE(error->code(), u"error"_s);
}

void ClientWindowHostTest::apiFailuresAnswerTheErrorMap() {
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    // Demo mode refuses the accounting service.
    const QCborValue answer = testing::run(
        fixture.send(window, u"ledgerAccounts"_s, QCborMap{{u"clientId"_s, fixture.client(0).id()}}));
    // The refusal comes from demo mode and not from a server, so there is no HTTP status and the
    // status entry is null. The entries are still present, so the window can read the same three
    // in each error map.
    const QCborMap expected{
        {u"error"_s, u"Sign in and link this client to Quorvane to view the ledger and reports."_s},
        {u"statusCode"_s, QCborValue(QCborValue::Null)},
        {u"errors"_s, QCborMap{}}};
    QCOMPARE(answer, QCborValue(expected));
}

void ClientWindowHostTest::unknownActionIsNotImplemented() {
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    // An unknown action has its own failure type and names the action, so it can be told apart
    // from a known action with bad arguments.
    const auto error = testing::failure<engine::NotImplemented>(fixture.send(window, u"x"_s));
    QVERIFY(error);
    QCOMPARE(error->message(), u"Unknown client window action: x"_s);
}

void ClientWindowHostTest::saveWorkPlanAnswersPlanSnapshotAndFailure() {
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    // The task draft has a key but no title. The plan can be read, so it passes the argument
    // check, but it cannot be saved.
    WorkPlan plan(std::nullopt, QCborMap{{u"Title"_s, u"Year end"_s}}, {WorkTaskDraft(u"k1"_s)});
    const QCborMap arguments{{u"plan"_s, plan.toJson()}, {u"template"_s, false}};
    // A failed save is answered and not thrown, because the window needs the plan and the new
    // state along with the failure.
    const QCborMap answer = testing::run(fixture.send(window, u"saveWorkPlan"_s, arguments)).toMap();
    // The keys are compared as a list, so their order counts too.
    QCOMPARE(answer.keys(), (QList<QCborValue>{u"plan"_s, u"snapshot"_s, u"failure"_s}));
    // The plan comes back just as it was sent, so the window can go on editing it after the
    // failure.
    QCOMPARE(answer.value(u"plan"_s), QCborValue(plan.toJson()));
    QCOMPARE(answer.value(u"snapshot"_s).toMap().value(u"revision"_s).toInteger(), 1);
    // This map is smaller than the one for other practice failures: it uses "message" instead of
    // "error" and has no "errors" entry.
    const QCborMap failure{{u"message"_s, u"Give each task a title."_s},
                           {u"statusCode"_s, QCborValue(QCborValue::Null)}};
    QCOMPARE(answer.value(u"failure"_s), QCborValue(failure));
}

void ClientWindowHostTest::attachOpensTheTabOfAHeldClientOnly() {
    Host fixture;
    engine::Engine& window = fixture.opened(0);
    // The window of client 0 asks for client 1, so the host goes by the id in the message and not
    // by the window that sent it.
    const QCborValue answer =
        testing::run(fixture.send(window, u"attach"_s, QCborMap{{u"clientId"_s, fixture.client(1).id()}}));
    QCOMPARE(answer, QCborValue(QCborValue::Null));
    QCOMPARE(fixture.attached, QStringList{fixture.client(1).id()});

    // A client that is no longer held gives an error map as the answer, not a failed call, and no
    // tab is opened: the list still has the one id from before.
    const QCborValue gone =
        testing::run(fixture.send(window, u"attach"_s, QCborMap{{u"clientId"_s, u"deleted"_s}}));
    QCOMPARE(gone.toMap().value(u"error"_s), QCborValue(u"This client is no longer available."_s));
    QCOMPARE(fixture.attached.size(), 1);
}

QTEST_MAIN(ClientWindowHostTest)
#include "tst_client_window_host.moc"
