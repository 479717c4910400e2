// A client window's controller against the real main window host, over the real window manager.

#include <QTest>

#include "core/api_exception.h"
#include "data/email/email_repository.h"
#include "host_fixture.h"
#include "models/practice/work_plan.h"
#include "state/remote_practice_controller.h"
#include "support/fake_email_service.h"
#include "support/working_papers_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::Host;
using testing::PracticeFixture;

namespace {

// The client window's own sign-in state and controller, on a window the host opened.
struct Remote {
    // The controller is built from own.auth, so own is declared first and is destroyed last. The
    // host and window must outlive this struct, which is why the tests create the Host before the
    // Remote.
    Remote(Host& host, engine::Engine& window)
        : own(PracticeFixture::Mode::demo)
        , controller(std::make_unique<RemotePracticeController>(*own.auth, &window, host.main->windowId(),
                                                                host.host->workspaceId())) {}
    ~Remote() { controller->dispose(); }

    PracticeFixture own;
    std::unique_ptr<RemotePracticeController> controller;
};

// Replaces the revision in a real snapshot, so a test can deliver snapshots in whatever order it
// needs without making real changes in between.
QCborMap snapshotOf(const PracticeController& controller, int revision) {
    QCborMap snapshot = controller.windowSnapshot();
    snapshot.insert(u"revision"_s, revision);
    return snapshot;
}

} // namespace

class RemotePracticeControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAsDemoWithNothingHeld();
    void onlyHigherRevisionsApply();
    void initializeAppliesTheMainWindowsSnapshot();
    void anErrorMapIsTheSameApiExceptionAndNoSignOut();
    void aLostMainWindowIsUnavailableAndUnconfirmsAWorkPlanSave();
    void aRefusalIsUnavailable();
    void mailCrossesToTheMainWindowsGate();
    void workingPapersGoThroughTheMainWindow();
};

void RemotePracticeControllerTest::startsAsDemoWithNothingHeld() {
    Host host;
    Remote remote(host, host.opened(0));
    QVERIFY(remote.controller->isDemo());
    QCOMPARE(remote.controller->workingPapersIdentity(), QString());
    // The revision starts below that of the first real snapshot, so the one initialize() fetches,
    // revision 1, counts as newer.
    QCOMPARE(remote.controller->revision(), -1);
    QVERIFY(remote.controller->clients().isEmpty());
    QVERIFY(remote.controller->loading());
}

void RemotePracticeControllerTest::onlyHigherRevisionsApply() {
    PracticeFixture main(PracticeFixture::Mode::signedIn);
    // The answer has to be in place before main.initialize() loads the clients. The title "Eight"
    // later tells this controller's snapshot apart from the host's.
    main.fake.setRouteFallback("GET", u"/api/odata/Client"_s,
                               testing::FakeAnswer::json(200, R"([{"Oid":1,"CompanyName":"Eight"}])"));
    main.initialize();
    Host host;
    Remote remote(host, host.opened(0));
    QSignalSpy changes(remote.controller.get(), &PracticeController::changed);

    // 8 is higher than the starting -1, so the snapshot is applied and changed is emitted once.
    QVERIFY(remote.controller->receiveSnapshot(snapshotOf(*main.controller, 8)));
    QCOMPARE(remote.controller->clients().first().title(), u"Eight"_s);
    // Signed in: not demo, with the user's identity.
    QVERIFY(!remote.controller->isDemo());
    QCOMPARE(remote.controller->workingPapersIdentity(), u"ana"_s);

    // An answer of revision 7 arriving after the push of 8.
    QCborMap older = snapshotOf(*host.practice.controller, 7);
    // Revision 7 is lower than the held 8, and the next one is equal to it. Both are refused,
    // although their content comes from another controller, so the title stays "Eight" and the
    // signal count stays at 1.
    QVERIFY(!remote.controller->receiveSnapshot(older));
    QVERIFY(!remote.controller->receiveSnapshot(snapshotOf(*host.practice.controller, 8)));
    QCOMPARE(remote.controller->clients().first().title(), u"Eight"_s);
    QCOMPARE(changes.size(), 1);

    // The demo flag counts only when exactly true.
    QCborMap textTrue = snapshotOf(*host.practice.controller, 9);
    // The text "true" is not the boolean, so it must not switch the window to demo. The missing
    // identity must read as empty rather than leave "ana" from revision 8 in place.
    textTrue.insert(u"isDemo"_s, u"true"_s);
    textTrue.remove(u"workingPapersIdentity"_s);
    QVERIFY(remote.controller->receiveSnapshot(textTrue));
    QVERIFY(!remote.controller->isDemo());
    QCOMPARE(remote.controller->workingPapersIdentity(), QString());
}

