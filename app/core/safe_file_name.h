#pragma once

#include <QString>

namespace app {

// A file name that came from a server or from service data, made safe to suggest in a save
// dialog: the characters a Windows name cannot hold, controls (U+0000-U+001F, U+007F) and the
// bidirectional controls that can disguise an extension become "-", leading and trailing blanks
// and dots go, and a name longer than 255 UTF-8 bytes is cut before its extension.
struct CleanFileName {
    // Empty when nothing usable remained.
    QString name;
    // The part before the first "." names a Windows device (CON, PRN, AUX, NUL, COM1-9, LPT1-9).
    bool device = false;

    bool usable() const { return !name.isEmpty() && !device; }
};

CleanFileName cleanFileName(const QString& name);

// The cleaned name to suggest, with "_" before a device name; empty when nothing usable remained.
QString safeFileName(const QString& name);

} // namespace app
