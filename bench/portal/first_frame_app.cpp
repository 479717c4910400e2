// Starts as the program starts its main window, signed out, and ends once the sign-in screen's
// first frame is drawn. Built twice: as the program is, and with the web engine linked in.

#include <QApplication>
#include <QTimer>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "state/auth_controller.h"
#include "support/memory_secure_storage.h"
#include "ui/tessaline.h"

#ifdef QP_LINK_WEB_ENGINE
#include <QWebEngineProfile>
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
#ifdef QP_LINK_WEB_ENGINE
    // Referenced, never called: the library is loaded at start-up as a linked one would be.
    volatile auto keep = &QWebEngineProfile::defaultProfile;
    (void)keep;
#endif
    testing::MemorySecureStorage storage;
    engine::Engine engine(QStringLiteral("main"), {});
    auto* auth =
        new app::AuthController(std::make_unique<app::ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:9"))),
                                std::make_unique<app::SecureSessionStore>(storage), &engine);
    engine.setContent(new app::Tessaline(auth));
    engine.rootView()->resize(1440, 900);
    engine.afterNextFrame([] { QTimer::singleShot(0, qApp, &QApplication::quit); });
    return application.exec();
}
