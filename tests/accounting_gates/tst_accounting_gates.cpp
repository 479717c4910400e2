/*
 * Checks the rules the practice controller applies around its accounting operations: a closed
 * workspace, demo mode and a 401 answer. Each test builds its own fixture, while init binds the
 * shared services to a fresh gateway script, in which a test sets failures or hooks and reads back
 * the calls. One table of operations feeds the data-driven tests; start turns an entry into a
 * task, and failureOf into the failure it ended with. Registration goes to the fake HTTP service
 * instead of the gateway, so it has separate tests wherever the script does the work.
 */
#include <QTest>

#include "core/json_text.h"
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
using testing::FakeAnswer;
using testing::FakeService;
using testing::PracticeFixture;
using Mode = PracticeFixture::Mode;

namespace {

const QString closedText = u"This workspace has been closed."_s;
const QString demoText = u"Sign in and link this client to Quorvane to view the ledger and reports."_s;

enum class Operation { ledger, accounts, salesTaxes, report, saveApiKey, trialBalance, registration };

// The names serve as row labels. A new operation needs an entry here to be covered by the
// data-driven tests, and a case in start.
const QList<std::pair<Operation, const char*>> operations{{Operation::ledger, "generalLedger"},
                                                          {Operation::accounts, "ledgerAccounts"},
                                                          {Operation::salesTaxes, "accountingSalesTaxes"},
                                                          {Operation::report, "accountingReport"},
                                                          {Operation::saveApiKey, "saveQuorvaneApiKey"},
                                                          {Operation::trialBalance, "trialBalance"},
                                                          {Operation::registration, "registerQuorvane"}};

// Gives tasks of different result types one common type, so that start can return any of them. The
// task is taken by value and lives in the coroutine frame until it ends; an exception from it
// passes through co_await to the caller.
template <class T> QCoro::Task<> drop(QCoro::Task<T> task) {
    co_await task;
}

// Starts the operation, its result dropped.
QCoro::Task<> start(PracticeController& controller, Operation operation) {
    // One date serves as both start and end, which keeps the range valid, so an operation is not
    // refused for its dates before the rule under test is reached.
    const QDate date(2024, 6, 30);
    switch (operation) {
    case Operation::ledger:
        return drop(controller.generalLedger(
            u"c1"_s, LedgerQuery{.accountOid = 4, .pageSize = 50, .startDate = date, .endDate = date}));
    case Operation::accounts:
        return drop(controller.ledgerAccounts(u"c1"_s));
    case Operation::salesTaxes:
        return drop(controller.accountingSalesTaxes(u"c1"_s));
    case Operation::report:
        return drop(controller.accountingReport(u"c1"_s, AccountingReport::balanceSheet, date, date));
    case Operation::saveApiKey:
        return drop(controller.saveQuorvaneApiKey(u"c1"_s, u"key"_s));
    case Operation::trialBalance:
        return drop(controller.trialBalance(u"c1"_s, date));
    case Operation::registration:
        return drop(controller.registerQuorvane(
            u"c1"_s, QuorvaneRegistrationRequest{.email = u"a@b.example"_s, .companyName = u"Acme"_s}));
    }
    // Each enumerator returns from its own case. A new one without a case would arrive here, which
    // is undefined behaviour.
    Q_UNREACHABLE();
}

// What a failure carried: an accounting failure stays one (a copy as ApiException would not).
struct Failure {
    QString message;
    // Empty when the failure did not come from an HTTP answer, as with a closed or demo workspace.
    std::optional<int> status;
    bool accounting = false;
};

// Runs the operation to its end and turns the exception into a value that tests can compare;
// nullopt means it succeeded. Callers check the optional before they read it.
std::optional<Failure> failureOf(PracticeController& controller, Operation operation) {
    try {
        testing::run(start(controller, operation));
    } catch (const AccountingApiException& error) {
        // The accounting handler stands first, because a handler for a base type placed before it
        // would take the exception and the accounting mark would be lost.
        return Failure{error.message(), error.statusCode(), true};
    } catch (const ApiException& error) {
        return Failure{error.message(), error.statusCode(), false};
    }
    return std::nullopt;
}

} // namespace