void RemotePracticeControllerTest::initializeAppliesTheMainWindowsSnapshot() {
    Host host;
    Remote remote(host, host.opened(0));
    // Runs the request to the end, so the main window's answer has been applied by the time the
    // revision is read.
    testing::run(remote.controller->initialize());
    QCOMPARE(remote.controller->revision(), 1);
    QVERIFY(remote.controller->isDemo());
    QCOMPARE(remote.controller->clients().size(), host.practice.controller->clients().size());
    // A save runs in the main window and its answer is applied before the save completes.
    const PracticeRecord client = remote.controller->clients().first();
    // The client is copied before the save, since applying the answer replaces the held records.
    // The save moves the revision from 1 to 2, and both controllers must then find the new title
    // under the same id.
    QCborMap values{{u"CompanyName"_s, u"Renamed"_s}};
    testing::run(remote.controller->save(RecordKind::client, values, client.id()));
    QCOMPARE(remote.controller->revision(), 2);
    QCOMPARE(remote.controller->find(RecordKind::client, client.id())->title(), u"Renamed"_s);
    QCOMPARE(host.practice.controller->find(RecordKind::client, client.id())->title(), u"Renamed"_s);
}

void RemotePracticeControllerTest::anErrorMapIsTheSameApiExceptionAndNoSignOut() {
    Host host(PracticeFixture::Mode::signedIn);
    // Saving client 7 with an id becomes a PATCH in the main window, and this answer makes it fail
    // there. The status code has to survive the trip back through the window messages.
    host.practice.fake.setRouteFallback("PATCH", u"/api/odata/Client/7"_s,
                                        testing::FakeAnswer::json(401, R"({"error": "expired"})"));
    Remote remote(host, host.opened(0));
    testing::run(remote.controller->initialize());
    const auto failed = testing::failureOf(remote.controller->save(RecordKind::client, {}, u"7"_s));
    QVERIFY(failed);
    QCOMPARE(failed->statusCode(), std::optional<int>(401));
    QVERIFY(failed->errors().isEmpty());
    // The 401 rule ran in the main window only; the client window stays in its demo state.
    QVERIFY(remote.own.auth->isDemo());
}

void RemotePracticeControllerTest::aLostMainWindowIsUnavailableAndUnconfirmsAWorkPlanSave() {
    Host host;
    Remote remote(host, host.opened(0));
    // The window is closed after the remote controller has taken its id, so later requests are
    // addressed to a window that is gone.
    host.manager().closeWindow(host.main->windowId());

    const auto refresh = testing::failureOf(remote.controller->refresh());
    QVERIFY(refresh);
    QCOMPARE(refresh->message(), RemotePracticeController::unavailableMessage());

    auto plan = std::make_shared<WorkPlan>(std::nullopt, QCborMap{{u"Title"_s, u"Year end"_s}});
    const auto save = testing::failureOf(remote.controller->saveWorkPlan(plan));
    QVERIFY(save);
    // An unanswered save may or may not have been carried out, unlike a failed refresh, which
    // changes nothing. It therefore gets its own message, and the plan refuses a retry that could
    // store the work twice.
    QCOMPARE(
        save->message(),
        u"The main workspace did not confirm the save. Close this form and refresh before continuing."_s);
    QVERIFY(!plan->canRetry());
}

void RemotePracticeControllerTest::aRefusalIsUnavailable() {
    Host host;
    Remote remote(host, host.opened(0));
    // Here the main window stays open but its host has stopped serving. The caller sees the same
    // message as when the window is gone.
    host.host->dispose();
    const auto failed = testing::failureOf(remote.controller->accountingStatus(u"1"_s));
    QVERIFY(failed);
    QCOMPARE(failed->message(), RemotePracticeController::unavailableMessage());
}

