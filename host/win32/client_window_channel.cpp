/*
 * Carries calls from the engine's client window channel to Win32 operations on the top-level
 * window around a controller's view. For each call the installed handler looks up that window,
 * reduces the call to a method name with optional text, and hands both to the portable handler,
 * whose reply is passed back to the engine.
 */
#include "host/win32/client_window_channel.h"

#include <string>

namespace host::win32 {

Win32NativeWindowOps::Win32NativeWindowOps(HWND window)
    : m_window(window) {}

void Win32NativeWindowOps::setTitle(std::string_view utf8Title) {
    // No flags: invalid sequences become U+FFFD, as the system does it.
    const int length = static_cast<int>(utf8Title.size());
    // The first conversion only measures. An empty title skips it, since the system rejects a
    // length of zero, and still clears the window's text below.
    const int wideLength =
        length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8Title.data(), length, nullptr, 0);
    std::wstring title(static_cast<std::size_t>(wideLength), L'\0');
    if (wideLength > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8Title.data(), length, title.data(), wideLength);
    SetWindowTextW(m_window, title.c_str());
}

Rect Win32NativeWindowOps::workArea() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &info))
        return {};
    const RECT& work = info.rcWork;
    // Edges become a size: left 0, top 40, right 1920, bottom 1080 gives 1920 by 1040 at (0, 40).
    return Rect{work.left, work.top, work.right - work.left, work.bottom - work.top};
}

unsigned Win32NativeWindowOps::dpi() {
    return GetDpiForWindow(m_window);
}

void Win32NativeWindowOps::setBounds(Rect bounds) {
    SetWindowPos(m_window, nullptr, bounds.x, bounds.y, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32NativeWindowOps::isMaximized() {
    return IsZoomed(m_window) != 0;
}

bool Win32NativeWindowOps::isMinimized() {
    return IsIconic(m_window) != 0;
}

void Win32NativeWindowOps::restore() {
    ShowWindow(m_window, SW_RESTORE);
}

void Win32NativeWindowOps::maximize() {
    ShowWindow(m_window, SW_SHOWMAXIMIZED);
}

void Win32NativeWindowOps::show() {
    ShowWindow(m_window, SW_SHOW);
}

void Win32NativeWindowOps::bringToForeground() {
    SetForegroundWindow(m_window);
}

void Win32NativeWindowOps::postClose() {
    // Posted, not sent, so the window is not torn down while the channel call that asked for it is
    // still running.
    PostMessageW(m_window, WM_CLOSE, 0, 0);
}

void InstallClientWindowChannel(ViewController& controller) {
    EmbeddingEngine* engine = controller.Engine();
    if (!engine)
        return;
    // The handler keeps a bare pointer, so the controller must outlive the calls made through its
    // engine.
    ViewController* bound = &controller;
    engine->SetMethodCallHandler(std::string(clientWindowChannelName),
                                 [bound](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                                     HandleClientWindowCall(*bound, call, std::move(result));
                                 });
}

void HandleClientWindowCall(ViewController& controller, const MethodCall& call,
                            std::unique_ptr<MethodResult> result) {
    // The view can be put under another parent after the channel is installed, so its root is
    // looked up at each call.
    Win32NativeWindowOps window(GetAncestor(controller.ViewWindow(), GA_ROOT));
    ClientWindowCall portable{call.method, std::nullopt};
    if (const auto* text = std::get_if<std::string>(&call.argument))
        portable.textArgument = *text;
    // The callback holds the local result by reference and is valid only until this function
    // returns.
    handleClientWindowCall(window, portable, [&result](ChannelReply reply) {
        if (reply == ChannelReply::success)
            result->Success();
        else
            result->NotImplemented();
    });
}

} // namespace host::win32
