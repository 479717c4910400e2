/*
 * Restores a scroll area's stored position and then records its moves. The two signal handlers
 * share one pending target: while it is set, moves are not stored; once it is reached or was
 * absent, they are.
 */
#include "ui/components/scroll_positions.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace app {

std::optional<int> ScrollPositions::position(const QString& key) const {
    const auto it = m_positions->constFind(key);
    if (it == m_positions->constEnd())
        return std::nullopt;
    return *it;
}

void ScrollPositions::remember(const QString& key, int value) {
    m_positions->insert(key, value);
}

void ScrollPositions::track(QAbstractScrollArea* area, const QString& key) const {
    QScrollBar* bar = area->verticalScrollBar();
    auto pending = std::make_shared<std::optional<int>>(position(key));
    if (*pending && bar->maximum() >= **pending) {
        bar->setValue(**pending);
        pending->reset();
    }
    // Content may grow in stages: with 400 stored, maximums of 0 and 250 are passed over and 600
    // restores it. The area is the context object, so the connection ends with it.
    QObject::connect(bar, &QScrollBar::rangeChanged, area, [bar, pending](int, int maximum) {
        if (*pending && maximum >= **pending) {
            const int target = **pending;
            // Cleared before setValue, whose valueChanged signal then finds nothing pending and
            // stores the restored value.
            pending->reset();
            bar->setValue(target);
        }
    });
    QObject::connect(bar, &QScrollBar::valueChanged, area,
                     [positions = m_positions, pending, key](int value) {
                         // Until the old position is back, a layout's moves are not the user's.
                         if (!*pending)
                             positions->insert(key, value);
                     });
}

} // namespace app
