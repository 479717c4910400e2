#pragma once

#include <QFunctionPointer>
#include <QString>

namespace plugins {

// The path of one of the program's libraries loaded on first use, in the data folder beside it.
QString engineLibraryPath(const QString& name);

// Loads the library at path and answers its factory, throwing "The <what> library could not be
// loaded: …" or "The <what> library has no factory.". The library is never unloaded: what its
// factory makes may outlive the QLibrary.
QFunctionPointer engineFactory(const QString& path, const char* factoryName, const char* what);

template <class Factory>
Factory engineFactory(const QString& path, const char* factoryName, const char* what) {
    return reinterpret_cast<Factory>(engineFactory(path, factoryName, what));
}

} // namespace plugins
