#pragma once

#include <memory>

#include "host/win32/embedding.h"
#include "host/win32/win32_window.h"

namespace host::win32 {

// The main window: holds the view of an engine made on the project, shown with its first frame.
class ViewHostWindow : public Win32Window {
public:
    ViewHostWindow(Embedding& embedding, EngineProject project);
    ~ViewHostWindow() override;

    const EngineProject& Project() const { return m_project; }
    ViewController* Controller() const { return m_viewController.get(); }

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    EngineProject m_project;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace host::win32
