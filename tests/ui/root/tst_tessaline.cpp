#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "plugins/pdf_renderer.h"
#include "state/auth_controller.h"
#include "support/accessibility.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/test_windows.h"
#include "ui/auth/add_workspace_dialog.h"
#include "ui/auth/sign_in_form.h"
#include "ui/auth/sign_in_screen.h"
#include "ui/components/brand.h"
#include "ui/components/kept_brand_word.h"
#include "ui/components/progress_spinner.h"
#include "ui/shell/practice_shell.h"
#include "ui/tessaline.h"

using namespace Qt::StringLiterals;
using app::AuthController;
using app::PracticeShell;
using app::SignInScreen;
using app::Tessaline;
using testing::FakeAnswer;

namespace {

const QString signInPath = u"/api/Authentication/AuthenticateWithUserId"_s;

FakeAnswer tokenAnswer(const QByteArray& user) {
    const QByteArray claims = "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) +
                              ",\"userName\":\"" + user + "\"}";
    return FakeAnswer::json(
        200, "{\"Token\":\"h." +
                 claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s\"}");
}

// One start of the main window: a fresh controller over the device's store, and its root.
struct Start {
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<Tessaline> root;
    QStringList homes;

    Start(testing::FakeService& service, testing::MemorySecureStorage& storage) {
        auth = std::make_unique<AuthController>(std::make_unique<app::ApiClient>(service.origin()),
                                                std::make_unique<app::SecureSessionStore>(storage));
        root = std::make_unique<Tessaline>(auth.get());
        record();
        QObject::connect(auth.get(), &AuthController::changed, root.get(), [this] { record(); });
        root->resize(1280, 860);
        root->show();
    }
    ~Start() {
        root.reset();
        auth.reset();
    }
    void record() {
        const QString name = root->home() ? root->home()->objectName() : QString();
        if (homes.isEmpty() || homes.last() != name)
            homes.append(name);
    }
    SignInScreen* signIn() const { return qobject_cast<SignInScreen*>(root->home()); }
};

// As in the program: the root inside the engine's view inside the window manager's top-level
// window, shown at 1280 by 860, its controller over the fake service.
struct ProgramWindow {
    testing::FakeService service;
    AuthController* auth = nullptr;
    testing::TestWindows windows{[this](engine::Engine& engine, QString&) {
        auth = new AuthController(
            std::make_unique<app::ApiClient>(service.origin()),
            std::make_unique<app::SecureSessionStore>(testing::TestWindows::secureStorage(engine)), &engine);
        engine.setContent(new Tessaline(auth));
        return true;
    }};
    engine::Engine& engine = windows.open();
    QWidget* window = windows.manager().topLevelWidget(engine.windowId());
    Tessaline* root = nullptr;

    ProgramWindow() {
        window->resize(1280, 860);
        window->show();
        root = qobject_cast<Tessaline*>(engine.content());
    }
};

// Whether the window shows a light ground at the left end of the control.
bool isLightAt(QWidget* window, QWidget* control) {
    const QImage image = window->grab().toImage();
    const QPoint at = control->mapTo(window, QPoint(2, control->height() / 2));
    return QColor(image.pixel(at * image.devicePixelRatio())).lightness() > 200;
}

// The largest difference of one channel of one pixel between two images of one size.
int largestDifference(const QImage& first, const QImage& second) {
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d :
                 {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    }
    return largest;
}

} // namespace

class TessalineTest : public QObject {
    Q_OBJECT

