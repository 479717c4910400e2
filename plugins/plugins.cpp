/*
 * Walks the host's plug-in list and gives the engine one implementation for each entry, then adds
 * the file dialogs. Apart from the window manager, each call makes new plug-in objects, so engines
 * do not share them.
 */
#include "plugins/plugins.h"

#include "engine/engine.h"
#include "host/core/native_plugins.h"
#include "plugins/file_dialogs.h"
#include "plugins/pdf_renderer.h"
#include "plugins/secure_storage.h"
#include "plugins/url_opener.h"
#include "plugins/web_view.h"
#include "plugins/window_manager.h"

namespace plugins {

void registerNativePlugins(engine::Engine& engine, WindowManager& windows) {
    // The one list both hosts register from, in its order.
    for (const host::NativePluginEntry& entry : host::nativePlugins) {
        switch (entry.plugin) {
        case host::NativePlugin::windowManager:
            // The window manager belongs to the caller and is passed as a plain pointer; the
            // others are handed over as unique_ptr. It has to outlive its use by the engine.
            engine.registerPlugin<WindowManager>(&windows);
            break;
        case host::NativePlugin::secureStorage:
            engine.adoptPlugin<SecureStorage>(std::make_unique<KeychainSecureStorage>());
            break;
        case host::NativePlugin::urlOpener:
            engine.adoptPlugin<UrlOpener>(std::make_unique<DesktopUrlOpener>());
            break;
        case host::NativePlugin::webView:
            engine.adoptPlugin<WebViewPlugin>(std::make_unique<LoadedWebViewPlugin>());
            break;
        case host::NativePlugin::pdfRenderer:
            // Constructing the renderer only stores a path; QtPdf is not loaded here.
            engine.adoptPlugin<PdfRenderer>(std::make_unique<PdfRenderer>());
            break;
        }
    }
    // The save dialogs are Qt's own on every platform, outside the hosts' registrar list.
    engine.adoptPlugin<FileDialogs>(std::make_unique<NativeFileDialogs>());
}

} // namespace plugins
