#pragma once

#include <deque>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "models/practice/practice_record.h"
#include "state/practice_held_state.h"

namespace engine {
class Engine;
}

namespace app {

// Frees what a window showed before once the window's next frame is painted, a slice at a time
// from a zero timer. After the main window reloads, a client window holds the last references to
// every old record; freeing them all at once would hold back the frame that shows the new ones,
// and one long slice would hold back input.
class FrameRelease : public QObject {
    Q_OBJECT

public:
    // A slice stops once it has taken about this long.
    static constexpr qint64 sliceBudgetNanoseconds = 3'000'000;

    // Without an engine the release starts on the next turn of the event loop.
    explicit FrameRelease(engine::Engine* engine, QObject* parent = nullptr);
    ~FrameRelease() override;

    // Holds the state until the next frame is painted, then frees it. A list still shared with
    // someone else is only let go.
    void release(PracticeHeldState previous);
    bool idle() const { return m_lists.empty() && m_rest.empty(); }

    // What the releases took since the last reset, for the benchmarks.
    struct Figures {
        int slices = 0;
        qint64 totalNanoseconds = 0;
        qint64 longestSliceNanoseconds = 0;
    };
    const Figures& figures() const { return m_figures; }
    void resetFigures() { m_figures = {}; }

Q_SIGNALS:
    // Everything handed over is freed.
    void drained();

private:
    void waitForFrame();
    void slice();

    QPointer<engine::Engine> m_engine;
    std::deque<QList<PracticeRecord>> m_lists;
    // The small rest of each state (members, templates, payments), freed in the first slice.
    std::vector<PracticeHeldState> m_rest;
    QTimer m_timer;
    bool m_waitingForFrame = false;
    Figures m_figures;
};

} // namespace app
