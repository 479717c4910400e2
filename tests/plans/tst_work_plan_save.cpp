/*
 * Saves work plans and templates through the controller against a fake service and checks the
 * order and bodies of the writes. A save creates or updates the work first, then its tasks, then
 * patches the dependencies and finally deletes removed tasks, writing new ids back into the
 * caller's plan as it goes. That shared plan lets a later save resume, or forbids it when the
 * outcome of a creation is unknown. Where requests are counted after initialize(), the log is
 * cleared first so that start-up traffic stays out. The last tests load templates whose tasks
 * continue on a linked page.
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
using testing::keysOf;
using testing::map;
using testing::run;

namespace {

// A signed-in controller on the fake service; the record collections answer empty.
using SignedInPractice = testing::PracticeFixture;

// Drafts get the keys a, b, c and so on and no ids, so a save has to create them. From two drafts
// up, b depends on a, which gives the dependency step something to link.
WorkPlan newWorkPlan(int drafts) {
    const QCborMap values = map({{u"Title"_s, u"Year end"_s},
                                 {u"Client"_s, map({{u"Oid"_s, 5}})},
                                 {u"StartDate"_s, u"2026-12-01T09:00:00.000Z"_s},
                                 {u"DueDate"_s, u"2026-12-20T17:00:00.000Z"_s},
                                 {u"Type"_s, QCborValue(QCborValue::Null)}});
    QList<WorkTaskDraft> tasks;
    for (int i = 0; i < drafts; ++i) {
        const QString key = QString(QChar(u'a' + i));
        tasks.append(WorkTaskDraft(key, std::nullopt, map({{u"Name"_s, QString(u"Task "_s + key)}}),
                                   i == 1 ? std::optional<QString>(u"a"_s) : std::nullopt));
    }
    return WorkPlan(std::nullopt, values, tasks);
}

QByteArray created(int oid) {
    return "{\"Oid\":" + QByteArray::number(oid) + "}";
}

} // namespace

class WorkPlanSaveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesInRequestOrderWritingIdsBack() {
        SignedInPractice practice;
        run(practice.controller->initialize());
        auto& fake = practice.fake;
        fake.enqueue("POST", u"/api/odata/Work"_s, FakeAnswer::json(201, created(7)));
        fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(201, created(11)));
        // No body: the id comes from the location header on the practice origin.
        fake.enqueue("POST", u"/api/odata/Task"_s,
                     FakeAnswer{.status = 201, .headers = {{"Location", "/api/odata/Task(12)"}}});
        // The patches come after both tasks exist, because a dependency refers to the other task
        // by its service id.
        for (const QString& path : {u"/api/odata/Task/11"_s, u"/api/odata/Task/12"_s})
            fake.enqueue("PATCH", path, FakeAnswer{.status = 204});
        // A 404 on delete counts as done: the task is already gone, and its id still leaves
        // removedTaskIds.
        fake.enqueue("DELETE", u"/api/odata/Task/9"_s, FakeAnswer::json(404, "{}"));
        fake.clearRequests();

        WorkPlan plan = newWorkPlan(2);
        plan.removedTaskIds = {u"9"_s};
        // The controller writes into this very plan, which is why the ids can be read from it
        // afterwards; it has to stay alive until run() returns.
        run(practice.controller->saveWorkPlan(testing::borrowed(plan)));

        QCOMPARE(practice.writes(),
                 (QStringList{u"POST /api/odata/Work"_s, u"POST /api/odata/Task"_s, u"POST /api/odata/Task"_s,
                              u"PATCH /api/odata/Task/11"_s, u"PATCH /api/odata/Task/12"_s,
                              u"DELETE /api/odata/Task/9"_s}));
        QCOMPARE(keysOf(practice.writeBody(0)),
                 (QStringList{u"Title"_s, u"Client@odata.bind"_s, u"StartDate"_s, u"DueDate"_s, u"Type"_s}));
        const QCborMap firstTask = practice.writeBody(1);
        QCOMPARE(keysOf(firstTask), (QStringList{u"Position"_s,        u"Name"_s,
                                                 u"Subject"_s,         u"Description"_s,
                                                 u"Status"_s,          u"AllocatedHours"_s,
                                                 u"AllocatedBudget"_s, u"IsRecurring"_s,
                                                 u"Pattern"_s,         u"RecurrenceEndDate"_s,
                                                 u"EnableReminder"_s,  u"RemindBeforeDays"_s,
                                                 u"TaskType"_s,        u"Priority"_s,
                                                 u"AssignedTo"_s,      u"Work@odata.bind"_s,
                                                 u"DueDate"_s,         u"StartOn"_s,
                                                 u"EndOn"_s,           u"AllDay"_s}));
        QCOMPARE(firstTask.value(u"Work@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/Work(7)"_s));
        // The work starts at 09:00 and the task is given one hour, so EndOn is 10:00.
        QCOMPARE(firstTask.value(u"EndOn"_s), QCborValue(u"2026-12-01T10:00:00.000Z"_s));
        QCOMPARE(practice.writeBody(2).value(u"Position"_s), QCborValue(1));
        // Bodies 3 and 4 are the dependency patches. Draft a has no dependee and sends an explicit
        // null, and b refers to 11, the id a received earlier in the same save.
        QCOMPARE(practice.writeBody(3), map({{u"DependeeTask"_s, QCborValue(QCborValue::Null)}}));
        QCOMPARE(practice.writeBody(4), map({{u"DependeeTask@odata.bind"_s,
                                              QString(practice.origin() + u"/api/odata/Task(11)"_s)}}));

        QCOMPARE(plan.id, std::optional<QString>(u"7"_s));
        QCOMPARE(plan.tasks.at(0).id, std::optional<QString>(u"11"_s));
        QCOMPARE(plan.tasks.at(1).id, std::optional<QString>(u"12"_s));
        QVERIFY(plan.removedTaskIds.isEmpty());
        QVERIFY(practice.controller->pending().isEmpty());
        QVERIFY(practice.controller->lastSynced());
        // The four record kinds are reloaded after a work is saved.
        QCOMPARE(fake.requests().size(), 6 + 4);
    }

    void timedOutTaskMarksItsDraftAndBlocksRetry() {
        auto services = std::make_shared<AppServices>();
        // Shortens the request limit to 300 ms, set before the controller is built, so the answer
        // that never comes times out quickly.
        services->timeLimits.request = std::chrono::milliseconds(300);
        SignedInPractice practice(SignedInPractice::Mode::signedIn, services);
        run(practice.controller->initialize());
        practice.fake.enqueue("POST", u"/api/odata/Work"_s, FakeAnswer::json(201, created(7)));
        practice.fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(201, created(11)));
        practice.fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer{.never = true});

        // Three drafts put the timeout on the middle one: a is stored as 11, b is in doubt and c
        // is left without an id.
        WorkPlan plan = newWorkPlan(3);
        QCOMPARE(
            failureMessage(practice.controller->saveWorkPlan(testing::borrowed(plan))),
            u"The server did not confirm whether this record was created. Close this form and refresh before continuing."_s);
        QCOMPARE(plan.id, std::optional<QString>(u"7"_s));
        QCOMPARE(plan.tasks.at(0).id, std::optional<QString>(u"11"_s));
        // The task may or may not exist on the service. Marking the draft keeps canRetry() false,
        // since sending it again could create a duplicate.
        QVERIFY(plan.tasks.at(1).creationUnidentified);
        QCOMPARE(plan.tasks.at(2).id, std::nullopt);
        QVERIFY(!plan.canRetry());

        // The second save stops because of the marked draft before any write, with a message of
        // its own, and leaves nothing pending.
        practice.fake.clearRequests();
        QCOMPARE(
            failureMessage(practice.controller->saveWorkPlan(testing::borrowed(plan))),
            u"A record was saved without an ID from the server. Close this form and refresh before continuing."_s);
        QVERIFY(practice.writes().isEmpty());
        QVERIFY(practice.controller->pending().isEmpty());
    }

    void refusedTaskAllowsRetryCreatingOnlyWhatIsMissing() {
        SignedInPractice practice;
        run(practice.controller->initialize());
        auto& fake = practice.fake;
        fake.enqueue("POST", u"/api/odata/Work"_s, FakeAnswer::json(201, created(7)));
        fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(201, created(11)));
        // A 422 is a clear refusal, so b is known not to exist and the plan can be saved again,
        // unlike after a timeout.
        fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(422, "{\"error\":\"Name is taken.\"}"));

        WorkPlan plan = newWorkPlan(3);
        QCOMPARE(failureMessage(practice.controller->saveWorkPlan(testing::borrowed(plan))),
                 u"Name is taken."_s);
        QVERIFY(plan.canRetry());

        fake.clearRequests();
        // Fallback answers suit the retry because Task/11 is patched twice, once as an existing
        // task and once for its dependency.
        fake.setRouteFallback("PATCH", u"/api/odata/Work/7"_s, FakeAnswer{.status = 204});
        for (const QString& id : {u"11"_s, u"12"_s, u"13"_s})
            fake.setRouteFallback("PATCH", u"/api/odata/Task/"_s + id, FakeAnswer{.status = 204});
        fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(201, created(12)));
        fake.enqueue("POST", u"/api/odata/Task"_s, FakeAnswer::json(201, created(13)));
        run(practice.controller->saveWorkPlan(testing::borrowed(plan)));
        // Work 7 and task 11 already have ids and are patched, the two missing drafts are posted
        // as 12 and 13, and then the three tasks get their dependency patches.
        QCOMPARE(practice.writes(), (QStringList{u"PATCH /api/odata/Work/7"_s, u"PATCH /api/odata/Task/11"_s,
                                                 u"POST /api/odata/Task"_s, u"POST /api/odata/Task"_s,
                                                 u"PATCH /api/odata/Task/11"_s, u"PATCH /api/odata/Task/12"_s,
                                                 u"PATCH /api/odata/Task/13"_s}));
        QCOMPARE(plan.tasks.at(2).id, std::optional<QString>(u"13"_s));
    }

    void createdWithoutReadableIdMarksThePlan() {
        SignedInPractice practice;
        run(practice.controller->initialize());
        // A location on another host names no id of ours.
        practice.fake.enqueue(
            "POST", u"/api/odata/WorkTemplate"_s,
            FakeAnswer{.status = 201,
                       .headers = {{"Location", "https://elsewhere.example/api/odata/WorkTemplate(4)"}}});
        WorkPlan plan(std::nullopt, map({{u"Name"_s, u"Monthly"_s}}));
        QCOMPARE(
            failureMessage(practice.controller->saveWorkPlan(testing::borrowed(plan), true)),
            u"The template was saved, but the server did not return its ID. Close this form and refresh before continuing."_s);
        // The record exists but its id is unknown, so the plan itself carries the flag here, where
        // a task would mark its draft. The template is not added to the held list.
        QVERIFY(plan.creationUnidentified);
        QVERIFY(practice.controller->workTemplates().isEmpty());
    }

    void defaultTemplateClearsOtherDefaults() {
        SignedInPractice practice;
        run(practice.controller->initialize());
        auto& fake = practice.fake;
        fake.enqueue(
            "GET", u"/api/odata/WorkTemplate"_s,
            FakeAnswer::json(
                200, "[{\"Oid\":1,\"Name\":\"zeta\",\"IsDefault\":true},{\"Oid\":2,\"Name\":\"Alpha\"}]"));
        // The held list tells the save which other templates are default, so it must be loaded
        // first; the save sends no GET of its own.
        run(practice.controller->loadWorkTemplates());
        fake.enqueue("POST", u"/api/odata/WorkTemplate"_s, FakeAnswer::json(201, created(3)));
        fake.enqueue("PATCH", u"/api/odata/WorkTemplate/1"_s, FakeAnswer{.status = 204});
        fake.clearRequests();

        WorkPlan plan(std::nullopt, map({{u"Name"_s, u"beta"_s}, {u"IsDefault"_s, true}}));
        run(practice.controller->saveWorkPlan(testing::borrowed(plan), true));
        // Template 1 loses its flag through a patch with that one field. Template 2 was not
        // default and gets no request.
        QCOMPARE(practice.writes(),
                 (QStringList{u"POST /api/odata/WorkTemplate"_s, u"PATCH /api/odata/WorkTemplate/1"_s}));
        QCOMPARE(practice.writeBody(1), map({{u"IsDefault"_s, false}}));
        QStringList held;
        for (const WorkTemplate& workTemplate : practice.controller->workTemplates())
            held.append(workTemplate.label() + (workTemplate.isDefault() ? u"*"_s : u""_s));
        // The new template takes its place by label between the two held ones, and the star has
        // moved from zeta to beta.
        QCOMPARE(held, (QStringList{u"Alpha"_s, u"beta*"_s, u"zeta"_s}));
        // A template save reloads no records.
        QCOMPARE(fake.requests().size(), 2);
    }

    void concurrentTemplateLoadsShareOneRequestAndFollowTaskPages() {
        SignedInPractice practice;
        auto& fake = practice.fake;
        FakeAnswer templates =
            FakeAnswer::json(200, "{\"value\":[{\"Oid\":3,\"Name\":\"Monthly\",\"Tasks\":[{\"Oid\":21,"
                                  "\"Position\":0,\"Name\":\"First\"}],"
                                  "\"Tasks@odata.nextLink\":\"WorkTemplate(3)/Tasks?$skip=1\"}]}");
        templates.delay = std::chrono::milliseconds(50);
        fake.enqueue("GET", u"/api/odata/WorkTemplate"_s, templates);
        fake.enqueue("GET", u"/api/odata/WorkTemplate(3)/Tasks"_s,
                     FakeAnswer::json(200, "[{\"Oid\":22,\"Position\":1,\"Name\":\"Second\"}]"));
        int notifications = 0;
        connect(practice.controller.get(), &PracticeController::changed, [&] { ++notifications; });

        QCoro::Task<QList<WorkTemplate>> first = practice.controller->loadWorkTemplates();
        // Passing true does not start a second request while one is under way. Both tasks are
        // started before run() waits on either, and the delayed answer keeps the first load open
        // meanwhile.
        QCoro::Task<QList<WorkTemplate>> second = practice.controller->loadWorkTemplates(true);
        const QList<WorkTemplate> a = run(std::move(first));
        const QList<WorkTemplate> b = run(std::move(second));

        // One request for the list and one for the linked task page. The relative link is resolved
        // beneath /api/odata/, and its $ arrives encoded as %24.
        QCOMPARE(fake.requests().size(), 2);
        QCOMPARE(fake.requests().at(1).path, u"/api/odata/WorkTemplate(3)/Tasks"_s);
        QVERIFY(fake.requests().at(1).query.contains("%24skip=1"));
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.first().json(), a.first().json());
        // The linked page is appended to the inline tasks, 1 + 1 = 2, and the followed link is
        // removed from the record.
        QCOMPARE(a.first().tasks().size(), 2);
        QCOMPARE(a.first().tasks().at(1).value(u"Name"_s), QCborValue(u"Second"_s));
        QVERIFY(!a.first().json().contains(u"Tasks@odata.nextLink"_s));
        QVERIFY(practice.controller->templatesLoaded());
        QCOMPARE(notifications, 1);

        // Loaded once: later calls answer from the held list.
        run(practice.controller->loadWorkTemplates());
        QCOMPARE(fake.requests().size(), 2);
    }

    void templateTaskPageOnAnotherOriginFailsTheLoad() {
        SignedInPractice practice;
        practice.fake.enqueue(
            "GET", u"/api/odata/WorkTemplate"_s,
            FakeAnswer::json(
                200, "[{\"Oid\":3,\"Tasks\":[],\"Tasks@odata.nextLink\":\"https://elsewhere.example/x\"}]"));
        // Stays empty if nothing is thrown, so the comparison below also fails when the load
        // succeeds.
        QString message;
        try {
            run(practice.controller->loadWorkTemplates());
        } catch (const ApiException& error) {
            message = error.message();
        }
        QCOMPARE(message, u"The API returned an invalid page address."_s);
        // The address on another origin is refused before a request goes out, and one bad link
        // fails the whole load instead of leaving a template with part of its tasks.
        QCOMPARE(practice.fake.requests().size(), 1);
        QVERIFY(!practice.controller->templatesLoaded());
    }
};

QTEST_GUILESS_MAIN(WorkPlanSaveTest)
#include "tst_work_plan_save.moc"
