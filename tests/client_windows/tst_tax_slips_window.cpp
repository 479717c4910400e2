// The tax slips page in a client window: its requests, and the generated file, cross the window
// messages to the main window's controller and back.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "data/accounting/client_accounting_repository.h"
#include "data/accounting/tax_slips_repository.h"
#include "host_fixture.h"
#include "state/remote_practice_controller.h"
#include "support/accessibility.h"
#include "support/fake_accounting_service.h"
#include "support/scripted_file_dialogs.h"
#include "ui/components/practice_theme.h"
#include "ui/tax_slips/tax_slip_test_support.h"
#include "ui/workspace/tax_slips/tax_slips_page.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::Host;
using testing::PracticeFixture;

// Drives the real page with clicks and compares the saved file with the bytes the fake accounting
// service handed out.
class TaxSlipsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void downloadsThroughTheMainWindow() {
        // Declared first: it goes after the host and its gateway.
        testing::FakeAccountingService accounting;
        // This key must match the ApiKey in the client 7 answer below, which ties that client to
        // the fake accounting service.
        accounting.apiKeys.insert(u"key-1"_s, QString());
        accounting.slipPrepared.insert(u"T4"_s, QCborMap{{u"Draft"_s, tax_slip_tests::t4Draft(1)}});
        Host host(PracticeFixture::Mode::signedIn);
        AppServices& services = host.practice.auth->services();
        services.gateChecks.setTaxSlipsCheck(&TaxSlipsRepository::validateRequest);
        const QUrl origin = accounting.origin();
        // The factory drops the client it is given and makes one for the fake's origin, so
        // accounting requests stay inside the test. The origin is captured by value; the practice
        // client is passed by reference and must outlive the gateway.
        services.accountingGatewayFactory =
            [origin](std::unique_ptr<ApiClient>, ApiClient& practiceApi,
                     const QString& token) -> std::unique_ptr<AccountingGateway> {
            return std::make_unique<ClientAccountingRepository>(
                std::make_unique<ApiClient>(origin), practiceApi, token,
                [] { return QDateTime::currentDateTimeUtc(); });
        };
        host.practice.fake.setRouteFallback(
            "GET", u"/api/odata/Client/7"_s,
            testing::FakeAnswer::json(
                200, R"({"Oid":7,"CompanyName":"Acme","ApiKey":"key-1","RegisterQuorvaneAccounts":null})"));

        engine::Engine& window = host.opened(0);
        // The window's own session is a demo one, while the host is signed in. The client record
        // the page needs comes from the host's controller through initialize().
        PracticeFixture own(PracticeFixture::Mode::demo);
        RemotePracticeController remote(*own.auth, &window, host.main->windowId(), host.host->workspaceId());
        testing::run(remote.initialize());
        // The window may delete its content, so the pointer is guarded and the waits below test it
        // before use.
        QPointer<TaxSlipsPage> page = new TaxSlipsPage(&remote, u"7"_s);
        window.setContent(page);
        QWidget* root = window.rootView();
        applyPracticeTheme(root);
        root->window()->resize(1000, 800);
        root->window()->show();
        QVERIFY(QTest::qWaitFor([page] { return page && page->isVisible(); }));
        // A wait returns at once if the page is already idle, so each click must mark the state
        // busy before it returns.
        const auto idle = [&page] {
            return page && page->state() && !page->state()->busy();
        };
        QVERIFY(QTest::qWaitFor(idle, 15000));
        QCOMPARE(page->state()->setupError, std::nullopt);

        QTest::mouseClick(root->findChild<QPushButton*>(u"load-tax-slips"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(idle, 15000));
        QVERIFY(page->state()->draft);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"slips.zip"_s);
        // The dialog's answer is queued before the click, because the download asks for a path
        // while it runs.
        testing::TestWindows::fileDialogs(window).answerPath(path);
        QTest::mouseClick(testing::findAccessible<QPushButton>(root, u"Download ZIP"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(idle, 15000));
        QCOMPARE(page->state()->message, std::nullopt);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), accounting.zip);
        QCOMPARE(testing::TestWindows::fileDialogs(window).requests.constLast().options.suggestedName,
                 u"T4_2024.zip"_s);
        // The page holds a pointer to the controller, so it goes before the controller is
        // disposed.
        delete page;
        remote.dispose();
    }
};

QTEST_MAIN(TaxSlipsWindowTest)
#include "tst_tax_slips_window.moc"
