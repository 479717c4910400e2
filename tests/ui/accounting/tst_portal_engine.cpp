// The portal on the real web engine, offscreen, against the HTTPS fake.

#include <memory>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "plugins/web_view.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/practice_fixture.h"
#include "support/test_windows.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/practice_shell.h"
#include "ui/tessaline.h"
#include "ui/workspace/accounting/accounting_browser_profile.h"
#include "ui/workspace/accounting/accounting_portal_page.h"
#include "ui/workspace/accounting/isolated_accounting_browser.h"
#include "ui/workspace/accounting/portal_error.h"

using namespace Qt::StringLiterals;
using app::AccountingPortalPage;
using app::IsolatedAccountingBrowser;
using testing::FakeAnswer;
using testing::FakeService;

namespace {

constexpr int engineTimeout = 60000;
const QString portalLinkPath = u"/api/Client/7/AccountingPortal"_s;

FakeAnswer html(int status, const QByteArray& body, testing::HeaderList extra = {}) {
    FakeAnswer answer = FakeAnswer::text(status, body, "text/html; charset=utf-8");
    answer.headers.append(extra);
    return answer;
}

FakeAnswer linkAnswer(const QString& url) {
    return FakeAnswer::json(200, "{\"url\":\"" + url.toUtf8() + "\"}");
}

// Processes of the web engine started by this test: children of this process named after it.
int webEngineProcesses() {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray name = line.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(1) == self && name.startsWith("QtWebEngineProc"))
            ++count;
    }
    return count;
}

