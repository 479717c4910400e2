/*
 * Turns a method name from the channel into calls on NativeWindowOps, so the behaviour stays the
 * same whatever windowing system is behind it. Each path calls reply exactly once and before
 * returning, which lets a caller pass a callback over its own locals.
 */
#include "host/core/client_window_channel.h"

namespace host {

void handleClientWindowCall(NativeWindowOps& window, const ClientWindowCall& call,
                            const std::function<void(ChannelReply)>& reply) {
    const std::string& method = call.method;
    if (method == "configure") {
        if (call.textArgument)
            window.setTitle(*call.textArgument);
        // The work area and the DPI must use the same pixel unit, since the scaled size is
        // compared with the area.
        window.setBounds(configureRect(window.workArea(), window.dpi()));
    } else if (method == "setTitle") {
        if (call.textArgument)
            window.setTitle(*call.textArgument);
    } else if (method == "maximize") {
        if (window.isMaximized())
            window.restore();
        else
            window.maximize();
    } else if (method == "focus") {
        if (window.isMinimized())
            window.restore();
        else
            window.show();
        window.bringToForeground();
    } else if (method == "close") {
        // The caller has its answer before the window goes.
        reply(ChannelReply::success);
        window.postClose();
        return;
    } else {
        reply(ChannelReply::notImplemented);
        return;
    }
    reply(ChannelReply::success);
}

} // namespace host
