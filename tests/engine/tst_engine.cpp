/*
 * Drives engines through Qt Test by two message routes: a MethodChannel inside one engine, and the
 * window manager's sendMessage between windows. Both routes return QCoro tasks that finish from
 * the event loop, so tests hand them to valueOf for the answer or failureOf for the error, and
 * those two run the loop while they wait. Handlers are installed before the call they serve.
 * Engines, windows and logs are locals of each test, so no state passes from one test to the next.
 * Closing and teardown tests rely on timing: they end a window or engine while a message is queued
 * or its handler is asleep.
 */
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <QAccessible>
#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QDialog>
#include <QLayout>
#include <QLibrary>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "engine/engine.h"
#include "engine/entry_point.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "engine/standard_codec.h"
#include "plugins/window_manager.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;
using engine::MethodCall;
using engine::MethodChannel;
using engine::StandardCodec;

namespace {

// QCoro::waitFor never returns when the task throws: both helpers catch inside a coroutine.
template <class Error, class T> std::optional<Error> failureOf(QCoro::Task<T> task) {
    // The task comes in as a parameter, not a capture, so it moves into the coroutine frame and
    // lives across the suspension.
    auto caught = [](QCoro::Task<T> running) -> QCoro::Task<std::optional<Error>> {
        try {
            co_await std::move(running);
        } catch (const Error& error) {
            co_return error;
        } catch (...) {
        }
        // Empty covers two cases: the task succeeded, or it threw some other type. A QVERIFY on
        // the result therefore checks the error's type too, but does not tell which of the two
        // happened.
        co_return std::nullopt;
    };
    // waitFor runs a nested event loop, so queued deliveries, timers and deferred deletes take
    // place during this call.
    return QCoro::waitFor(caught(std::move(task)));
}

// The task's value; its failure is rethrown here, where Qt Test reports it.
template <class T> T valueOf(QCoro::Task<T> task) {
    auto caught = [](QCoro::Task<T> running) -> QCoro::Task<std::pair<T, std::exception_ptr>> {
        try {
            // The pair carries either a value with a null pointer, or T() with the exception. T
            // must therefore be default constructible.
            co_return std::pair<T, std::exception_ptr>(co_await std::move(running), nullptr);
        } catch (...) {
            co_return std::pair<T, std::exception_ptr>(T(), std::current_exception());
        }
    };
    auto [value, failure] = QCoro::waitFor(caught(std::move(task)));
    // Rethrowing happens outside the coroutine, once waitFor has returned, so the exception
    // travels up an ordinary call stack.
    if (failure)
        std::rethrow_exception(failure);
    return value;
}

// Declared ahead because windowEcho calls it before its definition.
QCoro::Task<QCborValue> echo(MethodCall call);

// A window handler that answers with the arguments.
QCoro::Task<QCborValue> windowEcho(QString, MethodCall call) {
    // Not a coroutine itself: it drops the sender id and passes on echo's task, so both routes are
    // tested with the same answer.
    return echo(std::move(call));
}

QCoro::Task<QCborValue> echo(MethodCall call) {
    // The call was taken by value and sits in the coroutine frame, so its arguments are still
    // there when the task starts or resumes later.
    co_return call.arguments;
}

// Keys in the map's own order, which for QCborMap is insertion order. A key that is not text
// becomes an empty string, so the list fits maps with text keys.
QStringList keysOf(const QCborMap& map) {
    QStringList keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys.append(it.key().toString());
    return keys;
}

// Same kinds, same values and same member order, all the way down.
bool sameTree(const QCborValue& a, const QCborValue& b) {
    // Kinds are compared before values, so integer 2 differs from double 2.0, and null differs
    // from undefined.
    if (a.type() != b.type())
        return false;
    if (a.isMap()) {
        const QCborMap ma = a.toMap(), mb = b.toMap();
        // Comparing the key lists first settles order and missing members: {z, a} against {a, z}
        // already fails here. The lookup by key below then finds a partner for each member.
        if (keysOf(ma) != keysOf(mb))
            return false;
        for (auto it = ma.constBegin(); it != ma.constEnd(); ++it)
            if (!sameTree(it.value(), mb.value(it.key())))
                return false;
        return true;
    }
    if (a.isArray()) {
        const QCborArray xa = a.toArray(), xb = b.toArray();
        // Equal sizes are needed before indexing, since the loop runs over the first array's
        // length and would overlook extra items in the second.
        if (xa.size() != xb.size())
            return false;
        for (qsizetype i = 0; i < xa.size(); ++i)
            if (!sameTree(xa.at(i), xb.at(i)))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

// Qt Test calls the private slots in declaration order, and the class has no fields, so a test can
// be run alone or moved without changing the others.
class EngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A slot ending in _data fills a table; the slot with the same name without that ending then
    // runs once per row.
    void codecRoundTripKeepsKindsOrderAndBytes_data();
    void codecRoundTripKeepsKindsOrderAndBytes();
    void refusedKinds_data();
    void refusedKinds();
    void refusedAnswerReachesTheSender();
    void receiverChangesLeaveTheSenderUnchanged();
    void handlerFailureReachesTheSender_data();
    void handlerFailureReachesTheSender();
    void notImplemented();
    void senderIsTheSendingEnginesWindow();
    void createWindowGivesTheIdBeforeTheNewAppRuns();
    void deliveryIsQueuedNeverReentrant();
    void messageToAClosedWindowFails();
    void windowClosingWhileAnsweringFailsTheSender();
    void windowClosingItselfInItsHandler();
    void callOnAClosedEngineFails();
    void createWindowRunsHookThenAppWithUnchangedArguments();
    void createWindowFailsWhenTheAppDoesNotStart();
    void pluginRegistryAndTeardownOrder();
    void frameCallbackOffScreen();
    void twoWindowsAppInstancesShareNoObject();
    void widgetsOfADialogOverTheWindowFindItsEngine();
    void aWindowReachesAssistiveToolsAsAWindow();
};

void EngineTest::codecRoundTripKeepsKindsOrderAndBytes_data() {
    QTest::addColumn<QCborValue>("value");
    QTest::newRow("null") << QCborValue(QCborValue::Null);
    QTest::newRow("true") << QCborValue(true);
    QTest::newRow("false") << QCborValue(false);
    // One beyond 2^53 in magnitude: a trip through a double would round it to -9007199254740992,
    // so this row shows that integers stay integers.
    QTest::newRow("integer") << QCborValue(qint64(-9007199254740993));
    // Must not come back as integer 2, which a codec that shortens whole numbers would produce.
    QTest::newRow("whole double stays double") << QCborValue(2.0);
    QTest::newRow("double") << QCborValue(-0.125);
    // Holds a character outside ASCII and an embedded NUL. Code that treated the text as a C
    // string would lose everything after the NUL.
    QTest::newRow("text") << QCborValue(u"Couldn’t \u0000 end"_s);
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and be empty.
    QTest::newRow("bytes") << QCborValue(QByteArray("\x00\xff\x7f\x80", 4));
    QTest::newRow("array") << QCborValue(QCborArray{1, 2.0, u"x"_s, QCborValue(QCborValue::Null)});
    QCborMap ordered;
    // Inserted as z, a, m, an order no sort gives: sorting would yield a, m, z. The map nested in
    // the array repeats the check with y before b.
    ordered.insert(u"z"_s, 1);
    ordered.insert(u"a"_s, QCborArray{QCborMap{{u"y"_s, 1}, {u"b"_s, 2}}});
    ordered.insert(u"m"_s, QByteArray("\x01\x00", 2));
    QTest::newRow("map order, nested") << QCborValue(ordered);
}

void EngineTest::codecRoundTripKeepsKindsOrderAndBytes() {
    QFETCH(QCborValue, value);
    QVERIFY(StandardCodec::isStandard(value));

    // First route: a channel within one engine that has no window.
    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"test/echo"_s);
    channel.setMethodCallHandler(echo);
    QVERIFY(sameTree(valueOf(channel.invokeMethod(u"echo"_s, value)), value));

    // Second route: the window manager. The second window sends to its own id, so sender and
    // receiver are the same engine and the value still has to pass through delivery.
    testing::TestWindows windows;
    windows.open();
    engine::Engine& other = windows.open(u"other"_s);
    windows.manager().setMessageHandler(other, windowEcho);
    QVERIFY(
        sameTree(valueOf(windows.manager().sendMessage(other, other.windowId(), u"echo"_s, value)), value));
}

void EngineTest::refusedKinds_data() {
    QTest::addColumn<QCborValue>("value");
    // A default QCborValue is undefined, which is not the null that the round trip accepts.
    QTest::newRow("undefined") << QCborValue();
    QTest::newRow("simple value") << QCborValue(QCborSimpleType(42));
    QTest::newRow("tag") << QCborValue(QCborTag(1000), 1);
    // Qt stores date-times and URLs as tagged values with types of their own, so they are refused
    // although the content beneath the tag is plain text.
    QTest::newRow("date time") << QCborValue(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    QTest::newRow("url") << QCborValue(QUrl(u"https://example.com"_s));
    // The value is acceptable text; the integer key alone makes the map refused.
    QTest::newRow("integer key") << QCborValue(QCborMap{{1, u"x"_s}});
    // Undefined sits under map, array and map again, so a check of the outer levels alone would
    // let it through.
    QTest::newRow("deep inside") << QCborValue(
        QCborMap{{u"a"_s, QCborArray{QCborMap{{u"b"_s, QCborValue()}}}}});
}

void EngineTest::refusedKinds() {
    QFETCH(QCborValue, value);
    // Placed before the skip, so the predicate is tested in every build, while the refusal by the
    // two routes is tested where checksValues is true.
    QVERIFY(!StandardCodec::isStandard(value));
    if constexpr (!StandardCodec::checksValues)
        QSKIP("release builds do not check values");

    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"test/echo"_s);
    // Shared by both handlers, so the single comparison at the end covers the channel and the
    // window route.
    int calls = 0;
    channel.setMethodCallHandler([&calls](MethodCall call) -> QCoro::Task<QCborValue> {
        ++calls;
        co_return call.arguments;
    });
    // The refusal has to arrive through the returned task. An exception thrown directly by
    // invokeMethod would be raised while this argument is evaluated, outside failureOf's catch.
    QVERIFY(failureOf<engine::CodecError>(channel.invokeMethod(u"echo"_s, value)));

    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    windows.manager().setMessageHandler(main, [&calls](QString, MethodCall) -> QCoro::Task<QCborValue> {
        ++calls;
        co_return QCborValue(QCborValue::Null);
    });
    QVERIFY(failureOf<engine::CodecError>(
        windows.manager().sendMessage(main, main.windowId(), u"echo"_s, value)));
    // Runs deliveries that may still be queued, so a refused value that was sent on anyway would
    // show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

void EngineTest::refusedAnswerReachesTheSender() {
    if constexpr (!StandardCodec::checksValues)
        QSKIP("release builds do not check values");
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    // Here the request is fine and the answer is not: a date-time inside a map. The receiver made
    // the mistake, yet the error has to end the sender's wait.
    windows.manager().setMessageHandler(main, [](QString, MethodCall) -> QCoro::Task<QCborValue> {
        co_return QCborValue(QCborMap{{u"when"_s, QCborValue(QDateTime::currentDateTimeUtc())}});
    });
    QVERIFY(
        failureOf<engine::CodecError>(windows.manager().sendMessage(main, main.windowId(), u"snapshot"_s)));
}

void EngineTest::receiverChangesLeaveTheSenderUnchanged() {
    const QCborMap sent{
        {u"revision"_s, 1},
        {u"clients"_s, QCborArray{QCborMap{{u"Oid"_s, u"c1"_s}, {u"Name"_s, u"Acme"_s}}}},
        {u"flags"_s, QCborMap{{u"isDemo"_s, false}}},
    };
    // Qt containers share their data until one copy is written to, so this may point at the same
    // storage as sent. That is why literal values are checked below as well: a write through
    // shared storage would change both maps alike and keep them equal.
    const QCborMap original = sent;

    testing::TestWindows windows;
    windows.open();
    engine::Engine& receiver = windows.open(u"receiver"_s);
    windows.manager().setMessageHandler(receiver, [](QString, MethodCall call) -> QCoro::Task<QCborValue> {
        // Edits at three depths: a top-level member, a map inside an array, and a map inside a
        // map. The array and its first item are taken out as copies, so they have to be put back
        // before the change counts.
        QCborMap map = call.arguments.toMap();
        map[u"revision"_s] = 2;
        QCborArray clients = map.value(u"clients"_s).toArray();
        QCborMap first = clients.at(0).toMap();
        first[u"Name"_s] = u"Changed"_s;
        clients[0] = first;
        map[u"clients"_s] = clients;
        // Chained operator[] writes in place through references, unlike the copy and put back used
        // for the clients.
        map[u"flags"_s][u"isDemo"_s] = true;
        co_return map;
    });
    const QCborValue answer =
        valueOf(windows.manager().sendMessage(receiver, receiver.windowId(), u"snapshot"_s, sent));

    QVERIFY(sameTree(QCborValue(sent), QCborValue(original)));
    // Fixed expected values, independent of the copy compared above.
    QCOMPARE(sent.value(u"clients"_s).toArray().at(0).toMap().value(u"Name"_s).toString(), u"Acme"_s);
    QCOMPARE(sent.value(u"flags"_s).toMap().value(u"isDemo"_s), QCborValue(false));
    // The answer carries the edits, which proves the handler really changed its map; otherwise the
    // checks on sent would pass without testing anything.
    QCOMPARE(answer.toMap().value(u"revision"_s).toInteger(), 2);
    QCOMPARE(answer.toMap().value(u"flags"_s).toMap().value(u"isDemo"_s), QCborValue(true));

    // And the other way: the sender changing its map afterwards leaves the receiver's answer.
    QCborMap mine = answer.toMap();
    mine.remove(u"clients"_s);
    QCOMPARE(answer.toMap().value(u"clients"_s).toArray().size(), 1);
}

void EngineTest::handlerFailureReachesTheSender_data() {
    QTest::addColumn<bool>("platformError");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QCborValue>("details");
    QTest::newRow("platform error") << true << u"workspace_closed"_s << u"This workspace has been closed."_s
                                    << QCborValue(QCborMap{{u"statusCode"_s, 409}});
    // An exception that is not a PlatformError reaches the sender as one: code "error", the text
    // of what() as its message, and null details.
    QTest::newRow("other exception") << false << u"error"_s << u"boom"_s << QCborValue(QCborValue::Null);
}

void EngineTest::handlerFailureReachesTheSender() {
    QFETCH(bool, platformError);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QCborValue, details);
    // Captures by copy belong to the lambda object, not to the coroutine frame, so the lambda has
    // to outlive the suspended call. The window handler below holds a copy of its own for that
    // reason.
    auto failing = [=](MethodCall) -> QCoro::Task<QCborValue> {
        // Suspends first, so the exception is thrown after a timer has resumed the handler and not
        // during the call that started it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (platformError)
            throw engine::PlatformError(code, message, details);
        throw std::runtime_error(message.toStdString());
    };

    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"test/fail"_s);
    channel.setMethodCallHandler(failing);
    auto viaChannel = failureOf<engine::PlatformError>(channel.invokeMethod(u"go"_s));

    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    windows.manager().setMessageHandler(
        main, [failing](QString, MethodCall call) { return failing(std::move(call)); });
    auto viaWindow =
        failureOf<engine::PlatformError>(windows.manager().sendMessage(main, main.windowId(), u"go"_s));

