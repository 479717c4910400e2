#pragma once

#include <QPointer>
#include <QWidget>

#include "host/core/client_window_channel.h"

namespace engine {
class Engine;
}

namespace host {

// The channel's operations on a Qt top-level widget. Qt's logical pixels already carry the
// screen's scale, so the DPI is always the base one and the work area is in logical pixels.
class QtNativeWindowOps final : public NativeWindowOps {
public:
    explicit QtNativeWindowOps(QWidget* window);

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
    QPointer<QWidget> m_window;
};

// Answers "practice/client_window" on the engine for the top-level widget that holds its view,
// found anew at every call. The host runs it on every engine, the main window's included.
void installClientWindowChannel(engine::Engine& engine);

} // namespace host
