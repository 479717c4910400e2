/*
 * Gives an engine the native plug-ins, and a newly created window the client window channel as
 * well.
 */
#include "host/win32/native_plugins.h"

#include "host/core/native_plugins.h"
#include "host/win32/client_window_channel.h"

namespace host::win32 {

void RegisterNativePlugins(EmbeddingEngine& engine) {
    for (const NativePluginEntry& entry : nativePlugins)
        engine.RegisterPlugin(entry.registrarName);
}

void OnPluginWindowCreated(ViewController& controller) {
    // A controller without an engine is left as it is; InstallClientWindowChannel makes the same
    // check itself.
    if (EmbeddingEngine* engine = controller.Engine())
        RegisterNativePlugins(*engine);
    InstallClientWindowChannel(controller);
}

} // namespace host::win32
