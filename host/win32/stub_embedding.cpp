/*
 * Stands in for the UI engine with plain Win32 windows, so the host can run and be observed
 * without an application. A redraw request is posted to the view's window, whose procedure draws
 * the frame or holds it, and a drawn frame runs the engine's one-time callback and then the
 * script's first-frame hook. Controllers refer to a script owned by the embedding, so the
 * embedding must outlive them, and changes to frame holding or to the message hook reach
 * controllers already made.
 */
#include "host/win32/stub_embedding.h"

#include <cstdio>

#include "host/win32/command_line.h"

namespace host::win32 {
namespace {

// Private to the view's window procedure; it stands for one requested frame.
constexpr UINT drawMessage = WM_APP + 1;

// Writes the reply to a log it does not own, so the engine holding that log must still exist when
// a handler answers, even if it answers late.
class RecordingResult final : public MethodResult {
public:
    explicit RecordingResult(std::vector<std::string>& log)
        : m_log(log) {}
    void Success() override { m_log.push_back("success"); }
    void Error(const std::string& code, const std::string&) override { m_log.push_back("error " + code); }
    void NotImplemented() override { m_log.push_back("notImplemented"); }

private:
    std::vector<std::string>& m_log;
};

void registerClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW existing{};
    // Registering a name twice fails, and several views share one class, so an existing class is
    // left alone.
    if (GetClassInfoW(GetModuleHandleW(nullptr), name, &existing))
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

void report(const char* text) {
    std::fprintf(stderr, "stub embedding: %s\n", text);
    std::fflush(stderr);
}

} // namespace

void StubEngine::RegisterPlugin(std::string_view registrarName) {
    registeredPlugins.emplace_back(registrarName);
}

void StubEngine::SetMethodCallHandler(const std::string& channel, MethodCallHandler handler) {
    // An empty handler removes the channel, so a handler found in the map can be called without a
    // further check.
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

void StubEngine::SetNextFrameCallback(std::function<void()> callback) {
    m_nextFrame = std::move(callback);
}

void StubEngine::ReloadSystemFonts() {
    ++fontReloads;
}

bool StubEngine::HasHandler(const std::string& channel) const {
    return m_handlers.count(channel) != 0;
}

void StubEngine::Invoke(const std::string& channel, MethodCall call) {
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        // A channel without a handler answers just as a handler that does not know the method
        // would.
        log.push_back("notImplemented");
        return;
    }
    // A copy: the handler may replace itself.
    MethodCallHandler handler = it->second;
    handler(call, std::make_unique<RecordingResult>(log));
}

void StubEngine::DrawFrame() {
    // The callback is taken out and the slot cleared before it runs, so it runs once and may set a
    // callback for the following frame. Clearing the slot afterwards would wipe that new one.
    if (auto callback = std::move(m_nextFrame)) {
        m_nextFrame = nullptr;
        callback();
    }
}

StubViewController::StubViewController(const EngineProject& project, int width, int height,
                                       const StubScript& script)
    : m_project(project)
    , m_script(script) {
    // noEngine leaves neither engine nor view; noView leaves an engine with a null view. The
    // constructor still completes, so the caller has to check both.
    if (script.failure == StubScript::Failure::noEngine) {
        report("the engine did not start");
        return;
    }
    m_engine = std::make_unique<StubEngine>();
    if (script.failure == StubScript::Failure::noView) {
        report("the view could not be created");
        return;
    }
    registerClass(stubViewClassName, ViewProcedure);
    // A child of no window until the host attaches it; its text names the project folder.
    m_view = CreateWindowExW(0, stubViewClassName, m_project.folder.c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                             width, height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
}

StubViewController::~StubViewController() {
    // Destroying a parent window destroys this child too, so the handle may already be dead, as
    // when the user closes a client window.
    if (m_view && IsWindow(m_view)) {
        // Cleared first, so messages sent during destruction no longer reach this object through
        // the window.
        SetWindowLongPtrW(m_view, GWLP_USERDATA, 0);
        DestroyWindow(m_view);
    }
}

EmbeddingEngine* StubViewController::Engine() {
    return m_engine.get();
}

HWND StubViewController::ViewWindow() {
    return m_view;
}

void StubViewController::ForceRedraw() {
    // Posted, so the frame is drawn from the message loop and not inside the caller.
    if (m_view)
        PostMessageW(m_view, drawMessage, 0, 0);
}

std::optional<LRESULT> StubViewController::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                    LPARAM lparam) {
    if (m_script.messageHook)
        return m_script.messageHook(window, message, wparam, lparam);
    return std::nullopt;
}

void StubViewController::ReleaseFrame() {
    // Nothing happens unless a frame was held, so releasing twice draws once. The frame is drawn
    // directly, even while the script still holds new ones.
    if (!m_frameWaiting)
        return;
    m_frameWaiting = false;
    draw(false);
}

void StubViewController::draw(bool held) {
    // Held requests merge: two redraws while holding leave one waiting frame, and one release
    // draws it.
    if (held) {
        m_frameWaiting = true;
        return;
    }
    if (m_engine)
        m_engine->DrawFrame();
    // The flag is set before the hook runs, so a frame drawn from within the hook does not start
    // it again.
    if (!m_firstFrameDrawn) {
        m_firstFrameDrawn = true;
        if (m_script.afterFirstFrame)
            m_script.afterFirstFrame(*this);
    }
}

LRESULT CALLBACK StubViewController::ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // This message arrives while CreateWindowExW is still running, before m_view is set, so the
    // controller is taken from the creation parameter and stored on the window for later messages.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<StubViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == drawMessage) {
        // A draw message without a controller is dropped.
        if (self)
            self->draw(self->m_script.holdFrames);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it the system would keep sending
        // WM_PAINT.
        const HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        std::wstring text = L"Host harness: the application runs in the Qt host. Data folder: ";
        if (self)
            text += self->m_project.folder;
        DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

StubEmbedding::StubEmbedding(StubScript script)
    : m_script(std::move(script)) {}

StubEmbedding::~StubEmbedding() {
    for (ClientWindow& client : m_clientWindows) {
        // The controller goes first, so its view is destroyed while the parent still exists. A
        // window the user has already closed is skipped below.
        client.controller.reset();
        if (IsWindow(client.window))
            DestroyWindow(client.window);
    }
}

std::unique_ptr<ViewController> StubEmbedding::CreateViewController(int width, int height,
                                                                    const EngineProject& project) {
    auto controller = std::make_unique<StubViewController>(project, width, height, m_script);
    // The caller owns the controller; this is a plain pointer that is not cleared when the
    // controller goes, so it may be used only while the controller lives.
    m_last = controller.get();
    m_lastProject = project;
    return controller;
}

UINT StubEmbedding::DpiForMonitor(HMONITOR) {
    // A scripted value applies to every monitor; without one the system's DPI is used.
    return m_script.dpi ? *m_script.dpi : GetDpiForSystem();
}

void StubEmbedding::ResyncOutputStreams() {
    ++m_resyncs;
}

void StubEmbedding::SetWindowCreatedHook(std::function<void(ViewController&)> hook) {
    m_windowCreated = std::move(hook);
}

StubViewController& StubEmbedding::CreateClientWindow() {
    registerClass(stubClientWindowClassName, DefWindowProcW);
    ClientWindow client;
    client.window =
        CreateWindowExW(0, stubClientWindowClassName, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        800, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Only the DPI is taken over, so a scripted failure, held frames or hooks do not affect client
    // windows.
    StubScript clientScript;
    clientScript.dpi = m_script.dpi;
    // Allocated on its own, because the controller keeps a reference that must survive the growth
    // of the list.
    m_clientScripts.push_back(std::make_unique<StubScript>(clientScript));
    client.controller =
        std::make_unique<StubViewController>(EngineProject{}, 800, 600, *m_clientScripts.back());
    // The view is attached before the hook runs, so a channel call made from the hook finds the
    // client window as the view's root.
    SetParent(client.controller->ViewWindow(), client.window);
    ShowWindow(client.window, SW_SHOWNORMAL);
    m_clientWindows.push_back(std::move(client));
    // Taken from the list after the move. It refers to the controller's own allocation and stays
    // valid when more windows are added.
    StubViewController& controller = *m_clientWindows.back().controller;
    if (m_windowCreated)
        m_windowCreated(controller);
    return controller;
}

} // namespace host::win32
