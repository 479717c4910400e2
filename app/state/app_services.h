#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QString>

#include "core/clock.h"
#include "data/practice/accounting_gateway.h"
#include "models/practice/practice_record.h"
#include "state/service_gate_checks.h"

class QWidget;

namespace app {

class PracticeController;

// Screens that later features hand to the record detail; empty until a feature registers them
// (tests register doubles). Kept per engine, like everything here.
struct DetailEntries {
    // The mailbox page that opens a task's source e-mail: the controller, the task's client when
    // loaded, whether it is on screen, and the message's id.
    std::function<QWidget*(PracticeController* controller, std::optional<PracticeRecord> client, bool active,
                           QString messageId)>
        sourceEmailPage;
    // Opens the invoice report of one invoice over the context's window.
    std::function<QCoro::Task<>(QWidget* context, PracticeController* controller, PracticeRecord invoice)>
        invoiceReport;
};

// The time limits of the practice service's requests; tests shorten them.
struct ServiceTimeLimits {
    std::chrono::milliseconds request = std::chrono::seconds(25);
    std::chrono::milliseconds email = std::chrono::seconds(180);
};

// The waits of the main window's client window host; tests shorten them.
struct ClientWindowTimings {
    // For a new window to report that it started.
    std::chrono::milliseconds startup = std::chrono::seconds(20);
    // For a window to answer "close".
    std::chrono::milliseconds closeAnswer = std::chrono::seconds(2);
    // From the controller's last change to the snapshot push.
    std::chrono::milliseconds sync = std::chrono::milliseconds(40);
};

// What one engine's application shares between its controllers: created once per engine at
// start-up and reached through AuthController::services() and PracticeController::services().
// Nothing here is process-wide, so two windows (or two tests) never see each other's.
struct AppServices {
    Clock clock;
    ServiceGateChecks gateChecks;
    // Builds the accounting gateway on first use; none until the accounting feature registers it.
    AccountingGateway::Factory accountingGatewayFactory;
    ServiceTimeLimits timeLimits;
    ClientWindowTimings clientWindows;
    DetailEntries detailEntries;
};

} // namespace app
