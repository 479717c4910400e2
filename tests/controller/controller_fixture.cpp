/*
 * Builds a workspace in dependency order and takes it down in reverse. The sign-in state comes
 * first, on the fake service and in-memory storage, then enters demo or switches to a session, and
 * the controller is created on top of it.
 */
#include "controller_fixture.h"

#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace testing {

Workspace::Workspace(bool demo, std::shared_ptr<app::AppServices> services) {
    auth = std::make_unique<app::AuthController>(std::move(services),
                                                 std::make_unique<app::ApiClient>(fake.origin()),
                                                 std::make_unique<app::SecureSessionStore>(storage));
    if (demo)
        auth->enterDemo();
    else
        testing::run(auth->switchSession(session(u"ann"_s, u"token-a"_s)));
    controller = std::make_unique<app::PracticeController>(*auth);
    // Attached after sign-in, so the spy counts changes from here on.
    changes = std::make_unique<QSignalSpy>(controller.get(), &app::PracticeController::changed);
}

Workspace::~Workspace() {
    // The controller refers to the sign-in state, so it must go first.
    controller.reset();
    auth.reset();
}

app::PracticeSession Workspace::session(const QString& user, const QString& token) {
    return app::PracticeSession(token, u"id-"_s + user, user, u"Ann"_s, u"Lee"_s, u"Practice"_s, u"Admin"_s,
                                std::nullopt);
}

QCborMap parseMap(const QByteArray& json) {
    return app::json_text::parse(json).toMap();
}

} // namespace testing
