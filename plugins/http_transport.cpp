#include "plugins/http_transport.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace plugins {

HttpReply::~HttpReply() = default;

HttpTransport::~HttpTransport() = default;

QString HttpTransport::defaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/http_engine"_s);
}

std::unique_ptr<HttpTransport> HttpTransport::load(const QString& libraryPath) {
    // Never unloaded: the transport's objects may outlive the QLibrary.
    QLibrary library(libraryPath);
    if (!library.load())
        throw std::runtime_error("The network library could not be loaded: " +
                                 library.errorString().toStdString());
    const auto factory = reinterpret_cast<Factory>(library.resolve(factoryName));
    if (!factory)
        throw std::runtime_error("The network library has no factory.");
    std::unique_ptr<HttpTransport> transport(factory());
    if (!transport)
        throw std::runtime_error("The network library could not be created.");
    return transport;
}

} // namespace plugins
