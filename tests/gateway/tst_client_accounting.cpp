/*
 * Runs the client accounting code against fake practice and accounting services and judges it by
 * the requests those fakes record. An operation reads the client's link from the practice service,
 * looks up a tenant if a name is registered, authenticates with the API key and then sends its own
 * request with the issued token. The tests count link reads and authentications to pin down what
 * is cached, what a 401 discards and what a failed call leaves behind. They share one fixture
 * pointer that is rebuilt around each test, so request indexes such as at(0) count from that
 * test's first accounting request.
 */
#include <QSignalSpy>
#include <QTest>

#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_api_exception.h"
#include "support/accounting_fixture.h"
#include "support/clock_pin.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::AccountingFixture;
using testing::FakeAccountingService;
using testing::FakeAnswer;

namespace {

// Lower case and hyphenated, with letters in it, so that the rows of tenants_data() can derive an
// upper-case and a hyphen-free variant that really differ.
const QString tenant = u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s;
const QString authorize =
    u"Quorvane could not authorize this client. Check the linked account and API key, then try again."_s;
const QString closed = u"This workspace has been closed."_s;
const QString companyNotFound =
    u"The linked Quorvane company could not be found. Check this client’s Quorvane setup."_s;

// What a failed task leaves to compare. The accounting flag records which exception type was
// caught, since both types carry a message and a status.
struct Failure {
    QString message;
    std::optional<int> status;
    bool accounting = false;
};

// Runs the task to its end and turns a thrown API error into a value; nullopt means it finished,
// and its result is dropped. Handlers are tried in order, so the accounting type has to stand
// before the general one to keep its flag. An exception of another type passes through to the
// test.
template <class T> std::optional<Failure> failureOf(QCoro::Task<T> task) {
    try {
        testing::run(std::move(task));
    } catch (const AccountingApiException& error) {
        return Failure{error.message(), error.statusCode(), true};
    } catch (const ApiException& error) {
        return Failure{error.message(), error.statusCode(), false};
    }
    return std::nullopt;
}

template <class T> QCoro::Task<> drop(QCoro::Task<T> task) {
    co_await task;
}

} // namespace

class ClientAccountingTest : public QObject {
    Q_OBJECT

