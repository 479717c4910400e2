/*
 * Checks what the settings page shows and does for an account, a practice connection and a list of
 * saved workspaces. Most tests build a page over a fixture's controller and auth object, change
 * what the fake service answers or what the controller holds, and then read the page's texts,
 * cards and buttons. An answer has to be in place before the sign-in or load that asks for it. One
 * test goes through the application root instead, because replacing the shell happens there and
 * not on the page.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/auth/add_workspace_dialog.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/surface_card.h"
#include "ui/shell/held_records.h"
#include "ui/shell/practice_shell.h"
#include "ui/shell/workspace_page.h"
#include "ui/tessaline.h"
#include "ui/workspace/settings/settings_page.h"

using namespace Qt::StringLiterals;
using app::PracticeSession;
using app::SettingsPage;
using testing::FakeAnswer;
using testing::Held;
using testing::PracticeFixture;

namespace {

// The sign-in tests queue their token answer under this path.
const QString signInPath = u"/api/Authentication/AuthenticateWithUserId"_s;

// Builds a sign-in answer whose token has three parts joined by dots, as a JWT has. Only the
// middle part carries data, so "h" and "s" merely fill the other two places.
FakeAnswer tokenAnswer(const QByteArray& user) {
    // The expiry is counted from the present, 7200 seconds or two hours ahead, so the token is
    // still valid whenever the test runs.
    const QByteArray claims = "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) +
                              ",\"userName\":\"" + user + "\"}";
    // JWT parts use the URL alphabet of Base64 and leave out the trailing "=" signs.
    return FakeAnswer::json(
        200, "{\"Token\":\"h." +
                 claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s\"}");
}

// Only the role and the expiry vary. The fixed values come back in the expected texts: "Ana" and
// "Lee" as the account name "Ana Lee", and "Lee Accounting" in the practice row.
PracticeSession sessionOf(const QString& role, std::optional<QDateTime> expires) {
    return PracticeSession(u"tok"_s, u"u-1"_s, u"ana@co.example"_s, u"Ana"_s, u"Lee"_s, u"Lee Accounting"_s,
                           role, std::move(expires));
}

// A settings page as a window over the fixture's controller.
struct Settings {
    explicit Settings(PracticeFixture::Mode mode = PracticeFixture::Mode::signedIn,
                      const PracticeSession& session = PracticeFixture::session(), int width = 1000)
        : practice(mode, nullptr, session) {
        page = std::make_unique<SettingsPage>(practice.controller.get(), practice.auth.get());
        app::applyPracticeTheme(page.get());
        page->resize(width, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    // Signs in through the fake service and keeps the session.
    void signIn(const QByteArray& user, const QString& company) {
        // The answer is queued before signIn, whose request takes it.
        practice.fake.enqueue("POST", signInPath, tokenAnswer(user));
        QVERIFY(testing::run(practice.auth->signIn(QString::fromLatin1(user), u"pw"_s, company, true)));
    }

    // Declared before the page, so it is destroyed after it. The page holds plain pointers to this
    // fixture's controller and auth object and must not outlive them.
    PracticeFixture practice;
    std::unique_ptr<SettingsPage> page;
};

} // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demoCards() {
        Settings settings(PracticeFixture::Mode::demo);
        SettingsPage* page = settings.page.get();
        QCOMPARE(page->accountName(), u"Avery Chen"_s);
        QCOMPARE(page->accountLine(), u"Demo practice"_s);
        QCOMPARE(page->accountRows(), QStringList{u"Practice: Chen & Partners Accounting"_s});
        QCOMPARE(page->signOutButton()->text(), u"Leave demo & sign in"_s);
        QCOMPARE(page->badge(), u"Demo"_s);
        QCOMPARE(page->practiceLine(), u"A space to look around."_s);
        QCOMPARE(page->practiceSentence(),
                 u"These are sample clients and records. Your changes stay in this preview "
                 u"and reset when you leave it."_s);
        QCOMPARE(page->syncLine(), u"Waiting for first sync"_s);
        QVERIFY(page->noWorkspaces()->isVisible());
        // Nothing has been loaded up to here, so the line above still waits for a first sync. The
        // load changes its wording.
        testing::run(settings.practice.controller->initialize());
        QVERIFY(page->syncLine().startsWith(u"Preview opened "_s));
        QCOMPARE(page->counters().size(), 4);
        // toInt gives 0 for text that is no number, so this also shows that the counter is
        // numeric.
        QVERIFY(page->counters().first().toInt() > 0);
    }

    void accountRows_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QDateTime>("expires");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no role, no expiry")
            << QString() << QDateTime() << QStringList{u"Practice: Lee Accounting"_s};
        // The time is built as local 14:05 and then turned into UTC. The page has to turn it back
        // to show "2:05 PM", and the row holds in whatever time zone the test runs.
        QTest::newRow("role and a local expiry")
            << u"Partner"_s << QDateTime(QDate(2030, 3, 3), QTime(14, 5)).toUTC()
            << QStringList{u"Practice: Lee Accounting"_s, u"Role: Partner"_s,
                           u"Session ends: Mar 3, 2:05 PM"_s};
    }
    void accountRows() {
        QFETCH(QString, role);
        QFETCH(QDateTime, expires);
        QFETCH(QStringList, rows);
        // A table cell cannot be left out, so an invalid QDateTime stands for a session without an
        // expiry.
        Settings settings(PracticeFixture::Mode::signedIn,
                          sessionOf(role, expires.isValid() ? std::optional(expires) : std::nullopt));
        QCOMPARE(settings.page->accountRows(), rows);
        QCOMPARE(settings.page->accountName(), u"Ana Lee"_s);
        QCOMPARE(settings.page->accountLine(), u"ana@co.example"_s);
        QCOMPARE(settings.page->signOutButton()->text(), u"Sign out of this practice"_s);
    }

    void connectionFollowsTheLoads() {
        Settings settings;
        SettingsPage* page = settings.page.get();
        QCOMPARE(page->practiceLine(), u"127.0.0.1"_s);
        QCOMPARE(page->practiceSentence(),
                 u"Your clients, work, tasks, and invoices stay in sync with this practice."_s);
        // One failing list is enough for "Needs attention", while the client that did load is
        // still counted: the counters read 1, 0, 0, 0.
        settings.practice.fake.setRouteFallback("GET", u"/api/odata/Task"_s, FakeAnswer::json(500, "{}"));
        settings.practice.fake.setRouteFallback(
            "GET", u"/api/odata/Client"_s, FakeAnswer::json(200, R"([{"Oid": 1, "CompanyName": "Acme"}])"));
        testing::run(settings.practice.controller->initialize());
        QCOMPARE(page->badge(), u"Needs attention"_s);
        QCOMPARE(page->counters(), (QStringList{u"1"_s, u"0"_s, u"0"_s, u"0"_s}));
        // Replaces the failing answer for the same route, so the refresh can succeed and the badge
        // can recover.
        settings.practice.fake.setRouteFallback("GET", u"/api/odata/Task"_s, FakeAnswer::json(200, "[]"));
        testing::run(settings.practice.controller->refresh());
        QCOMPARE(page->badge(), u"Connected"_s);
        QVERIFY(page->syncLine().startsWith(u"Last synced "_s));
    }

    void refreshIsDisabledWhileOneRuns() {
        Settings settings;
        Held held;
        held.refreshing = true;
        // No load runs here. The controller is given a refreshing state and then the opposite one,
        // and the button has to follow in both directions.
        testing::hold(*settings.practice.controller, held);
        QVERIFY(!settings.page->refreshButton()->isEnabled());
        held.refreshing = false;
        testing::hold(*settings.practice.controller, held);
        QVERIFY(settings.page->refreshButton()->isEnabled());
    }

    void savedWorkspaces() {
        Settings settings;
        QVERIFY(settings.page->noWorkspaces()->isVisible());
        settings.signIn("ana", u"First Co"_s);
        // The second sign-in becomes the active workspace. The rows keep the order of signing in,
        // so the first one offers a switch and the second carries the active mark.
        settings.signIn("bo", u"Second Co"_s);
        QVERIFY(settings.page->noWorkspaces()->isHidden());
        const QList<QWidget*> rows = settings.page->workspaceRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(testing::accessibleName(rows.at(0)), u"First Co"_s);
        QVERIFY(rows.at(0)->findChild<app::DecorationIcon*>(u"workspace-switch"_s));
        QVERIFY(rows.at(1)->findChild<app::DecorationIcon*>(u"workspace-active"_s));
    }

    void twoColumnsFrom900() {
        // 900 is the narrowest width with two columns. One pixel less stacks the cards in the
        // order account, practice, workspaces.
        Settings settings(PracticeFixture::Mode::signedIn, PracticeFixture::session(), 900);
        QVERIFY(settings.page->twoColumns());
        QCOMPARE(settings.page->practiceCard()->y(), settings.page->accountCard()->y());
        settings.page->resize(899, 900);
        // Lets the layout work that the resize posted run before positions are read.
        QCoreApplication::processEvents();
        QVERIFY(!settings.page->twoColumns());
        QVERIFY(settings.page->practiceCard()->y() > settings.page->accountCard()->geometry().bottom());
        QVERIFY(settings.page->workspacesCard()->y() > settings.page->practiceCard()->geometry().bottom());
    }

    void everyControlIsNamed() {
        // 1100 and 600 lie on either side of the 900 limit, so both arrangements are checked for
        // unnamed controls.
        for (const int width : {1100, 600}) {
            Settings settings(PracticeFixture::Mode::signedIn, sessionOf(u"Partner"_s, std::nullopt), width);
            settings.signIn("ana", u"First Co"_s);
            QCOMPARE(testing::unnamedControls(settings.page.get()), QStringList());
            // Pictures are written only when this variable names a folder, one per width, such as
            // "settings-1100.png".
            const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
            if (!shots.isEmpty()) {
                // Makes the page as tall as the scrolled content, so that the picture is not cut
                // off at the visible part.
                settings.page->resize(width, settings.page->findChild<QScrollArea*>()->widget()->height());
                QCoreApplication::processEvents();
                settings.page->grab().save(shots + u"/settings-"_s + QString::number(width) + u".png"_s);
            }
        }
    }

    // Through the application root: tapping a saved workspace switches to it and the root builds
    // a new shell for it.
    void tappingAWorkspaceSwitchesTheShell() {
        testing::FakeService service;
        // The four lists are answered as empty, so a shell can load without any records.
        for (const QString& set : {u"Client"_s, u"Work"_s, u"Task"_s, u"Invoice"_s})
            service.setRouteFallback("GET", u"/api/odata/"_s + set, FakeAnswer::json(200, "[]"));
        testing::MemorySecureStorage storage;
        app::AuthController auth(std::make_unique<app::ApiClient>(service.origin()),
                                 std::make_unique<app::SecureSessionStore>(storage));
        // Built after the service, the storage and the auth object, so it is destroyed first,
        // while the auth object it points to still exists.
        app::Tessaline root(&auth);
        root.resize(1280, 860);
        root.show();
        // "bo" signs in last and is therefore active, which leaves the first row, "ana", as the
        // one to switch to.
        for (const QByteArray& user : {QByteArray("ana"), QByteArray("bo")}) {
            service.enqueue("POST", signInPath, tokenAnswer(user));
            QVERIFY(testing::run(
                auth.signIn(QString::fromLatin1(user), u"pw"_s, u"Co "_s + QString::fromLatin1(user), true)));
        }
        // A QPointer turns null when its object is deleted. This is how the test later sees that
        // the old shell is gone and not just hidden.
        QPointer<app::PracticeShell> shell = root.shell();
        QVERIFY(shell);
        shell->navigate(app::WorkspacePage::settings);
        auto* page = qobject_cast<SettingsPage*>(shell->currentPage());
        QVERIFY(page);
        QCOMPARE(page->workspaceRows().size(), 2);
        QTest::mouseClick(page->workspaceRows().first(), Qt::LeftButton);
        // The switch finishes through the event loop after the click, so the session and the old
        // shell are polled for.
        QTRY_COMPARE(auth.session()->username(), u"ana"_s);
        QTRY_VERIFY(!shell);
        QVERIFY(root.shell());
        // The key joins company and user name with a null character, which marks where one ends
        // and the other begins.
        QCOMPARE(root.shell()->key(), u"Co ana"_s + QChar(u'\0') + u"ana"_s);
    }

    // Signing out from the account card ends the session and forgets it (the root then leaves the
    // shell, as it does for every sign-out).
    void signingOutForgetsTheSession() {
        Settings settings;
        settings.signIn("ana", u"Co"_s);
        // Makes sure something was saved, as the empty list at the end would prove nothing
        // otherwise.
        QCOMPARE(settings.practice.auth->savedSessions().size(), 1);
        QCOMPARE(settings.page->signOutButton()->text(), u"Sign out of this practice"_s);
        QTest::mouseClick(settings.page->signOutButton(), Qt::LeftButton);
        QTRY_VERIFY(!settings.practice.auth->session());
        QVERIFY(settings.practice.auth->savedSessions().isEmpty());
    }

    // "Add a practice" opens the sign-in dialog over the page's window, window-modal.
    void addingAPracticeOpensTheDialog() {
        Settings settings;
        auto* add = settings.page->findChild<QPushButton*>(u"settings-add-practice"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QPointer<app::AddWorkspaceDialog> dialog;
        // Each try looks the dialog up again and keeps what it found in the QPointer, which the
        // later checks use.
        QTRY_VERIFY((dialog = settings.page->findChild<app::AddWorkspaceDialog*>()));
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // The page is the parent, so findChild can reach the dialog although it is a window of its
        // own.
        QCOMPARE(dialog->parentWidget(), settings.page.get());
        dialog->reject();
        // After a rejection the dialog is deleted, possibly on a later turn of the event loop, so
        // this polls until the pointer is null.
        QTRY_VERIFY(!dialog);
    }
};

QTEST_MAIN(SettingsPageTest)
#include "tst_settings_page.moc"
