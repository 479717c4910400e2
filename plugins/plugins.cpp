#include "plugins/plugins.h"

#include "engine/engine.h"
#include "plugins/secure_storage.h"
#include "plugins/window_manager.h"

namespace plugins {

void registerNativePlugins(engine::Engine& engine, WindowManager& windows) {
    // One line per plug-in, in this order.
    engine.registerPlugin<WindowManager>(&windows);
    engine.adoptPlugin<SecureStorage>(std::make_unique<KeychainSecureStorage>());
}

} // namespace plugins
