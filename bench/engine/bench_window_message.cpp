// A window snapshot of 10,000 records per kind sent from one window's app instance to another's
// and answered back, through the window manager and the standard codec.

#include <cstdio>

#include <QCoro/QCoroTask>

#include <QCborArray>
#include <QCborMap>
#include <QElapsedTimer>
#include <QTest>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "engine/standard_codec.h"
#include "plugins/window_manager.h"
#include "support/run_task.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;

namespace {

// The builder, the handler's check and the round-trip check all use this one count, so changing it
// keeps them in step.
constexpr int recordsPerKind = 10000;

// The kind fills eight hex digits and the index twelve decimal ones, so guid(2, 37) gives
// 00000002-0000-4000-8000-000000000037. No two pairs of kind and index used here share an id.
QString guid(int kind, int i) {
    return u"%1-0000-4000-8000-%2"_s.arg(kind, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// Shaped like the service's OData rows: about fifteen members, a nested reference, a list.
QCborMap record(int kind, int i) {
    QCborMap row;
    row.insert(u"@odata.etag"_s,
               u"W/\"datetime'2026-12-01T10:%1:00'\""_s.arg(i % 60, 2, 10, QLatin1Char('0')));
    row.insert(u"Oid"_s, guid(kind, i));
    row.insert(u"Name"_s, u"Record %1 of kind %2"_s.arg(i).arg(kind));
    row.insert(u"Code"_s, u"R-%1"_s.arg(i, 6, 10, QLatin1Char('0')));
    row.insert(u"Email"_s, u"contact%1@example.com"_s.arg(i));
    row.insert(u"Phone"_s, u"+1 555 %1"_s.arg(1000000 + i));
    // The remainder keeps the month between 01 and 12: i = 11 gives 12 and i = 12 starts again at
    // 01. DueDate does the same with 28, a day that exists in every month.
    row.insert(u"CreatedOn"_s, u"2026-%1-15T09:30:00Z"_s.arg(1 + i % 12, 2, 10, QLatin1Char('0')));
    row.insert(u"DueDate"_s, u"2027-01-%1"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    row.insert(u"Amount"_s, 1250.75 + i);
    row.insert(u"Status"_s, i % 5);
    row.insert(u"IsActive"_s, i % 3 != 0);
    // Both branches are wrapped in QCborValue because the conditional needs one type. Every fourth
    // record, from 0 on, has null notes.
    row.insert(u"Notes"_s, i % 4 == 0 ? QCborValue(QCborValue::Null) : QCborValue(u"Follow up in spring."_s));
    // Records 0, 500 and 1000 carry the same nested client. Its id uses kind 0, which snapshot()
    // gives to no row, so it never equals the Oid of a row.
    row.insert(u"Client"_s, QCborMap{{u"Oid"_s, guid(0, i % 500)}, {u"Name"_s, u"Client %1"_s.arg(i % 500)}});
    row.insert(u"Tags"_s, QCborArray{u"year-end"_s, u"priority"_s});
    row.insert(u"SortOrder"_s, i);
    return row;
}

// The list names are also the keys read back later: the handler looks up "clients" and roundTrip()
// looks up "tasks". A renamed list would read as empty there.
QCborMap snapshot() {
    QCborMap map;
    map.insert(u"revision"_s, 1);
    const char* kinds[] = {"clients", "works", "tasks", "invoices"};
    for (int kind = 0; kind < 4; ++kind) {
        QCborArray rows;
        for (int i = 0; i < recordsPerKind; ++i)
            rows.append(record(kind + 1, i));
        map.insert(QString::fromLatin1(kinds[kind]), rows);
    }
    map.insert(u"isDemo"_s, false);
    return map;
}

// The parameters are taken by value because a coroutine keeps them in its own frame, where they
// last through the suspension at co_await. An answer without a "tasks" array counts as 0, which
// fails the caller's comparison.
QCoro::Task<qint64> roundTrip(std::shared_ptr<plugins::WindowManager> manager,
                              std::shared_ptr<engine::Engine> from, QString to, QCborMap data) {
    const QCborValue answer = co_await manager->sendMessage(*from, to, u"snapshot"_s, data);
    co_return answer.toMap().value(u"tasks"_s).toArray().size();
}

} // namespace

// The snapshot is built once and read by both benchmarks, so building it is in neither figure.
class WindowMessageBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_data = snapshot(); }
    void snapshotRoundTrip();
    void deepCheck();

private:
    QCborMap m_data;
};

void WindowMessageBench::snapshotRoundTrip() {
    testing::TestWindows windows;
    windows.open();
    engine::Engine& client = windows.open(u"client"_s);
    // The receiving app reads the snapshot and answers with it.
    windows.manager().setMessageHandler(
        client, [](QString, engine::MethodCall call) -> QCoro::Task<QCborValue> {
            const QCborMap received = call.arguments.toMap();
            // The handler checks one list on arrival and the caller checks another in the answer,
            // so both directions are covered.
            if (received.value(u"clients"_s).toArray().size() != recordsPerKind)
                throw std::runtime_error("short snapshot");
            co_return received;
        });
    // Qt's CBOR containers are implicitly shared, so this copy and the by-value argument of each
    // round trip don't duplicate the records.
    const QCborMap data = m_data;

    // Qt Test may call a benchmark function several times while it settles on an iteration count.
    // The flag keeps the hand-timed figure to one line per process.
    static bool printed = false;
    if (!printed) {
        printed = true;
        constexpr int runs = 1000;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < runs; ++i)
            QCOMPARE(QCoro::waitFor(roundTrip(testing::borrowed(windows.manager()), testing::borrowed(client),
                                              client.windowId(), data)),
                     recordsPerKind);
        // Nanoseconds are divided by the runs, then by 1000: 2,000,000,000 ns over 1000 runs
        // prints as 2000.0 us. The codec check is named because it runs per value and changes what
        // the figure means.
        std::printf(
            "window message round trip, %d records per kind: %.1f us per operation (codec check %s)\n",
            recordsPerKind, double(clock.nsecsElapsed()) / runs / 1000.0,
            engine::StandardCodec::checksValues ? "on" : "off");
    }

    QBENCHMARK {
        QCoro::waitFor(roundTrip(testing::borrowed(windows.manager()), testing::borrowed(client),
                                 client.windowId(), data));
    }
}

void WindowMessageBench::deepCheck() {
    // What a debug build adds per value crossing a window.
    const QCborValue data(m_data);
    QElapsedTimer clock;
    clock.start();
    bool standard = engine::StandardCodec::isStandard(data);
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("deep codec check of the snapshot: %.2f ms\n", double(clock.nsecsElapsed()) / 1e6);
    }
    // A snapshot that fails the check ends the test here, before a benchmark figure is reported
    // for it.
    QVERIFY(standard);
    QBENCHMARK {
        standard = engine::StandardCodec::isStandard(data);
    }
}

QP_BENCH_MAIN(WindowMessageBench)
#include "bench_window_message.moc"
