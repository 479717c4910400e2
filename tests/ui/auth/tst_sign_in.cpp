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

QByteArray token() {
    const QByteArray claims =
        "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) + "}";
    return "h." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s";
}

FakeAnswer tokenAnswer(int delayMs = 0) {
    FakeAnswer answer = FakeAnswer::json(200, "{\"Token\":\"" + token() + "\"}");
    answer.delay = std::chrono::milliseconds(delayMs);
    return answer;
}

PracticeSession saved(const QString& company, const QString& user) {
    return PracticeSession(QString::fromLatin1(token()), {}, user, {}, {}, company, {}, std::nullopt);
}

struct Fixture {
    testing::FakeService service;
    testing::MemorySecureStorage storage;
    std::unique_ptr<AuthController> auth;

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
        QVERIFY(w.form->keepSignedInBox()->isChecked());
        QCOMPARE(w.form->passwordField()->echoMode(), QLineEdit::Password);
    }

    void checksFieldsOnSubmitOnly() {
        Fixture f;
        FormWindow w(f.auth.get());
        f.service.enqueue("POST", signInPath, tokenAnswer());
        QTest::keyClicks(w.form->usernameField(), u"   "_s);
        QVERIFY(!w.form->usernameError()->isVisible());
        QTest::mouseClick(w.form->submitButton(), Qt::LeftButton);
        QVERIFY(w.form->usernameError()->isVisible());
        QCOMPARE(w.form->usernameError()->text(), u"Enter your username or email."_s);
        QVERIFY(w.form->passwordError()->isVisible());
        QCOMPARE(w.form->passwordError()->text(), u"Enter your password."_s);
        // Messages stay while typing, until the next submit.
        QTest::keyClicks(w.form->usernameField(), u"ana"_s);
        QVERIFY(w.form->usernameError()->isVisible());
        QCOMPARE(f.service.requests().size(), 0);

        QTest::keyClicks(w.form->passwordField(), u"   "_s);
        QTest::mouseClick(w.form->submitButton(), Qt::LeftButton);
        QVERIFY(!w.form->usernameError()->isVisible());
        QVERIFY(!w.form->passwordError()->isVisible());
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.service.requests().first().body, QByteArray(R"({"UserName":"ana","Password":"   "})"));
    }

    void enterMovesOnThenSubmits() {
        Fixture f;
        FormWindow w(f.auth.get());
        f.service.enqueue("POST", signInPath, tokenAnswer());
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.form->usernameField()->setFocus();
        QTest::keyClicks(w.form->usernameField(), u"ana"_s);
        QTest::keyClick(w.form->usernameField(), Qt::Key_Return);
        QVERIFY(w.form->passwordField()->hasFocus());
        QTest::keyClicks(w.form->passwordField(), u"secret"_s);
        QTest::keyClick(w.form->passwordField(), Qt::Key_Return);
        QVERIFY(w.form->companyField()->hasFocus());
        QCOMPARE(f.service.requests().size(), 0);
        QTest::keyClicks(w.form->companyField(), u"Acme"_s);
        QTest::keyClick(w.form->companyField(), Qt::Key_Return);
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.auth->session()->company(), u"Acme"_s);
        // After success the password goes; the other texts stay.
        QCOMPARE(w.form->passwordField()->text(), QString());
        QCOMPARE(w.form->usernameField()->text(), u"ana"_s);
        QCOMPARE(w.form->companyField()->text(), u"Acme"_s);
    }

    void disablesControlsWhileSigningIn() {
        Fixture f({{saved(u"Birch"_s, u"bo"_s)}, {}});
        FormWindow w(f.auth.get());
        QCOMPARE(w.form->savedSessionRows().size(), 1);
        f.service.enqueue("POST", signInPath, tokenAnswer(300));
        QTest::keyClicks(w.form->usernameField(), u"ana"_s);
        QTest::keyClicks(w.form->passwordField(), u"pw"_s);
        QTest::mouseClick(w.form->submitButton(), Qt::LeftButton);
        QVERIFY(f.auth->signingIn());
        for (QWidget* control : std::initializer_list<QWidget*>{
                 w.form->usernameField(), w.form->passwordField(), w.form->companyField(),
                 w.form->keepSignedInBox(), w.form->submitButton(), w.form->demoButton(),
                 w.form->savedSessionRows().first()})
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(w.form->passwordToggle()->isEnabled());
        QVERIFY(w.form->helpButton()->isEnabled());
        QCOMPARE(w.form->submitButton()->text(), QString());
        // A second press sends nothing.
        w.form->submit();
        QTest::keyClick(w.form->companyField(), Qt::Key_Return);
        // The visibility toggle works while signing in.
        QTest::mouseClick(w.form->passwordToggle(), Qt::LeftButton);
        QCOMPARE(w.form->passwordField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(w.form->passwordToggle()->toolTip(), u"Hide password"_s);

        QTRY_VERIFY(!f.auth->signingIn());
        QCOMPARE(f.service.requests().size(), 1);
        QVERIFY(w.form->submitButton()->isEnabled());
        QCOMPARE(w.form->submitButton()->text(), u"Sign in to your practice"_s);
        QVERIFY(w.form->usernameField()->isEnabled());
    }

    void showsErrorAndNotice() {
        // An expired active session leaves a notice at start.
        PracticeSession old(u"a.b.c"_s, {}, u"ana"_s, {}, {}, u"Acme"_s, {},
                            QDateTime::currentDateTimeUtc().addSecs(-10));
        Fixture f({{old}, old.key()});
        FormWindow w(f.auth.get());
        QVERIFY(w.form->noticeView()->isVisible());
        QCOMPARE(w.form->noticeView()->message(), u"Your session has expired. Please sign in again."_s);
        QVERIFY(!w.form->noticeView()->isError());
        QVERIFY(!w.form->errorView()->isVisible());

        f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
        QTest::keyClicks(w.form->usernameField(), u"ana"_s);
        QTest::keyClicks(w.form->passwordField(), u"wrong"_s);
        QTest::mouseClick(w.form->submitButton(), Qt::LeftButton);
        QVERIFY(!w.form->noticeView()->isVisible());
        QTRY_VERIFY(w.form->errorView()->isVisible());
        QVERIFY(w.form->errorView()->isError());
        QCOMPARE(w.form->errorView()->message(),
                 u"The username, password, or company is incorrect. Please try again."_s);
        // A failed attempt keeps every field, the password too.
        QCOMPARE(w.form->passwordField()->text(), u"wrong"_s);
        QCOMPARE(w.form->usernameField()->text(), u"ana"_s);
    }

    void savedSessionRowSwitches() {
        const PracticeSession bo = saved(u"Birch & Co"_s, u"bo"_s);
        Fixture f({{saved(u"Acme"_s, u"ana"_s), bo}, {}});
        FormWindow w(f.auth.get());
        QCOMPARE(w.form->savedSessionRows().size(), 2);
        QPushButton* row = w.form->savedSessionRows().at(1);
        QVERIFY(!row->findChildren<QLabel*>().isEmpty());
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.auth->session()->key(), bo.key());
    }

    void demoButtonEntersDemo() {
        Fixture f;
        FormWindow w(f.auth.get());
        QTest::mouseClick(w.form->demoButton(), Qt::LeftButton);
        QVERIFY(f.auth->isDemo());
    }

    void helpDialog() {
        Fixture f;
        FormWindow w(f.auth.get());
        QTest::mouseClick(w.form->helpButton(), Qt::LeftButton);
        auto* dialog = w.window.findChild<QDialog*>(u"sign-in-help-dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Let’s get you signed in."_s);
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(
            u"Use the account provided by your practice administrator. If you need a password reset "
            u"or don’t know your company name, contact your administrator."_s));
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
        QVERIFY(!testing::run(f.auth->signIn(u"x"_s, u"y"_s, {}, true)));
        QVERIFY(f.auth->error());

        bool closed = false;
        auto run = [](QWidget* w, AuthController* a, bool& done) -> QCoro::Task<> {
            co_await app::showAddWorkspace(w, a);
            done = true;
        };
        auto task = run(&window, f.auth.get(), closed);
        QVERIFY(!f.auth->error());
        auto* dialog = window.findChild<app::AddWorkspaceDialog*>(u"add-workspace-dialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 470);
        SignInForm* form = dialog->form();
        QVERIFY(form->addingWorkspace());
        QVERIFY(!form->demoButton());
        QVERIFY(form->savedSessionRows().isEmpty());
        QStringList texts;
        for (QLabel* label : form->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"Another practice.\nSame clarity."_s));
        QVERIFY(texts.contains(u"Sign in with your other practice account."_s));
        QVERIFY(!texts.contains(u"TAKE A LOOK AROUND"_s));

        // A failed attempt shows its error in the dialog.
        f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
        QTest::keyClicks(form->usernameField(), u"bo"_s);
        QTest::keyClicks(form->passwordField(), u"pw"_s);
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(form->errorView()->isVisible());
        QVERIFY(!form->noticeView()->isVisible());

        f.service.enqueue("POST", signInPath, tokenAnswer());
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(f.auth->session() && f.auth->session()->username() == u"bo"_s);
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
        QTest::qWait(50);
        QVERIFY(!helpShown());
        QCOMPARE(f.service.requests().size(), 0);

        f.service.enqueue("POST", signInPath, tokenAnswer());
        QTest::keyClick(company, Qt::Key_Return);
        QTRY_VERIFY(f.auth->session());
        QCOMPARE(f.service.requests().size(), 1);
        QVERIFY(!helpShown());
        QCoro::waitFor(std::move(task));
    }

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
        QCOMPARE(screen.size(), size);
        QCOMPARE(screen.isWide(), wide);
        QCOMPARE(screen.artwork()->isVisible(), wide);
        const int margin = wide ? 28 : 24;
        QCOMPARE(screen.outerMargin(), margin);
        QTRY_COMPARE(screen.column()->geometry().topLeft(), QPoint(margin, margin));
        QVERIFY(screen.form()->width() <= 390);
        if (wide) {
            QCOMPARE(screen.artwork()->geometry().right(), size.width() - margin - 1);
            // The column takes 10 shares, the artwork 11.
            const double ratio = double(screen.column()->width()) / screen.artwork()->width();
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
        f.service.enqueue("POST", signInPath, tokenAnswer(200));
        QTest::keyClicks(dialog->form()->usernameField(), u"cy"_s);
        QTest::keyClicks(dialog->form()->passwordField(), u"pw"_s);
        QTest::mouseClick(dialog->form()->submitButton(), Qt::LeftButton);
        QVERIFY(f.auth->signingIn());
        QTest::mouseClick(dialog->findChild<QWidget*>(u"add-workspace-close"_s), Qt::LeftButton);
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!f.auth->signingIn());
        QCOMPARE(f.auth->session()->username(), u"cy"_s);
    }

    // Renders the screens; with QP_SCREENSHOT_DIR set, writes them there as PNG files to look at.
    void rendersScreens() {
        const QString folder = qEnvironmentVariable("QP_SCREENSHOT_DIR");
        const auto keep = [&](QWidget& widget, const QString& name) {
            const QImage image = widget.grab().toImage();
            QVERIFY(!image.isNull());
            if (!folder.isEmpty())
                QVERIFY(image.save(folder + u'/' + name + u".png"_s));
        };
        Fixture f(
            {{saved(u"Northwind Accounting"_s, u"ana@northwind.ca"_s), saved(u"Birch & Co"_s, u"bo"_s)}, {}});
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
            screen.form()->submit();
            f.service.enqueue("POST", signInPath, FakeAnswer::json(401, "{}"));
            QVERIFY(!testing::run(f.auth->signIn(u"x"_s, u"y"_s, {}, true)));
            QTest::qWait(50);
            keep(screen, u"sign-in-errors"_s);
        }
        {
            testing::MemorySecureStorage slow;
            slow.readDelayMs = 400;
            AuthController auth(std::make_unique<app::ApiClient>(f.service.origin()),
                                std::make_unique<app::SecureSessionStore>(slow));
            app::Tessaline root(&auth);
            root.resize(1100, 720);
            root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&root));
            QTest::qWait(50);
            keep(root, u"splash"_s);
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
            dialog->reject();
            QCoro::waitFor(std::move(task));
        }
    }
};

QTEST_MAIN(SignInTest)
#include "tst_sign_in.moc"
