#pragma once

#include <memory>

#include "data/working_papers/working_papers_repository.h"
#include "state/app_services.h"
#include "support/fake_working_papers_service.h"
#include "support/practice_fixture.h"

namespace testing {

// A practice controller with the working papers allow-list plugged in, over the fake working
// papers service.
class WorkingPapersFixture : public PracticeFixture {
public:
    explicit WorkingPapersFixture(Mode mode = Mode::signedIn)
        : PracticeFixture(mode, services()) {}

    app::WorkingPapersRepository& repository() { return controller->workingPapers(); }

    // Services as app_main makes them for an engine.
    static std::shared_ptr<app::AppServices> services() {
        auto made = std::make_shared<app::AppServices>();
        made->gateChecks.setWorkingPapersCheck(&app::WorkingPapersRepository::validateRequest);
        return made;
    }

    FakeWorkingPapersService papers{fake};
};

} // namespace testing
