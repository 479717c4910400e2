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

// What one engine's application shares between its controllers: created once per engine at
// start-up and reached through AuthController::services() and PracticeController::services().
// Nothing here is process-wide, so two windows (or two tests) never see each other's.
struct AppServices {
    Clock clock;
    ServiceGateChecks gateChecks;
    // Builds the accounting gateway on first use; none until the accounting feature registers it.
    AccountingGateway::Factory accountingGatewayFactory;
    ServiceTimeLimits timeLimits;
};

} // namespace app
