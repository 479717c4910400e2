#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QCborMap>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_text.h"
#include "data/secure_session_store.h"
#include "models/practice/practice_session.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

namespace testing {

// A practice controller over the fake service: signed in (as "ana" with token "tok" unless given
// another session), signed out, or in demo mode. Until a test sets other routes, the four record
// collections answer empty. `changes` records the controller's changed() from the start.
class PracticeFixture {
public:
    enum class Mode { signedIn, signedOut, demo };

    // A session of the fixture's practice ("Co") for this user and token.
    static app::PracticeSession session(const QString& user, const QString& token) {
        using namespace Qt::StringLiterals;
        return app::PracticeSession(token, user == u"ana"_s ? u"u-1"_s : u"u-"_s + user, user, u"Ana"_s,
                                    u"Lee"_s, u"Co"_s, u"Admin"_s, std::nullopt);
    }
    // The one the fixture signs in with.
    static app::PracticeSession session() { return session(QStringLiteral("ana"), QStringLiteral("tok")); }

    explicit PracticeFixture(Mode mode = Mode::signedIn, std::shared_ptr<app::AppServices> services = nullptr,
                             const app::PracticeSession& signedInAs = session()) {
        using namespace Qt::StringLiterals;
        for (const QString& set : {u"Client"_s, u"Work"_s, u"Task"_s, u"Invoice"_s})
            fake.setRouteFallback("GET", u"/api/odata/"_s + set, FakeAnswer::json(200, "[]"));
        auth = std::make_unique<app::AuthController>(std::move(services),
                                                     std::make_unique<app::ApiClient>(fake.origin()),
                                                     std::make_unique<app::SecureSessionStore>(storage));
        if (mode == Mode::signedIn)
            run(auth->switchSession(signedInAs));
        else if (mode == Mode::demo)
            auth->enterDemo();
        controller = std::make_unique<app::PracticeController>(*auth);
        changes = std::make_unique<QSignalSpy>(controller.get(), &app::PracticeController::changed);
    }
    // A test may have deleted the controller itself.
    ~PracticeFixture() {
        if (controller)
            controller->dispose();
    }

    // Loads the practice and forgets the requests of that load.
    void initialize() {
        run(controller->initialize());
        fake.clearRequests();
    }

    QString origin() const { return fake.origin().toString(QUrl::RemovePath); }

    // Posted comments are accepted as the service does: only as the user the bearer token belongs
    // to (the fixture's "tok" is "u-1"); any other author is refused.
    void acceptCommentsAsTokenUser() {
        using namespace Qt::StringLiterals;
        const QString users = origin() + u"/api/odata/ApplicationUser("_s;
        auto next = std::make_shared<int>(500);
        fake.setRouteHandler("POST", u"/api/odata/Comment"_s, [users, next](const RecordedRequest& request) {
            const QCborMap body = app::json_text::parse(request.body).toMap();
            const QByteArray token = request.header("Authorization").value_or(QByteArray()).mid(7);
            const QString owner = token == "tok" ? u"u-1"_s : QString();
            if (owner.isEmpty() || body.value(u"CommentedBy@odata.bind"_s).toString() != users + owner + u')')
                return FakeAnswer::json(
                    400, R"({"error":{"message":"Comments can only be posted as yourself."}})");
            QCborMap answer;
            answer.insert(u"Oid"_s, ++*next);
            answer.insert(u"Comments"_s, body.value(u"Comments"_s));
            answer.insert(u"CommentedOn"_s, body.value(u"CommentedOn"_s));
            return FakeAnswer::json(201, app::json_text::write(QCborValue(answer)));
        });
    }

    // The requests received, as "METHOD path"; only the writes when asked.
    QStringList log(bool writesOnly = false) const {
        QStringList lines;
        for (const auto& request : fake.requests()) {
            if (!writesOnly || request.method != "GET")
                lines.append(QString::fromLatin1(request.method) + u' ' + request.path);
        }
        return lines;
    }
    QStringList writes() const { return log(true); }

    // The body of the write at this index among the writes.
    QCborMap writeBody(qsizetype index) const {
        qsizetype seen = 0;
        for (const auto& request : fake.requests()) {
            if (request.method != "GET" && seen++ == index)
                return app::json_text::parse(request.body).toMap();
        }
        return {};
    }

    FakeService fake;
    MemorySecureStorage storage;
    std::unique_ptr<app::AuthController> auth;
    std::unique_ptr<app::PracticeController> controller;
    std::unique_ptr<QSignalSpy> changes;
};

// The ApiException the task ends with; none when it succeeds.
template <class T> std::optional<app::ApiException> failureOf(QCoro::Task<T> task) {
    return failure<app::ApiException>(std::move(task));
}

// The message of the ApiException the task ends with; empty when it succeeds.
template <class T> QString failureMessage(QCoro::Task<T> task) {
    const auto error = failureOf(std::move(task));
    return error ? error->message() : QString();
}

inline QCborMap parseMap(const QByteArray& json) {
    return app::json_text::parse(json).toMap();
}

} // namespace testing
