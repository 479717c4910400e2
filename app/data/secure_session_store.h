#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include "models/practice/stored_sessions.h"

namespace plugins {
class SecureStorage;
}

namespace app {

// The saved sessions, kept as one JSON text under one entry of the secure store.
class SecureSessionStore {
public:
    // The storage must outlive the store.
    explicit SecureSessionStore(plugins::SecureStorage& storage);

    // A malformed entry is deleted and reads as no sessions. Store failures are passed on.
    QCoro::Task<StoredSessions> read();
    // An empty list deletes the entry. Store failures are passed on.
    QCoro::Task<> write(StoredSessions sessions);

    static QString entryKey();
    // The stored text, members in their documented order.
    static QString encode(const StoredSessions& sessions);

private:
    plugins::SecureStorage& m_storage;
};

} // namespace app
