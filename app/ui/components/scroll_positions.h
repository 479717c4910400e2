#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QString>

class QAbstractScrollArea;

namespace app {

// Remembered vertical scroll positions by storage key ("dashboard", "collection-client", ...), one
// map per shell. Copies share the map, so a page's connections keep it alive.
class ScrollPositions {
public:
    ScrollPositions()
        : m_positions(std::make_shared<QHash<QString, int>>()) {}

    std::optional<int> position(const QString& key) const;
    void remember(const QString& key, int value);
    // Brings the area back to the key's position once its content is tall enough, then remembers
    // every change of it under the key.
    void track(QAbstractScrollArea* area, const QString& key) const;

private:
    std::shared_ptr<QHash<QString, int>> m_positions;
};

} // namespace app
