#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <windows.h>

namespace host::win32 {

// What the host asks of the UI engine's desktop embedding, and no more. The program is built on
// a stub of it (stub_embedding.h): the application itself runs in the Qt host.

// Where the engine finds the application library, its data and assets, and the arguments its
// entry point receives.
struct EngineProject {
    std::wstring folder;
    std::vector<std::string> entrypointArguments;
};

// A value of the standard codec, as far as the host reads one.
using ChannelValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct MethodCall {
    std::string method;
    ChannelValue argument;
};

// The reply to one call; exactly one of these is called.
class MethodResult {
public:
    virtual ~MethodResult() = default;
    virtual void Success() = 0;
    virtual void Error(const std::string& code, const std::string& message) = 0;
    virtual void NotImplemented() = 0;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class EmbeddingEngine {
public:
    virtual ~EmbeddingEngine() = default;
    // Registers a native plug-in through the engine's registrar under the plug-in's name.
    virtual void RegisterPlugin(std::string_view registrarName) = 0;
    // The method channel of that name on the engine's messenger, with the standard codec.
    virtual void SetMethodCallHandler(const std::string& channel, MethodCallHandler handler) = 0;
    // Runs once, after the engine's next drawn frame.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ReloadSystemFonts() = 0;
};

// An engine and its view. Releasing it shuts the engine down.
class ViewController {
public:
    virtual ~ViewController() = default;
    // None when the engine could not start.
    virtual EmbeddingEngine* Engine() = 0;
    // The view's native child window; none when there is no view.
    virtual HWND ViewWindow() = 0;
    virtual void ForceRedraw() = 0;
    // The embedding's handling of its top-level window's messages (engine and plug-ins); a value
    // when it took the message.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam) = 0;
};

class Embedding {
public:
    virtual ~Embedding() = default;
    // A view controller of that size; on failure one without engine or view, after the
    // embedding reported why on the standard error stream.
    virtual std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                                 const EngineProject& project) = 0;
    virtual UINT DpiForMonitor(HMONITOR monitor) = 0;
    virtual void ResyncOutputStreams() = 0;
    // The multiple-desktop-windows manager calls the hook with every window it creates.
    virtual void SetWindowCreatedHook(std::function<void(ViewController& controller)> hook) = 0;
};

} // namespace host::win32
