/*
 * Manages one native top-level window per object, with a single window class shared by all of
 * them. Creation passes the object through CreateWindowExW, the window procedure stores it on the
 * window, and later messages go to its virtual handler. A derived class fills the window in
 * OnWindowCreated and lets go of its content in OnWindowDestroyed, which can run several times for
 * one window and so must tolerate repeats. A count of live objects decides when the class is
 * unregistered.
 */
#include "host/win32/win32_window.h"

#include <dwmapi.h>
#include <optional>

#include "host/core/title_bar_theme.h"
#include "host/win32/embedding.h"

namespace host::win32 {
namespace {

constexpr wchar_t windowClassName[] = L"QuennifoldPracticeWindow";
constexpr WORD iconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD useImmersiveDarkMode = 20;

// Counts Win32Window objects, not native windows: an object whose window is closed or not yet
// created still counts.
int g_liveWindowCount = 0;

// Registers the window class on first use and again after it has been unregistered, so windows can
// be created after an earlier last one has gone.
class WindowClassRegistration {
public:
    static WindowClassRegistration& instance() {
        static WindowClassRegistration registration;
        return registration;
    }

    const wchar_t* name() {
        if (!m_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::WindowProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(iconResource));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = windowClassName;
            RegisterClassW(&windowClass);
            m_registered = true;
        }
        return windowClassName;
    }

    void unregister() {
        // Fails while a window of the class still exists (the last one being destroyed): it is
        // noted as registered until the class is really gone.
        if (m_registered && UnregisterClassW(windowClassName, GetModuleHandleW(nullptr)))
            m_registered = false;
    }

private:
    bool m_registered = false;
};

void enableNonClientDpiScaling(HWND window) {
    // From the User32 the process already has, never a library found by name on the search path.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // The function is looked up at run time, so a system without it still starts and merely goes
    // without the scaling.
    if (!user32)
        return;
    using Function = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
}

} // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value or one of another type gives no answer, which keeps it distinct from a
    // stored 0.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

Win32Window::Win32Window(Embedding& embedding)
    : m_embedding(embedding)
    , m_setWindowAttribute(DwmSetWindowAttribute) {
    // The DWM function is held as a pointer so that a test can put its own in place.
    ++g_liveWindowCount;
}

Win32Window::~Win32Window() {
    // Counted down first, so that destroying the last object's window finds a count of 0 and
    // unregisters the class.
    --g_liveWindowCount;
    DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, Point origin, Size size) {
    // An object holds one window at a time; creating again first destroys the window it had.
    DestroyNativeWindow();
    const wchar_t* className = WindowClassRegistration::instance().name();

    // There is no window to ask yet, so the monitor nearest the unscaled origin supplies the DPI.
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const Rect scaled = scaledRect(origin, size, m_embedding.DpiForMonitor(monitor));
    // The object travels as the creation parameter; WindowProcedure sets m_windowHandle from it
    // before this call returns.
    const HWND window =
        CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y, scaled.width,
                        scaled.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    // On false the native window still exists; it goes with the next DestroyNativeWindow or with
    // this object.
    return OnWindowCreated();
}

void Win32Window::DestroyNativeWindow() {
    // Runs before the native window is destroyed, so a derived class can release its content while
    // the parent is still there.
    OnWindowDestroyed();
    // The content window goes with the window that holds it.
    m_contentWindow = nullptr;
    if (m_windowHandle) {
        // DestroyWindow sends WM_DESTROY at once, and its handler calls this method again.
        // Clearing the member first makes that inner call skip this block instead of destroying
        // the window twice.
        const HWND window = m_windowHandle;
        m_windowHandle = nullptr;
        DestroyWindow(window);
    }
    if (g_liveWindowCount == 0)
        WindowClassRegistration::instance().unregister();
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) {
    m_quitWhenClosed = quitWhenClosed;
}

bool Win32Window::ShowNativeWindow() {
    // ShowWindow reports whether the window was visible before, so the first showing returns false
    // although it worked.
    return ShowWindow(m_windowHandle, SW_SHOWNORMAL) != 0;
}

RECT Win32Window::ClientArea() const {
    RECT area{};
    GetClientRect(m_windowHandle, &area);
    return area;
}

void Win32Window::AttachContentWindow(HWND child) {
    m_contentWindow = child;
    // The child is moved under this window before it is sized, so its position is measured from
    // this window's client area.
    SetParent(child, m_windowHandle);
    const RECT area = ClientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
}

void Win32Window::ApplySystemTheme(HWND window) {
    const std::optional<bool> dark = darkTitleBarFor(ReadAppsUseLightTheme());
    // With no answer about the theme, the title bar keeps its present look.
    if (!dark)
        return;
    const BOOL value = *dark ? TRUE : FALSE;
    m_setWindowAttribute(window, useImmersiveDarkMode, &value, sizeof(value));
}

void Win32Window::SetWindowAttributeFunctionForTesting(SetWindowAttributeFunction function) {
    m_setWindowAttribute = function;
}

const wchar_t* Win32Window::WindowClassName() {
    return windowClassName;
}

int Win32Window::LiveWindowCount() {
    return g_liveWindowCount;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_GETMINMAXINFO can arrive before this message; no object is stored by then, so it falls to
    // the default handling below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleWindowMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // The system is already destroying the window, so the handle is cleared to keep
        // DestroyNativeWindow from destroying it again while it still does the rest of the
        // cleanup.
        m_windowHandle = nullptr;
        DestroyNativeWindow();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The system suggests a rectangle for the new DPI as edges: left 100 and right 1300 make a
        // width of 1200.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // WM_SIZE also arrives before content is attached; AttachContentWindow then does the first
        // sizing itself.
        if (m_contentWindow) {
            const RECT area = ClientArea();
            MoveWindow(m_contentWindow, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Keyboard input belongs to the content, so focus is passed on whenever the window's
        // activation changes.
        if (m_contentWindow)
            SetFocus(m_contentWindow);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // The theme setting is read again here, so the title bar can follow a change while the
        // window is open.
        ApplySystemTheme(window);
        return 0;
    default:
        break;
    }
    // The window being destroyed has no handle of its own any more.
    return DefWindowProcW(m_windowHandle ? m_windowHandle : window, message, wparam, lparam);
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroyed() {}

} // namespace host::win32
