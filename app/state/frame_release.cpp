#include "state/frame_release.h"

#include <QElapsedTimer>

#include "engine/engine.h"

namespace app {

namespace {
// Records freed between looks at the clock.
constexpr qsizetype chunk = 16;
} // namespace

FrameRelease::FrameRelease(engine::Engine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FrameRelease::slice);
}

FrameRelease::~FrameRelease() = default;

void FrameRelease::release(PracticeHeldState previous) {
    for (auto& [kind, list] : previous.loadedRecords) {
        if (!list.isEmpty())
            m_lists.push_back(std::move(list));
    }
    previous.loadedRecords.clear();
    m_rest.push_back(std::move(previous));
    // A new state is on its way to the screen: nothing more is freed before it is painted.
    m_timer.stop();
    waitForFrame();
}

void FrameRelease::waitForFrame() {
    if (m_waitingForFrame)
        return;
    if (!m_engine) {
        m_timer.start();
        return;
    }
    m_waitingForFrame = true;
    QPointer<FrameRelease> self(this);
    m_engine->afterNextFrame([self] {
        if (!self)
            return;
        self->m_waitingForFrame = false;
        self->m_timer.start();
    });
}

void FrameRelease::slice() {
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&] {
        const qint64 taken = clock.nsecsElapsed();
        ++m_figures.slices;
        m_figures.totalNanoseconds += taken;
        m_figures.longestSliceNanoseconds = std::max(m_figures.longestSliceNanoseconds, taken);
    };
    m_rest.clear();
    while (!m_lists.empty()) {
        QList<PracticeRecord>& list = m_lists.front();
        // Shared with a screen or a newer state: letting go costs nothing, and shrinking it here
        // would copy it.
        if (!list.isDetached()) {
            m_lists.pop_front();
            continue;
        }
        while (!list.isEmpty()) {
            // From the end, so nothing moves.
            const qsizetype count = std::min(chunk, list.size());
            list.remove(list.size() - count, count);
            // The list's own block, given back in steps: freeing a large block makes malloc merge
            // every small block freed since the last, which for a whole list took one slice 20 ms.
            if (list.size() % 1024 == 0)
                list.squeeze();
            if (clock.nsecsElapsed() >= sliceBudgetNanoseconds) {
                spent();
                return;
            }
        }
        m_lists.pop_front();
    }
    m_timer.stop();
    spent();
    Q_EMIT drained();
}

} // namespace app
