#pragma once

#include <memory>

#include "data/email/email_repository.h"
#include "state/app_services.h"
#include "support/fake_email_service.h"
#include "support/practice_fixture.h"

namespace testing {

// A practice controller with the e-mail allow-list plugged in, over the fake e-mail service.
class EmailFixture : public PracticeFixture {
public:
    explicit EmailFixture(Mode mode = Mode::signedIn)
        : PracticeFixture(mode, services()) {}

    app::EmailRepository& repository() { return controller->email(); }

    // Services as app_main makes them for an engine.
    static std::shared_ptr<app::AppServices> services() {
        auto made = std::make_shared<app::AppServices>();
        made->gateChecks.setEmailCheck(&app::EmailRepository::validateRequest);
        return made;
    }

    FakeEmailService email{fake};
};

} // namespace testing
