#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine.h"
#include "plugins/web_view.h"
#include "support/accessibility.h"
#include "support/practice_fixture.h"
#include "support/test_windows.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/accounting_browser_profile.h"
#include "ui/workspace/accounting/accounting_portal_page.h"
#include "ui/workspace/accounting/isolated_accounting_browser.h"
#include "ui/workspace/accounting/portal_error.h"

using namespace Qt::StringLiterals;
using app::AccountingPortalPage;
using app::IsolatedAccountingBrowser;
using testing::FakeAnswer;
using Link = app::AccountingPortalPageState::Link;
using Status = plugins::WebLoad::Status;

namespace {

const QString portalPath = u"/api/Client/7/AccountingPortal"_s;
const QUrl portal(u"https://books.quorvane.test/client/7"_s);

class FakeView : public plugins::WebView {
public:
    FakeView(plugins::NavigationRule rule, QWidget* parent)
        : plugins::WebView(parent)
        , rule(std::move(rule)) {}

    void load(const QUrl& url) override {
        loads.append(url);
        m_url = url;
    }
    QUrl url() const override { return m_url; }
    void report(Status status, bool httpStatus = false, int errorCode = 0) {
        Q_EMIT loadChanged(plugins::WebLoad{status, m_url, httpStatus, errorCode});
    }

    plugins::NavigationRule rule;
    QList<QUrl> loads;

private:
    QUrl m_url;
};

// Stands in for the web engine: its "profile" writes a cookie jar into the folder.
class FakeWebViewPlugin : public plugins::WebViewPlugin {
public:
    std::unique_ptr<plugins::WebProfile> createProfile(const QString& folder) override {
        ++profiles;
        if (failProfiles)
            throw std::runtime_error("no browser runtime");
        QFile cookies(QDir(folder).filePath(u"Cookies"_s));
        if (!cookies.open(QIODevice::WriteOnly) || cookies.write("session=1") < 0)
            throw std::runtime_error("cannot write");
        return std::make_unique<plugins::WebProfile>();
    }
    plugins::WebView* createView(plugins::WebProfile&, plugins::NavigationRule rule,
                                 QWidget* parent) override {
        auto* view = new FakeView(std::move(rule), parent);
        views.append(view);
        return view;
    }

    int profiles = 0;
    bool failProfiles = false;
    QList<QPointer<FakeView>> views;
};

// The practice service's answer with the portal link; raw strings holding "//" confuse moc.
FakeAnswer linkAnswer(const QByteArray& url) {
    return FakeAnswer::json(200, "{\"url\":\"" + url + "\"}");
}

QStringList profileFolders(const QString& root) {
    return QDir(root).entryList({app::AccountingBrowserProfile::folderPrefix() + u'*'},
                                QDir::Dirs | QDir::Hidden);
}

// A page of a signed-in (or demo) practice in a shown window of a test engine with the fake
// web view; profiles go to a temporary folder of the test's own.
struct PortalFixture {
    QTemporaryDir temporary;
    testing::PracticeFixture practice;
    std::unique_ptr<engine::Engine> engine = testing::makeTestEngine();
    FakeWebViewPlugin* plugin = static_cast<FakeWebViewPlugin*>(
        engine->adoptPlugin<plugins::WebViewPlugin>(std::make_unique<FakeWebViewPlugin>()));
    QPointer<AccountingPortalPage> page;
    int linksLoaded = 0;

    explicit PortalFixture(testing::PracticeFixture::Mode mode = testing::PracticeFixture::Mode::signedIn)
        : practice(mode) {
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        // Read trimmed.
        practice.fake.setRouteFallback("GET", portalPath, linkAnswer(" " + portal.toEncoded() + " "));
        app::applyPracticeTheme(engine->rootView());
        engine->rootView()->resize(900, 640);
    }
    ~PortalFixture() {
        delete page.data();
        // Every profile folder is removed again.
        QTRY_VERIFY_WITH_TIMEOUT(folders().isEmpty(), 5000);
    }

    void open(bool show = true) {
        page = new AccountingPortalPage(practice.controller.get(), u"7"_s, [this] { ++linksLoaded; });
        engine->setContent(page);
        if (show)
            engine->rootView()->show();
    }
    IsolatedAccountingBrowser* browser() const { return page ? page->browser() : nullptr; }
    FakeView* view() const { return browser() ? static_cast<FakeView*>(browser()->view()) : nullptr; }
    QStringList folders() const { return profileFolders(temporary.path()); }
    app::PortalError* error() const {
        for (auto* error : engine->rootView()->findChildren<app::PortalError*>()) {
            if (error->isVisible())
                return error;
        }
        return nullptr;
    }
    QPushButton* tryAgain() const {
        app::PortalError* shown = error();
        QPushButton* button = shown ? testing::findAccessible<QPushButton>(shown, u"Try again"_s) : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }
};

} // namespace

class PortalPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void navigationRule_data() {
        QTest::addColumn<QUrl>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QUrl(u"https://books.quorvane.test/ledger?x=1"_s) << true;
        QTest::newRow("https on another host") << QUrl(u"https://login.example.com/"_s) << true;
        QTest::newRow("http") << QUrl(u"http://books.quorvane.test/"_s) << false;
        QTest::newRow("user name") << QUrl(u"https://ana@books.quorvane.test/"_s) << false;
        QTest::newRow("user and password") << QUrl(u"https://ana:pw@books.quorvane.test/"_s) << false;
        QTest::newRow("javascript") << QUrl(u"javascript:alert(1)"_s) << false;
        QTest::newRow("file") << QUrl(u"file:///etc/passwd"_s) << false;
        QTest::newRow("data") << QUrl(u"data:text/html,hi"_s) << false;
        QTest::newRow("none") << QUrl() << false;
    }

    void navigationRule() {
        QFETCH(QUrl, target);
        QFETCH(bool, allowed);
        QCOMPARE(IsolatedAccountingBrowser::allowsNavigation(target), allowed);
    }

    void showsThePortalInItsOwnProfile() {
        PortalFixture f;
        f.open(false);
        // The link loads, but nothing of the web engine exists before the portal is shown.
        QTRY_COMPARE(f.page->state().link, Link::loaded);
        QCOMPARE(f.page->state().url, portal);
        QCOMPARE(f.linksLoaded, 1);
        QTest::qWait(50);
        QCOMPARE(f.plugin->profiles, 0);
        QVERIFY(f.folders().isEmpty());

        f.engine->rootView()->show();
        QTRY_VERIFY(f.view());
        QCOMPARE(f.plugin->profiles, 1);
        QCOMPARE(f.view()->loads, QList<QUrl>{portal});
        QVERIFY(f.view()->isVisible());
        // The view follows the browser's rule.
        QVERIFY(f.view()->rule(QUrl(u"https://books.quorvane.test/next"_s)));
        QVERIFY(!f.view()->rule(QUrl(u"http://books.quorvane.test/next"_s)));

        const QStringList folders = f.folders();
        QCOMPARE(folders.size(), 1);
        const QString folder = QDir(f.temporary.path()).filePath(folders.constFirst());
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        // Held by this running instance.
        QLockFile lock(QDir(folder).filePath(u"practice.lock"_s));
        lock.setStaleLockTime(0);
        QVERIFY(!lock.tryLock(0));
        QCOMPARE(f.browser()->state().profile->directory(), folder);
        QCOMPARE(f.linksLoaded, 1);
    }

    void loadingBarFollowsTheMainFrame() {
        PortalFixture f;
        f.open();
        QTRY_VERIFY(f.view());
        auto* bar = f.browser()->findChild<QWidget*>(u"accounting-portal-loading"_s);
        QVERIFY(bar->isVisible());
        f.view()->report(Status::started);
        f.view()->report(Status::succeeded);
        QVERIFY(!f.browser()->state().loading);
        QVERIFY(!bar->isVisible());
        f.view()->report(Status::started);
        QVERIFY(bar->isVisible());
        // A navigation the rule refused ends as an aborted load and leaves the page in place.
        f.view()->report(Status::failed, false, plugins::abortedLoadError);
        QVERIFY(!bar->isVisible());
        QVERIFY(!f.browser()->state().error);
        QVERIFY(f.view()->isVisible());
    }

    void mainFrameFailureReplacesThePortal_data() {
        QTest::addColumn<bool>("httpStatus");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("error status")
            << true << 500 << u"Quorvane could not open this session. Please try again."_s;
        QTest::newRow("connection refused")
            << false << -102 << u"Unable to load Quorvane. Please try again."_s;
        QTest::newRow("certificate refused")
            << false << -202 << u"Unable to load Quorvane. Please try again."_s;
    }

    void mainFrameFailureReplacesThePortal() {
        QFETCH(bool, httpStatus);
        QFETCH(int, errorCode);
        QFETCH(QString, message);
        PortalFixture f;
        f.open();
        QTRY_VERIFY(f.view());
        const QString firstFolder = f.browser()->state().profile->directory();
        f.view()->report(Status::started);
        f.view()->report(Status::failed, httpStatus, errorCode);
        QVERIFY(f.error());
        QCOMPARE(f.error()->message(), message);
        QVERIFY(!f.view()->isVisible());
        // Final for this browser.
        f.view()->report(Status::succeeded);
        QCOMPARE(f.error()->message(), message);

        // Try again asks for a new link, a new browser and a new profile.
        QPointer<IsolatedAccountingBrowser> first = f.browser();
        QTest::mouseClick(f.tryAgain(), Qt::LeftButton);
        QVERIFY(!first);
        QCOMPARE(f.page->state().attempt, 1);
        QTRY_VERIFY(f.view());
        QCOMPARE(f.linksLoaded, 2);
        QCOMPARE(f.plugin->profiles, 2);
        QVERIFY(f.browser()->state().profile->directory() != firstFolder);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(firstFolder), 3000);
        QCOMPARE(f.folders().size(), 1);
    }

    void linkFailures_data() {
        QTest::addColumn<testing::PracticeFixture::Mode>("mode");
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("canRetry");
        QTest::newRow("not https")
            << testing::PracticeFixture::Mode::signedIn << linkAnswer("http://books.quorvane.test/")
            << u"The server did not return a valid accounting link. Please try again."_s << true;
        QTest::newRow("service refusal")
            << testing::PracticeFixture::Mode::signedIn
            << FakeAnswer::json(404, R"({"error":"This client has no Quorvane company."})")
            << u"This client has no Quorvane company."_s << true;
        QTest::newRow("demo") << testing::PracticeFixture::Mode::demo << FakeAnswer{}
                              << u"Sign in to open this client’s accounting."_s << false;
    }

    void linkFailures() {
        QFETCH(testing::PracticeFixture::Mode, mode);
        QFETCH(FakeAnswer, answer);
        QFETCH(QString, message);
        QFETCH(bool, canRetry);
        PortalFixture f(mode);
        f.practice.fake.enqueue("GET", portalPath, answer);
        f.open();
        QTRY_COMPARE(f.page->state().link, Link::failed);
        QVERIFY(f.error());
        QCOMPARE(f.error()->message(), message);
        QCOMPARE(f.tryAgain() != nullptr, canRetry);
        QCOMPARE(f.linksLoaded, 0);
        QCOMPARE(f.plugin->profiles, 0);
        if (canRetry) {
            QTest::mouseClick(f.tryAgain(), Qt::LeftButton);
            QTRY_VERIFY(f.view());
            QCOMPARE(f.linksLoaded, 1);
        }
    }

    void answersAfterClosingAreDropped() {
        PortalFixture f;
        FakeAnswer slow = linkAnswer("https://books.quorvane.test/");
        slow.delay = std::chrono::milliseconds(150);
        f.practice.fake.enqueue("GET", portalPath, slow);
        f.open();
        QTRY_COMPARE(f.practice.fake.requests().size(), 1);
        delete f.page.data();
        QTest::qWait(300);
        QCOMPARE(f.linksLoaded, 0);
        QCOMPARE(f.plugin->profiles, 0);
    }

    void runtimeThatCannotStart() {
        PortalFixture f;
        f.plugin->failProfiles = true;
        f.open();
        QTRY_VERIFY(f.error());
        QCOMPARE(f.error()->message(),
                 u"Unable to start a private accounting session. Please check that your browser runtime is "
                 "installed and try again."_s);
        // Its folder is gone at once.
        QVERIFY(f.folders().isEmpty());
        f.plugin->failProfiles = false;
        QTest::mouseClick(f.tryAgain(), Qt::LeftButton);
        QTRY_VERIFY(f.view());
    }

    void closingDuringProfileCreationRemovesTheFolder() {
        PortalFixture f;
        f.open(false);
        QTRY_VERIFY(f.browser());
        // Showing makes the folder at once and the environment on a later turn.
        f.engine->rootView()->show();
        QCOMPARE(f.folders().size(), 1);
        QVERIFY(!f.view());
        delete f.page.data();
        QTRY_VERIFY_WITH_TIMEOUT(f.folders().isEmpty(), 3000);
        QCOMPARE(f.plugin->profiles, 0);
    }
};

Q_DECLARE_METATYPE(FakeAnswer)
Q_DECLARE_METATYPE(testing::PracticeFixture::Mode)

QTEST_MAIN(PortalPageTest)
#include "tst_portal_page.moc"
