#pragma once

#include <QLibrary>
#include <QString>

#include "engine/entry_point.h"

namespace host {

// The application library in the data folder beside the program, and its entry point. The
// library stays loaded until the process ends: its objects live in every window's engine.
class AppLibrary {
public:
    // The data folder of the running program; never the working directory.
    static QString defaultPath();

    // False, with the reason, when the library or its entry point cannot be found.
    bool load(const QString& path, QString* failure);

    engine::EntryPointFunction entryPoint() const noexcept { return m_entryPoint; }

private:
    QLibrary m_library;
    engine::EntryPointFunction m_entryPoint = nullptr;
};

} // namespace host
