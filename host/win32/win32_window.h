#pragma once

#include <optional>
#include <string>
#include <windows.h>

#include "host/core/window_geometry.h"

namespace host::win32 {

class Embedding;

// One top-level native window. The window class is registered with the first window created and
// unregistered when the last window object goes. Everything runs on the thread of the message
// loop.
class Win32Window {
public:
    // How the title bar's Desktop Window Manager attribute is set; a test gives its own.
    using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value,
                                                        DWORD size);

    // The embedding answers the DPI of the monitor a window is created on.
    explicit Win32Window(Embedding& embedding);
    // Virtual operations in this order: destructor, message handler, created, destroyed.
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Origin and size in logical pixels (at 96 DPI), scaled to the DPI of the monitor nearest the
    // origin. The window stays hidden. False when no window could be made or OnWindowCreated
    // refused.
    bool CreateNativeWindow(const std::wstring& title, Point origin, Size size);
    void DestroyNativeWindow();
    void SetQuitWhenClosed(bool quitWhenClosed);
    // Shows the window normally; whether it was visible before.
    bool ShowNativeWindow();
    RECT ClientArea() const;
    void AttachContentWindow(HWND child);
    // A dark title bar while the system's apps use the dark theme; nothing when that cannot be read.
    void ApplySystemTheme(HWND window);

    HWND WindowHandle() const { return m_windowHandle; }
    HWND ContentWindow() const { return m_contentWindow; }
    void SetWindowAttributeFunctionForTesting(SetWindowAttributeFunction function);

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static const wchar_t* WindowClassName();
    static int LiveWindowCount();

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

    Embedding& embedding() { return m_embedding; }

private:
    bool m_quitWhenClosed = false;
    HWND m_windowHandle = nullptr;
    HWND m_contentWindow = nullptr;
    Embedding& m_embedding;
    SetWindowAttributeFunction m_setWindowAttribute;
};

// The system's "apps use the light theme" value; none when it cannot be read.
std::optional<DWORD> ReadAppsUseLightTheme();

} // namespace host::win32
