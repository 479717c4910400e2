/*
 * Loads the browser engine's library on the first createProfile or createView call and forwards
 * these calls to the plug-in its factory returns. Later calls reuse the same engine. A failed
 * attempt stores neither library nor engine, so isLoaded stays false and the next call tries
 * again.
 */
#include "plugins/web_view.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace plugins {

WebProfile::~WebProfile() = default;

WebViewPlugin::~WebViewPlugin() = default;

LoadedWebViewPlugin::LoadedWebViewPlugin(QString libraryPath, QList<QByteArray> trustedCertificates)
    : m_libraryPath(std::move(libraryPath))
    , m_trusted(std::move(trustedCertificates)) {}

// Defined here, where QLibrary is a complete type: the header only forward-declares it, and the
// unique_ptr member must be able to delete it.
LoadedWebViewPlugin::~LoadedWebViewPlugin() = default;

QString LoadedWebViewPlugin::defaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/web_view_engine"_s);
}

WebViewPlugin& LoadedWebViewPlugin::engine() {
    if (m_engine)
        return *m_engine;
#ifdef Q_OS_UNIX
    // Chromium refuses to start its sandbox as root (CI); users never run it without one.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // Never unloaded: the engine's objects and threads may outlive this plug-in.
    auto library = std::make_unique<QLibrary>(m_libraryPath);
    if (!library->load())
        throw std::runtime_error("The web view library could not be loaded: " +
                                 library->errorString().toStdString());
    const auto factory = reinterpret_cast<Factory>(library->resolve(factoryName));
    if (!factory)
        throw std::runtime_error("The web view library has no factory.");
    m_engine.reset(factory(&m_trusted));
    if (!m_engine)
        throw std::runtime_error("The web view could not be created.");
    // Stored only once the engine exists. QLibrary's destructor does not unload, so dropping the
    // local object on a throw leaves the library loaded.
    m_library = std::move(library);
    return *m_engine;
}

std::unique_ptr<WebProfile> LoadedWebViewPlugin::createProfile(const QString& folder) {
    return engine().createProfile(folder);
}

WebView* LoadedWebViewPlugin::createView(WebProfile& profile, NavigationRule rule, QWidget* parent) {
    return engine().createView(profile, std::move(rule), parent);
}

} // namespace plugins