    // Both routes must report the same failure, so one set of checks serves the two results.
    for (const auto& error : {viaChannel, viaWindow}) {
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->message(), message);
        QVERIFY(sameTree(error->details(), details));
    }
}

void EngineTest::notImplemented() {
    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"practice/client_window"_s);
    // No handler is set yet, and the call fails with NotImplemented instead of waiting for one.
    QVERIFY(failureOf<engine::NotImplemented>(channel.invokeMethod(u"focus"_s)));

    channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QCborValue> {
        // The comparison is case-sensitive: "focus" is answered, while "Focus" further down is not
        // implemented.
        if (call.method != u"focus"_s)
            throw engine::NotImplemented(call.method);
        co_return QCborValue(QCborValue::Null);
    });
    QCOMPARE(valueOf(channel.invokeMethod(u"focus"_s)), QCborValue(QCborValue::Null));
    QVERIFY(failureOf<engine::NotImplemented>(channel.invokeMethod(u"Focus"_s)));
    // Another engine's channel of the same name is another channel.
    auto other = testing::makeTestEngine(u"other"_s);
    // The temporary channel lives until the end of the full expression, and failureOf waits within
    // it, so the channel is still there when the call completes.
    QVERIFY(
        failureOf<engine::NotImplemented>(MethodChannel(*other, channel.name()).invokeMethod(u"focus"_s)));

    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    QVERIFY(
        failureOf<engine::NotImplemented>(windows.manager().sendMessage(main, main.windowId(), u"ready"_s)));

    // A handler's reason reaches the sender.
    windows.manager().setMessageHandler(main, [](QString, MethodCall call) -> QCoro::Task<QCborValue> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the handler call directly instead of through a
        // task.
        throw engine::NotImplemented(call.method, u"Unknown window action: "_s + call.method);
        co_return QCborValue(QCborValue::Null);
    });
    const auto unknown =
        failureOf<engine::NotImplemented>(windows.manager().sendMessage(main, main.windowId(), u"x"_s));
    QVERIFY(unknown);
    QCOMPARE(unknown->message(), u"Unknown window action: x"_s);
}

