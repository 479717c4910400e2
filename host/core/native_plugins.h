#pragma once

#include <array>
#include <string_view>

namespace host {

// The native plug-ins every window's engine gets, in the order both hosts register them.
enum class NativePlugin { windowManager, webView, secureStorage, pdfRenderer, urlOpener };

struct NativePluginEntry {
    NativePlugin plugin;
    // The name the plug-in registers under with the engine's registrar.
    std::string_view registrarName;
};

inline constexpr std::array<NativePluginEntry, 5> nativePlugins{{
    {NativePlugin::windowManager, "WindowManagerPlugin"},
    {NativePlugin::webView, "WebViewPlugin"},
    {NativePlugin::secureStorage, "SecureStoragePlugin"},
    {NativePlugin::pdfRenderer, "PdfRendererPlugin"},
    {NativePlugin::urlOpener, "UrlOpenerPlugin"},
}};

} // namespace host
