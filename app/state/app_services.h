#pragma once

#include <chrono>

#include "core/clock.h"
#include "data/practice/accounting_gateway.h"
#include "state/service_gate_checks.h"

namespace app {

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
};

} // namespace app