void EngineTest::senderIsTheSendingEnginesWindow() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    engine::Engine& client = windows.open(u"client"_s);
    QStringList senders;
    // Records the sender that the manager reports, which the checks compare with the engine passed
    // to sendMessage.
    windows.manager().setMessageHandler(main,
                                        [&senders](QString sender, MethodCall) -> QCoro::Task<QCborValue> {
                                            senders.append(sender);
                                            co_return QCborValue(QCborValue::Null);
                                        });
    // Arguments naming another sender change nothing.
    const QCborMap claims{{u"sender"_s, main.windowId()}, {u"windowId"_s, main.windowId()}};
    valueOf(windows.manager().sendMessage(client, main.windowId(), u"ready"_s, claims));
    valueOf(windows.manager().sendMessage(main, main.windowId(), u"ready"_s));
    // One entry from the client, then one from main writing to itself, in sending order. The
    // claims naming main did not alter the first.
    QCOMPARE(senders, (QStringList{client.windowId(), main.windowId()}));

    // An engine without a window cannot send.
    auto loose = testing::makeTestEngine(main.windowId());
    const auto error =
        failureOf<engine::PlatformError>(windows.manager().sendMessage(*loose, main.windowId(), u"ready"_s));
    QVERIFY(error);
    QCOMPARE(error->code(), QString::fromLatin1(plugins::windowNotFoundCode));
    // Gives a queued delivery the chance to run, so the count of two shows that the failed send
    // did not reach the handler.
    QCoreApplication::processEvents();
    QCOMPARE(senders.size(), 2);
}

