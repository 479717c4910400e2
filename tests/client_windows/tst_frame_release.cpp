// What a client window frees after a snapshot push: the previous state, only once the window's
// next frame is painted, and nothing a screen still shows.

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "engine/engine.h"
#include "state/frame_release.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Ids are the prefix followed by the index, so works(3000, "a") ends with "a2999", the id checked
// at the end of the first test.
QList<PracticeRecord> works(int count, const QString& prefix) {
    QList<PracticeRecord> list;
    for (int i = 0; i < count; ++i)
        list.append(
            PracticeRecord(RecordKind::work, QCborMap{{u"Oid"_s, QString(prefix + QString::number(i))},
                                                      {u"Client"_s, QCborMap{{u"Oid"_s, u"A"_s}}}}));
    return list;
}

// Takes the list by value and moves it on, so the state adds no reference of its own making.
// Records stay shared only if the caller copied them earlier.
PracticeHeldState stateWith(QList<PracticeRecord> list) {
    PracticeHeldState state;
    state.loadedRecords[RecordKind::work] = std::move(list);
    return state;
}

// Whether someone else still holds the probe's tree: writing to it then makes a copy of its own.
// Writes to the probe, so each probe answers once.
bool heldElsewhere(QCborMap& probe) {
    // The iterator takes no reference, so reading it does not make the probe look shared. It names
    // the container the map points to, and insert swaps that container for a copy when someone
    // else refers to it.
    const auto before = probe.constBegin();
    probe.insert(u"probe"_s, true);
    return probe.constBegin() != before;
}

class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint)
        : m_onPaint(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An event filter runs before the watched widget handles the event, so the callback sees
        // memory as it stands just before the frame is drawn. The base call then lets the paint go
        // on.
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPaint;
};

} // namespace

class FrameReleaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freesThePreviousStateOnlyAfterTheFrame_data() {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("twoStates");
        QTest::addColumn<bool>("stillShown");
        QTest::newRow("on screen") << true << false << false;
        QTest::newRow("off screen") << false << false << false;
        QTest::newRow("two states before the frame") << true << true << false;
        QTest::newRow("a list a screen still shows") << true << false << true;
    }
    void freesThePreviousStateOnlyAfterTheFrame() {
        QFETCH(bool, onScreen);
        QFETCH(bool, twoStates);
        QFETCH(bool, stillShown);
        auto engine = testing::makeTestEngine();
        QWidget* view = engine->rootView();
        if (onScreen) {
            view->resize(200, 100);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
        }
        FrameRelease release(engine.get());
        QSignalSpy drained(&release, &FrameRelease::drained);

        // Enough records for several pieces.
        QList<PracticeRecord> first = works(3000, u"a"_s);
        // Both probes must be taken before the list is moved away. Each shares its record's tree,
        // so heldElsewhere turns false once the release has let go of its own reference.
        QCborMap beforeFrame = first.at(10).json();
        QCborMap afterFrame = first.at(2900).json();
        QList<PracticeRecord> shown;
        if (stillShown)
            shown = first;
        release.release(stateWith(std::move(first)));
        QCborMap secondAfterFrame;
        if (twoStates) {
            QList<PracticeRecord> second = works(50, u"b"_s);
            secondAfterFrame = second.at(0).json();
            release.release(stateWith(std::move(second)));
        }
        QVERIFY(!release.idle());

        std::optional<bool> heldWhenPainted;
        // The optional keeps the first paint's answer. A second call would find the probe detached
        // by its own write and report false.
        PaintWatch watch([&] {
            if (!heldWhenPainted)
                heldWhenPainted = heldElsewhere(beforeFrame);
        });
        view->installEventFilter(&watch);
        // Without a visible window no paint is expected, so the probe is read here, before the
        // event loop runs: release() itself must not have freed the record yet.
        if (!onScreen)
            QVERIFY(heldElsewhere(beforeFrame));
        QTRY_VERIFY(release.idle());
        if (onScreen)
            QCOMPARE(heldWhenPainted, std::optional<bool>(true));
        // Two states queued before one frame still end in a single drained signal.
        QCOMPARE(drained.count(), 1);
        // In the last row the shown list shares the same records, so they must survive the release
        // with their content intact.
        QCOMPARE(heldElsewhere(afterFrame), stillShown);
        if (twoStates)
            QVERIFY(!heldElsewhere(secondAfterFrame));
        if (stillShown) {
            QCOMPARE(shown.size(), 3000);
            QCOMPARE(shown.at(2999).id(), u"a2999"_s);
        }
    }

    // Going before the frame frees at once; the frame that follows finds nothing to do.
    void goingBeforeTheFrameFreesAtOnce() {
        auto engine = testing::makeTestEngine();
        QList<PracticeRecord> list = works(100, u"a"_s);
        QCborMap probe = list.at(50).json();
        auto release = std::make_unique<FrameRelease>(engine.get());
        release->release(stateWith(std::move(list)));
        // Destroyed before the event loop has run, with the whole list still waiting. The engine
        // is declared first and outlives it, so a frame can still follow.
        release.reset();
        QVERIFY(!heldElsewhere(probe));
        bool drawn = false;
        engine->afterNextFrame([&] { drawn = true; });
        QTRY_VERIFY(drawn);
    }
};

QTEST_MAIN(FrameReleaseTest)
#include "tst_frame_release.moc"
