#pragma once

#include "host/win32/embedding.h"

namespace host::win32 {

// The native plug-ins on the engine, in the order of the one list both hosts use.
void RegisterNativePlugins(EmbeddingEngine& engine);

// The new-window hook of the multiple-desktop-windows manager: the plug-ins, then the channel.
void OnPluginWindowCreated(ViewController& controller);

} // namespace host::win32
