/*
 * Deletes a controller while its requests are still waiting and checks that the suspended work
 * ends, with the expected error or with none. The table-driven test scripts a fake route so that a
 * chosen request schedules the deletion through a zero timer and is answered 150 ms later, which
 * leaves the resumed code to run after the controller has gone. Two further tests do the same to
 * the authentication controller, during a sign-in and during the read of saved sessions. The
 * handlers capture locals of the test function by reference, so a task has to run to its end
 * before that function returns.
 */
#include <chrono>
#include <memory>

#include <QTest>
#include <QTimer>

#include "models/practice/work_plan.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::FakeAnswer;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

// Picks the controller call under way and the request whose arrival triggers the deletion.
// pagedLoad deletes on the second page, nextPageAfterDeletion on the first.
enum class Operation { pagedLoad, nextPageAfterDeletion, taskFallback, save, workPlan, gateRequest };

// Builds a page with Oids 1 to 50 and a next link back to the given origin, so that a collection
// load has a second request to make.
QByteArray firstPageOf(const QString& origin) {
    QByteArray objects = "[";
    for (int i = 1; i <= 50; ++i)
        objects += (i > 1 ? "," : "") + "{\"Oid\":"_ba + QByteArray::number(i) + "}";
    return "{\"@odata.nextLink\":\"" + origin.toUtf8() + "/api/odata/Client?page=2\",\"value\":" + objects +
           "]}";
}

// Answers late, after the controller has been deleted by the time the answer is written.
FakeAnswer late(FakeAnswer answer) {
    answer.delay = std::chrono::milliseconds(150);
    return answer;
}

