#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/window_geometry.h"

namespace host {

// The channel every window's engine has, through which the application acts on its own window.
inline constexpr std::string_view clientWindowChannelName = "practice/client_window";

// What the channel does to the top-level window that holds the calling engine's view. Each host
// implements it over its own windows; the handler finds the window anew for every call.
class NativeWindowOps {
public:
    virtual ~NativeWindowOps() = default;

    // The title as UTF-8 (each host converts it).
    virtual void setTitle(std::string_view utf8Title) = 0;
    // The work area of the monitor nearest the window, in device pixels.
    virtual Rect workArea() = 0;
    virtual unsigned dpi() = 0;
    // Moves and sizes the window without changing its order among windows or activating it.
    virtual void setBounds(Rect bounds) = 0;
    virtual bool isMaximized() = 0;
    virtual bool isMinimized() = 0;
    // Back to the normal size and place from maximized or minimized.
    virtual void restore() = 0;
    virtual void maximize() = 0;
    virtual void show() = 0;
    virtual void bringToForeground() = 0;
    // Asks the window to close through its normal handling, after the current call has answered.
    virtual void postClose() = 0;
};

// A call as the channel's codec delivered it: the method name and, when the argument is a text,
// that text in UTF-8.
struct ClientWindowCall {
    std::string method;
    std::optional<std::string> textArgument;
};

enum class ChannelReply { success, notImplemented };

// Runs one call: the method names are matched exactly; a text argument alone sets the title;
// "close" replies before it posts the close; any other name replies not implemented and does
// nothing.
void handleClientWindowCall(NativeWindowOps& window, const ClientWindowCall& call,
                            const std::function<void(ChannelReply)>& reply);

} // namespace host
