#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "models/practice/practice_record.h"

namespace app {

// The open client tabs of one shell, in order, and the selected one; none selected means the
// practice workspace. Clients are told apart by their id; a tab keeps the record it was opened
// with. Emits changed() after each change.
class ClientTabsController : public QObject {
    Q_OBJECT

public:
    explicit ClientTabsController(QObject* parent = nullptr);

    // A copy of the open records, in tab order.
    QList<PracticeRecord> clients() const { return m_clients; }
    qsizetype count() const { return m_clients.size(); }
    bool contains(const QString& id) const { return indexOf(id) >= 0; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    // 0 for the workspace, else the selected tab's position plus 1.
    int selectedIndex() const;

    // Adds a tab for the client unless one is open, then selects it.
    void open(const PracticeRecord& client);
    // None selects the workspace; an id without a tab is ignored without a notification.
    void select(const std::optional<QString>& id);
    void close(const QString& id);
    // `to` counts positions before the removal and may equal the count (the end).
    void reorder(int from, int to);
    // Steps through the workspace and the tabs, wrapping at both ends.
    void cycle(int offset);

    // Final: afterwards nothing notifies and no operation changes anything.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    qsizetype indexOf(const QString& id) const;
    void notify();

    QList<PracticeRecord> m_clients;
    std::optional<QString> m_selectedId;
    bool m_disposed = false;
};

} // namespace app
