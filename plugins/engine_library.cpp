/*
 * Resolves a library's path beside the executable, loads it and looks up its exported factory,
 * turning either failure into a std::runtime_error.
 */
#include "plugins/engine_library.h"

#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace plugins {

QString engineLibraryPath(const QString& name) {
    // The name carries no suffix: QLibrary tries the platform's own when it loads the path.
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/"_s + name);
}

QFunctionPointer engineFactory(const QString& path, const char* factoryName, const char* what) {
    QLibrary library(path);
    // Loading apart from resolving gives a missing file and a missing export different messages.
    if (!library.load())
        throw std::runtime_error("The " + std::string(what) +
                                 " library could not be loaded: " + library.errorString().toStdString());
    const QFunctionPointer factory = library.resolve(factoryName);
    if (!factory)
        throw std::runtime_error("The " + std::string(what) + " library has no factory.");
    return factory;
}

} // namespace plugins
