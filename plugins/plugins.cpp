#include "plugins/plugins.h"

#include "engine/engine.h"
#include "plugins/window_manager.h"

namespace plugins {

void registerNativePlugins(engine::Engine& engine, WindowManager& windows)
{
    // One line per plug-in, in this order.
    engine.registerPlugin<WindowManager>(&windows);
}

} // namespace plugins