void EngineTest::createWindowGivesTheIdBeforeTheNewAppRuns() {
    // A new window may report to its creator as its first act: the creator knows its id by then.
    QString known;
    // A start value that is neither an id nor empty. If the app did not run, the comparison fails
    // with this text; if it ran before the callback, it fails with an empty string.
    QString knownAtStart = u"not started"_s;
    // The first window has no launch arguments and is passed over, so the value is taken during
    // the start of the window made by createWindow.
    testing::TestWindows windows([&](engine::Engine& engine, QString&) {
        if (!engine.launchArguments().isEmpty())
            knownAtStart = known;
        return true;
    });
    windows.open();
    // The callback receives the id while createWindow is still at work; the task delivers the same
    // id once the new app has started.
    const QString id = valueOf(
        windows.manager().createWindow(u"client"_s, [&known](const QString& created) { known = created; }));
    QCOMPARE(knownAtStart, id);
}

void EngineTest::deliveryIsQueuedNeverReentrant() {
    testing::TestWindows windows;
    engine::Engine& a = windows.open();
    engine::Engine& b = windows.open(u"b"_s);
    plugins::WindowManager& manager = windows.manager();
    // Counts handlers whose code is running at this moment. A handler that delivered its message
    // directly would start the next one before its own decrement, and maxDepth would reach 2.
    int depth = 0;
    int maxDepth = 0;
    QStringList log;
    // A answers by asking B, and B answers by asking A again: no handler may start inside another.
    manager.setMessageHandler(a, [&](QString, MethodCall call) -> QCoro::Task<QCborValue> {
        maxDepth = std::max(maxDepth, ++depth);
        log.append(u"a:"_s + call.method);
        // "first" asks B. Any other method gets a task that yields 0, which ends the chain: first
        // goes to B, B sends second to A, and the 0 returns through both waiting handlers to the
        // test.
        auto next = call.method == u"first"_s ? manager.sendMessage(a, b.windowId(), u"relay"_s)
                                              : QCoro::Task<QCborValue>([]() -> QCoro::Task<QCborValue> {
                                                    co_return 0;
                                                }());
        // Lowered after sending but before awaiting, because a suspended handler is waiting, not
        // running.
        --depth;
        co_return co_await std::move(next);
    });
    manager.setMessageHandler(b, [&](QString, MethodCall) -> QCoro::Task<QCborValue> {
        maxDepth = std::max(maxDepth, ++depth);
        log.append(u"b"_s);
        auto next = manager.sendMessage(b, a.windowId(), u"second"_s);
        --depth;
        co_return co_await std::move(next);
    });

    auto task = manager.sendMessage(a, a.windowId(), u"first"_s);
    // Nothing has run the event loop since the send, so an entry here would mean that sendMessage
    // called the handler itself.
    QVERIFY(log.isEmpty());
    QCOMPARE(valueOf(std::move(task)).toInteger(), 0);
    QCOMPARE(log, (QStringList{u"a:first"_s, u"b"_s, u"a:second"_s}));
    QCOMPARE(maxDepth, 1);

    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"test/echo"_s);
    bool called = false;
    channel.setMethodCallHandler([&called](MethodCall call) -> QCoro::Task<QCborValue> {
        called = true;
        co_return call.arguments;
    });
    // The same rule for the channel: the handler runs during the wait in valueOf, not during
    // invokeMethod.
    auto call = channel.invokeMethod(u"echo"_s, 7);
    QVERIFY(!called);
    QCOMPARE(valueOf(std::move(call)).toInteger(), 7);
    QVERIFY(called);
}

