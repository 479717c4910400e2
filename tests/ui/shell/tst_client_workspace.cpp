// A client's workspace on a test engine, over a controller whose link checks and API key dialog
// the test answers.

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/api_exception.h"
#include "core/completion.h"
#include "engine/engine.h"
#include "support/accessibility.h"
#include "support/practice_fixture.h"
#include "support/recording_url_opener.h"
#include "support/test_windows.h"
#include "ui/components/inline_notice.h"
#include "ui/shell/client_workspace.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::PracticeFixture;

namespace {

// A controller whose link checks wait for the test's answer.
class ScriptedLink : public PracticeController {
public:
    // One link check in progress. It is shared between the waiting coroutine and the test, which
    // fills in the status or failure and then completes it.
    struct Check {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        ClientAccountingStatus status;
        std::optional<QString> failure;
    };

    using PracticeController::PracticeController;

    // Read from a plain field, so a test can choose demo mode without a different sign-in.
    bool isDemo() const override { return demo; }
    QCoro::Task<ClientAccountingStatus> accountingStatus(QString) override {
        auto check = std::make_shared<Check>();
        // Added before the wait, so the length of the list is the number of checks asked so far,
        // answered or not.
        checks.append(check);
        co_await Completion::wait(check->done);
        // Looked at only after the wait ends. A failure reaches the caller as the exception a
        // failed request would raise, and otherwise the status is returned.
        if (check->failure)
            throw ApiException(*check->failure);
        co_return check->status;
    }

    // Answers the newest check, so one must have been asked already. The status is written before
    // completing, because the waiting coroutine reads it as soon as it resumes.
    void answer(bool linked, bool registered = false) {
        checks.last()->status = ClientAccountingStatus{linked, registered, u"Acme Books"_s};
        checks.last()->done->complete();
    }
    // The counterpart of answer() for a check that fails, with the same order: first the message,
    // then the completion.
    void fail(const QString& message) {
        checks.last()->failure = message;
        checks.last()->done->complete();
    }

    bool demo = false;
    QList<std::shared_ptr<Check>> checks;
};

// The workspace in a shown window, with its first link check already waiting once construction
// ends. Tests can therefore call answer() or fail() straight away.
class Workspace {
public:
    explicit Workspace(bool demo = false, bool showSections = true)
        : practice(PracticeFixture::Mode::demo)
        , engine(testing::makeTestEngine()) {
        controller = std::make_unique<ScriptedLink>(*practice.auth);
        // Set before the workspace is created, so its first look at the controller already sees
        // the right mode.
        controller->demo = demo;
        const PracticeRecord client(RecordKind::client,
                                    QCborMap{{u"Oid"_s, u"7"_s}, {u"CompanyName"_s, u"Acme"_s}});
        workspace = new ClientWorkspace(controller.get(), client, {}, true, showSections);
        // Stands in for the API key dialog. It counts how often it is opened, stays open until the
        // test completes keyDialog, and then reports keySaved as the outcome.
        workspace->setKeyEntry(
            [this](QWidget*, PracticeRecord, PracticeController*, bool) -> QCoro::Task<bool> {
                ++keyDialogs;
                // The local copy keeps this dialog's own completion alive, even if keyDialog later
                // points to another one.
                auto closed = keyDialog = std::make_shared<Completion>();
                co_await Completion::wait(closed);
                co_return keySaved;
            });
        engine->setContent(workspace);
        engine->rootView()->resize(1100, 800);
        engine->rootView()->show();
        (void)QTest::qWaitForWindowExposed(engine->rootView());
    }
    ~Workspace() {
        // The order matters: the engine goes while the controller and its open checks still exist,
        // then the waits are released, and the controller is disposed last. Checks a test has
        // already answered are completed a second time here, so complete() has to accept that.
        engine.reset();
        // Checks and dialogs the test left open end now, so nothing waits past the test.
        for (const auto& check : controller->checks)
            check->done->complete();
        if (keyDialog)
            keyDialog->complete();
        // Lets resumed coroutines run to their end before the controller is disposed.
        QCoreApplication::processEvents();
        controller->dispose();
    }

