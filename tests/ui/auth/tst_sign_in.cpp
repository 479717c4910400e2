/*
 * Exercises sign-in through the form, the screen around it and the add-workspace dialog, with a
 * real AuthController over a fake HTTP service and in-memory storage. A Fixture fills the storage
 * and finishes the controller's initialization before a test builds widgets on it. Tests queue the
 * service's answer before the action that sends the request, then type and click as a user would
 * and wait for the controller or the widgets to change. The service's record of requests shows
 * what was sent, or that nothing was.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api_client.h"
#include "core/clock.h"
#include "data/secure_session_store.h"
#include "state/auth_controller.h"
#include "support/accessibility.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "ui/auth/add_workspace_dialog.h"
#include "ui/auth/sign_in_form.h"
#include "ui/auth/sign_in_screen.h"
#include "ui/auth/welcome_artwork.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/tessaline.h"

using namespace Qt::StringLiterals;
using app::AuthController;
using app::PracticeSession;
using app::SignInForm;
using testing::FakeAnswer;

namespace {

const QString signInPath = u"/api/Authentication/AuthenticateWithUserId"_s;

// Builds a token of three dot-separated parts in which the claims in the middle carry the content:
// an expiry 7200 seconds, two hours, ahead, so it outlasts the test run. The claims use the
// URL-safe base64 alphabet without padding, as JSON web tokens require.
QByteArray token() {
    const QByteArray claims =
        "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) + "}";
    return "h." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s";
}

// A delay keeps the request in flight, which gives a test time to look at the form while signing
// in.
FakeAnswer tokenAnswer(int delayMs = 0) {
    FakeAnswer answer = FakeAnswer::json(200, "{\"Token\":\"" + token() + "\"}");
    answer.delay = std::chrono::milliseconds(delayMs);
    return answer;
}

// The last argument, where showsErrorAndNotice passes a past time, stays empty here.
PracticeSession saved(const QString& company, const QString& user) {
    return PracticeSession(QString::fromLatin1(token()), {}, user, {}, {}, company, {}, std::nullopt);
}

// The controller is declared last and so destroyed first, while the service and storage it works
// with still exist.
struct Fixture {
    testing::FakeService service;
    testing::MemorySecureStorage storage;
    std::unique_ptr<AuthController> auth;

    // Takes the saved sessions and the key of the active one; an empty key means none of them is
    // active. The storage must be filled before initialize reads it, and run blocks until that is
    // done, so widgets built afterwards see the restored state. With no sessions, no entry is
    // written.
    explicit Fixture(const app::StoredSessions& stored = {}) {
        if (!stored.sessions.isEmpty())
            storage.entries.insert(app::SecureSessionStore::entryKey(),
                                   app::SecureSessionStore::encode(stored));
        auth = std::make_unique<AuthController>(std::make_unique<app::ApiClient>(service.origin()),
                                                std::make_unique<app::SecureSessionStore>(storage));
        testing::run(auth->initialize());
    }
};

// A form shown in a themed window, as the application shows it.
struct FormWindow {
    // The form is a child of the window and is deleted with it. Declare a FormWindow after its
    // Fixture, so that the form goes before the controller it points to.
    QWidget window;
    SignInForm* form;

    FormWindow(AuthController* auth, bool adding = false) {
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        form = new SignInForm(auth, adding, {}, &window);
        layout->addWidget(form);
        window.resize(480, 1000);
        window.show();
    }
};

// The images under the node that an assistive tool would announce without a name.
void collectUnnamedImages(QAccessibleInterface* node, QStringList& found) {
    // An invisible node ends the walk for its whole subtree. The null check also covers children
    // that the recursion below receives as null.
    if (!node || !node->isValid() || node->state().invisible)
        return;
    // A name made up of spaces counts as missing. Nodes without a QObject behind them are listed
    // as "?".
    if (node->role() == QAccessible::Graphic && node->text(QAccessible::Name).trimmed().isEmpty())
        found << QString::fromLatin1(node->object() ? node->object()->metaObject()->className() : "?");
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamedImages(node->child(i), found);
}

// The form's controls, found as an assistive tool finds them: by their names.
QLineEdit* usernameField(const QWidget* form) {
    return testing::findAccessible<QLineEdit>(form, u"Username or email"_s);
}
QLineEdit* passwordField(const QWidget* form) {
    return testing::findAccessible<QLineEdit>(form, u"Password"_s);
}
QLineEdit* companyField(const QWidget* form) {
    return testing::findAccessible<QLineEdit>(form, u"Company"_s);
}
// The button's name changes with the state of the password field, so both names are tried.
QToolButton* passwordToggle(const QWidget* form) {
    auto* toggle = testing::findAccessible<QToolButton>(form, u"Show password"_s);
    return toggle ? toggle : testing::findAccessible<QToolButton>(form, u"Hide password"_s);
}
QCheckBox* keepSignedInBox(const QWidget* form) {
    return testing::findAccessible<QCheckBox>(form, u"Keep me signed in"_s);
}
QPushButton* submitButton(const QWidget* form) {
    return testing::findAccessible<QPushButton>(form, u"Sign in to your practice"_s);
}
QPushButton* helpButton(const QWidget* form) {
    return testing::findAccessible<QPushButton>(form, u"Need help?"_s);
}
QPushButton* demoButton(const QWidget* form) {
    return testing::findAccessible<QPushButton>(form, u"Explore a demo practice"_s);
}
// Empty when the form shows no saved sessions; otherwise tests rely on the rows following the
// stored order.
QList<QPushButton*> savedSessionRows(const QWidget* form) {
    return form->findChildren<QPushButton*>(u"saved-session"_s);
}
// The notice and the error are the same widget type and differ in object name, so they are not
// looked up by type alone.
app::InlineNotice* noticeView(const QWidget* form) {
    return form->findChild<app::InlineNotice*>(u"sign-in-notice"_s);
}
app::InlineNotice* errorView(const QWidget* form) {
    return form->findChild<app::InlineNotice*>(u"sign-in-error"_s);
}
// The label is there even when no message shows, so tests check its visibility and not its
// existence.
QLabel* usernameError(const QWidget* form) {
    return form->findChild<QLabel*>(u"sign-in-username-error"_s);
}
QLabel* passwordError(const QWidget* form) {
    return form->findChild<QLabel*>(u"sign-in-password-error"_s);
}

// Null as well when the name belongs to a widget of another type, so a lookup checks the kind of
// control along with its identifier.
template <typename T> T* named(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

} // namespace

class SignInTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsCarryTheirIdentifiers() {
        Fixture f;
        FormWindow w(f.auth.get());
        QVERIFY(named<QLineEdit>(w.form, u"sign-in-username"_s));
        QVERIFY(named<QLineEdit>(w.form, u"sign-in-password"_s));
        QVERIFY(named<QLineEdit>(w.form, u"sign-in-company"_s));
        QVERIFY(named<QPushButton>(w.form, u"sign-in-submit"_s));
        QVERIFY(named<QPushButton>(w.form, u"explore-demo"_s));
        QVERIFY(keepSignedInBox(w.form)->isChecked());
        QCOMPARE(passwordField(w.form)->echoMode(), QLineEdit::Password);
    }

    void checksFieldsOnSubmitOnly() {
        Fixture f;
        FormWindow w(f.auth.get());
        // Queued before the first submit, which must not use it: the field checks stop that
        // attempt before a request is made.
        f.service.enqueue("POST", signInPath, tokenAnswer());
        // Spaces alone count as an empty username, whereas the same three spaces are accepted as a
        // password further down.
        QTest::keyClicks(usernameField(w.form), u"   "_s);
        QVERIFY(!usernameError(w.form)->isVisible());
        QTest::mouseClick(submitButton(w.form), Qt::LeftButton);
        QVERIFY(usernameError(w.form)->isVisible());
        QCOMPARE(usernameError(w.form)->text(), u"Enter your username or email."_s);
        QVERIFY(passwordError(w.form)->isVisible());
        QCOMPARE(passwordError(w.form)->text(), u"Enter your password."_s);
        // Messages stay while typing, until the next submit.
        QTest::keyClicks(usernameField(w.form), u"ana"_s);
        QVERIFY(usernameError(w.form)->isVisible());
        QCOMPARE(f.service.requests().size(), 0);

        QTest::keyClicks(passwordField(w.form), u"   "_s);
        QTest::mouseClick(submitButton(w.form), Qt::LeftButton);
        // The messages go at the moment of the submit, before the answer arrives.
        QVERIFY(!usernameError(w.form)->isVisible());
        QVERIFY(!passwordError(w.form)->isVisible());
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.service.requests().size(), 1);
        // The username field holds "   ana" by now, yet "ana" is sent: the username is trimmed,
        // the password goes out as typed, and an empty company is left out of the body.
        QCOMPARE(f.service.requests().first().body, QByteArray(R"({"UserName":"ana","Password":"   "})"));
    }

    void enterMovesOnThenSubmits() {
        Fixture f;
        FormWindow w(f.auth.get());
        f.service.enqueue("POST", signInPath, tokenAnswer());
        w.window.activateWindow();
        // Keyboard focus needs an active window; without this wait the hasFocus checks could fail
        // for reasons outside the form.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        usernameField(w.form)->setFocus();
        QTest::keyClicks(usernameField(w.form), u"ana"_s);
        QTest::keyClick(usernameField(w.form), Qt::Key_Return);
        QVERIFY(passwordField(w.form)->hasFocus());
        QTest::keyClicks(passwordField(w.form), u"secret"_s);
        QTest::keyClick(passwordField(w.form), Qt::Key_Return);
        QVERIFY(companyField(w.form)->hasFocus());
        // Username and password are both filled here, yet Enter in the password field just moves
        // on to the company.
        QCOMPARE(f.service.requests().size(), 0);
        QTest::keyClicks(companyField(w.form), u"Acme"_s);
        QTest::keyClick(companyField(w.form), Qt::Key_Return);
        QTRY_VERIFY(f.auth->session());
        // The answer holds nothing but a token, so the company in the session comes from the
        // field.
        QCOMPARE(f.auth->session()->company(), u"Acme"_s);
        // After success the password goes; the other texts stay.
        QCOMPARE(passwordField(w.form)->text(), QString());
        QCOMPARE(usernameField(w.form)->text(), u"ana"_s);
        QCOMPARE(companyField(w.form)->text(), u"Acme"_s);
    }

    void disablesControlsWhileSigningIn() {
        Fixture f({{saved(u"Birch"_s, u"bo"_s)}, {}});
        FormWindow w(f.auth.get());
        QCOMPARE(savedSessionRows(w.form).size(), 1);
        // The 300 ms delay holds the attempt open while the disabled controls are checked.
        f.service.enqueue("POST", signInPath, tokenAnswer(300));
        QTest::keyClicks(usernameField(w.form), u"ana"_s);
        QTest::keyClicks(passwordField(w.form), u"pw"_s);
        QTest::mouseClick(submitButton(w.form), Qt::LeftButton);
        // True straight after the click, with no wait: the attempt is marked as running before
        // control returns to the event loop.
        QVERIFY(f.auth->signingIn());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 usernameField(w.form), passwordField(w.form), companyField(w.form), keepSignedInBox(w.form),
                 submitButton(w.form), demoButton(w.form), savedSessionRows(w.form).first()})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // Looking at the password and asking for help do not affect the running request, so these
        // two stay usable.
        QVERIFY(passwordToggle(w.form)->isEnabled());
        QVERIFY(helpButton(w.form)->isEnabled());
        // The button gives up its caption while busy and gets it back once the attempt ends.
        QCOMPARE(submitButton(w.form)->text(), QString());
        // A second press sends nothing.
        w.form->submit();
        // Two routes to a second attempt are tried, a direct call and Enter in the company field.
        // The request count after the wait must still be 1.
        QTest::keyClick(companyField(w.form), Qt::Key_Return);
        // The visibility toggle works while signing in.
        QTest::mouseClick(passwordToggle(w.form), Qt::LeftButton);
        QCOMPARE(passwordField(w.form)->echoMode(), QLineEdit::Normal);
        QCOMPARE(passwordToggle(w.form)->toolTip(), u"Hide password"_s);

        QTRY_VERIFY(!f.auth->signingIn());
        QCOMPARE(f.service.requests().size(), 1);
        QVERIFY(submitButton(w.form)->isEnabled());
        QCOMPARE(submitButton(w.form)->text(), u"Sign in to your practice"_s);
        QVERIFY(usernameField(w.form)->isEnabled());
    }

    void showsErrorAndNotice() {
        // An expired active session leaves a notice at start.
        PracticeSession old(u"a.b.c"_s, {}, u"ana"_s, {}, {}, u"Acme"_s, {},
                            QDateTime::currentDateTimeUtc().addSecs(-10));
        // The expired session is also named as the active one, so initialization tries to restore
        // it and finds that it ran out ten seconds ago.
        Fixture f({{old}, old.key()});
        FormWindow w(f.auth.get());
        QVERIFY(noticeView(w.form)->isVisible());
        QCOMPARE(noticeView(w.form)->message(), u"Your session has expired. Please sign in again."_s);
        QVERIFY(!noticeView(w.form)->isError());
        QVERIFY(!errorView(w.form)->isVisible());

        f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
        QTest::keyClicks(usernameField(w.form), u"ana"_s);
        QTest::keyClicks(passwordField(w.form), u"wrong"_s);
        QTest::mouseClick(submitButton(w.form), Qt::LeftButton);
        // Submitting hides the old notice at once, so it does not stand beside the error that
        // follows.
        QVERIFY(!noticeView(w.form)->isVisible());
        QTRY_VERIFY(errorView(w.form)->isVisible());
        QVERIFY(errorView(w.form)->isError());
        QCOMPARE(errorView(w.form)->message(),
                 u"The username, password, or company is incorrect. Please try again."_s);
        // A failed attempt keeps every field, the password too.
        QCOMPARE(passwordField(w.form)->text(), u"wrong"_s);
        QCOMPARE(usernameField(w.form)->text(), u"ana"_s);
    }

    void savedSessionRowSwitches() {
        const PracticeSession bo = saved(u"Birch & Co"_s, u"bo"_s);
        Fixture f({{saved(u"Acme"_s, u"ana"_s), bo}, {}});
        FormWindow w(f.auth.get());
        QCOMPARE(savedSessionRows(w.form).size(), 2);
        // Index 1 is the second stored session; taking the first would not show that the clicked
        // row decides.
        QPushButton* row = savedSessionRows(w.form).at(1);
        // The row shows its texts in labels. In a button's own caption, the "&" of "Birch & Co"
        // would be taken as a shortcut marker.
        QVERIFY(!row->findChildren<QLabel*>().isEmpty());
        QTest::mouseClick(row, Qt::LeftButton);
        // No sign-in answer is queued, as switching works from the stored session without the
        // password.
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.auth->session()->key(), bo.key());
    }

    void demoButtonEntersDemo() {
        Fixture f;
        FormWindow w(f.auth.get());
        QTest::mouseClick(demoButton(w.form), Qt::LeftButton);
        // Holds right after the click, so entering the demo needs no wait.
        QVERIFY(f.auth->isDemo());
    }

    void helpDialog() {
        Fixture f;
        FormWindow w(f.auth.get());
        QTest::mouseClick(helpButton(w.form), Qt::LeftButton);
        auto* dialog = w.window.findChild<QDialog*>(u"sign-in-help-dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Let’s get you signed in."_s);
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        // Matches the whole text of one label, so splitting or rewording the paragraph fails here.
        QVERIFY(texts.contains(
            u"Use the account provided by your practice administrator. If you need a password reset "
            u"or don’t know your company name, contact your administrator."_s));
        // Turns null when the dialog is deleted, which tells a dialog that was destroyed from one
        // that was merely hidden.
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"sign-in-help-ok"_s), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void addWorkspaceDialogDiffers() {
        Fixture f({{saved(u"Acme"_s, u"ana"_s)}, {}});
        QWidget window;
        app::applyPracticeTheme(&window);
        window.resize(1200, 900);
        window.show();
        // An error left by an earlier attempt.
        f.service.enqueue("POST", signInPath, FakeAnswer::json(500, ""));
        // Goes straight to the controller, with no form involved, so the error is left in shared
        // state before the dialog opens.
        QVERIFY(!testing::run(f.auth->signIn(u"x"_s, u"y"_s, {}, true)));
        QVERIFY(f.auth->error());

        bool closed = false;
        // A coroutine lambda without captures: its arguments are kept in the coroutine's frame,
        // while captures would live in the lambda object. The flag is passed by reference, so it
        // must outlive the task.
        auto run = [](QWidget* w, AuthController* a, bool& done) -> QCoro::Task<> {
            co_await app::showAddWorkspace(w, a);
            done = true;
        };
        auto task = run(&window, f.auth.get(), closed);
        // Opening the dialog has already cleared the old error, before any event is processed.
        QVERIFY(!f.auth->error());
        auto* dialog = window.findChild<app::AddWorkspaceDialog*>(u"add-workspace-dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 470);
        SignInForm* form = dialog->form();
        QVERIFY(form->addingWorkspace());
        QVERIFY(!demoButton(form));
        // One session is stored in this fixture, so the empty list shows that the dialog's form
        // leaves the rows out and not that there was nothing to list.
        QVERIFY(savedSessionRows(form).isEmpty());
        QStringList texts;
        for (QLabel* label : form->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"Another practice.\nSame clarity."_s));
        QVERIFY(texts.contains(u"Sign in with your other practice account."_s));
        QVERIFY(!texts.contains(u"TAKE A LOOK AROUND"_s));

        // A failed attempt shows its error in the dialog.
        f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
        QTest::keyClicks(usernameField(form), u"bo"_s);
        QTest::keyClicks(passwordField(form), u"pw"_s);
        QTest::mouseClick(submitButton(form), Qt::LeftButton);
        QTRY_VERIFY(errorView(form)->isVisible());
        QVERIFY(!noticeView(form)->isVisible());

        f.service.enqueue("POST", signInPath, tokenAnswer());
        // Nothing is typed again: the failed attempt kept both fields, so another click repeats
        // it.
        QTest::mouseClick(submitButton(form), Qt::LeftButton);
        QTRY_VERIFY(f.auth->session() && f.auth->session()->username() == u"bo"_s);
        // Success closes the dialog by itself, which lets the awaiting task run on and set the
        // flag.
        QTRY_VERIFY(closed);
        QCOMPARE(f.auth->session()->username(), u"bo"_s);
    }

    // In the dialog as on the screen: Enter moves on from the username and the password and
    // submits from the company, and never presses another button of the form.
    void enterInTheDialogFollowsTheFormRules() {
        Fixture f;
        QWidget window;
        app::applyPracticeTheme(&window);
        window.resize(1200, 900);
        window.show();
        auto task = app::showAddWorkspace(&window, f.auth.get());
        auto* dialog = window.findChild<app::AddWorkspaceDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* username = testing::findAccessible<QLineEdit>(dialog, u"Username or email"_s);
        auto* password = testing::findAccessible<QLineEdit>(dialog, u"Password"_s);
        auto* company = testing::findAccessible<QLineEdit>(dialog, u"Company"_s);
        QVERIFY(username && password && company);
        // In a QDialog, push buttons are auto-default and may respond to Enter. The help dialog
        // appearing would show that the key reached the help button and not the form's own
        // handling.
        const auto helpShown = [&] {
            return window.findChild<QDialog*>(u"sign-in-help-dialog"_s) != nullptr;
        };

        username->setFocus();
        QTest::keyClicks(username, u"bo"_s);
        QTest::keyClick(username, Qt::Key_Return);
        QVERIFY(password->hasFocus());
        QTest::keyClicks(password, u"pw"_s);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(company->hasFocus());
        // Leaves time for a help dialog or a request that should not come; checking at once could
        // miss either.
        QTest::qWait(50);
        QVERIFY(!helpShown());
        QCOMPARE(f.service.requests().size(), 0);

        f.service.enqueue("POST", signInPath, tokenAnswer());
        QTest::keyClick(company, Qt::Key_Return);
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.service.requests().size(), 1);
        QVERIFY(!helpShown());
        // Lets the task finish while the window and the controller still exist. It returns because
        // the successful sign-in closes the dialog.
        QCoro::waitFor(std::move(task));
    }

    // Every control an assistive tool reaches has a name, and the decoration is not announced.
    void everyControlIsNamed() {
        // The saved session puts a row on the screen, so that its name is checked too.
        Fixture f({{saved(u"Acme"_s, u"ana"_s)}, {}});
        app::SignInScreen screen(f.auth.get());
        app::applyPracticeTheme(&screen);
        screen.resize(1440, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QStringList unnamed = testing::unnamedControls(&screen);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
        QStringList images;
        collectUnnamedImages(QAccessible::queryAccessibleInterface(&screen), images);
        QVERIFY2(images.isEmpty(), qPrintable(images.join(u", "_s)));
    }

    // The wide layout needs a width of at least 1100 and a height of at least 760. The first three
    // rows sit on these limits or one pixel below: 759 in height or 1099 in width is enough to
    // fall back to the narrow layout.
    void layoutSwitchesAtWidePage_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1100 x 759") << QSize(1100, 759) << false;
        QTest::newRow("1100 x 760") << QSize(1100, 760) << true;
        QTest::newRow("1099 x 900") << QSize(1099, 900) << false;
        QTest::newRow("1440 x 900") << QSize(1440, 900) << true;
    }
    void layoutSwitchesAtWidePage() {
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        Fixture f;
        app::SignInScreen screen(f.auth.get());
        app::applyPracticeTheme(&screen);
        screen.resize(size);
        screen.show();
        // Guards the rest of the test: had the window been given another size, the expected layout
        // would not apply.
        QCOMPARE(screen.size(), size);
        QCOMPARE(screen.isWide(), wide);
        QCOMPARE(screen.artwork()->isVisible(), wide);
        const int margin = wide ? 28 : 24;
        QCOMPARE(screen.outerMargin(), margin);
        // Retried because child positions are settled by the layout, possibly after show returns.
        QTRY_COMPARE(screen.column()->geometry().topLeft(), QPoint(margin, margin));
        QVERIFY(screen.form()->width() <= 390);
        if (wide) {
            // QRect's right edge is the last pixel inside, hence the extra 1: a width of 1440 with
            // a margin of 28 gives 1411.
            QCOMPARE(screen.artwork()->geometry().right(), size.width() - margin - 1);
            // The column takes 10 shares, the artwork 11.
            const double ratio = double(screen.column()->width()) / screen.artwork()->width();
            // Whole pixels cannot match 10/11, about 0.909, exactly; ratios between roughly 0.889
            // and 0.929 pass.
            QVERIFY2(std::abs(ratio - 10.0 / 11.0) < 0.02, qPrintable(QString::number(ratio)));
        }
    }

    void artworkGoesCompactOnShortPages() {
        Fixture f;
        app::SignInScreen screen(f.auth.get());
        screen.resize(1300, 860);
        screen.show();
        // 860 less 2 x 28 page margin less 2 x 40 artwork margin = 724: compact.
        QTRY_VERIFY(screen.artwork()->isCompact());
        QCOMPARE(screen.artwork()->headline()->font().pixelSize(), 42);
        // The same sum now gives 960 - 56 - 80 = 824, which is enough for the full artwork.
        // Resizing one live screen also shows that it changes back from compact.
        screen.resize(1300, 960);
        QTRY_VERIFY(!screen.artwork()->isCompact());
        QCOMPARE(screen.artwork()->headline()->font().pixelSize(), 60);
    }

    void closingTheDialogDoesNotStopItsSignIn() {
        Fixture f;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        bool closed = false;
        auto run = [](QWidget* w, AuthController* a, bool& done) -> QCoro::Task<> {
            co_await app::showAddWorkspace(w, a);
            done = true;
        };
        auto task = run(&window, f.auth.get(), closed);
        auto* dialog = window.findChild<app::AddWorkspaceDialog*>();
        QVERIFY(dialog);
        // The 200 ms delay makes sure that the close button is pressed while the request is still
        // in flight.
        f.service.enqueue("POST", signInPath, tokenAnswer(200));
        QTest::keyClicks(usernameField(dialog->form()), u"cy"_s);
        QTest::keyClicks(passwordField(dialog->form()), u"pw"_s);
        QTest::mouseClick(submitButton(dialog->form()), Qt::LeftButton);
        QVERIFY(f.auth->signingIn());
        QTest::mouseClick(dialog->findChild<QWidget*>(u"add-workspace-close"_s), Qt::LeftButton);
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!f.auth->signingIn());
        // The attempt belongs to the controller and not to the dialog, so the new session arrives
        // although the form that started it has been closed.
        QCOMPARE(f.auth->session()->username(), u"cy"_s);
    }

    // Renders the screens; with QP_SCREENSHOT_DIR set, writes them there as PNG files to look at.
    void rendersScreens() {
        // When unset, the screens are still rendered and checked for an image, but nothing is
        // written. A folder that is set must exist, since saving an image does not create it.
        const QString folder = qEnvironmentVariable("QP_SCREENSHOT_DIR");
        // A failed check in here returns from the lambda alone: the failure is recorded and the
        // test goes on with the next picture.
        const auto keep = [&](QWidget& widget, const QString& name) {
            const QImage image = widget.grab().toImage();
            QVERIFY(!image.isNull());
            if (!folder.isEmpty())
                QVERIFY(image.save(folder + u'/' + name + u".png"_s));
        };
        Fixture f(
            {{saved(u"Northwind Accounting"_s, u"ana@northwind.ca"_s), saved(u"Birch & Co"_s, u"bo"_s)}, {}});
        // By the limits in layoutSwitchesAtWidePage, the first two sizes give the wide layout and
        // the last two the narrow one.
        for (const QSize size : {QSize(1440, 900), QSize(1180, 800), QSize(420, 860), QSize(340, 640)}) {
            app::SignInScreen screen(f.auth.get());
            app::applyPracticeTheme(&screen);
            screen.resize(size);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            QTest::qWait(50);
            keep(screen, u"sign-in-%1x%2"_s.arg(size.width()).arg(size.height()));
        }
        {
            // A failed attempt, with the field checks showing.
            app::SignInScreen screen(f.auth.get());
            app::applyPracticeTheme(&screen);
            screen.resize(420, 1100);
            screen.show();
            // Both fields are empty, so this brings up the field messages without sending a
            // request, which is why the answer can be queued afterwards.
            screen.form()->submit();
            f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
            // Called on the controller because another submit of the form would check the fields
            // again; this way the field messages and the failed attempt's error show together.
            QVERIFY(!testing::run(f.auth->signIn(u"x"_s, u"y"_s, {}, true)));
            QTest::qWait(50);
            keep(screen, u"sign-in-errors"_s);
        }
        {
            testing::MemorySecureStorage slow;
            // The slow read prolongs initialization, so the splash is still up when the picture is
            // taken.
            slow.readDelayMs = 400;
            // A separate controller, since the fixture's has already finished initializing and
            // would not show the splash.
            AuthController auth(std::make_unique<app::ApiClient>(f.service.origin()),
                                std::make_unique<app::SecureSessionStore>(slow));
            app::Tessaline root(&auth);
            root.resize(1100, 720);
            root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            QTest::qWait(50);
            keep(root, u"splash"_s);
            // Waits for the delayed read to end before the root, the controller and the storage
            // are destroyed, in that order.
            QTRY_VERIFY(!auth.initializing());
        }
        {
            QWidget window;
            app::applyPracticeTheme(&window);
            window.resize(1200, 900);
            window.show();
            auto task = app::showAddWorkspace(&window, f.auth.get());
            auto* dialog = window.findChild<app::AddWorkspaceDialog*>();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(50);
            keep(*dialog, u"add-workspace"_s);
            // Closing the dialog completes the task, which is then awaited while its window still
            // exists.
            dialog->reject();
            QCoro::waitFor(std::move(task));
        }
    }
};

QTEST_MAIN(SignInTest)
#include "tst_sign_in.moc"
