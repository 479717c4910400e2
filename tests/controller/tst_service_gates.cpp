/*
 * Checks the gates through which the controller passes tax slip, email and working paper requests:
 * the order of their checks, the paths they refuse and what a 401 does to the session. The path
 * lists are callbacks put into one AppServices that the tests share, while a fresh gateway script
 * is installed before each test or table row. Tax slip calls end in that scripted gateway, whereas
 * email and working paper calls go to the fake HTTP service. A refusal is therefore proved by both
 * sides having seen nothing. The portal, the invoice report and the registration are covered for
 * their refusals in demo mode.
 */
#include <QCborArray>
#include <QTest>

#include "core/json_text.h"
#include "data/practice/accounting_gateway.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/working_papers/trial_balance_draft.h"
#include "support/practice_fixture.h"
#include "support/stub_accounting_gateway.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::failureOf;
using testing::FakeAnswer;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

// Test lists, written as loosely as a list could be: the gates must still refuse paths that
// resolve elsewhere.
void installTestLists(ServiceGateChecks& checks) {
    // A check refuses by throwing and accepts by returning. This one also limits the method to GET
    // and POST.
    checks.setWorkingPapersCheck([](const QString& method, const QString& path) {
        if ((method != u"GET"_s && method != u"POST"_s) ||
            !ServiceGateChecks::pattern(u"/api/odata/WorkingPaper.*"_s).match(path).hasMatch())
            throw ApiException(u"Invalid working papers request."_s);
    });
    checks.setEmailCheck([](const QString&, const QString& path) {
        if (!ServiceGateChecks::pattern(u"/api/Email/.*"_s).match(path).hasMatch())
            throw ApiException(u"This email operation is not available."_s);
    });
    // A binary answer is allowed for paths ending in /Generate and for no others.
    checks.setTaxSlipsCheck([](const QString&, const QString& path, bool binary) {
        if (!ServiceGateChecks::pattern(u"/api/TaxSlips/.*"_s).match(path).hasMatch() ||
            (binary && !path.endsWith(u"/Generate"_s)))
            throw ApiException(u"Invalid tax slips request."_s);
    });
}

enum class Gate { taxSlips, email, workingPapers };

// Gives the three gates one signature, so a table row can choose among them. Tax slip calls also
// need a client, which is c1 here.
QCoro::Task<QCborValue> call(PracticeController& controller, Gate gate, const QString& path,
                             const QString& method = u"GET"_s) {
    switch (gate) {
    case Gate::taxSlips:
        return controller.taxSlipsRequest(u"c1"_s, method, path);
    case Gate::email:
        return controller.emailRequest(method, path);
    case Gate::workingPapers:
        return controller.workingPapersRequest(method, path);
    }
    Q_UNREACHABLE();
}

