/*
 * Loads the HTTP library through engineFactory and takes ownership of what its factory makes. A
 * null from the factory becomes an exception, so load() never returns an empty pointer.
 */
#include "plugins/http_transport.h"

#include <stdexcept>

#include "plugins/engine_library.h"

using namespace Qt::StringLiterals;

namespace plugins {

HttpReply::~HttpReply() = default;

HttpTransport::~HttpTransport() = default;

QString HttpTransport::defaultLibraryPath() {
    return engineLibraryPath(u"http_engine"_s);
}

std::unique_ptr<HttpTransport> HttpTransport::load(const QString& libraryPath) {
    std::unique_ptr<HttpTransport> transport(engineFactory<Factory>(libraryPath, factoryName, "network")());
    if (!transport)
        throw std::runtime_error("The network library could not be created.");
    return transport;
}

} // namespace plugins