void EngineTest::messageToAClosedWindowFails() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    engine::Engine& client = windows.open(u"client"_s);
    // A copy of the id, for use once the window and its engine are gone.
    const QString id = client.windowId();
    windows.manager().setMessageHandler(client, windowEcho);
    // Created after both windows were opened, so its count covers the closing alone.
    QSignalSpy changed(&windows.manager(), &plugins::WindowManager::windowsChanged);

    QVERIFY(windows.manager().closeWindow(id));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!windows.manager().windowIds().contains(id));
    const auto error = failureOf<engine::PlatformError>(windows.manager().sendMessage(main, id, u"focus"_s));
    QVERIFY(error);
    QCOMPARE(error->code(), QString::fromLatin1(plugins::windowNotFoundCode));

    // Closed between the send and its delivery.
    engine::Engine& late = windows.open(u"late"_s);
    windows.manager().setMessageHandler(late, windowEcho);
    // The window still exists when the message is sent. It is closed before the event loop turns,
    // so delivery has to look the target up again.
    auto pending = windows.manager().sendMessage(main, late.windowId(), u"focus"_s);
    windows.manager().closeWindow(late.windowId());
    QVERIFY(failureOf<engine::PlatformError>(std::move(pending)));

    // An id that was never given out fails in the same way as a closed one.
    QVERIFY(failureOf<engine::PlatformError>(windows.manager().sendMessage(main, u"nope"_s, u"x"_s)));
}

