// The application library's entry point: run once in every window's engine, it decides whether the
// window is the main window or a client window and starts that window's interface.

#include <memory>

#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/api_client.h"
#include "core/app_config.h"
#include "core/json_text.h"
#include "data/accounting/client_accounting_repository.h"
#include "data/accounting/tax_slips_repository.h"
#include "data/email/email_repository.h"
#include "data/secure_session_store.h"
#include "data/working_papers/working_papers_repository.h"
#include "engine/engine.h"
#include "engine/entry_point.h"
#include "plugins/secure_storage.h"
#include "plugins/window_manager.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "ui/client_window/client_window_app.h"
#include "ui/components/line_edit_accessible.h"
#include "ui/components/scroll_area_accessible.h"
#include "ui/tessaline.h"
#include "ui/workspace/accounting/accounting_browser_profile.h"
#include "ui/workspace/accounting/invoice_report_dialog.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// The decoded launch arguments when they are a JSON object; otherwise an empty map.
QCborMap launchArgumentObject(const QString& text) {
    if (text.isEmpty())
        return {};
    try {
        const QCborValue value = json_text::parse(text);
        return value.isMap() ? value.toMap() : QCborMap();
    } catch (const FormatError&) {
        // Not something the app writes: the window starts as the main window.
        return {};
    }
}

// The accounting gateway and the tax slip allow-list of this engine.
void registerAccounting(AppServices& services) {
    services.gateChecks.setTaxSlipsCheck(&TaxSlipsRepository::validateRequest);
    // The clock lives in the services that hold the factory, so it outlives every gateway made.
    const Clock* clock = &services.clock;
    services.accountingGatewayFactory = [clock](std::unique_ptr<ApiClient> accounting, ApiClient& practice,
                                                const QString& token) -> std::unique_ptr<AccountingGateway> {
        return std::make_unique<ClientAccountingRepository>(std::move(accounting), practice, token,
                                                            [clock] { return clock->now(); });
    };
}

// This engine's own services: no other window sees its gate lists, factories or clock. Features
// plug their allow-lists and the accounting gateway's factory in here. The engine holds them too,
// so whatever runs on it (a test among them) reaches them as engine.plugin<AppServices>().
std::shared_ptr<AppServices> engineServices(engine::Engine& engine) {
    auto services = std::make_shared<AppServices>();
    services->gateChecks.setEmailCheck(&EmailRepository::validateRequest);
    services->gateChecks.setWorkingPapersCheck(&WorkingPapersRepository::validateRequest);
    registerAccounting(*services);
    services->detailEntries.invoiceReport = showInvoiceReport;
    engine.sharePlugin<AppServices>(services);
    return services;
}

bool startClientWindow(engine::Engine& engine, const QCborMap& arguments, QString& failure) {
    try {
        engine.setContent(new ClientWindowApp(&engine, arguments, engineServices(engine)));
    } catch (const OriginError& error) {
        failure = error.message();
        return false;
    }
    return true;
}

bool startMainWindow(engine::Engine& engine, QString& failure) {
    std::unique_ptr<ApiClient> api;
    try {
        api = std::make_unique<ApiClient>();
    } catch (const OriginError& error) {
        failure = error.message();
        return false;
    }
    auto* storage = engine.plugin<plugins::SecureStorage>();
    if (!storage) {
        failure = u"The secure store is not available."_s;
        return false;
    }
    auto* auth = new AuthController(engineServices(engine), std::move(api),
                                    std::make_unique<SecureSessionStore>(*storage), &engine);
    // Made inside the engine's view, so the window's theme styles the splash once.
    engine.setContent(new Tessaline(auth, engine.rootView()));
    // Portal profiles an earlier run left behind (it ended abruptly, or their removal kept failing)
    // still hold the portal's session cookies: removed once the first frame is up. Only the main
    // window does this, and there is one per process.
    engine.afterNextFrame(
        [&engine] { QTimer::singleShot(0, &engine, [] { AccountingBrowserProfile::removeLeftovers(); }); });
    return true;
}

bool start(engine::Engine& engine, QString& failure) {
    // Before any widget of the window exists: Qt keeps the interface it made first.
    installScrollAreaAccessible();
    installLineEditAccessible();
    auto* windows = engine.plugin<plugins::WindowManager>();
    if (!windows) {
        failure = u"The window manager is not available."_s;
        return false;
    }
    const plugins::WindowHandle window = windows->currentWindow(engine);
    const QCborMap arguments = launchArgumentObject(window.launchArguments);
    if (arguments.value(u"type"_s) == QCborValue(u"client"_s))
        return startClientWindow(engine, arguments, failure);
    return startMainWindow(engine, failure);
}

} // namespace
} // namespace app

extern "C" Q_DECL_EXPORT bool qp_app_main(engine::Engine* engine, QString* failure) {
    static_assert(std::is_same_v<decltype(&qp_app_main), engine::EntryPointFunction>);
    QString why;
    bool started = false;
    try {
        started = engine && app::start(*engine, why);
    } catch (const std::exception& error) {
        why = QString::fromUtf8(error.what());
    } catch (...) {
        why = u"Unknown failure at start-up."_s;
    }
    if (!started && failure)
        *failure = why.isEmpty() ? u"Unknown failure at start-up."_s : why;
    return started;
}