// The client window's repository forwards every request, the largest amount exactly as well.
void RemotePracticeControllerTest::workingPapersGoThroughTheMainWindow() {
    Host host(PracticeFixture::Mode::signedIn);
    // The check is installed on the main window's services, not on the client window's own, so the
    // forwarded requests are judged where they are carried out.
    host.practice.auth->services().gateChecks.setWorkingPapersCheck(
        &WorkingPapersRepository::validateRequest);
    testing::FakeWorkingPapersService papers(host.practice.fake);
    const auto s = papers.scenario({.entries = 60, .items = 2, .mappings = 2, .journals = 1, .prior = true});
    Remote remote(host, host.opened(0));

    const WorkingPaperFile file = testing::run(remote.controller->workingPapers().load(s.file, s.client));
    QCOMPARE(file.entries().size(), 60);
    QCOMPARE(file.items().size(), 2);
    QVERIFY(file.prior());
    QCOMPARE(file.balances().size(), 61);

    // The amount is 9007199254740991 cents, which is 2 to the 53rd minus 1. Dividing by 100 gives
    // 90071992547409.91, and any rounding while the body crosses the windows would show in its
    // last digits.
    const QCborMap body{
        {u"WorkingPaper@odata.bind"_s, WorkingPapersRepository::bind(u"WorkingPapers"_s, s.file)},
        {u"AccountCode"_s, u"7000"_s},
        {u"DebitAmount"_s, wpAmountValue(wpMaxCents)}};
    testing::run(remote.controller->workingPapers().create(u"TrialBalanceEntries"_s, body));
    QVERIFY(papers.writeBody(0).contains("\"DebitAmount\":90071992547409.91"));

    // Client is not a working papers collection, so the list is refused, and the refusal's own
    // text must arrive instead of the general unavailable message.
    const auto refused = testing::failureOf(remote.controller->workingPapers().list(u"Client"_s));
    QCOMPARE(refused->message(), u"Invalid working papers request."_s);
}

// The generated code needs just the slot declarations in the class, so a slot may be defined below
// the moc include.
QTEST_MAIN(RemotePracticeControllerTest)
#include "tst_remote_practice_controller.moc"

// A client window's e-mail request runs in the main window, behind its allow-list: an attachment
// comes back as the same bytes, and a settings body reaches the service as it was sent.
void RemotePracticeControllerTest::mailCrossesToTheMainWindowsGate() {
    Host host(PracticeFixture::Mode::signedIn);
    host.practice.auth->services().gateChecks.setEmailCheck(&EmailRepository::validateRequest);
    testing::FakeEmailService email(host.practice.fake);
    const QString message = testing::FakeEmailService::guid(1);
    const QString attachment = testing::FakeEmailService::guid(2);
    // The length is given because the data holds a zero byte, where a plain string would end. The
    // header with its line break is 9 bytes and the three binary ones make 12.
    const QByteArray pdf("%PDF-1.7\n\x00\x01\xff", 12);
    email.setAttachment(message, attachment, pdf);
    Remote remote(host, host.opened(0));
    testing::run(remote.controller->initialize());

    QCOMPARE(testing::run(remote.controller->email().attachment(message, attachment)), pdf);
    // The password has spaces at both ends and in the middle, so trimming or collapsing them on
    // the way would make the body comparison fail.
    const QCborMap settings{{u"address"_s, u"office@x.ca"_s}, {u"password"_s, u" pass word "_s}};
    testing::run(remote.controller->email().saveSettings(settings));
    QCOMPARE(testing::failureMessage(
                 remote.controller->emailRequest(u"DELETE"_s, u"/api/Email/Drafts/"_s + message)),
             u"This email operation is not available."_s);
    // The refused DELETE is missing from the log: it was stopped before it reached the service.
    // The settings request is second, so its body is at index 1.
    QCOMPARE(email.log(),
             (QStringList{u"GET /api/Email/Messages/"_s + message + u"/Attachments/"_s + attachment,
                          u"PUT /api/Email/Settings"_s}));
    QCOMPARE(email.body(1), QCborValue(settings));
}