    // Null when there is no such button, which is how tests see that a section is not offered.
    QPushButton* button(const QString& name) const { return workspace->findChild<QPushButton*>(name); }
    // False both for a widget that is hidden and for one that was never created. Visibility is
    // judged relative to the workspace, so the state of the window around it plays no part.
    bool shows(const QString& name) const {
        QWidget* widget = workspace->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(workspace);
    }
    // Call this only while the set-up notice exists, since the lookup result is used directly.
    QString notice() const { return workspace->findChild<InlineNotice*>(u"link-notice"_s)->message(); }
    // Closes the open key dialog, saved or not, and waits for the workspace to take it in.
    void closeKeyDialog(bool saved) {
        // Set before completing, because the dialog coroutine reads it on waking.
        keySaved = saved;
        keyDialog->complete();
        QTRY_VERIFY(!workspace->state().keyDialogOpen);
    }
    // The toast is looked up from the top-level window because it is not sought inside the
    // workspace. An empty string means that none is showing, so callers can poll until the text
    // arrives.
    QString toast() const {
        QWidget* bubble = engine->rootView()->window()->findChild<QWidget*>(u"practice-toast"_s);
        return bubble && bubble->isVisible() ? bubble->accessibleName() : QString();
    }

    // Declared before the controller, which is built on its sign-in and so must be destroyed
    // first.
    PracticeFixture practice;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<ScriptedLink> controller;
    ClientWorkspace* workspace = nullptr;
    int keyDialogs = 0;
    bool keySaved = false;
    std::shared_ptr<Completion> keyDialog;
};

} // namespace

class ClientWorkspaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOnDetailsWhileTheFirstCheckRuns();
    void losingTheLinkShowsDetailsAndANewKeyBringsAFreshLedger();
    void registeredButNotLinkedOffersOpenAccounting();
    void demoModeOffersNoSetUp();
    void oneKeyDialogAtATimeDisablesTheSetUp();
    void eachSavedKeyStartsTheAccountingPagesAfresh();
    void withoutTheSectionBarTheNoticeAndPageStillShow();
    void registerOpensTheBrowserAndSaysSo_data();
    void registerOpensTheBrowserAndSaysSo();
};

void ClientWorkspaceTest::startsOnDetailsWhileTheFirstCheckRuns() {
    Workspace fixture;
    QCOMPARE(fixture.workspace->shownSection(), u"details"_s);
    QVERIFY(fixture.button(u"section-details"_s)->isChecked());
    // Accounting comes first in the list, yet details is the section shown at the start. The
    // ledger is left out because no check has confirmed a link yet.
    QCOMPARE(fixture.workspace->presentSections(),
             (QStringList{u"accounting"_s, u"details"_s, u"workingPapers"_s, u"email"_s}));
    QCOMPARE(fixture.button(u"section-gl"_s), nullptr);
    QVERIFY(fixture.shows(u"link-check-progress"_s));
    // A page is created when its section is first shown, so accounting has none at this point.
    QVERIFY(fixture.workspace->page(u"details"_s));
    QCOMPARE(fixture.workspace->page(u"accounting"_s), nullptr);

    // An assistive tool reads the sections as page tabs and opens one by pressing it, as a click does.
    QAccessibleInterface* papers =
        QAccessible::queryAccessibleInterface(fixture.button(u"section-workingPapers"_s));
    QCOMPARE(papers->role(), QAccessible::PageTab);
    QVERIFY(!papers->state().selected);
    QVERIFY(QAccessible::queryAccessibleInterface(fixture.button(u"section-details"_s))->state().selected);
    papers->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(fixture.workspace->shownSection(), u"workingPapers"_s);
    QVERIFY(papers->state().selected);
    QVERIFY(!QAccessible::queryAccessibleInterface(fixture.button(u"section-details"_s))->state().selected);
    // The check is still unanswered here. Its progress is hidden because working papers do not
    // depend on the link, not because it ended.
    QVERIFY(!fixture.shows(u"link-check-progress"_s));
    fixture.controller->answer(false);
    QTRY_VERIFY(!fixture.workspace->state().checking);
    // These two sections stay free of link messages after the answer as well. The set-up appears
    // only on going back to details.
    for (const QString& quiet : {u"workingPapers"_s, u"email"_s}) {
        fixture.workspace->choose(quiet);
        QVERIFY(!fixture.shows(u"link-setup"_s));
        QVERIFY(!fixture.shows(u"link-check-progress"_s));
    }
    fixture.workspace->choose(u"details"_s);
    QVERIFY(fixture.shows(u"link-setup"_s));
    QCOMPARE(fixture.notice(), u"Quorvane is not set up for this client. Register a Quorvane account in your "
                               u"browser, then enter its API key here to view the ledger and reports."_s);
    QCOMPARE(testing::unnamedControls(fixture.workspace), QStringList());
}

