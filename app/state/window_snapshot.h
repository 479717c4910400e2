#pragma once

#include <QCborMap>
#include <QString>

#include "state/practice_held_state.h"

namespace app {

// The window snapshot of a controller's held state: plain JSON values that cross windows unchanged.
QCborMap windowSnapshot(const PracticeHeldState& held, bool isDemo, const QString& identity);
// The held state a snapshot gives; throws FormatError for a malformed one.
PracticeHeldState appliedWindowSnapshot(const PracticeHeldState& current, const QCborMap& snapshot);

} // namespace app
