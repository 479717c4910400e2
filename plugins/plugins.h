#pragma once

#include "plugins/plugins_export.h"

namespace engine {
class Engine;
}

namespace plugins {

class WindowManager;

// Registers the native plug-ins on a window's engine; the host runs it on every engine.
PLUGINS_EXPORT void registerNativePlugins(engine::Engine& engine, WindowManager& windows);

} // namespace plugins
