#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/win32/embedding.h"

namespace host::win32 {

class StubViewController;

// How the stub behaves; tests script it, the program runs it as it comes.
struct StubScript {
    enum class Failure { none, noEngine, noView };

    // The DPI of every monitor; none for the system's.
    std::optional<UINT> dpi;
    Failure failure = Failure::none;
    // Frames wait for StubViewController::ReleaseFrame.
    bool holdFrames = false;
    // Sees every message of the view's top-level window first; a value takes the message.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> messageHook;
    // Runs once, after the main view's first frame.
    std::function<void(StubViewController&)> afterFirstFrame;
};

// An engine that records what the host asked of it, and calls its channels as an app would.
class StubEngine final : public EmbeddingEngine {
public:
    void RegisterPlugin(std::string_view registrarName) override;
    void SetMethodCallHandler(const std::string& channel, MethodCallHandler handler) override;
    void SetNextFrameCallback(std::function<void()> callback) override;
    void ReloadSystemFonts() override;

    bool HasHandler(const std::string& channel) const;
    // Calls the channel; its reply ("success", "notImplemented" or "error <code>") goes to the log.
    void Invoke(const std::string& channel, MethodCall call);
    void DrawFrame();

    std::vector<std::string> registeredPlugins;
    int fontReloads = 0;
    // Replies in order; a test may add its own entries between them.
    std::vector<std::string> log;

private:
    std::map<std::string, MethodCallHandler> m_handlers;
    std::function<void()> m_nextFrame;
};

// A view: a child window that shows which project folder the application would come from.
class StubViewController final : public ViewController {
public:
    StubViewController(const EngineProject& project, int width, int height, const StubScript& script);
    ~StubViewController() override;

    EmbeddingEngine* Engine() override;
    HWND ViewWindow() override;
    void ForceRedraw() override;
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) override;

    StubEngine* StubEngineOrNull() { return m_engine.get(); }
    const EngineProject& Project() const { return m_project; }
    bool FrameWaiting() const { return m_frameWaiting; }
    void ReleaseFrame();

private:
    static LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void draw(bool held);

    EngineProject m_project;
    const StubScript& m_script;
    std::unique_ptr<StubEngine> m_engine;
    HWND m_view = nullptr;
    bool m_frameWaiting = false;
    bool m_firstFrameDrawn = false;
};

class StubEmbedding final : public Embedding {
public:
    explicit StubEmbedding(StubScript script = {});
    ~StubEmbedding() override;

    std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                         const EngineProject& project) override;
    UINT DpiForMonitor(HMONITOR monitor) override;
    void ResyncOutputStreams() override;
    void SetWindowCreatedHook(std::function<void(ViewController& controller)> hook) override;

    // What the multiple-desktop-windows manager does for the app: a new top-level window with
    // its own engine and view, handed to the hook. The window lasts as long as the embedding.
    StubViewController& CreateClientWindow();

    StubScript& Script() { return m_script; }
    int OutputResyncs() const { return m_resyncs; }
    // The controller made last, while it lives, and the project it was made on.
    StubViewController* LastController() const { return m_last; }
    const EngineProject& LastProject() const { return m_lastProject; }

private:
    struct ClientWindow {
        HWND window = nullptr;
        std::unique_ptr<StubViewController> controller;
    };

    StubScript m_script;
    std::function<void(ViewController&)> m_windowCreated;
    std::vector<ClientWindow> m_clientWindows;
    // Client windows run as they come, without the main view's script.
    std::vector<std::unique_ptr<StubScript>> m_clientScripts;
    StubViewController* m_last = nullptr;
    EngineProject m_lastProject;
    int m_resyncs = 0;
};

// The window classes of the stub's view and client windows.
inline constexpr wchar_t stubViewClassName[] = L"QuennifoldStubView";
inline constexpr wchar_t stubClientWindowClassName[] = L"QuennifoldStubClientWindow";

} // namespace host::win32
