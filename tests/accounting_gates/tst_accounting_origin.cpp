/*
 * Checks that a misconfigured accounting origin makes each accounting call fail with OriginError
 * before a gateway is built, without ending the signed-in session, while demo mode answers with
 * its own refusal.
 */
#include <QTest>

#include "core/app_config.h"
#include "support/practice_fixture.h"
#include "support/stub_accounting_gateway.h"

using namespace Qt::StringLiterals;
using namespace app;

// Built with an accounting origin that breaks the origin rule.
class AccountingOriginTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyUseTestsTheOriginAgain() {
        int created = 0;
        auto services = std::make_shared<AppServices>();
        // The factory counts its calls, so the comparison with 0 below shows that the calls stop
        // before they reach it.
        services->accountingGatewayFactory = [&created](std::unique_ptr<ApiClient>, ApiClient&,
                                                        const QString&) {
            ++created;
            return std::make_unique<testing::StubAccountingGateway>();
        };
        testing::PracticeFixture workspace(testing::PracticeFixture::Mode::signedIn, services);
        // The call is made twice so that a result kept from the first failure, such as a half-made
        // gateway, would show up in the second round.
        for (int use = 0; use < 2; ++use) {
            const auto failure = testing::failure<OriginError>(workspace.controller->ledgerAccounts(u"c1"_s));
            QVERIFY(failure);
            QCOMPARE(failure->message(), u"QUORVANE_API_URL must be an HTTPS origin."_s);
        }
        QVERIFY(testing::failure<OriginError>(workspace.controller->accountingStatus(u"c1"_s)));
        QCOMPARE(created, 0);
        QVERIFY(workspace.auth->session());
        // The demo refusal comes before the origin is looked at.
        testing::PracticeFixture demo(testing::PracticeFixture::Mode::demo);
        QCOMPARE(testing::failure<ApiException>(demo.controller->ledgerAccounts(u"c1"_s))->message(),
                 u"Sign in and link this client to Quorvane to view the ledger and reports."_s);
    }
};

QTEST_GUILESS_MAIN(AccountingOriginTest)
#include "tst_accounting_origin.moc"