void EngineTest::windowClosingWhileAnsweringFailsTheSender() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    engine::Engine& client = windows.open(u"client"_s);
    const QString id = client.windowId();
    // The handler is still waiting when its window closes.
    bool answered = false;
    // The handler writes to a local of the test after 100 ms, so the test must not return earlier;
    // the wait at its end sees to that.
    windows.manager().setMessageHandler(client, [&answered](QString, MethodCall) -> QCoro::Task<QCborValue> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        answered = true;
        co_return 1;
    });
    auto pending = windows.manager().sendMessage(main, id, u"slow"_s);
    // Fires during the wait in failureOf, at about 20 ms, while the handler sleeps until about 100
    // ms. The sender has to get its error then and not when the handler finishes.
    QTimer::singleShot(20, &windows.manager(), [&] { windows.manager().closeWindow(id); });
    const auto error = failureOf<engine::PlatformError>(std::move(pending));
    QVERIFY(error);
    QCOMPARE(error->code(), QString::fromLatin1(plugins::windowNotFoundCode));
    // The late answer goes nowhere.
    QTRY_VERIFY(answered);
}

void EngineTest::windowClosingItselfInItsHandler() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    engine::Engine& client = windows.open(u"client"_s);
    // Turns null when the engine is deleted, so the test can watch for that without touching a
    // dangling pointer.
    QPointer<engine::Engine> alive = &client;
    plugins::WindowManager& manager = windows.manager();
    manager.setMessageHandler(client, [&manager, &client](QString, MethodCall) -> QCoro::Task<QCborValue> {
        // The handler closes the window it is running for and then goes on using the engine, so
        // closing must put off the deletion until control is back in the event loop.
        manager.closeWindow(client.windowId());
        // The engine outlives the code running on it.
        client.setContent(new QWidget);
        co_return 1;
    });
    // The sender gets an error although the handler returns 1: once the window is closed, its
    // answer does not count.
    QVERIFY(failureOf<engine::PlatformError>(manager.sendMessage(main, client.windowId(), u"close"_s)));
    // Deletion is put off but not dropped: the engine has to go once the loop runs.
    QTRY_VERIFY(alive.isNull());
}

void EngineTest::callOnAClosedEngineFails() {
    auto engine = testing::makeTestEngine();
    MethodChannel channel(*engine, u"practice/client_window"_s);
    channel.setMethodCallHandler([](MethodCall) -> QCoro::Task<QCborValue> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QCborValue(QCborValue::Null);
    });
    auto pending = channel.invokeMethod(u"configure"_s, u"Acme"_s);
    // Destroys the engine at about 10 ms, in the middle of the handler's 50 ms sleep, so the
    // pending call can end only through the engine's teardown.
    QTimer::singleShot(10, [&engine] { engine.reset(); });
    const auto error = failureOf<engine::PlatformError>(std::move(pending));
    QVERIFY(error);
    QCOMPARE(error->code(), u"channel_closed"_s);
    // The channel object outlives its engine here, and a new call on it has to end in an error as
    // well.
    QVERIFY(failureOf<engine::PlatformError>(channel.invokeMethod(u"focus"_s)));
    // Let the abandoned handler finish.
    QTest::qWait(80);
}

