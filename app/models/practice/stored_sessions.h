#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/practice/practice_session.h"

namespace app {

// What the secure store holds: the saved sessions in saved order and the key of the active one.
struct StoredSessions {
    QList<PracticeSession> sessions;
    std::optional<QString> activeKey;
};

} // namespace app
