#pragma once

#include <QString>

// The identity that stands in for a signed-in user in demo mode, shared by every screen. It is the
// first sample member of the demo data.
namespace app {

inline QString demoFirstName() {
    return QStringLiteral("Avery");
}

inline QString demoLastName() {
    return QStringLiteral("Chen");
}

inline QString demoDisplayName() {
    return QStringLiteral("Avery Chen");
}

inline QString demoPracticeName() {
    return QStringLiteral("Chen & Partners Accounting");
}

} // namespace app