// Drops the result so that a gate request fits the same QCoro::Task<> as the other operations. An
// exception still passes through the co_await. The request is taken by value, so the coroutine
// owns it while it waits.
QCoro::Task<> discardValue(QCoro::Task<QCborValue> request) {
    co_await request;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

// A controller deleted while its requests wait (the shell replaced after a sign-out, a window
// closed): what runs on must neither touch freed memory (ASan watches) nor write into a gone
// controller, and must still end.
class ControllerLifetimeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deletedWhileWaiting_data() {
        // An empty message means that the task has to end without an exception. The gate request
        // alone must report the closed workspace to its caller.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("two-page collection load") << Operation::pagedLoad << QString();
        // The repository asks for the next page only after the deletion.
        QTest::newRow("first page answered after the deletion")
            << Operation::nextPageAfterDeletion << QString();
        // The task load's retry without the details starts only after the deletion.
        QTest::newRow("task load retried after the deletion") << Operation::taskFallback << QString();
        QTest::newRow("record save") << Operation::save << QString();
        QTest::newRow("work plan save") << Operation::workPlan << QString();
        QTest::newRow("gate request") << Operation::gateRequest << u"This workspace has been closed."_s;
    }
    void deletedWhileWaiting() {
        QFETCH(Operation, operation);
        QFETCH(QString, message);
        auto services = std::make_shared<AppServices>();
        // Accepts any email path, so the gate request gets past its list check and reaches the
        // fake service.
        services->gateChecks.setEmailCheck([](const QString&, const QString&) {});
        PracticeFixture workspace(Mode::signedIn, services);

        // The request that arrives deletes the controller before it is answered.
        bool deleted = false;
        // Makes a route handler that schedules the deletion and returns the late answer. The
        // answer is captured by copy because the handler runs long after this call has returned.
        const auto deleteOnArrival = [&](FakeAnswer answer) {
            return [&deleted, &workspace, answer](const testing::RecordedRequest&) {
                // The zero timer puts the deletion off until control is back in the event loop. By
                // then the handler has returned, and the answer is still waiting out its delay.
                QTimer::singleShot(0, [&deleted, &workspace] {
                    workspace.changes.reset();
                    workspace.controller.reset();
                    deleted = true;
                });
                return late(answer);
            };
        };

        const QString origin = workspace.fake.origin().toString(QUrl::RemovePath);
        // The test keeps its own share of the plan, so the ids written into it can be read after
        // the controller is gone.
        auto plan = std::make_shared<WorkPlan>(
            std::nullopt,
            testing::map({{u"Title"_s, u"Year end"_s},
                          {u"Client"_s, testing::map({{u"Oid"_s, 5}})},
                          {u"StartDate"_s, u"2026-12-01T09:00:00.000Z"_s},
                          {u"DueDate"_s, u"2026-12-20T17:00:00.000Z"_s}}),
            QList<WorkTaskDraft>{WorkTaskDraft(u"a"_s, std::nullopt, testing::map({{u"Name"_s, u"One"_s}})),
                                 WorkTaskDraft(u"b"_s, std::nullopt, testing::map({{u"Name"_s, u"Two"_s}}))});
        int pages = 0;
        // Counts up before use: the first task created gets id 11 and the second 12, which are the
        // ids the PATCH routes below answer for.
        int created = 10;
        // This lambda is no coroutine itself: it hands back the task of the call it started, so
        // nothing waits on the lambda's own captures.
        QCoro::Task<> task = [&]() -> QCoro::Task<> {
            switch (operation) {
            case Operation::pagedLoad: {
                workspace.fake.setRouteHandler(
                    "GET", u"/api/odata/Client"_s,
                    [&, first = firstPageOf(origin), next = deleteOnArrival(FakeAnswer::json(200, "[]"))](
                        const testing::RecordedRequest& request) {
                        // The first page goes out at once and names a second. The request for that
                        // second page deletes the controller.
                        return ++pages == 1 ? FakeAnswer::json(200, first) : next(request);
                    });
                return workspace.controller->refresh();
            }
            case Operation::nextPageAfterDeletion: {
                workspace.fake.setRouteHandler(
                    "GET", u"/api/odata/Client"_s,
                    [&, first = deleteOnArrival(FakeAnswer::json(200, firstPageOf(origin)))](
                        const testing::RecordedRequest& request) {
                        return ++pages == 1 ? first(request) : FakeAnswer::json(200, "[]");
                    });
                return workspace.controller->refresh();
            }
            case Operation::taskFallback: {
                // The 400 on the first task request is what leads to the retry, and the retry gets
                // an empty list.
                workspace.fake.setRouteHandler("GET", u"/api/odata/Task"_s,
                                               [&, first = deleteOnArrival(FakeAnswer::json(400, "{}"))](
                                                   const testing::RecordedRequest& request) {
                                                   return ++pages == 1 ? first(request)
                                                                       : FakeAnswer::json(200, "[]");
                                               });
                return workspace.controller->refresh();
            }
            case Operation::save:
                workspace.fake.setRouteHandler("POST", u"/api/odata/Task"_s,
                                               deleteOnArrival(FakeAnswer{.status = 201}));
                return workspace.controller->save(RecordKind::task, testing::map({{u"Subject"_s, u"s"_s}}));
            case Operation::workPlan: {
                // The deletion comes with this first POST, so creating both tasks and any PATCH
                // after them happen without the controller.
                workspace.fake.setRouteHandler("POST", u"/api/odata/Work"_s,
                                               deleteOnArrival(FakeAnswer::json(201, "{\"Oid\":7}")));
                workspace.fake.setRouteHandler("POST", u"/api/odata/Task"_s, [&created](const auto&) {
                    return FakeAnswer::json(201, "{\"Oid\":" + QByteArray::number(++created) + "}");
                });
                workspace.fake.setRouteFallback("PATCH", u"/api/odata/Task/11"_s, FakeAnswer{.status = 204});
                workspace.fake.setRouteFallback("PATCH", u"/api/odata/Task/12"_s, FakeAnswer{.status = 204});
                return workspace.controller->saveWorkPlan(plan);
            }
            case Operation::gateRequest:
                workspace.fake.setRouteHandler("GET", u"/api/Email/Inbox"_s,
                                               deleteOnArrival(FakeAnswer::json(200, "true")));
                return discardValue(workspace.controller->emailRequest(u"GET"_s, u"/api/Email/Inbox"_s));
            }
            return workspace.controller->refresh();
        }();

        const auto failure = testing::failureOf(std::move(task));
        // Shows that the chosen request did arrive. Without this check a case could pass with no
        // deletion at all.
        QVERIFY(deleted);
        QCOMPARE(failure ? failure->message() : QString(), message);
        // The plan the form holds still learns the ids the service gave.
        if (operation == Operation::workPlan) {
            QCOMPARE(plan->id, std::optional<QString>(u"7"_s));
            QCOMPARE(plan->tasks.at(1).id, std::optional<QString>(u"12"_s));
        }
        // The session the late answers belonged to is untouched.
        QVERIFY(workspace.auth->session());
    }

    // The window closes while a sign-in waits for the service.
    void authDeletedWhileSigningIn() {
        testing::FakeService fake;
        testing::MemorySecureStorage storage;
        auto auth = std::make_unique<AuthController>(std::make_unique<ApiClient>(fake.origin()),
                                                     std::make_unique<SecureSessionStore>(storage));
        fake.setRouteHandler("POST", u"/api/Authentication/AuthenticateWithUserId"_s, [&auth](const auto&) {
            QTimer::singleShot(0, [&auth] { auth.reset(); });
            return late(FakeAnswer::json(401, "{}"));
        });
        QCoro::Task<bool> signIn = auth->signIn(u"ana"_s, u"pw"_s, {}, true);
        // The sign-in has to end with a plain false, not with an exception, although its
        // controller was deleted before the 401 came.
        QCOMPARE(testing::run(std::move(signIn)), false);
        QVERIFY(!auth);
    }

    // The window closes while the saved sessions are read, and what was read must be discarded.
    void authDeletedWhileReadingSessions() {
        testing::FakeService fake;
        testing::MemorySecureStorage storage;
        storage.entries.insert(SecureSessionStore::entryKey(), u"not sessions"_s);
        // The delay keeps the read pending while the controller is deleted below.
        storage.readDelayMs = 50;
        auto auth = std::make_unique<AuthController>(std::make_unique<ApiClient>(fake.origin()),
                                                     std::make_unique<SecureSessionStore>(storage));
        // A QCoro task starts running when it is called, so the read is already under way when the
        // next line deletes the controller.
        QCoro::Task<> initializing = auth->initialize();
        auth.reset();
        testing::run(std::move(initializing));
        // The unreadable entry still has to be removed, and removed once. The storage is a local
        // that outlives the controller, so its counters can be read here.
        QCOMPARE(storage.removes, 1);
        QVERIFY(storage.entries.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ControllerLifetimeTest)
#include "tst_controller_lifetime.moc"