void EngineTest::createWindowRunsHookThenAppWithUnchangedArguments() {
    QStringList steps;
    QString received;
    // Runs as each window's app starts. It looks up the manager through the engine, so the plug-in
    // must be registered and the window known to it before the app begins.
    testing::TestWindows windows([&](engine::Engine& engine, QString&) {
        steps.append(u"app "_s + engine.windowId());
        auto* manager = engine.plugin<plugins::WindowManager>();
        received = manager ? manager->currentWindow(engine).launchArguments : u"no manager"_s;
        return true;
    });
    windows.open();
    QCOMPARE(received, QString());

    plugins::WindowManager& manager = windows.manager();
    // JSON text with a letter outside ASCII and an escape sequence that stays six plain
    // characters. Parsing and rewriting it could change either one, so the comparison shows that
    // it is passed on as opaque text.
    const QString arguments =
        u"{\"type\":\"client\",\"parentId\":\"0\",\"workspaceId\":\"17\",\"clientId\":\"é \\u0000\"}"_s;
    QSignalSpy changed(&manager, &plugins::WindowManager::windowsChanged);
    const QString id = valueOf(manager.createWindow(arguments));
    QCOMPARE(received, arguments);
    QCOMPARE(steps, (QStringList{u"app 0"_s, u"app "_s + id}));
    // One signal for one created window; the spy was made after the first window opened.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager.windowIds(), (QStringList{u"0"_s, id}));
    QWidget* window = manager.topLevelWidget(id);
    QVERIFY(window && window->isWindow());
    // A created window stays hidden until show is called for its id.
    QVERIFY(!window->isVisible());
    QCOMPARE(manager.engineOf(id)->rootView()->window(), window);
    manager.show(id);
    QVERIFY(window->isVisible());
    QCOMPARE(manager.currentWindow(*manager.engineOf(id)).id, id);
}

void EngineTest::createWindowFailsWhenTheAppDoesNotStart() {
    // An app refuses to start by returning false and filling in the failure text, which becomes
    // the message of the sender's error. The first window has other arguments and starts normally.
    testing::TestWindows windows([](engine::Engine& engine, QString& failure) {
        if (engine.launchArguments() == u"bad"_s) {
            failure = u"ZRL_API_URL must be an HTTPS origin."_s;
            return false;
        }
        return true;
    });
    windows.open();
    const auto error = failureOf<engine::PlatformError>(windows.manager().createWindow(u"bad"_s));
    QVERIFY(error);
    QCOMPARE(error->code(), QString::fromLatin1(plugins::windowStartFailedCode));
    QCOMPARE(error->message(), u"ZRL_API_URL must be an HTTPS origin."_s);
    // The window that failed leaves no entry behind; the first is still listed under its id.
    QCOMPARE(windows.manager().windowIds(), QStringList{u"0"_s});
}

void EngineTest::pluginRegistryAndTeardownOrder() {
    // A plain type without QObject, which shows that plug-ins are found by their C++ type. Its
    // destructor logs the moment the engine lets go of it.
    struct Probe {
        explicit Probe(QStringList* log)
            : log(log) {}
        ~Probe() { log->append(u"plug-in"_s); }
        QStringList* log;
    };
    QStringList log;
    {
        // The inner block ends the engine's life before the log is compared. The log is declared
        // outside because destructors still write to it.
        engine::Engine engine(u"1"_s, QString());
        QCOMPARE(engine.plugin<Probe>(), nullptr);
        // The engine takes ownership and returns a plain pointer, valid for as long as the engine
        // lives.
        Probe* probe = engine.adoptPlugin(std::make_unique<Probe>(&log));
        QCOMPARE(engine.plugin<Probe>(), probe);
        auto* controller = new QObject(&engine);
        connect(controller, &QObject::destroyed, [&log] { log.append(u"controller"_s); });
        auto* content = new QWidget;
        connect(content, &QObject::destroyed, [&log] { log.append(u"view"_s); });
        engine.setContent(content);
        QCOMPARE(content->parentWidget(), engine.rootView());
    }
    // Users go before what they use: views first, then objects parented to the engine, then
    // plug-ins. A controller can thus still reach a plug-in while it is being destroyed.
    QCOMPARE(log, (QStringList{u"view"_s, u"controller"_s, u"plug-in"_s}));
}

void EngineTest::frameCallbackOffScreen() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    // Ready to paint when the callback runs: polished and laid out at the window's size.
    struct Content : QWidget {
        bool polished = false;
        // Qt sends Polish before a widget is first shown, or when it is asked for explicitly. As
        // this window stays hidden, seeing it means the frame was prepared on purpose.
        bool event(QEvent* event) override {
            if (event->type() == QEvent::Polish)
                polished = true;
            return QWidget::event(event);
        }
    };
    auto* content = new Content;
    main.setContent(content);
    windows.manager().topLevelWidget(main.windowId())->resize(300, 200);
    bool called = false;
    // The flag is set first because a failing check inside returns from the lambda alone; the wait
    // below then still ends, with the failure recorded.
    main.afterNextFrame([&] {
        called = true;
        QVERIFY(content->polished);
        QCOMPARE(content->size(), QSize(300, 200));
    });
    // The callback must not run from within afterNextFrame, even though no real frame is coming
    // for a hidden window.
    QVERIFY(!called);
    QTRY_VERIFY(called);
    // Confirms that the callback came without the window having been shown.
    QVERIFY(!windows.manager().topLevelWidget(main.windowId())->isVisible());
}

