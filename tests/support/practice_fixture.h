#pragma once

#include <memory>
#include <utility>

#include <QCborMap>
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

// A practice controller over the fake service: signed in as "ana", signed out, or in demo mode.
// Until a test sets other routes, the four record collections answer empty.
class PracticeFixture {
public:
    enum class Mode { signedIn, signedOut, demo };

    explicit PracticeFixture(Mode mode = Mode::signedIn,
                             std::shared_ptr<app::AppServices> services = nullptr) {
        using namespace Qt::StringLiterals;
        for (const QString& set : {u"Client"_s, u"Work"_s, u"Task"_s, u"Invoice"_s})
            fake.setRouteFallback("GET", u"/api/odata/"_s + set, FakeAnswer::json(200, "[]"));
        auth = std::make_unique<app::AuthController>(std::move(services),
                                                     std::make_unique<app::ApiClient>(fake.origin()),
                                                     std::make_unique<app::SecureSessionStore>(storage));
        if (mode == Mode::signedIn)
            run(auth->switchSession(app::PracticeSession(u"tok"_s, u"u-1"_s, u"ana"_s, u"Ana"_s, u"Lee"_s,
                                                         u"Co"_s, u"Admin"_s, std::nullopt)));
        else if (mode == Mode::demo)
            auth->enterDemo();
        controller = std::make_unique<app::PracticeController>(*auth);
    }
    ~PracticeFixture() { controller->dispose(); }

    // Loads the practice and forgets the requests of that load.
    void initialize() {
        run(controller->initialize());
        fake.clearRequests();
    }

    QString origin() const { return fake.origin().toString(QUrl::RemovePath); }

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
};

// The message of the ApiException the task ends with; empty when it succeeds.
template <class T> QString failureMessage(QCoro::Task<T> task) {
    const auto error = failure<app::ApiException>(std::move(task));
    return error ? error->message() : QString();
}

} // namespace testing
