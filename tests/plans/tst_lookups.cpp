/*
 * Runs the controller's smaller lookups and its comment posting against a fake service, checking
 * both the results and the requests that went out. Each test builds a Practice, queues the answers
 * it needs, then awaits a controller call through run() or takes its error text through
 * failureMessage(). An empty request log proves a refusal before sending, and a log that stays at
 * one request proves that a list is held.
 */
#include <QCborArray>
#include <QTest>

#include "models/practice/invoice_tax.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::failureMessage;
using testing::FakeAnswer;
using testing::run;

namespace {

// A controller on the fake service holding one task (Oid 5); with or without a session.
struct Practice : testing::PracticeFixture {
    // The route must be set before initialize() so that the held task is there when a test starts.
    // Tests read the request log from place 0, so it must hold no start-up requests once
    // construction is done.
    explicit Practice(bool signedIn)
        : PracticeFixture(signedIn ? Mode::signedIn : Mode::signedOut) {
        fake.setRouteFallback("GET", u"/api/odata/Task"_s,
                              FakeAnswer::json(200, "[{\"Oid\":5,\"Subject\":\"Close\"}]"));
        initialize();
    }
};

} // namespace

class LookupsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The service answers without the comment text, so the text kept on the task comes from what
    // was sent, after trimming. User and task travel as references built from the practice origin,
    // with the id u-1 unquoted.
    void commentNamesTheSignedInUser() {
        Practice practice(true);
        practice.fake.enqueue(
            "POST", u"/api/odata/Comment"_s,
            FakeAnswer::json(201, "{\"Oid\":88,\"CommentedBy\":{\"Oid\":\"u-1\",\"UserName\":\"ana.lee\"}}"));
        run(practice.controller->addTaskComment(u"5"_s, u"  Called the client. "_s));

        const auto& request = practice.fake.requests().at(0);
        const QCborMap body = json_text::parse(request.body).toMap();
        QCOMPARE(testing::keysOf(body), (QStringList{u"Comments"_s, u"CommentedOn"_s,
                                                     u"CommentedBy@odata.bind"_s, u"Task@odata.bind"_s}));
        QCOMPARE(body.value(u"Comments"_s), QCborValue(u"Called the client."_s));
        QCOMPARE(body.value(u"CommentedBy@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/ApplicationUser(u-1)"_s));
        QCOMPARE(body.value(u"Task@odata.bind"_s), QCborValue(practice.origin() + u"/api/odata/Task(5)"_s));

        const QList<TaskComment> comments = practice.controller->find(RecordKind::task, u"5"_s)->comments();
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().json().value(u"Oid"_s), QCborValue(88));
        QCOMPARE(comments.first().text(), u"Called the client."_s);
        QCOMPARE(comments.first().authorName(), u"Ana Lee"_s);
        QCOMPARE(comments.first().json().value(u"CommentedBy"_s).toMap().value(u"UserName"_s),
                 QCborValue(u"ana.lee"_s));
        QVERIFY(practice.controller->pending().isEmpty());
    }

    void commentWithoutSessionIsRefusedBeforeSending() {
        // Never falls back to the sample author outside demo mode.
        Practice practice(false);
        QVERIFY(!practice.controller->isDemo());
        // Task 5 is held and the text is valid, so the absent session is the one reason left for
        // refusing.
        QCOMPARE(failureMessage(practice.controller->addTaskComment(u"5"_s, u"Hello"_s)),
                 u"Sign in again to post a comment."_s);
        QVERIFY(practice.fake.requests().isEmpty());
        QVERIFY(practice.controller->pending().isEmpty());
    }

    // The blank text goes to a held task and the valid text to task 6, which is not held, so each
    // call fails for one reason. Ids 0 and abc are both refused as not naming a saved task.
    void commentInputsAreCheckedFirst() {
        Practice practice(true);
        QCOMPARE(failureMessage(practice.controller->addTaskComment(u"5"_s, u"   "_s)),
                 u"Write a comment before posting."_s);
        QCOMPARE(failureMessage(practice.controller->addTaskComment(u"6"_s, u"Hi"_s)),
                 u"This task is no longer available."_s);
        QCOMPARE(failureMessage(practice.controller->loadTaskComments(u"0"_s)),
                 u"Choose a saved task to view or add comments."_s);
        QCOMPARE(failureMessage(practice.controller->loadTaskComments(u"abc"_s)),
                 u"Choose a saved task to view or add comments."_s);
        QVERIFY(practice.fake.requests().isEmpty());
    }

    void oneBadTaxFailsTheList() {
        Practice practice(true);
        // Percent arrives as the text 13 and is read as 13.0, an absent second rate becomes 0, and
        // the inactive tax is dropped, leaving one of two.
        practice.fake.enqueue(
            "GET", u"/api/odata/SalesTax"_s,
            FakeAnswer::json(200, "[{\"Oid\":1,\"SalesTaxName\":\"HST\",\"Percent\":\"13\"},"
                                  "{\"Oid\":2,\"SalesTaxName\":\"Old\",\"Percent\":5,\"Inactive\":true}]"));
        const QList<InvoiceTax> taxes = run(practice.controller->invoiceTaxes());
        QCOMPARE(taxes.size(), 1);
        QCOMPARE(taxes.first().percent, 13.0);
        QCOMPARE(taxes.first().tax2Percent, 0.0);

        // One unreadable percent rejects the whole list, including the valid first tax. The second
        // call reaches this new answer, so taxes are fetched again and not held from the first.
        practice.fake.enqueue(
            "GET", u"/api/odata/SalesTax"_s,
            FakeAnswer::json(200, "[{\"Oid\":1,\"Percent\":5},{\"Oid\":2,\"Percent\":\"five\"}]"));
        QCOMPARE(failureMessage(practice.controller->invoiceTaxes()),
                 u"The practice returned an invalid tax list."_s);
    }

    void membersAreStoredWithoutNotifying() {
        Practice practice(true);
        practice.fake.enqueue("GET", u"/api/odata/ApplicationUser"_s,
                              FakeAnswer::json(200, "[{\"Oid\":\"u-1\",\"UserName\":\"ana\"}]"));
        int notifications = 0;
        connect(practice.controller.get(), &PracticeController::changed, [&] { ++notifications; });
        QCOMPARE(run(practice.controller->loadMembers()).size(), 1);
        QCOMPARE(run(practice.controller->loadMembers()).size(), 1);
        QCOMPARE(practice.fake.requests().size(), 1);
        QCOMPARE(notifications, 0);

        // A fresh controller is needed because the first already holds its members and would not
        // ask again. An object with an items key is refused as a member list.
        Practice refused(true);
        refused.fake.enqueue("GET", u"/api/odata/ApplicationUser"_s, FakeAnswer::json(200, "{\"items\":[]}"));
        QCOMPARE(failureMessage(refused.controller->loadMembers()), u"Unable to load practice members."_s);
    }

    void workTypesLoadOnceAndNotify() {
        Practice practice(true);
        FakeAnswer types = FakeAnswer::json(200, "[{\"Oid\":2,\"Name\":\"Audit\",\"Description\":\"\"}]");
        // The delay keeps the first request open while the second call starts, so the single
        // logged request shows that both calls wait on the same load.
        types.delay = std::chrono::milliseconds(50);
        practice.fake.enqueue("GET", u"/api/odata/WorkType"_s, types);
        int notifications = 0;
        connect(practice.controller.get(), &PracticeController::changed, [&] { ++notifications; });
        QCoro::Task<QList<QCborMap>> first = practice.controller->loadWorkTypes();
        QCoro::Task<QList<QCborMap>> second = practice.controller->loadWorkTypes();
        QCOMPARE(run(std::move(first)).size(), 1);
        QCOMPARE(run(std::move(second)).size(), 1);
        QCOMPARE(practice.fake.requests().size(), 1);
        // %24 and %2C are the encoded $ and comma. The ampersands at both ends tie the match to
        // whole parameters.
        QVERIFY2(practice.fake.requests().first().query.contains(
                     "&%24select=Oid%2CName%2CDescription&%24orderby=Name%2COid&"),
                 practice.fake.requests().first().query.constData());
        QVERIFY(practice.controller->workTypesLoaded());
        QCOMPARE(practice.controller->workTypes().first().value(u"Name"_s), QCborValue(u"Audit"_s));
        // Two callers shared the load, so changed() fires once; loadMembers() by contrast stays
        // silent.
        QCOMPARE(notifications, 1);

        // Held once loaded.
        run(practice.controller->loadWorkTypes());
        QCOMPARE(practice.fake.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(LookupsTest)
#include "tst_lookups.moc"