void EngineTest::twoWindowsAppInstancesShareNoObject() {
    // QLibrary does not unload the library when it is destroyed, so the app's code stays loaded
    // while the windows close at the end of the test.
    QLibrary library(QString::fromUtf8(QP_APP_LIBRARY));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    auto entry = reinterpret_cast<engine::EntryPointFunction>(library.resolve(engine::entryPointName));
    QVERIFY(entry);
    // Adapts the entry function, which takes pointers, to the start callback, which takes
    // references. The three windows below run the same loaded code.
    testing::TestWindows windows(
        [entry](engine::Engine& engine, QString& failure) { return entry(&engine, &failure); });
    engine::Engine& main = windows.open();
    engine::Engine& second = windows.open(u"{\"type\":\"other\",\"clientId\":\"x\"}"_s);
    engine::Engine& client = windows.open(u"{\"type\":\"client\",\"clientId\":\"x\"}"_s);

    // Collects descendants at all depths, both under the engine and under its root view. Layouts
    // under the root view are left out of the set.
    auto appObjects = [](engine::Engine& engine) {
        QSet<QObject*> objects;
        for (QObject* child : engine.findChildren<QObject*>())
            objects.insert(child);
        for (QObject* child : engine.rootView()->findChildren<QObject*>())
            if (!qobject_cast<QLayout*>(child))
                objects.insert(child);
        return objects;
    };
    const QSet<QObject*> mainObjects = appObjects(main);
    const QSet<QObject*> secondObjects = appObjects(second);
    QVERIFY(main.content() && second.content());
    QVERIFY(main.content() != second.content());
    // Without this, the two sets would also be disjoint when the app had created nothing.
    QVERIFY(!mainObjects.isEmpty());
    QVERIFY(!mainObjects.intersects(secondObjects));
    // A client window runs an app of its own, sharing nothing with the main window's.
    QVERIFY(client.content() && client.content() != main.content());
    QVERIFY(!appObjects(client).intersects(mainObjects));

    // Closing one window ends its objects only.
    QPointer<QWidget> secondContent = second.content();
    windows.manager().closeWindow(second.windowId());
    // Content may be deleted later from the event loop, so the check retries instead of looking
    // once.
    QTRY_VERIFY(secondContent.isNull());
    QVERIFY(main.content());
    // Compares the pointers with the set taken before closing, so main has neither lost an object
    // nor gained one.
    QCOMPARE(appObjects(main), mainObjects);
}

// The root view sits inside the window manager's window, and a dialog's parent is that window:
// what the dialog holds still reaches the window's plug-ins, and never another window's.
void EngineTest::widgetsOfADialogOverTheWindowFindItsEngine() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    engine::Engine& other = windows.open(u"other"_s);
    QWidget* window = windows.manager().topLevelWidget(main.windowId());
    // The manager's window and the root view are different widgets, so the lookup has to work from
    // above the root view as well as from below it.
    QVERIFY(window && window != main.rootView());
    auto* content = new QWidget;
    main.setContent(content);
    QCOMPARE(engine::Engine::of(content), &main);

    auto* dialog = new QDialog(window);
    // Two levels below the dialog. A dialog is a window in its own right, so field->window() gives
    // the dialog; the lookup has to carry on through the dialog's parent to reach the engine.
    auto* field = new QWidget(new QWidget(dialog));
    QCOMPARE(engine::Engine::of(field), &main);
    QCOMPARE(engine::Engine::of(dialog), &main);
    auto* otherDialog = new QDialog(windows.manager().topLevelWidget(other.windowId()));
    QCOMPARE(engine::Engine::of(otherDialog), &other);
    // No parent and no engine: the lookup returns null and does not fall back on one of the open
    // windows.
    QWidget loose;
    QCOMPARE(engine::Engine::of(&loose), nullptr);
}

// A screen reader takes the window for one and speaks its title.
void EngineTest::aWindowReachesAssistiveToolsAsAWindow() {
    testing::TestWindows windows;
    engine::Engine& main = windows.open();
    QWidget* window = windows.manager().topLevelWidget(main.windowId());
    window->setWindowTitle(u"Practice · Quennifold"_s);
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Window);
    QCOMPARE(face->text(QAccessible::Name), u"Practice · Quennifold"_s);
    // The view inside stays what it was.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(main.rootView());
    QVERIFY(view);
    // The window role is kept to the outer widget, so one window is not presented as two nested
    // ones.
    QVERIFY(view->role() != QAccessible::Window);
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
