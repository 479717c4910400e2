/*
 * Keeps an ordered list of client tabs and a selection stored as an id rather than a position, so
 * moving or removing other tabs does not shift it. Each change leaves the selection either empty
 * or naming a tab in the list, and the index arithmetic relies on that.
 */
#include "state/client_tabs_controller.h"

#include <algorithm>

namespace app {

ClientTabsController::ClientTabsController(QObject* parent)
    : QObject(parent) {}

int ClientTabsController::selectedIndex() const {
    if (!m_selectedId)
        return 0;
    return int(indexOf(*m_selectedId)) + 1;
}

qsizetype ClientTabsController::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i).id() == id)
            return i;
    }
    return -1;
}

void ClientTabsController::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

void ClientTabsController::open(const PracticeRecord& client) {
    if (m_disposed)
        return;
    const QString id = client.id();
    if (indexOf(id) < 0)
        m_clients.append(client);
    select(id);
}

void ClientTabsController::select(const std::optional<QString>& id) {
    if (m_disposed)
        return;
    if (id && indexOf(*id) < 0)
        return;
    m_selectedId = id;
    notify();
}

void ClientTabsController::close(const QString& id) {
    if (m_disposed)
        return;
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    m_clients.removeAt(at);
    if (m_selectedId == id) {
        // The left neighbour takes over, or the new first tab when the first was closed: at 0, -1
        // is clamped to 0.
        if (m_clients.isEmpty())
            m_selectedId.reset();
        else
            m_selectedId = m_clients.at(std::clamp<qsizetype>(at - 1, 0, m_clients.size() - 1)).id();
    }
    notify();
}

void ClientTabsController::reorder(int from, int to) {
    if (m_disposed || from < 0 || from >= m_clients.size() || to < 0 || to > m_clients.size())
        return;
    const PracticeRecord moved = m_clients.takeAt(from);
    // takeAt has already shifted the later tabs left: with A B C, moving 0 to 2 inserts at 1 and
    // gives B A C.
    m_clients.insert(from < to ? to - 1 : to, moved);
    notify();
}

void ClientTabsController::cycle(int offset) {
    if (m_disposed)
        return;
    const int span = int(m_clients.size()) + 1;
    // % keeps the dividend's sign, so span is added: with two tabs, -1 from the workspace gives
    // (-1 + 3) % 3 = 2, the last tab.
    const int k = ((selectedIndex() + offset) % span + span) % span;
    if (k == 0)
        m_selectedId.reset();
    else
        m_selectedId = m_clients.at(k - 1).id();
    notify();
}

void ClientTabsController::dispose() {
    m_disposed = true;
    disconnect(this, &ClientTabsController::changed, nullptr, nullptr);
}

} // namespace app