void ClientWorkspaceTest::losingTheLinkShowsDetailsAndANewKeyBringsAFreshLedger() {
    Workspace fixture;
    fixture.controller->answer(true);
    QTRY_VERIFY(fixture.button(u"section-gl"_s));
    QCOMPARE(fixture.button(u"section-gl"_s)->text(), u"GL"_s);
    QCOMPARE(fixture.button(u"section-gl"_s)->toolTip(), u"General ledger"_s);
    fixture.button(u"section-gl"_s)->click();
    // Becomes null when the page is deleted, which lets the test tell a destroyed ledger from a
    // hidden one.
    QPointer<QWidget> ledger = fixture.workspace->page(u"gl"_s);
    QVERIFY(ledger && ledger->isVisible());
    QVERIFY(!fixture.shows(u"link-setup"_s));

    fixture.workspace->checkConnection();
    fixture.controller->answer(false);
    QTRY_COMPARE(fixture.workspace->shownSection(), u"details"_s);
    QVERIFY(fixture.button(u"section-details"_s)->isChecked());
    // The state keeps the section the user chose, while shownSection() gives the one that can be
    // shown now. The difference is what brings the ledger back by itself once the link returns.
    QCOMPARE(fixture.workspace->state().section, u"gl"_s);
    QTRY_VERIFY(ledger.isNull());

    fixture.button(u"enter-api-key"_s)->click();
    fixture.closeKeyDialog(true);
    // A saved key raises the generation, here from 0 to 1, and starts another check.
    QCOMPARE(fixture.workspace->state().generation, 1);
    QTRY_COMPARE(fixture.toast(), u"Quorvane API key saved for this client."_s);
    // One check from the start, one from checkConnection() and one after the saved key.
    QCOMPARE(fixture.controller->checks.size(), 3);
    fixture.controller->answer(true);
    QTRY_COMPARE(fixture.workspace->shownSection(), u"gl"_s);
    QVERIFY(fixture.workspace->page(u"gl"_s));
}

void ClientWorkspaceTest::registeredButNotLinkedOffersOpenAccounting() {
    Workspace fixture;
    // An account exists but has no working key, so the set-up offers Accounting in place of
    // registration.
    fixture.controller->answer(false, true);
    QTRY_VERIFY(fixture.shows(u"link-setup"_s));
    QCOMPARE(fixture.notice(), u"A Quorvane account is registered for this client. Enter its API key or open "
                               u"Accounting to finish connecting."_s);
    QVERIFY(fixture.shows(u"open-accounting"_s));
    QVERIFY(fixture.shows(u"enter-api-key"_s));
    QVERIFY(fixture.shows(u"check-again"_s));
    QVERIFY(!fixture.shows(u"register-quorvane"_s));
    QVERIFY(!fixture.shows(u"change-api-key"_s));
    fixture.button(u"open-accounting"_s)->click();
    // The accounting section opens although the client is not linked.
    QCOMPARE(fixture.workspace->shownSection(), u"accounting"_s);
    QVERIFY(fixture.workspace->page(u"accounting"_s));
}

void ClientWorkspaceTest::demoModeOffersNoSetUp() {
    Workspace fixture(true);
    fixture.controller->answer(false);
    QTRY_VERIFY(fixture.shows(u"link-setup"_s));
    QCOMPARE(fixture.notice(), u"Sign in and link this client to Quorvane to view the ledger and reports."_s);
    // The notice is shown without actions, because demo mode has no account to register or
    // connect.
    for (const QString& name :
         {u"open-accounting"_s, u"register-quorvane"_s, u"enter-api-key"_s, u"check-again"_s})
        QVERIFY2(!fixture.shows(name), qPrintable(name));
    fixture.workspace->checkConnection();
    fixture.controller->fail(u"Quorvane could not be reached."_s);
    QTRY_VERIFY(fixture.shows(u"link-error"_s));
    // A failed check still reports its error in demo mode, but without the key button that
    // accompanies it otherwise.
    QVERIFY(!fixture.shows(u"change-api-key"_s));
}

