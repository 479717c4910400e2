#pragma once

#include <memory>

#include "core/api_exception.h"
#include "models/practice/work_plan.h"
#include "state/practice_controller.h"

namespace testing {

// A controller whose plan saves end as a client window's do when the main window's answer is
// lost: the plan is marked unconfirmed and the save fails with the window's message.
class UnconfirmedPlanController : public app::PracticeController {
public:
    using PracticeController::PracticeController;

    static QString message() {
        return QStringLiteral(
            "The main workspace did not confirm the save. Close this form and refresh before "
            "continuing.");
    }

    QCoro::Task<> saveWorkPlan(std::shared_ptr<app::WorkPlan> plan, bool asTemplate) override {
        Q_UNUSED(asTemplate);
        ++saves;
        plan->creationUnidentified = true;
        throw app::ApiException(message());
        co_return;
    }

    int saves = 0;
};

} // namespace testing
