#include <chrono>
#include <memory>

#include <QtTest>

#include "core/sleep_for.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<> countAfter(std::chrono::milliseconds wait, std::shared_ptr<int> count) {
    co_await app::sleepFor(wait);
    ++*count;
}

} // namespace

class SleepForTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The code after a sleep runs on a later turn of the event loop, never inside its caller's
    // (a sleep of 0 is how a coroutine waits until what its caller builds is in place).
    void resumesOnALaterTurnOnly_data() {
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("zero") << 0;
        QTest::newRow("a while") << 30;
    }
    void resumesOnALaterTurnOnly() {
        QFETCH(int, milliseconds);
        auto count = std::make_shared<int>(0);
        QCoro::Task<> task = countAfter(std::chrono::milliseconds(milliseconds), count);
        QCOMPARE(*count, 0);
        QTRY_COMPARE(*count, 1);
        QTest::qWait(milliseconds + 20);
        QCOMPARE(*count, 1);
    }
};

QTEST_GUILESS_MAIN(SleepForTest)
#include "tst_sleep_for.moc"