void ClientWorkspaceTest::oneKeyDialogAtATimeDisablesTheSetUp() {
    Workspace fixture;
    fixture.controller->answer(false);
    QTRY_VERIFY(fixture.shows(u"link-setup"_s));
    fixture.button(u"enter-api-key"_s)->click();
    // The first click disabled the button, and click() on a disabled button does nothing, so a
    // second dialog never opens.
    fixture.button(u"enter-api-key"_s)->click();
    QCOMPARE(fixture.keyDialogs, 1);
    for (const QString& name : {u"register-quorvane"_s, u"enter-api-key"_s, u"check-again"_s})
        QVERIFY2(!fixture.button(name)->isEnabled(), qPrintable(name));
    fixture.closeKeyDialog(false);
    QVERIFY(fixture.button(u"enter-api-key"_s)->isEnabled());
    // Closing without saving leaves the generation alone, so the pages would not be rebuilt.
    QCOMPARE(fixture.workspace->state().generation, 0);

    // A failed check: the error with "Try again", and "Change API key", which its dialog disables.
    fixture.workspace->checkConnection();
    fixture.controller->fail(u"Quorvane could not be reached."_s);
    QTRY_VERIFY(fixture.shows(u"link-error"_s));
    QCOMPARE(fixture.workspace->findChild<InlineNotice*>(u"link-error"_s)->message(),
             u"Quorvane could not be reached."_s);
    QVERIFY(fixture.shows(u"change-api-key"_s));
    fixture.button(u"change-api-key"_s)->click();
    QVERIFY(!fixture.button(u"change-api-key"_s)->isEnabled());
    // Trying again does not touch the key, so it stays available while the key dialog is open.
    QVERIFY(fixture.button(u"link-try-again"_s)->isEnabled());
    fixture.button(u"link-try-again"_s)->click();
    // The start, checkConnection() and "Try again" make three. The dialog cancelled earlier
    // therefore asked for no check.
    QCOMPARE(fixture.controller->checks.size(), 3);
    fixture.closeKeyDialog(false);
}

void ClientWorkspaceTest::eachSavedKeyStartsTheAccountingPagesAfresh() {
    Workspace fixture;
    fixture.controller->answer(true);
    QTRY_VERIFY(fixture.button(u"section-taxSlips"_s));
    fixture.button(u"section-taxSlips"_s)->click();
    QPointer<QWidget> first = fixture.workspace->page(u"taxSlips"_s);
    QVERIFY(first);
    // Two rounds show that a second key counts as much as the first: the generation goes from 0 to
    // 1 to 2. Each round answers the check its own key caused and waits for it to settle before
    // the next.
    for (int saved = 1; saved <= 2; ++saved) {
        fixture.button(u"change-api-key"_s)->click();
        fixture.closeKeyDialog(true);
        fixture.controller->answer(true);
        QTRY_VERIFY(!fixture.workspace->state().checking);
    }
    QCOMPARE(fixture.workspace->state().generation, 2);
    // The page was replaced although the section never changed, so nothing read with the old key
    // stays on screen.
    QVERIFY(first.isNull());
    QVERIFY(fixture.workspace->page(u"taxSlips"_s));
    QCOMPARE(fixture.workspace->shownSection(), u"taxSlips"_s);
}

void ClientWorkspaceTest::withoutTheSectionBarTheNoticeAndPageStillShow() {
    // The second argument hides the section bar from the start.
    Workspace fixture(false, false);
    fixture.controller->answer(false);
    QTRY_VERIFY(fixture.shows(u"link-setup"_s));
    QVERIFY(!fixture.shows(u"section-bar"_s));
    QVERIFY(fixture.workspace->page(u"details"_s)->isVisible());
    // The bar can be turned on later without building the workspace again.
    fixture.workspace->setShowSections(true);
    QVERIFY(fixture.shows(u"section-bar"_s));
}

void ClientWorkspaceTest::registerOpensTheBrowserAndSaysSo_data() {
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("toast");
    QTest::newRow("opened")
        << true
        << u"Complete registration in your browser, then return here and enter your Quorvane API key."_s;
    QTest::newRow("failed") << false << u"Unable to open Quorvane registration. Please try again."_s;
}

void ClientWorkspaceTest::registerOpensTheBrowserAndSaysSo() {
    QFETCH(bool, opens);
    QFETCH(QString, toast);
    Workspace fixture;
    fixture.controller->answer(false);
    QTRY_VERIFY(fixture.shows(u"register-quorvane"_s));
    // The test engine's opener records the address instead of starting a browser, and its result
    // decides which toast follows.
    testing::RecordingUrlOpener& opener = testing::TestWindows::urlOpener(*fixture.engine);
    opener.succeeds = opens;
    fixture.button(u"register-quorvane"_s)->click();
    QCOMPARE(opener.opened.size(), 1);
    QCOMPARE(opener.opened.first().scheme(), u"https"_s);
    QCOMPARE(opener.opened.first().path(), u"/RegisterUser"_s);
    QTRY_COMPARE(fixture.toast(), toast);
    // Registration can be started again after either outcome.
    QVERIFY(fixture.button(u"register-quorvane"_s)->isEnabled());
    // Nothing went to a service.
    QCOMPARE(fixture.controller->checks.size(), 1);
}

QTEST_MAIN(ClientWorkspaceTest)
#include "tst_client_workspace.moc"