    // A linked client "c1" with key "key-1" and no registration.
    std::unique_ptr<AccountingFixture> m_f;
    // Borrowed from the current fixture, so a test must not keep the reference past cleanup().
    AccountingGateway& gateway() { return m_f->practice.controller->repository()->accounting(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, which is why the counters
    // can be compared with absolute numbers.
    void init() {
        m_f = std::make_unique<AccountingFixture>();
        // The value paired with a key is the tenant sent along with it. It is empty here because
        // c1 has no registered name.
        m_f->accounting.apiKeys.insert(u"key-1"_s, QString());
        // The blanks around the key are deliberate: the first test expects the authentication body
        // to hold "key-1" without them.
        m_f->link(u"c1"_s, u" key-1 "_s);
    }
    // Also runs after a failed check, which returns early from the test function, so one failing
    // row leaves no state for the next.
    void cleanup() { m_f.reset(); }

    void concurrentOperationsShareOneLinkReadAndOneAuthentication() {
        // A QCoro task starts when it is created, so both operations are under way before the
        // first is waited for. Creating the second after the first run would test only the cache,
        // not the sharing.
        auto accounts = m_f->controller().ledgerAccounts(u"c1"_s);
        auto taxes = m_f->controller().accountingSalesTaxes(u"c1"_s);
        QCOMPARE(testing::run(std::move(accounts)).size(), 2);
        testing::run(std::move(taxes));
        QCOMPARE(m_f->linkReads(), 1);
        QCOMPARE(m_f->authentications(), 1);
        // The key went trimmed, with the issued token as bearer afterwards.
        const auto& requests = m_f->accounting.http.requests();
        // Request 0 is the one authentication and request 1 the first data request, whichever of
        // the two operations sent it.
        QCOMPARE(requests.at(0).body, QByteArray(R"({"ApiKey":"key-1"})"));
        QCOMPARE(requests.at(1).header("Authorization"), "Bearer " + m_f->accounting.tokens.at(0).toLatin1());
        // Later operations use the cached link and session.
        testing::run(m_f->controller().ledgerAccounts(u"c1"_s));
        QCOMPARE(m_f->linkReads(), 1);
        QCOMPARE(m_f->authentications(), 1);
    }

    // An empty sentTenant marks an answer that must be refused. Accepted answers are hyphenated
    // ids, given as bare text or under TenantId or tenantId, and their letter case is passed on
    // unchanged.
    void tenants_data() {
        QTest::addColumn<QCborValue>("answer");
        QTest::addColumn<QString>("sentTenant");
        QTest::newRow("text with blanks, lower case") << QCborValue(u"  "_s + tenant + u"\n"_s) << tenant;
        QTest::newRow("upper case in an object")
            << QCborValue(QCborMap{{u"TenantId"_s, tenant.toUpper()}}) << tenant.toUpper();
        QTest::newRow("lower-case key") << QCborValue(QCborMap{{u"tenantId"_s, tenant}}) << tenant;
        // Well formed, but an id of zeros counts as no tenant at all.
        QTest::newRow("zeros") << QCborValue(u"00000000-0000-0000-0000-000000000000"_s) << QString();
        QTest::newRow("braces") << QCborValue(u"{"_s + tenant + u"}"_s) << QString();
        QTest::newRow("no hyphens") << QCborValue(QString(tenant).remove(u'-')) << QString();
        // Blanks are trimmed from a bare text answer but not from a value inside an object, so the
        // line break accepted in the first row is refused here.
        QTest::newRow("a line break after it in an object")
            << QCborValue(QCborMap{{u"TenantId"_s, QString(tenant + u"\n"_s)}}) << QString();
        QTest::newRow("no tenant") << QCborValue(QCborMap{{u"Other"_s, tenant}}) << QString();
    }
    void tenants() {
        QFETCH(QCborValue, answer);
        QFETCH(QString, sentTenant);
        // The fake is keyed by the trimmed name, so the lookup finds its answer only if the blanks
        // are removed before sending.
        m_f->link(u"c2"_s, u"key-2"_s, u" Acme Ltd "_s);
        m_f->accounting.tenants.insert(u"Acme Ltd"_s, answer);
        m_f->accounting.apiKeys.insert(u"key-2"_s, sentTenant);
        const auto failure = failureOf(m_f->controller().ledgerAccounts(u"c2"_s));
        // The registered name goes trimmed, as a JSON string.
        QCOMPARE(m_f->accounting.http.requests().at(0).body, QByteArray(R"("Acme Ltd")"));
        // A refused tenant ends the operation before the key is sent: no authentication is
        // counted, and the failure is an accounting one.
        if (sentTenant.isEmpty()) {
            QVERIFY(failure);
            QCOMPARE(failure->message, companyNotFound);
            QVERIFY(failure->accounting);
            QCOMPARE(m_f->authentications(), 0);
        } else {
            QVERIFY(!failure);
            // Request 0 was the tenant lookup, so the authentication is request 1 and carries the
            // tenant exactly as answered.
            QCOMPARE(m_f->accounting.http.requests().at(1).body,
                     QByteArray(R"({"ApiKey":"key-2","TenantId":")") + sentTenant.toLatin1() + "\"}");
        }
    }

    // A name of blanks still counts as registered in the status, but the shown company name falls
    // back to the client's own, and authentication goes out without a TenantId.
    void blankRegisteredNameLooksUpNoTenant() {
        m_f->link(u"c3"_s, u"key-1"_s, u"   "_s, u"Own Name"_s);
        const ClientAccountingStatus status = testing::run(m_f->controller().accountingStatus(u"c3"_s));
        QCOMPARE(status,
                 (ClientAccountingStatus{.linked = true, .registered = true, .companyName = u"Own Name"_s}));
        testing::run(m_f->controller().ledgerAccounts(u"c3"_s));
        QCOMPARE(m_f->countOf("/api/MultiTenancy/GetTenantId"), 0);
        QCOMPARE(m_f->accounting.http.requests().at(0).body, QByteArray(R"({"ApiKey":"key-1"})"));
    }

    // Unlike the ledger operations, a status does not use the cached link: two calls make two link
    // reads. With both names present, the registered one is shown rather than the client's own.
    void statusReadsTheLinkEachTime() {
        m_f->link(u"c4"_s, std::nullopt, u"Acme Ltd"_s, u"Own Name"_s);
        QCOMPARE(testing::run(m_f->controller().accountingStatus(u"c4"_s)),
                 (ClientAccountingStatus{.linked = false, .registered = true, .companyName = u"Acme Ltd"_s}));
        testing::run(m_f->controller().accountingStatus(u"c4"_s));
        QCOMPARE(m_f->linkReads(), 2);
        // Comes after the link reads are counted, so that this operation cannot disturb the
        // expected 2.
        const auto failure = failureOf(m_f->controller().ledgerAccounts(u"c4"_s));
        QCOMPARE(
            failure->message,
            u"Quorvane is not set up for this client. Link a Quorvane account and API key to view the ledger and reports."_s);
        // A status is nothing but the link: the key never comes back in it.
        QVERIFY(!testing::run(m_f->controller().accountingStatus(u"c1"_s))
                     .toJson()
                     .toCborValue()
                     .toDiagnosticNotation()
                     .contains(u"key-1"_s));
    }

    // An empty token column means the answer must be refused. A usable token has three parts
    // separated by dots and comes as bare text or under a known key; "jwt" is not one. The payload
    // need not be decodable.
    void tokens_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("two parts") << QByteArray(R"({"Token":"a.b"})") << QByteArray();
        QTest::newRow("four parts") << QByteArray(R"({"token":"a.b.c.d"})") << QByteArray();
        QTest::newRow("empty") << QByteArray(R"({"Token":"  "})") << QByteArray();
        QTest::newRow("none") << QByteArray(R"({"jwt":"a.b.c"})") << QByteArray();
        QTest::newRow("unreadable payload, text") << QByteArray(R"(" x.%%%.z ")") << QByteArray("x.%%%.z");
        QTest::newRow("access_token") << QByteArray(R"({"access_token":"x.e30.z"})") << QByteArray("x.e30.z");
    }
    void tokens() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, token);
        const bool valid = !token.isEmpty();
        // The queued answer serves one authentication, after which the fake goes back to issuing
        // its own tokens.
        m_f->accounting.http.enqueue("POST", u"/api/Authentication/AuthenticateApiKey"_s,
                                     FakeAnswer::json(200, answer));
        // The fake does not know such a token: the accounts request answers 401 once, then the
        // retry authenticates with the fake's own.
        const auto failure = failureOf(m_f->controller().ledgerAccounts(u"c1"_s));
        // An unusable token stops the operation before the accounts request, so nothing is ever
        // sent with it as bearer.
        if (!valid) {
            QCOMPARE(
                failure->message,
                u"Quorvane did not return a valid session for this client. Check the linked account and try again."_s);
            QCOMPARE(m_f->countOf("/api/GeneralLedger/Accounts"), 0);
            return;
        }
        QVERIFY(!failure);
        // Used as it came (never counted as expired), then replaced after the refusal.
        QCOMPARE(m_f->authentications(), 2);
        // The order is authentication, accounts with the odd token (401), authentication, accounts
        // again; index 1 is therefore the refused attempt.
        QCOMPARE(m_f->accounting.http.requests().at(1).header("Authorization").value_or(""),
                 "Bearer " + token);
    }

    // A token counts as expired when its exp, cut to whole seconds, lies less than 30 s ahead.
    // With 29.9 s the fraction is dropped, leaving 29, so it is expired; exactly 30 is not. A
    // token whose expiry cannot be read is never expired, and a refusal by the service has to end
    // its use.
    void expiry_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("expired");
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
        const qint64 at = now.toSecsSinceEpoch();
        QTest::newRow("20 s ahead") << FakeAccountingService::token(at + 20) << true;
        QTest::newRow("30 s ahead") << FakeAccountingService::token(at + 30) << false;
        QTest::newRow("29.9 s ahead, truncated") << FakeAccountingService::token(double(at) + 29.9) << true;
        // Digits in a text are read as a number; one second in the past is enough to show it,
        // since an unread value would give false.
        QTest::newRow("as text") << FakeAccountingService::token(QString::number(at - 1)) << true;
        QTest::newRow("an hour ahead") << FakeAccountingService::token(at + 3600) << false;
        QTest::newRow("not a number") << FakeAccountingService::token(u"soon"_s) << false;
        QTest::newRow("no exp") << FakeAccountingService::token(QCborValue()) << false;
        // As a plain number this would lie far in the past and count as expired. It does not fit a
        // whole-second time, so it is treated like a missing expiry.
        QTest::newRow("out of range") << FakeAccountingService::token(-1e300) << false;
        QTest::newRow("payload not base64") << u"a.%%%.c"_s << false;
        QTest::newRow("payload not JSON") << u"a.bm90IGpzb24.c"_s << false;
        QTest::newRow("payload a list") << u"a.WzFd.c"_s << false;
        QTest::newRow("one part") << u"abc"_s << false;
    }
    void expiry() {
        QFETCH(QString, token);
        QFETCH(bool, expired);
        // Has to stay equal to the moment in expiry_data(), from which the tokens' expiry times
        // are computed.
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(ClientAccountingRepository::Session{token}.expired(now), expired);
    }

    void aSessionCloseToExpiryAuthenticatesOnceMore() {
        // Holds the clock still until the end of the test, so the 20 s lifetime is measured from a
        // fixed moment.
        testing::ClockPin pin(m_f->clock(), QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        // Shorter than the 30 s margin, so each issued token counts as expired at once. Renewal
        // must stop after one extra authentication, or it would go on without end.
        m_f->accounting.tokenLifetime = 20;
        testing::run(m_f->controller().ledgerAccounts(u"c1"_s));
        // The second token is used although it too lies within 30 s of its expiry.
        QCOMPARE(m_f->authentications(), 2);
        QCOMPARE(m_f->linkReads(), 1);
        // Requests 0 and 1 are the two authentications, so request 2 is the accounts call. The
        // renewal did not read the link again.
        QCOMPARE(m_f->accounting.http.requests().at(2).header("Authorization").value_or(""),
                 "Bearer " + m_f->accounting.tokens.at(1).toLatin1());
    }

    void aGetRefusedTwiceEndsWithTheAuthorizeMessage() {
        // One refusal for the first attempt and one for its retry. With a single one queued the
        // retry would succeed, as the end of this test shows.
        for (int i = 0; i < 2; ++i)
            m_f->accounting.http.enqueue("GET", u"/api/GeneralLedger/Accounts"_s,
                                         FakeAnswer::json(401, "{}"));
        const auto failure = failureOf(gateway().accounts(u"c1"_s));
        QVERIFY(failure);
        QCOMPARE(failure->message, authorize);
        QCOMPARE(failure->status, 401);
        QVERIFY(failure->accounting);
        // A 401 on a data request discards the cached link as well as the session, because the
        // stored key may have changed; hence two of each.
        QCOMPARE(m_f->linkReads(), 2);
        QCOMPARE(m_f->authentications(), 2);
        QCOMPARE(m_f->countOf("/api/GeneralLedger/Accounts"), 2);
        // One refusal costs one new link read and authentication, then succeeds.
        m_f->accounting.http.enqueue("GET", u"/api/GeneralLedger/Accounts"_s, FakeAnswer::json(401, "{}"));
        QCOMPARE(testing::run(gateway().accounts(u"c1"_s)).size(), 2);
    }

    // The service's own text repeats the key, so the failure shows the fixed message instead and
    // keeps only the status, here 400.
    void refusedAuthenticationCarriesNoKey() {
        m_f->link(u"c5"_s, u"secret-key-5"_s);
        m_f->accounting.http.enqueue(
            "POST", u"/api/Authentication/AuthenticateApiKey"_s,
            FakeAnswer::json(400, R"({"message":"Key secret-key-5 is malformed."})"));
        const auto failure = failureOf(gateway().accounts(u"c5"_s));
        QCOMPARE(failure->message, authorize);
        QCOMPARE(failure->status, 400);
        // A refusal of the service itself, at once.
        QCOMPARE(failureOf(gateway().accounts(u"c5"_s))->message, authorize);
    }

    void answersAfterDisposeFailAsClosed_data() {
        QTest::addColumn<bool>("linkRead");
        QTest::newRow("link read") << true;
        QTest::newRow("accounting request") << false;
    }
    void answersAfterDisposeFailAsClosed() {
        QFETCH(bool, linkRead);
        // Both bodies are good answers, so a failure can only come from the dispose. The delay
        // leaves time to dispose while the request is under way.
        const FakeAnswer slow{.status = 200,
                              .headers = {{"Content-Type", "application/json"}},
                              .body = linkRead ? R"({"Oid":"c1","ApiKey":"key-1"})" : "[]",
                              .delay = std::chrono::milliseconds(300)};
        if (linkRead)
            m_f->practice.fake.enqueue("GET", u"/api/odata/Client/c1"_s, slow);
        else
            m_f->accounting.http.enqueue("GET", u"/api/GeneralLedger/Accounts"_s, slow);
        AccountingGateway& accounting = gateway();
        auto task = accounting.accounts(u"c1"_s);
        testing::FakeService& fake = linkRead ? m_f->practice.fake : m_f->accounting.http;
        // Waits in the event loop until the slow request itself has gone out. Checking the path
        // matters because an authentication reaches the accounting fake first.
        QTRY_VERIFY(!fake.requests().isEmpty() &&
                    fake.requests().constLast().path ==
                        (linkRead ? u"/api/odata/Client/c1"_s : u"/api/GeneralLedger/Accounts"_s));
        accounting.dispose();
        const auto failure = failureOf(std::move(task));
        QCOMPARE(failure->message, closed);
        QVERIFY(failure->accounting);
        // Calls begun after the dispose fail with the same message as the one it interrupted.
        QCOMPARE(failureOf(accounting.status(u"c1"_s))->message, closed);
        QCOMPARE(failureOf(accounting.saveApiKey(u"c1"_s, u"k"_s))->message, closed);
    }

    void savesTheKeyAndAuthenticatesWithIt() {
        testing::run(m_f->controller().ledgerAccounts(u"c1"_s));
        m_f->accounting.apiKeys.insert(u"key-9"_s, QString());
        testing::run(m_f->controller().saveQuorvaneApiKey(u"c1"_s, u"  key-9 "_s));
        // The PATCH is still the last practice request, so saving does not read the link again;
        // the next operation does, which makes the second link read below.
        QCOMPARE(m_f->practice.fake.requests().constLast().method, QByteArray("PATCH"));
        QCOMPARE(m_f->practice.fake.requests().constLast().body, QByteArray(R"({"ApiKey":"key-9"})"));
        testing::run(m_f->controller().ledgerAccounts(u"c1"_s));
        QCOMPARE(m_f->linkReads(), 2);
        // Requests 0 and 1 belong to the first ledger call. Index 2 is a new authentication, so
        // the session made with the old key was dropped too.
        QCOMPARE(m_f->accounting.http.requests().at(2).body, QByteArray(R"({"ApiKey":"key-9"})"));

        // Emptied so that the last check proves the blank key was refused before anything was
        // sent. That refusal is a plain ApiException, not an accounting one.
        m_f->practice.fake.clearRequests();
        const auto failure = failureOf(m_f->controller().saveQuorvaneApiKey(u"c1"_s, u"  "_s));
        QCOMPARE(failure->message, u"Enter a Quorvane API key."_s);
        QVERIFY(!failure->accounting);
        QVERIFY(m_f->practice.fake.requests().isEmpty());
    }

    void onlyAPractice401SignsOut_data() {
        QTest::addColumn<bool>("practice");
        QTest::newRow("practice service's 401") << true;
        QTest::newRow("accounting service's 401") << false;
    }
    // The same status has two meanings here: from the practice service it ends the user's session,
    // from the accounting service it concerns this one client and leaves the user signed in.
    void onlyAPractice401SignsOut() {
        QFETCH(bool, practice);
        if (practice)
            m_f->practice.fake.enqueue("GET", u"/api/odata/Client/c1"_s, FakeAnswer::json(401, "{}"));
        else
            m_f->accounting.apiKeys.clear();
        const auto failure = failureOf(m_f->controller().ledgerAccounts(u"c1"_s));
        QCOMPARE(failure->status, 401);
        QCOMPARE(failure->accounting, !practice);
        QCOMPARE(failure->message,
                 practice ? u"Your session has expired. Please sign in again."_s : authorize);
        QCOMPARE(m_f->practice.auth->session().has_value(), !practice);
        if (practice)
            return;
        // A failed authentication is not kept: the next call tries again, on the cached link.
        m_f->accounting.apiKeys.insert(u"key-1"_s, QString());
        QCOMPARE(testing::run(m_f->controller().ledgerAccounts(u"c1"_s)).size(), 2);
        QCOMPARE(m_f->authentications(), 2);
        // A 401 from the authentication itself keeps the link, unlike a 401 on a data request,
        // which costs a second link read.
        QCOMPARE(m_f->linkReads(), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it.
QTEST_MAIN(ClientAccountingTest)
#include "tst_client_accounting.moc"