// Lets QTest carry the enum in its data table, for addColumn and QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class AccountingGatesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<AppServices> m_services;
    // Shared with the stub gateway: the test sets failure and beforeAnswer here before it runs an
    // operation, and reads calls afterwards.
    std::shared_ptr<testing::GatewayScript> m_gateway;

private Q_SLOTS:
    void initTestCase() { m_services = std::make_shared<AppServices>(); }

    // QTest runs this before each test function and each data row, so calls, failures and hooks
    // left by one row do not reach the next.
    void init() {
        m_gateway = std::make_shared<testing::GatewayScript>();
        // Renewed together with the script, so that the stub and the test look at the same object.
        // Fixtures are built after this point and receive these services.
        m_services->accountingGatewayFactory = testing::StubAccountingGateway::factory(m_gateway);
    }

    // Three rows for each operation. The middle one, both demo and disposed, fixes the order of
    // the checks: it expects the closed text, which a demo check made first would replace with the
    // demo text. Only the demo refusal is an accounting failure.
    void checkOrder_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accounting");
        for (const auto& [operation, name] : operations) {
            QTest::addRow("%s: closed", name) << operation << false << true << closedText << false;
            QTest::addRow("%s: closed before demo", name) << operation << true << true << closedText << false;
            QTest::addRow("%s: demo", name) << operation << true << false << demoText << true;
        }
    }

    void checkOrder() {
        QFETCH(Operation, operation);
        QFETCH(bool, demo);
        QFETCH(bool, disposed);
        QFETCH(bool, accounting);
        PracticeFixture workspace(demo ? Mode::demo : Mode::signedIn, m_services);
        if (disposed)
            workspace.controller->dispose();
        const auto failure = failureOf(*workspace.controller, operation);
        QVERIFY(failure);
        QTEST(failure->message, "message");
        QCOMPARE(failure->accounting, accounting);
        // Both refusals are made locally, so there is no HTTP status to report.
        QCOMPARE(failure->status, std::nullopt);
        QVERIFY(m_gateway->calls.isEmpty());
        // The gateway's log would not show a registration, so the fake service must have stayed
        // idle too.
        QCOMPARE(workspace.fake.requests().size(), 0);
    }

    void demoStatusAnswersAtOnce_data() {
        QTest::addColumn<bool>("disposed");
        QTest::newRow("open") << false;
        QTest::newRow("after dispose") << true;
    }

    // Status is the exception to the gates: a demo workspace answers with an empty status instead
    // of failing, and does so even after dispose.
    void demoStatusAnswersAtOnce() {
        QFETCH(bool, disposed);
        PracticeFixture workspace(Mode::demo, m_services);
        if (disposed)
            workspace.controller->dispose();
        QCoro::Task<ClientAccountingStatus> task = workspace.controller->accountingStatus(u"c1"_s);
        // No wait: the answer is ready before the event loop runs.
        QVERIFY(task.isReady());
        // The task can only be moved, not copied, so it is handed over to run once the readiness
        // check is done.
        QCOMPARE(testing::run(std::move(task)), ClientAccountingStatus{});
        QVERIFY(m_gateway->calls.isEmpty());
    }

    void signedInStatusGoesThroughTheGate() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        const ClientAccountingStatus status = testing::run(workspace.controller->accountingStatus(u"c7"_s));
        QCOMPARE(status.companyName, u"Acme"_s);
        QVERIFY(status.linked);
        QCOMPARE(m_gateway->calls, QStringList{u"status c7"_s});
        // Outside demo mode the same call is refused after dispose, unlike the demo answer above.
        workspace.controller->dispose();
        QCOMPARE(testing::failure<ApiException>(workspace.controller->accountingStatus(u"c7"_s))->message(),
                 closedText);
    }

    // Calls each gateway operation once and compares the whole log, so a wrong argument, a
    // repeated call or a changed order fails. Registration is absent because it does not use the
    // gateway.
    void operationsReachTheGateway() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        PracticeController& controller = *workspace.controller;
        const QDate start(2024, 6, 1);
        const QDate end(2024, 6, 30);
        const LedgerPage page = testing::run(controller.generalLedger(
            u"c1"_s, LedgerQuery{.accountOid = 9, .pageSize = 25, .startDate = start, .endDate = end}));
        QCOMPARE(page.account.oid, 9);
        QCOMPARE(testing::run(controller.ledgerAccounts(u"c1"_s)).first().code, u"1000"_s);
        QCOMPARE(testing::run(controller.accountingSalesTaxes(u"c1"_s)).first().salesTaxName, u"GST"_s);
        // Passes a sales tax and a format to a report other than the sales tax one; the log shows
        // that both reach the gateway as given.
        QCOMPARE(testing::run(controller.accountingReport(u"c1"_s, AccountingReport::pd7a, start, end, 5,
                                                          AccountingExportFormat::csv)),
                 "%PDF-1.4"_ba);
        // Leaves out the last two arguments to fix their defaults, which the log shows as no tax
        // and pdf.
        testing::run(controller.accountingReport(u"c1"_s, AccountingReport::balanceSheet, start, end));
        testing::run(controller.saveQuorvaneApiKey(u"c1"_s, u"secret"_s));
        const TrialBalanceDraft draft = testing::run(controller.trialBalance(u"c1"_s, end));
        QCOMPARE(draft.date(), end);
        QCOMPARE(draft.debit(), 100);
        QCOMPARE(m_gateway->calls,
                 (QStringList{u"ledger c1 9"_s, u"accounts c1"_s, u"salesTaxes c1"_s,
                              u"report c1 pd7a end 2024-06-30 start 2024-06-01 tax 5 csv"_s,
                              u"report c1 balanceSheet end 2024-06-30 start 2024-06-01 tax none pdf"_s,
                              u"saveApiKey c1 secret"_s, u"trialBalance c1 2024-06-30"_s}));
    }

    void answerAfterDisposeFailsAsClosed_data() {
        QTest::addColumn<Operation>("operation");
        for (const auto& [operation, name] : operations) {
            // The hook used below runs inside the gateway, which registration never calls.
            if (operation != Operation::registration)
                QTest::addRow("%s", name) << operation;
        }
    }

    // Closes the workspace while the gateway is answering. The operation passed the first check,
    // so the closed failure shows that the state is checked again once the answer is there.
    void answerAfterDisposeFailsAsClosed() {
        QFETCH(Operation, operation);
        PracticeFixture workspace(Mode::signedIn, m_services);
        // The hook refers to the local workspace and stays in the script after the test returns;
        // init replaces the script before another test can run it.
        m_gateway->beforeAnswer = [&workspace] {
            workspace.controller->dispose();
        };
        const auto failure = failureOf(*workspace.controller, operation);
        QVERIFY(failure);
        QCOMPARE(failure->message, closedText);
        // One logged call proves that the refusal came after the gateway was reached, not before.
        QCOMPARE(m_gateway->calls.size(), 1);
        // Closing a workspace does not sign the user out.
        QVERIFY(workspace.auth->session());
    }

    void registrationAnsweredAfterDisposeFailsAsClosed() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        workspace.fake.setFallback(FakeAnswer{.status = 200});
        // Disposes the controller when the request arrives at the service. The prepared answer is
        // a success, so the failure can only come from the closed workspace.
        QObject::connect(&workspace.fake, &FakeService::requestReceived, workspace.controller.get(),
                         [&workspace] { workspace.controller->dispose(); });
        const auto failure = failureOf(*workspace.controller, Operation::registration);
        QVERIFY(failure);
        QCOMPARE(failure->message, closedText);
        QCOMPARE(workspace.fake.requests().size(), 1);
    }

    // The same status 401 has two meanings. From accounting it concerns the link to Quorvane and
    // the session stays; from the practice service it ends the session.
    void unauthorizedRule_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("accountingFailure");
        QTest::addColumn<bool>("signsOut");
        for (const auto& [operation, name] : operations) {
            if (operation == Operation::registration)
                continue;
            QTest::addRow("%s: accounting 401", name) << operation << true << false;
            QTest::addRow("%s: practice 401", name) << operation << false << true;
        }
    }

    void unauthorizedRule() {
        QFETCH(Operation, operation);
        QFETCH(bool, accountingFailure);
        QFETCH(bool, signsOut);
        PracticeFixture workspace(Mode::signedIn, m_services);
        // The exception pointer keeps the concrete type, which is what the controller has to tell
        // the two cases apart by.
        m_gateway->failure = accountingFailure
                                 ? std::make_exception_ptr(AccountingApiException(u"Not authorized."_s, 401))
                                 : std::make_exception_ptr(ApiException(u"Expired."_s, 401));
        const auto failure = failureOf(*workspace.controller, operation);
        QVERIFY(failure);
        QCOMPARE(failure->status, std::optional(401));
        QCOMPARE(failure->accounting, accountingFailure);
        QCOMPARE(!workspace.auth->session(), signsOut);
    }

    void registrationSendsTheMapForm() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        workspace.fake.enqueue("POST", u"/api/Client/c1/RegisterQuorvane"_s, FakeAnswer{.status = 204});
        // Email and company name lose their outer blanks, passwords keep theirs, and a phone
        // number of blanks is left out of the body.
        testing::run(workspace.controller->registerQuorvane(
            u"c1"_s, QuorvaneRegistrationRequest{.email = u" a@b.example "_s,
                                                 .password = u" pw "_s,
                                                 .confirmPassword = u" pw "_s,
                                                 .companyName = u"Acme "_s,
                                                 .phoneNumber = u"  "_s,
                                                 .verificationEmail = u"v@b.example"_s}));
        QCOMPARE(workspace.fake.requests().size(), 1);
        // Compares bytes, so key names and key order count as well as the values.
        QCOMPARE(workspace.fake.requests().first().body,
                 "{\"Email\":\"a@b.example\",\"Password\":\" pw \",\"ConfirmPassword\":\" pw \","
                 "\"CompanyName\":\"Acme\",\"VerificationEmail\":\"v@b.example\"}"_ba);
    }

    // Registration is answered by the practice service itself, so its 401 follows the practice
    // rule and ends the session.
    void registrationRefusedWith401SignsOut() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        workspace.fake.setFallback(FakeAnswer::json(401, "{}"));
        const auto failure = failureOf(*workspace.controller, Operation::registration);
        QVERIFY(failure);
        QCOMPARE(failure->status, std::optional(401));
        QVERIFY(!workspace.auth->session());
    }

    // A failure that is not about authorization keeps its type and message and leaves the session
    // alone.
    void otherFailuresPassUnchanged() {
        PracticeFixture workspace(Mode::signedIn, m_services);
        m_gateway->failure = std::make_exception_ptr(FormatError(u"Choose an account."_s));
        try {
            testing::run(workspace.controller->generalLedger(u"c1"_s, LedgerQuery{}));
            // Without this a call that throws nothing would let the test go on and pass.
            QFAIL("the gateway's failure must pass");
        } catch (const FormatError& error) {
            QCOMPARE(error.message(), u"Choose an account."_s);
        }
        QVERIFY(workspace.auth->session());
    }
};

// The tests need an event loop for the tasks but no windows. The moc output is included after the
// class because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(AccountingGatesTest)
#include "tst_accounting_gates.moc"
