/*
 * Gives each window's engine its own set of test plug-ins and lets a test get them back. The
 * constructor sets a hook that fills a new engine, and open() then adds a window and starts the
 * entry point on it. The static accessors look a plug-in up by its interface and cast it to the
 * test class, which holds only for engines that went through registerTestPlugins.
 */
#include "support/test_windows.h"

#include <stdexcept>

#include "engine/engine.h"
#include "host/qt_window_channel.h"
#include "plugins/pdf_renderer.h"
#include "plugins/web_view.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/recording_url_opener.h"
#include "support/scripted_file_dialogs.h"

namespace testing {

TestWindows::TestWindows(plugins::WindowManager::EntryPoint entryPoint)
    : m_manager(std::make_unique<plugins::WindowManager>()) {
    // As the host does: the plug-ins, then the native window channel.
    m_manager->setNewWindowHook([manager = m_manager.get()](engine::Engine& engine) {
        // The manager is captured as a raw pointer because TestWindows keeps the ownership and the
        // hook is set on that same manager.
        registerTestPlugins(engine, manager);
        host::installClientWindowChannel(engine);
    });
    m_manager->setEntryPoint(std::move(entryPoint));
}

TestWindows::~TestWindows() = default;

engine::Engine& TestWindows::open(const QString& launchArguments) {
    engine::Engine& engine = m_manager->addWindow(launchArguments);
    QString failure;
    // A failed start comes back as a false result plus a text; throwing it means a test that
    // ignores failures still stops here.
    if (!m_manager->startWindow(engine, &failure))
        throw std::runtime_error(failure.toStdString());
    return engine;
}

MemorySecureStorage& TestWindows::secureStorage(const engine::Engine& engine) {
    // The cast checks nothing at run time: it relies on the engine's secure storage being the one
    // registerTestPlugins made. A missing plug-in stays null through the cast, so it is caught
    // below.
    auto* storage = static_cast<MemorySecureStorage*>(engine.plugin<plugins::SecureStorage>());
    if (!storage)
        throw std::logic_error("the engine has no test plug-ins");
    return *storage;
}

ScriptedFileDialogs& TestWindows::fileDialogs(const engine::Engine& engine) {
    auto* dialogs = static_cast<ScriptedFileDialogs*>(engine.plugin<plugins::FileDialogs>());
    if (!dialogs)
        throw std::logic_error("the engine has no test plug-ins");
    return *dialogs;
}

RecordingUrlOpener& TestWindows::urlOpener(const engine::Engine& engine) {
    auto* opener = static_cast<RecordingUrlOpener*>(engine.plugin<plugins::UrlOpener>());
    if (!opener)
        throw std::logic_error("the engine has no test plug-ins");
    return *opener;
}

void TestWindows::registerTestPlugins(engine::Engine& engine, plugins::WindowManager* windows) {
    // A null manager is left out, which is how makeTestEngine gets an engine without one. The
    // manager is passed as a plain pointer and stays with its owner, while the plug-ins below are
    // handed over to the engine.
    if (windows)
        engine.registerPlugin<plugins::WindowManager>(windows);
    engine.adoptPlugin<plugins::SecureStorage>(std::make_unique<MemorySecureStorage>());
    engine.adoptPlugin<plugins::FileDialogs>(std::make_unique<ScriptedFileDialogs>());
    engine.adoptPlugin<plugins::UrlOpener>(std::make_unique<RecordingUrlOpener>());
    // The real PDF renderer, whose library loads on first use.
    engine.adoptPlugin<plugins::PdfRenderer>(
        std::make_unique<plugins::PdfRenderer>(QStringLiteral(QP_PDF_ENGINE)));
    // The real web engine, loaded on first use, trusting the HTTPS fake's certificate as well.
    engine.adoptPlugin<plugins::WebViewPlugin>(std::make_unique<plugins::LoadedWebViewPlugin>(
        QStringLiteral(QP_WEB_VIEW_ENGINE), QList<QByteArray>{FakeService::fixtureCertificate().toPem()}));
}

std::unique_ptr<engine::Engine> makeTestEngine(const QString& windowId, const QString& launchArguments) {
    auto engine = std::make_unique<engine::Engine>(windowId, launchArguments);
    TestWindows::registerTestPlugins(*engine, nullptr);
    return engine;
}

} // namespace testing