// Returns a path that the gate's list accepts, so a refusal of it must come from another check.
QString allowedPath(Gate gate) {
    switch (gate) {
    case Gate::taxSlips:
        return u"/api/TaxSlips/Company"_s;
    case Gate::email:
        return u"/api/Email/Messages"_s;
    case Gate::workingPapers:
        return u"/api/odata/WorkingPaperFile"_s;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Gate)

class GatesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<AppServices> m_services;
    // Holds the answer or failure to give and records the calls made. It is replaced before each
    // test, so its call list starts empty.
    std::shared_ptr<testing::GatewayScript> m_gateway;

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the lists stay in place for the whole
    // class.
    void initTestCase() {
        m_services = std::make_shared<AppServices>();
        installTestLists(m_services->gateChecks);
    }

    // Qt Test runs this before each test function and each table row. The factory has to be in
    // place before the test builds its fixture with these services.
    void init() {
        m_gateway = std::make_shared<testing::GatewayScript>();
        m_gateway->taxSlipsAnswer = QCborValue(u"slips"_s);
        m_services->accountingGatewayFactory = testing::StubAccountingGateway::factory(m_gateway);
    }

    void checkOrder_data() {
        QTest::addColumn<Gate>("gate");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("message");
        // Only the accounting gate's own refusal is the accounting variant.
        QTest::addColumn<bool>("accountingError");
        const QString closed = u"This workspace has been closed."_s;
        // Tax slips look at the list before they look at whether the workspace is closed: a
        // disposed controller with an unlisted path reports the path.
        QTest::newRow("tax slips: list before closed")
            << Gate::taxSlips << false << true << false << u"Invalid tax slips request."_s << false;
        QTest::newRow("tax slips: closed") << Gate::taxSlips << false << true << true << closed << false;
        QTest::newRow("tax slips: demo")
            << Gate::taxSlips << true << false << true
            << u"Sign in and link this client to Quorvane to view the ledger and reports."_s << true;
        // Email and working papers go the other way round: closed first, then the list, then demo
        // mode. Each row breaks two rules at once, or just the last one, to show which is met
        // first.
        QTest::newRow("email: closed before list")
            << Gate::email << false << true << false << closed << false;
        QTest::newRow("email: list before demo")
            << Gate::email << true << false << false << u"This email operation is not available."_s << false;
        QTest::newRow("email: demo") << Gate::email << true << false << true
                                     << u"Sign in to use your email manager."_s << false;
        QTest::newRow("working papers: closed before list")
            << Gate::workingPapers << false << true << false << closed << false;
        QTest::newRow("working papers: list before demo")
            << Gate::workingPapers << true << false << false << u"Invalid working papers request."_s << false;
        QTest::newRow("working papers: demo")
            << Gate::workingPapers << true << false << true << u"Sign in to use working papers."_s << false;
    }

    void checkOrder() {
        QFETCH(Gate, gate);
        QFETCH(bool, demo);
        QFETCH(bool, disposed);
        QFETCH(bool, listed);
        PracticeFixture workspace(demo ? Mode::demo : Mode::signedIn, m_services);
        if (disposed)
            workspace.controller->dispose();
        // The path /api/odata/Client is on none of the three lists, so it serves as the unlisted
        // one for each gate.
        const auto failure =
            failureOf(call(*workspace.controller, gate, listed ? allowedPath(gate) : u"/api/odata/Client"_s));
        QVERIFY(failure);
        QTEST(failure->message(), "message");
        bool accountingError = false;
        // The first call gave the message; the call is repeated to see the type thrown. The
        // accounting handler stands before the general one so that it gets the first chance to
        // catch.
        try {
            testing::run(
                call(*workspace.controller, gate, listed ? allowedPath(gate) : u"/api/odata/Client"_s));
        } catch (const AccountingApiException&) {
            accountingError = true;
        } catch (const ApiException&) {
        }
        QTEST(accountingError, "accountingError");
        // Neither of the two calls may have reached the fake service or the gateway.
        QCOMPARE(workspace.fake.requests().size(), 0);
        QVERIFY(m_gateway->calls.isEmpty());
    }

    void demoAccountingRefusals() {
        PracticeFixture workspace(Mode::demo, m_services);
        auto demoRefusal = testing::failure<AccountingApiException>(
            workspace.controller->taxSlipsRequest(u"c1"_s, u"GET"_s, allowedPath(Gate::taxSlips)));
        QVERIFY(demoRefusal);
        // Nothing was sent in demo mode, so there is no status to report.
        QCOMPARE(demoRefusal->statusCode(), std::nullopt);
        QVERIFY(
            testing::failure<AccountingApiException>(workspace.controller->registerQuorvane(u"c1"_s, {})));
        // The portal and the invoice report each have their own wording for the demo refusal.
        QCOMPARE(failureOf(workspace.controller->accountingPortal(u"c1"_s))->message(),
                 u"Sign in to open this client’s accounting."_s);
        QCOMPARE(failureOf(workspace.controller->invoiceReport(u"5"_s))->message(),
                 u"Sign in to view the Invoice Report."_s);
    }

    void pathsThatResolveElsewhereAreRefused_data() {
        QTest::addColumn<Gate>("gate");
        QTest::addColumn<QString>("path");
        const QList<std::pair<Gate, QString>> bases{{Gate::taxSlips, u"/api/TaxSlips/"_s},
                                                    {Gate::email, u"/api/Email/"_s},
                                                    {Gate::workingPapers, u"/api/odata/WorkingPaper/"_s}};
        for (const auto& [gate, base] : bases) {
            // Each tail follows a base that the loose lists accept. For example,
            // /api/TaxSlips/../odata/Client starts like a tax slip path but resolves to
            // /api/odata/Client. The others use encoded dots and slashes, backslashes, a query, a
            // fragment and a line break.
            for (const QString& tail : {u"../odata/Client"_s, u"%2e%2e/odata/Client"_s, u"%2E%2e/x"_s,
                                        u"./x"_s, u"a/../../odata/Client"_s, u"a%2fb"_s, u"a%2F..%2Fb"_s,
                                        u"a\\..\\b"_s, u"a?b=1"_s, u"a#b"_s, u"a\n"_s}) {
                QTest::addRow("%s%s", qPrintable(base), qPrintable(tail)) << gate << base + tail;
            }
            // A path starting with two slashes is read as naming a host, so the known path after
            // it would go to another server.
            QTest::addRow("%s with an authority", qPrintable(base)) << gate << u"//evil.example"_s + base;
            QTest::addRow("%s on another origin", qPrintable(base))
                << gate << u"https://evil.example"_s + base;
        }
    }

    void pathsThatResolveElsewhereAreRefused() {
        QFETCH(Gate, gate);
        QFETCH(QString, path);
        PracticeFixture workspace(Mode::signedIn, m_services);
        const auto failure = failureOf(call(*workspace.controller, gate, path));
        QVERIFY(failure);
        // The refusal has the same text as for a path that is not on the list.
        QCOMPARE(failure->message(), gate == Gate::taxSlips ? u"Invalid tax slips request."_s
                                     : gate == Gate::email  ? u"This email operation is not available."_s
                                                            : u"Invalid working papers request."_s);
        QCOMPARE(workspace.fake.requests().size(), 0);
        QVERIFY(m_gateway->calls.isEmpty());
    }

    // A pattern has to cover the path from its first to its last character, whatever anchors its
    // author wrote.
    void anchoredPatterns() {
        const QRegularExpression pattern = ServiceGateChecks::pattern(u"/api/Email/[A-Za-z]+$"_s);
        QVERIFY(pattern.match(u"/api/Email/Inbox"_s).hasMatch());
        // A plain $ also matches just before a final line break, so this path would pass if the
        // pattern were used as written.
        QVERIFY(!pattern.match(u"/api/Email/Inbox\n"_s).hasMatch());
        // The expression has no ^ of its own, yet text before it must still prevent a match.
        QVERIFY(!pattern.match(u"/x/api/Email/Inbox"_s).hasMatch());
    }

    void workingPapersCreatedId_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("message");
        // An answer with a header and no body, so the id of the new record can come from that
        // header alone.
        const auto created = [](const QByteArray& name, const QByteArray& value) {
            return FakeAnswer{.status = 201, .headers = {{name, value}}};
        };
        QTest::newRow("location") << created("Location", "/api/odata/WorkingPaperFile(57)")
                                  << "{\"Oid\":57}"_ba << QString();
        // ORIGIN is a placeholder. The real origin is known once the fixture runs, and the test
        // function puts it in.
        QTest::newRow("entity id, absolute")
            << created("OData-EntityId", "ORIGIN/api/odata/WorkingPaperFile(3)") << "{\"Oid\":3}"_ba
            << QString();
        // An id that is not a plain positive number is ignored: 057 and 0 both give null, and the
        // request still succeeds.
        QTest::newRow("leading zero")
            << created("Location", "/api/odata/WorkingPaperFile(057)") << "null"_ba << QString();
        QTest::newRow("zero") << created("Location", "/api/odata/WorkingPaperFile(0)") << "null"_ba
                              << QString();
        // The set in the header must be exactly the one posted to. WorkingPaperFileNote merely
        // begins with the same name, so its 5 is not taken.
        QTest::newRow("another entity set")
            << created("Location", "/api/odata/WorkingPaperFileNote(5)") << "null"_ba << QString();
        QTest::newRow("no header") << FakeAnswer{.status = 204} << "null"_ba << QString();
        // An address on another origin is an error, unlike the unusable ids above that just give
        // null.
        QTest::newRow("another origin")
            << created("Location", "https://evil.example/api/odata/WorkingPaperFile(5)") << QByteArray()
            << u"The API returned an invalid page address."_s;
        QTest::newRow("a body is the result") << FakeAnswer::json(201, "{\"Oid\":8,\"Name\":\"A\"}")
                                              << "{\"Oid\":8,\"Name\":\"A\"}"_ba << QString();
    }

    void workingPapersCreatedId() {
        QFETCH(FakeAnswer, answer);
        QFETCH(QString, message);
        PracticeFixture workspace(Mode::signedIn, m_services);
        // Changes the row's own copy of the answer before it is queued, so the table itself keeps
        // the placeholder.
        for (auto& [name, value] : answer.headers)
            value.replace("ORIGIN", workspace.fake.origin().toString(QUrl::RemovePath).toUtf8());
        workspace.fake.enqueue("POST", u"/api/odata/WorkingPaperFile"_s, answer);
        QCoro::Task<QCborValue> task = workspace.controller->workingPapersRequest(
            u"POST"_s, u"/api/odata/WorkingPaperFile"_s, std::nullopt, QCborMap{{u"Name"_s, u"A"_s}});
        if (message.isEmpty()) {
            // Compares the JSON text, so the order and type of the values count as well.
            QTEST(json_text::write(testing::run(std::move(task))), "result");
        } else {
            QCOMPARE(failureOf(std::move(task))->message(), message);
        }
        // Asks the service to send the created record back. The header is sent whether or not the
        // answer then has a body.
        QCOMPARE(workspace.fake.requests().first().header("prefer"),
                 std::optional("return=representation"_ba));
    }

    void requestsUseTheBuiltIdentity() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        workspace.fake.setFallback(FakeAnswer::text(200, "raw bytes", "application/octet-stream"));
        // The controller was built for ana with token tok. The signed-in user changes to bob, but
        // the controller stays the same.
        testing::run(workspace.auth->switchSession(PracticeFixture::session(u"bob"_s, u"token-b"_s)));
        // The last argument asks for a binary answer, so the body comes back as a byte string and
        // is not parsed as JSON.
        const QCborValue bytes = testing::run(workspace.controller->emailRequest(
            u"GET"_s, u"/api/Email/Attachment/1"_s, std::nullopt, std::nullopt, true));
        QCOMPARE(bytes, QCborValue("raw bytes"_ba));
        testing::run(workspace.controller->workingPapersRequest(u"GET"_s, u"/api/odata/WorkingPaperFile"_s));
        for (const auto& request : workspace.fake.requests())
            QCOMPARE(request.header("authorization"), std::optional("Bearer tok"_ba));
        // An allowed path goes out exactly as given.
        QCOMPARE(workspace.fake.requests().at(0).path, u"/api/Email/Attachment/1"_s);
        QCOMPARE(workspace.fake.requests().at(1).path, u"/api/odata/WorkingPaperFile"_s);
        // The GET carries no prefer header, unlike the POST that creates a record.
        QCOMPARE(workspace.fake.requests().last().header("prefer"), std::nullopt);
        QCOMPARE(workspace.controller->workingPapersIdentity(), u"ana"_s);
    }

    void unauthorizedRule_data() {
        QTest::addColumn<Gate>("gate");
        QTest::addColumn<bool>("accountingFailure");
        QTest::addColumn<bool>("signsOut");
        // A 401 from the practice service ends the session through whichever gate it comes. A 401
        // from the accounting side leaves the user signed in, although the caller sees the same
        // status code.
        QTest::newRow("email 401") << Gate::email << false << true;
        QTest::newRow("working papers 401") << Gate::workingPapers << false << true;
        QTest::newRow("practice 401 through the accounting gate") << Gate::taxSlips << false << true;
        QTest::newRow("accounting 401") << Gate::taxSlips << true << false;
    }

    void unauthorizedRule() {
        QFETCH(Gate, gate);
        QFETCH(bool, accountingFailure);
        QFETCH(bool, signsOut);
        PracticeFixture workspace(Mode::signedIn, m_services);
        // Serves the email and working paper rows. The tax slip rows get their 401 from the
        // gateway script set below, where the exception type tells the two sources apart.
        workspace.fake.setFallback(FakeAnswer::json(401, "{}"));
        if (accountingFailure)
            m_gateway->failure = std::make_exception_ptr(AccountingApiException(u"Quorvane refused."_s, 401));
        else
            m_gateway->failure = std::make_exception_ptr(ApiException(u"Expired."_s, 401));
        const auto failure = failureOf(call(*workspace.controller, gate, allowedPath(gate)));
        QCOMPARE(failure->statusCode(), std::optional(401));
        QCOMPARE(!workspace.auth->session(), signsOut);
    }

    void taxSlipsReachTheGateway() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        QCOMPARE(testing::run(
                     workspace.controller->taxSlipsRequest(u"c9"_s, u"GET"_s, u"/api/TaxSlips/Company"_s)),
                 QCborValue(u"slips"_s));
        // The client, the method and the path reach the gateway as they were given.
        QCOMPARE(m_gateway->calls, QStringList{u"taxSlips c9 GET /api/TaxSlips/Company"_s});
        // An answer that arrives after the workspace closed is dropped.
        workspace.fake.enqueue("GET", u"/api/Client/c1/AccountingPortal"_s,
                               FakeAnswer::json(200, "{\"url\":\"https://portal.example/\"}"));
        QCoro::Task<QUrl> late = workspace.controller->accountingPortal(u"c1"_s);
        // The event loop has not run since the request was started, so the answer cannot have been
        // handled before the workspace closes.
        workspace.controller->dispose();
        QCOMPARE(failureOf(std::move(late))->message(), u"This workspace has been closed."_s);
    }
};

QTEST_GUILESS_MAIN(GatesTest)
#include "tst_service_gates.moc"
