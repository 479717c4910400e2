#pragma once

#include <memory>

#include <QString>

#include "plugins/window_manager.h"

namespace engine {
class Engine;
}

namespace testing {

class MemorySecureStorage;
class ScriptedFileDialogs;
class RecordingUrlOpener;

// Windows in one test process, each with its own engine and in-memory plug-ins: the real window
// manager, so a main window's app code and a client window's app code can run side by side.
class TestWindows {
public:
    explicit TestWindows(plugins::WindowManager::EntryPoint entryPoint = {});
    ~TestWindows();

    plugins::WindowManager& manager() noexcept { return *m_manager; }

    // Opens a window and starts the entry point on it (the first window opened is the main
    // window). Throws std::runtime_error with the failure text when the start fails.
    engine::Engine& open(const QString& launchArguments = {});

    // The in-memory secure store registered on the engine.
    static MemorySecureStorage& secureStorage(const engine::Engine& engine);
    // The scripted file dialogs registered on the engine.
    static ScriptedFileDialogs& fileDialogs(const engine::Engine& engine);
    // The recording URL opener registered on the engine.
    static RecordingUrlOpener& urlOpener(const engine::Engine& engine);

    // Registers the in-memory plug-ins on an engine, and the real web view, which trusts the HTTPS
    // fake's certificate.
    static void registerTestPlugins(engine::Engine& engine, plugins::WindowManager* windows);

private:
    std::unique_ptr<plugins::WindowManager> m_manager;
};

// An engine on its own, with the in-memory plug-ins but no window manager.
std::unique_ptr<engine::Engine> makeTestEngine(const QString& windowId = QStringLiteral("test"),
                                               const QString& launchArguments = {});

} // namespace testing