bool webEngineLinked() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class PortalEngineTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_temporary;
    std::unique_ptr<FakeService> m_portal;
    std::unique_ptr<FakeService> m_plain;

    QStringList folders() const {
        return QDir(m_temporary.path())
            .entryList({app::AccountingBrowserProfile::folderPrefix() + u'*'}, QDir::Dirs | QDir::Hidden);
    }
    QString portalUrl(const QString& path) const {
        return m_portal->origin().toString(QUrl::RemovePath) + path;
    }
    QStringList portalPaths() const {
        QStringList paths;
        for (const auto& request : m_portal->requests())
            paths.append(request.path);
        return paths;
    }

    // A signed-in practice whose client 7 has the given portal link, and its page in a shown
    // window of a test engine with the real web view plug-in.
    struct Portal {
        testing::PracticeFixture practice;
        std::unique_ptr<engine::Engine> engine = testing::makeTestEngine();
        QPointer<AccountingPortalPage> page;

        explicit Portal(const QString& link, bool show = true) {
            practice.fake.setRouteFallback("GET", portalLinkPath, linkAnswer(link));
            app::applyPracticeTheme(engine->rootView());
            engine->rootView()->resize(1000, 700);
            page = new AccountingPortalPage(practice.controller.get(), u"7"_s, {});
            engine->setContent(page);
            if (show)
                engine->rootView()->show();
        }
        ~Portal() { delete page.data(); }

        IsolatedAccountingBrowser* browser() const { return page ? page->browser() : nullptr; }
        // The portal shown with its main page loaded.
        bool loaded() const {
            IsolatedAccountingBrowser* b = browser();
            return b && b->view() && !b->state().loading && !b->view()->url().isEmpty();
        }
        std::optional<QString> error() const { return browser() ? browser()->state().error : std::nullopt; }
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_temporary.isValid());
        // Profiles of this test only, whatever runs beside it.
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        m_portal = std::make_unique<FakeService>(FakeService::Transport::Https);
        m_plain = std::make_unique<FakeService>(FakeService::Transport::Http);
        m_plain->setFallback(html(200, "<p>plain</p>"));
    }

    void init() {
        // The folders of the test before are gone (their removal waits first).
        QTRY_VERIFY_WITH_TIMEOUT(folders().isEmpty(), 5000);
        m_portal->clearRequests();
        m_plain->clearRequests();
    }

    // First: nothing of the web engine may have run in this process yet.
    void noWebEngineUntilThePortalShows() {
        testing::FakeService practiceService;
        practiceService.setRouteFallback("GET", u"/api/odata/Client"_s, FakeAnswer::json(200, "[]"));
        for (const QString& set : {u"Work"_s, u"Task"_s, u"Invoice"_s})
            practiceService.setRouteFallback("GET", u"/api/odata/"_s + set, FakeAnswer::json(200, "[]"));
        const QByteArray claims =
            "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) + "}";
        const QByteArray token =
            "h." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s";
        practiceService.setRouteFallback("POST", u"/api/Authentication/AuthenticateWithUserId"_s,
                                         FakeAnswer::json(200, "{\"Token\":\"" + token + "\"}"));

        // The main window as the application starts it, signed in.
        auto engine = testing::makeTestEngine(u"main"_s);
        auto* storage = engine->plugin<plugins::SecureStorage>();
        auto* auth =
            new app::AuthController(std::make_unique<app::ApiClient>(practiceService.origin()),
                                    std::make_unique<app::SecureSessionStore>(*storage), engine.get());
        auto* root = new app::Tessaline(auth);
        engine->setContent(root);
        engine->rootView()->resize(1200, 800);
        engine->rootView()->show();
        QTRY_VERIFY(!auth->initializing());
        QVERIFY(testing::run(auth->signIn(u"ana"_s, u"pw"_s, u"Acme"_s, false)));
        QTRY_VERIFY(root->shell());
        QTest::qWait(200);
        QCOMPARE(webEngineProcesses(), 0);
        QVERIFY(!webEngineLinked());
        QVERIFY(!static_cast<plugins::LoadedWebViewPlugin*>(engine->plugin<plugins::WebViewPlugin>())
                     ->isLoaded());
        QVERIFY(folders().isEmpty());

        // Showing a portal page starts the engine's processes and makes a profile.
        app::PracticeController controller(*auth);
        practiceService.setRouteFallback("GET", portalLinkPath, linkAnswer(portalUrl(u"/portal"_s)));
        m_portal->setRouteFallback("GET", u"/portal"_s, html(200, "<title>Portal</title><p>Books</p>"));
        auto* page = new AccountingPortalPage(&controller, u"7"_s, {});
        engine->setContent(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->browser() && page->browser()->view(), engineTimeout);
        QCOMPARE(folders().size(), 1);
        QVERIFY(webEngineLinked());
        QTRY_VERIFY_WITH_TIMEOUT(webEngineProcesses() > 0, engineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!page->browser()->state().loading, engineTimeout);
        engine->setContent(nullptr);
        controller.dispose();
        QTRY_VERIFY_WITH_TIMEOUT(folders().isEmpty(), 5000);
    }

    void portalFollowsOnlySecureLinksAndOpensNoWindow() {
        const QByteArray plain = m_plain->origin().toString(QUrl::RemovePath).toUtf8();
        const QByteArray secure = m_portal->origin().toString(QUrl::RemovePath).toUtf8();
        QByteArray withUser = secure;
        withUser.replace("https://", "https://ana@");
        // The page tries each way out in turn and reports what window.open gave; a failing image
        // and script are parts of the page.
        const QByteArray body =
            "<title>Portal</title>"
            "<a id='plain' href='" +
            plain +
            "/plain'>plain</a>"
            "<a id='user' href='" +
            withUser +
            "/user'>user</a>"
            "<a id='file' href='/ledger.csv' download>file</a>"
            "<img src='/missing.png'><script src='/broken.js'></script>"
            "<script>"
            "function report(p){ new Image().src = p; }"
            "setTimeout(function(){ document.getElementById('plain').click(); }, 200);"
            "setTimeout(function(){ document.getElementById('user').click(); }, 600);"
            "setTimeout(function(){ window.open('/popup'); }, 1000);"
            "setTimeout(function(){ document.getElementById('file').click(); }, 1200);"
            "Notification.requestPermission().then(function(p){ report('/permission?' + p); });"
            "setTimeout(function(){ report('/done'); }, 1600);"
            "</script>";
        m_portal->setRouteFallback("GET", u"/portal"_s, html(200, body));
        m_portal->setRouteFallback("GET", u"/broken.js"_s, FakeAnswer::text(500, "no", "text/javascript"));
        m_portal->setRouteFallback("GET", u"/done"_s, FakeAnswer{.status = 204});
        m_portal->setRouteFallback("GET", u"/permission"_s, FakeAnswer{.status = 204});
        m_portal->setRouteFallback("GET", u"/ledger.csv"_s, FakeAnswer::text(200, "a,b\n", "text/csv"));

        const QString link = portalUrl(u"/portal"_s);
        Portal p(link);
        QTRY_VERIFY_WITH_TIMEOUT(p.loaded(), engineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(portalPaths().contains(u"/done"_s), engineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(portalPaths().contains(u"/permission"_s), engineTimeout);
        QCOMPARE(p.browser()->view()->url(), QUrl(link));
        QVERIFY(!p.error());
        QVERIFY(p.browser()->view()->isVisible());
        QVERIFY(m_plain->requests().isEmpty());
        QVERIFY(!portalPaths().contains(u"/user"_s));
        QVERIFY(!portalPaths().contains(u"/popup"_s));
        // Permissions are denied and downloads never saved.
        const auto permission =
            std::find_if(m_portal->requests().cbegin(), m_portal->requests().cend(),
                         [](const auto& request) { return request.path == u"/permission"_s; });
        QCOMPARE(permission->query, QByteArray("denied"));
        QDirIterator saved(p.browser()->state().profile->directory(), {u"ledger*"_s}, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY(!saved.hasNext());
        // The failing parts were asked for.
        QVERIFY(portalPaths().contains(u"/missing.png"_s));
        QVERIFY(portalPaths().contains(u"/broken.js"_s));
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!window->isVisible() || window == p.engine->rootView());
    }

    void mainFrameFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("message");
        const QString session = u"Quorvane could not open this session. Please try again."_s;
        const QString load = u"Unable to load Quorvane. Please try again."_s;
        QTest::newRow("error status") << u"/failing"_s << false << true << session;
        QTest::newRow("refused connection") << u"/portal"_s << true << true << load;
        // As the program runs: no certificate error is ever accepted.
        QTest::newRow("untrusted certificate") << u"/portal"_s << false << false << load;
    }

    void mainFrameFailures() {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        QFETCH(bool, trusted);
        QFETCH(QString, message);
        m_portal->setRouteFallback("GET", u"/portal"_s, html(200, "<title>Portal</title>"));
        QString link = portalUrl(path);
        if (refused) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            link = u"https://127.0.0.1:%1/portal"_s.arg(closed.serverPort());
        }
        m_portal->setRouteFallback("GET", u"/failing"_s,
                                   html(500, "<title>Error</title><p>Server error</p>"));
        Portal p(link, false);
        if (!trusted)
            p.engine->adoptPlugin<plugins::WebViewPlugin>(
                std::make_unique<plugins::LoadedWebViewPlugin>(QStringLiteral(QP_WEB_VIEW_ENGINE)));
        p.engine->rootView()->show();
        QTRY_VERIFY_WITH_TIMEOUT(p.error(), engineTimeout);
        QCOMPARE(*p.error(), message);
        auto* shown = p.browser()->findChild<app::PortalError*>();
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->message(), message);
        QVERIFY(shown->retryButton()->isVisible());
        if (!trusted)
            QVERIFY(!portalPaths().contains(u"/portal"_s));
    }

    void retryStartsAfreshWithoutCookies() {
        m_portal->setRouteFallback("GET", u"/portal"_s,
                                   html(200,
                                        "<title>Portal</title><script>new Image().src = '/seen';</script>",
                                        {{"Set-Cookie", "portal_session=abc; Secure; HttpOnly; Path=/"}}));
        m_portal->setRouteFallback("GET", u"/seen"_s, FakeAnswer{.status = 204});
        Portal p(portalUrl(u"/portal"_s));
        QTRY_VERIFY_WITH_TIMEOUT(p.loaded(), engineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(portalPaths().contains(u"/seen"_s), engineTimeout);
        // The cookie reached the page's next request.
        const auto seen = std::find_if(m_portal->requests().cbegin(), m_portal->requests().cend(),
                                       [](const auto& request) { return request.path == u"/seen"_s; });
        QCOMPARE(seen->header("Cookie").value_or(QByteArray()), QByteArray("portal_session=abc"));
        const QString firstFolder = p.browser()->state().profile->directory();

        m_portal->clearRequests();
        p.page->retry();
        QTRY_VERIFY_WITH_TIMEOUT(p.loaded(), engineTimeout);
        // The new profile asks for the portal without the earlier session.
        QVERIFY(!m_portal->requests().isEmpty());
        QCOMPARE(m_portal->requests().constFirst().path, u"/portal"_s);
        QVERIFY(!m_portal->requests().constFirst().header("Cookie"));
        QVERIFY(p.browser()->state().profile->directory() != firstFolder);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(firstFolder), 5000);
    }

    void closingDuringProfileCreationRemovesTheFolder() {
        m_portal->setRouteFallback("GET", u"/portal"_s, html(200, "<title>Portal</title>"));
        Portal p(portalUrl(u"/portal"_s), false);
        QTRY_VERIFY(p.browser());
        p.engine->rootView()->show();
        QCOMPARE(folders().size(), 1);
        delete p.page.data();
        QTRY_VERIFY_WITH_TIMEOUT(folders().isEmpty(), 5000);
    }

    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(folders().isEmpty(), 5000);
        // Nothing of the profiles is left in the user's data folder either.
        const QDir engineData(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                              u"/QtWebEngine"_s);
        QCOMPARE(engineData.entryList({u"practice-*"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(PortalEngineTest)
#include "tst_portal_engine.moc"
