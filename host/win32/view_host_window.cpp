/*
 * Joins the native main window to an engine and its view. Once the window exists, the engine is
 * created at the client area's size, given plug-ins and channel, and its view attached; the window
 * is shown by the engine's next-frame callback. Messages go to the embedding first and then to the
 * base window, and destroying the window releases the controller.
 */
#include "host/win32/view_host_window.h"

#include "host/win32/client_window_channel.h"
#include "host/win32/native_plugins.h"

namespace host::win32 {

ViewHostWindow::ViewHostWindow(Embedding& embedding, EngineProject project)
    : Win32Window(embedding)
    , m_project(std::move(project)) {}

ViewHostWindow::~ViewHostWindow() {
    // Released here because the base destructor no longer reaches this class's OnWindowDestroyed.
    m_viewController.reset();
}

bool ViewHostWindow::OnWindowCreated() {
    Win32Window::OnWindowCreated();
    const RECT area = ClientArea();
    m_viewController.reset();
    m_viewController =
        embedding().CreateViewController(area.right - area.left, area.bottom - area.top, m_project);
    // A controller can come back without engine or view, so both are checked before use.
    if (!m_viewController || !m_viewController->Engine() || !m_viewController->ViewWindow())
        return false;
    EmbeddingEngine& engine = *m_viewController->Engine();
    RegisterNativePlugins(engine);
    InstallClientWindowChannel(*m_viewController);
    embedding().SetWindowCreatedHook(OnPluginWindowCreated);
    AttachContentWindow(m_viewController->ViewWindow());
    // Visible only with its first frame.
    engine.SetNextFrameCallback([this] { ShowNativeWindow(); });
    // Requested after the callback is set, so the frame it causes finds the callback in place.
    m_viewController->ForceRedraw();
    return true;
}

LRESULT ViewHostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_viewController) {
        // The test is for the presence of a value, so a result of 0 still counts as handled.
        if (const std::optional<LRESULT> result =
                m_viewController->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    // The message still goes on to the base window after the reload.
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->Engine())
        m_viewController->Engine()->ReloadSystemFonts();
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

void ViewHostWindow::OnWindowDestroyed() {
    m_viewController.reset();
}

} // namespace host::win32