    // Where the roots keep the brand's word: a folder of the test's own.
    QTemporaryDir m_cache;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    }

    // A start keeps the word as its font draws it, once the splash is on screen; the next start's
    // splash draws it from there, looking the same. A damaged file is not used; a kept word that
    // the font no longer draws (another font installed) shows until the first frame is on screen,
    // then the font draws it and it is kept anew.
    void theSplashDrawsTheWordTheLastStartKept_data() {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("splashUsesIt");
        QTest::newRow("none") << u"none"_s << false;
        QTest::newRow("kept by the last start") << u"last start"_s << true;
        QTest::newRow("damaged") << u"damaged"_s << false;
        QTest::newRow("drawn by another font") << u"stale"_s << true;
    }
    void theSplashDrawsTheWordTheLastStartKept() {
        QFETCH(QString, kept);
        QFETCH(bool, splashUsesIt);
        const app::KeptBrandWord file;
        QVERIFY(file.path().startsWith(m_cache.path()));
        QFile::remove(file.path());
        // The screen's ratio (QT_SCALE_FACTOR=2 runs this at two).
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (!app::KeptBrandWord::keeps(ratio))
            QSKIP("The word is kept at whole ratios only");
        const QImage fontDrawn = app::Brand::wordImage(ratio);
        if (kept == u"last start"_s) {
            QVERIFY(file.store(fontDrawn));
        } else if (kept == u"stale"_s) {
            QImage other(fontDrawn.size() - QSize(7, 0), QImage::Format_ARGB32_Premultiplied);
            other.setDevicePixelRatio(ratio);
            other.fill(QColor(200, 0, 0, 128));
            QVERIFY(file.store(other));
        } else if (kept == u"damaged"_s) {
            QVERIFY(file.store(fontDrawn));
            QFile damaged(file.path());
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            QVERIFY(damaged.resize(damaged.size() - 3));
        }

        testing::FakeService service;
        testing::MemorySecureStorage storage;
        storage.readDelayMs = 400;
        Start start(service, storage);
        QCOMPARE(start.root->home()->objectName(), u"splash"_s);
        auto* brand = start.root->home()->findChild<app::Brand*>();
        QVERIFY(brand);
        QCOMPARE(!brand->wordImageShown().isNull(), splashUsesIt);
        if (kept == u"last start"_s) {
            // The splash's brand, drawn from the kept word and then with the font.
            const QImage fromKept = brand->grab().toImage();
            const QSize size = brand->size();
            brand->setWordImage(QImage());
            QCOMPARE(brand->size(), size);
            // The text's edge blends once on screen and twice through the image: a level apart at most.
            const int difference = largestDifference(brand->grab().toImage(), fromKept);
            QVERIFY2(difference <= 1, qPrintable(QString::number(difference)));
        }

        QTRY_COMPARE(file.load(ratio), fontDrawn);
        QCOMPARE(start.root->home()->objectName(), u"splash"_s);
        if (kept == u"stale"_s)
            QVERIFY(brand->wordImageShown().isNull());
        QTRY_VERIFY(start.signIn());
    }

    void splashThenSignInThenShellThenSecondStartSkipsSignIn() {
        testing::FakeService service;
        testing::MemorySecureStorage storage;
        storage.readDelayMs = 100;
        {
            Start first(service, storage);
            QCOMPARE(first.root->windowTitle(), u"Practice · Quennifold"_s);
            QCOMPARE(first.root->home()->objectName(), u"splash"_s);
            QTRY_VERIFY(first.signIn());
            QCOMPARE(first.homes, (QStringList{u"splash"_s, u"sign-in-screen"_s}));

            app::SignInForm* form = first.signIn()->form();
            service.enqueue("POST", signInPath, tokenAnswer("ana"));
            QTest::keyClicks(testing::findAccessible<QLineEdit>(form, u"Username or email"_s), u"ana"_s);
            QTest::keyClicks(testing::findAccessible<QLineEdit>(form, u"Password"_s), u"pw"_s);
            QTest::keyClicks(testing::findAccessible<QLineEdit>(form, u"Company"_s), u"Acme"_s);
            QTest::keyClick(testing::findAccessible<QLineEdit>(form, u"Company"_s), Qt::Key_Return);
            QTRY_VERIFY(first.root->shell());
            QCOMPARE(first.root->shell()->key(), u"Acme"_s + QChar(u'\0') + u"ana"_s);
        }
        Start second(service, storage);
        QTRY_VERIFY(second.root->shell());
        QCOMPARE(second.homes, (QStringList{u"splash"_s, u"practice-shell"_s}));
        QCOMPARE(second.auth->session()->username(), u"ana"_s);
    }

    void shellFollowsItsKey() {
        testing::FakeService service;
        testing::MemorySecureStorage storage;
        Start start(service, storage);
        QTRY_VERIFY(start.signIn());

        start.auth->enterDemo();
        QPointer<PracticeShell> demo = start.root->shell();
        QVERIFY(demo);
        QCOMPARE(demo->key(), u"demo"_s);

        service.enqueue("POST", signInPath, tokenAnswer("ana"));
        QVERIFY(QCoro::waitFor(start.auth->signIn(u"ana"_s, u"pw"_s, u"Acme"_s, true)));
        QPointer<PracticeShell> ana = start.root->shell();
        QVERIFY(ana && ana != demo);
        QTRY_VERIFY(!demo);

        // The same identity again keeps the shell.
        QCoro::waitFor(start.auth->switchSession(*start.auth->session()));
        QCOMPARE(start.root->shell(), ana.data());

        // Same company, another user: a new shell.
        service.enqueue("POST", signInPath, tokenAnswer("bo"));
        QVERIFY(QCoro::waitFor(start.auth->signIn(u"bo"_s, u"pw"_s, u"Acme"_s, true)));
        QVERIFY(start.root->shell() != ana.data());
        QCOMPARE(start.root->shell()->key(), u"Acme"_s + QChar(u'\0') + u"bo"_s);

        // Signing out through the shell gives a fresh sign-in screen.
        QMenu* menu = start.root->shell()->openWorkspaceMenu();
        QVERIFY(menu);
        const QList<QAction*> entries = menu->actions();
        const auto signOut = std::find_if(entries.begin(), entries.end(),
                                          [](QAction* entry) { return entry->iconText() == u"Sign out"_s; });
        QVERIFY(signOut != entries.end());
        (*signOut)->trigger();
        QTRY_VERIFY(start.signIn());
        QCOMPARE(testing::findAccessible<QLineEdit>(start.signIn()->form(), u"Username or email"_s)->text(),
                 QString());
        QCOMPARE(start.auth->savedSessions().size(), 1);
    }

    // In the program's window, dialogs opened over the root are windows of their own, and get the
    // theme too.
    void dialogsInTheRealWindowGetTheTheme() {
        ProgramWindow program;
        QVERIFY(program.root && program.root->window() == program.window && program.window != program.root);
        QTRY_VERIFY(qobject_cast<SignInScreen*>(program.root->home()));

        auto task = app::showAddWorkspace(program.root->home(), program.auth);
        auto* dialog = program.window->findChild<app::AddWorkspaceDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Themed fields are tall and rounded; Qt's own are about 26 pixels high.
        auto* username = testing::findAccessible<QLineEdit>(dialog, u"Username or email"_s);
        QVERIFY(username);
        QVERIFY2(username->height() >= 48, qPrintable(QString::number(username->height())));
        // "Need help?" is a text button on the dialog's ground, not a filled ink button.
        auto* help = testing::findAccessible<QPushButton>(dialog, u"Need help?"_s);
        QVERIFY(help);
        QVERIFY(isLightAt(dialog, help));

        // The help dialog, opened over the add-workspace dialog, as well.
        QTest::mouseClick(help, Qt::LeftButton);
        auto* helpDialog = program.window->findChild<QDialog*>(u"sign-in-help-dialog"_s);
        QVERIFY(helpDialog);
        QVERIFY(QTest::qWaitForWindowExposed(helpDialog));
        auto* ok = testing::findAccessible<QPushButton>(helpDialog, u"Got it"_s);
        QVERIFY(ok);
        QVERIFY(isLightAt(helpDialog, ok));
        helpDialog->accept();
        dialog->reject();
        QCoro::waitFor(std::move(task));
    }

    // Made inside the engine's view, as the program makes it, the window gets its style sheet only
    // once the splash is on screen. The splash looks the same with it (it paints itself), and the
    // sign-in screen that follows is styled.
    void madeInItsViewTheSplashComesBeforeTheStyleSheet() {
        testing::FakeService service;
        AuthController* auth = nullptr;
        testing::TestWindows windows{[&service, &auth](engine::Engine& engine, QString&) {
            testing::MemorySecureStorage& storage = testing::TestWindows::secureStorage(engine);
            storage.readDelayMs = 400;
            auth = new AuthController(std::make_unique<app::ApiClient>(service.origin()),
                                      std::make_unique<app::SecureSessionStore>(storage), &engine);
            engine.setContent(new Tessaline(auth, engine.rootView()));
            return true;
        }};
        engine::Engine& engine = windows.open();
        QWidget* window = windows.manager().topLevelWidget(engine.windowId());
        auto* root = qobject_cast<Tessaline*>(engine.content());
        QVERIFY(root && root->window() == window);
        window->resize(1280, 860);
        QCOMPARE(root->home()->objectName(), u"splash"_s);
        QVERIFY(window->styleSheet().isEmpty());
        QImage before = window->grab().toImage();

        window->show();
        QTRY_VERIFY(!window->styleSheet().isEmpty());
        QCOMPARE(root->home()->objectName(), u"splash"_s);
        QImage after = window->grab().toImage();
        QCOMPARE(after.size(), before.size());
        // The spinner turns in between.
        auto* spinner = root->home()->findChild<app::ProgressSpinner*>();
        QVERIFY(spinner);
        // In logical pixels: a painter on the grab scales by its ratio itself.
        const QRect turning(spinner->mapTo(window, QPoint(0, 0)), spinner->size());
        for (QImage* image : {&before, &after}) {
            QPainter painter(image);
            painter.fillRect(turning, Qt::black);
        }
        QCOMPARE(after, before);

        QTRY_VERIFY(qobject_cast<SignInScreen*>(root->home()));
        auto* username = testing::findAccessible<QLineEdit>(root->home(), u"Username or email"_s);
        QVERIFY(username);
        QVERIFY2(username->height() >= 48, qPrintable(QString::number(username->height())));
    }

    // The PDF viewer is made for the first preview, not at start-up: starting and signing in
    // create no document and no viewer.
    void startAndSignInCreateNoPdfViewer() {
        ProgramWindow program;
        QTRY_VERIFY(qobject_cast<SignInScreen*>(program.root->home()));
        program.service.enqueue("POST", signInPath, tokenAnswer("ana"));
        QVERIFY(QCoro::waitFor(program.auth->signIn(u"ana"_s, u"pw"_s, u"Acme"_s, true)));
        QTRY_VERIFY(program.root->shell());
        QTest::qWait(100);

        auto* renderer = program.engine.plugin<plugins::PdfRenderer>();
        QVERIFY(renderer);
        QCOMPARE(renderer->documentsCreated(), 0);
        QCOMPARE(renderer->viewsCreated(), 0);
        for (QWidget* widget : QApplication::allWidgets())
            QVERIFY2(!qobject_cast<QPdfView*>(widget), qPrintable(widget->objectName()));
        QVERIFY(program.window->findChildren<QPdfDocument*>().isEmpty());
        QVERIFY(program.engine.findChildren<QPdfDocument*>().isEmpty());
    }

    void failedRestoreStillLeavesTheSplash() {
        testing::FakeService service;
        testing::MemorySecureStorage storage;
        storage.failRead = true;
        Start start(service, storage);
        QTRY_VERIFY(start.signIn());
        QCOMPARE(start.auth->notice(),
                 std::optional<QString>(
                     u"Saved sessions are unavailable. You can still sign in for this session."_s));
    }
};

QTEST_MAIN(TessalineTest)
#include "tst_tessaline.moc"
