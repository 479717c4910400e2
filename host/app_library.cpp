/*
 * Loads the application's shared library through QLibrary and keeps the address of its entry
 * point, which the host then calls for its windows.
 */
#include "host/app_library.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace host {

QString AppLibrary::defaultPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/app.so"_s);
}

// The reason is written through failure on the two false paths alone, so the pointer must be valid
// there. Success leaves the string as it was.
bool AppLibrary::load(const QString& path, QString* failure) {
    m_library.setFileName(path);
    if (!m_library.load()) {
        *failure = u"cannot load the application library %1: %2"_s.arg(path, m_library.errorString());
        return false;
    }
    m_entryPoint = reinterpret_cast<engine::EntryPointFunction>(m_library.resolve(engine::entryPointName));
    if (!m_entryPoint) {
        *failure = u"the application library %1 has no entry point %2"_s.arg(
            path, QString::fromLatin1(engine::entryPointName));
        return false;
    }
    return true;
}

} // namespace host
