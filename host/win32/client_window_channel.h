#pragma once

#include <windows.h>

#include "host/core/client_window_channel.h"
#include "host/win32/embedding.h"

namespace host::win32 {

// The channel's operations on one top-level window.
class Win32NativeWindowOps final : public NativeWindowOps {
public:
    explicit Win32NativeWindowOps(HWND window);

    void setTitle(std::string_view utf8Title) override;
    Rect workArea() override;
    unsigned dpi() override;
    void setBounds(Rect bounds) override;
    bool isMaximized() override;
    bool isMinimized() override;
    void restore() override;
    void maximize() override;
    void show() override;
    void bringToForeground() override;
    void postClose() override;

private:
    HWND m_window;
};

// Sets the handler of "practice/client_window" on the controller's engine, bound to the controller.
void InstallClientWindowChannel(ViewController& controller);

// Runs one call on the top-level window that holds the controller's view, found anew.
void HandleClientWindowCall(ViewController& controller, const MethodCall& call,
                            std::unique_ptr<MethodResult> result);

} // namespace host::win32
