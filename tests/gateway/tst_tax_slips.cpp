/*
 * Checks how tax slip requests are limited, sent and read back. The static helpers for the
 * allow-list, key normalising and row reading are tested with plain values; the other tests send
 * requests through a fixture whose fakes record them. A request passes the type and allow-list
 * checks first, then goes through the link and session shared with other accounting calls, and its
 * answer is normalised or checked as a file. Several tests therefore assert both the message and
 * that nothing was sent.
 */
#include <QCborArray>
#include <QTest>

#include "core/json_text.h"
#include "data/accounting/accounting_files.h"
#include "data/accounting/tax_slips_repository.h"
#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_api_exception.h"
#include "support/accounting_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::AccountingFixture;
using testing::FakeAnswer;
using testing::PracticeFixture;

namespace {

const QString invalidRequest = u"Invalid tax slips request."_s;

// For checks that throw at once rather than through a task. An empty result means the check
// passed, so a test can compare it with either a message or an empty string.
QString refusal(const std::function<void()>& check) {
    try {
        check();
    } catch (const ApiException& error) {
        return error.message();
    }
    return {};
}

// The counterpart of refusal() for tasks: it runs the task and gives an empty text if there was no
// error.
template <class T> QString failureText(QCoro::Task<T> task) {
    const auto error = testing::failure<ApiException>(std::move(task));
    return error ? error->message() : QString();
}

QCborValue parsed(const char* text) {
    return json_text::parse(QString::fromUtf8(text));
}

} // namespace

class TaxSlipsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountingFixture> m_f;
    TaxSlipsRepository& slips() { return m_f->controller().taxSlips(); }
    // Requests of the accounting service other than the session's.
    qsizetype slipRequests() const {
        qsizetype count = 0;
        for (const auto& request : m_f->accounting.http.requests())
            count += request.path.startsWith(u"/api/TaxSlips/"_s);
        return count;
    }

private Q_SLOTS:
    // The key known to the fake and the key in the link must be the same, or the calls below would
    // fail at authentication.
    void init() {
        m_f = std::make_unique<AccountingFixture>();
        m_f->accounting.apiKeys.insert(u"key-1"_s, QString());
        m_f->link(u"c1"_s, u"key-1"_s);
    }
    void cleanup() { m_f.reset(); }

    // Method, path and the binary flag are judged together, and the path is matched as a whole and
    // by case. A query text or a trailing slash is enough for a refusal.
    void allowList_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("GET Setup") << u"GET"_s << u"Setup"_s << false << true;
        QTest::newRow("get in lower case") << u"get"_s << u"Setup"_s << false << false;
        QTest::newRow("with a query text") << u"GET"_s << u"Setup?x=1"_s << false << false;
        QTest::newRow("with a trailing slash") << u"GET"_s << u"Setup/"_s << false << false;
        QTest::newRow("DELETE") << u"DELETE"_s << u"Settings"_s << false << false;
        QTest::newRow("GET T4/Employees") << u"GET"_s << u"T4/Employees"_s << false << true;
        QTest::newRow("PUT Settings") << u"PUT"_s << u"Settings"_s << false << true;
        QTest::newRow("GET Settings") << u"GET"_s << u"Settings"_s << false << false;
        QTest::newRow("POST T5018/Prepare") << u"POST"_s << u"T5018/Prepare"_s << false << false;
        QTest::newRow("POST T5018/Contractors") << u"POST"_s << u"T5018/Contractors"_s << false << true;
        // XML export is open to T4A alone. The binary flag is set here and for T5, so it is the
        // slip type that causes the refusal.
        QTest::newRow("POST T4/GenerateXml") << u"POST"_s << u"T4/GenerateXml"_s << true << false;
        QTest::newRow("POST T5/GenerateXml") << u"POST"_s << u"T5/GenerateXml"_s << true << false;
        QTest::newRow("POST T4/Generate, binary") << u"POST"_s << u"T4/Generate"_s << true << true;
        // Generate is allowed with and without the binary flag, whereas Validate with it is
        // refused.
        QTest::newRow("POST T4/Generate") << u"POST"_s << u"T4/Generate"_s << false << true;
        QTest::newRow("POST T4A/GenerateXml, binary") << u"POST"_s << u"T4A/GenerateXml"_s << true << true;
        QTest::newRow("POST T4/Validate, binary") << u"POST"_s << u"T4/Validate"_s << true << false;
        QTest::newRow("POST T6/Validate") << u"POST"_s << u"T6/Validate"_s << false << false;
        // Gives "/api/TaxSlips/../Setup", which starts with the right prefix but is refused as it
        // stands, without being resolved.
        QTest::newRow("another prefix") << u"GET"_s << u"../Setup"_s << false << false;
    }
    void allowList() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, binary);
        QFETCH(bool, allowed);
        QCOMPARE(
            refusal([&] { TaxSlipsRepository::validateRequest(method, u"/api/TaxSlips/"_s + path, binary); }),
            allowed ? QString() : invalidRequest);
    }

    // Normalising lowers the first letter of a key and leaves values alone. Keys directly inside
    // an amounts or errors object are data, such as box codes and field names, and stay as they
    // are; one level further down the rule applies again, so "Box" stays but its "Inner" becomes
    // "inner".
    void normalizes_data() {
        QTest::addColumn<QCborValue>("answer");
        QTest::addColumn<QCborValue>("normalized");
        QTest::newRow("box codes under amounts keep their keys")
            << parsed(R"({"Draft":{"Slips":[{"Amounts":{"16A":1,"Box":{"Inner":2}}}]}})")
            << parsed(R"({"draft":{"slips":[{"amounts":{"16A":1,"Box":{"inner":2}}}]}})");
        QTest::newRow("field names under errors keep their keys")
            << parsed(R"({"Errors":{"Name":["Required"],"Inner":{"Key":1}},"IsValid":false})")
            << parsed(R"({"errors":{"Name":["Required"],"Inner":{"key":1}},"isValid":false})");
        // The exception holds for objects only. When errors or amounts is a list, the keys of its
        // items are lowered as usual.
        QTest::newRow("list items always plain")
            << parsed(R"({"errors":[{"Field":"x"}],"amounts":[{"Box":1}]})")
            << parsed(R"({"errors":[{"field":"x"}],"amounts":[{"box":1}]})");
        // An empty key has no first letter and must pass through. "ABC" becomes "aBC", as no more
        // than one letter changes.
        QTest::newRow("an empty key, a list, a text")
            << parsed(R"([{"":1,"ABC":"Text"},"Keep"])") << parsed(R"([{"":1,"aBC":"Text"},"Keep"])");
    }
    void normalizes() {
        QFETCH(QCborValue, answer);
        QFETCH(QCborValue, normalized);
        QCOMPARE(json_text::write(TaxSlipsRepository::normalize(answer)), json_text::write(normalized));
    }

    // A row count of -1 stands for a refusal. The list may be the answer itself or sit under the
    // asked name, "items" or "value".
    void readsRows_data() {
        QTest::addColumn<QCborValue>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("Accounts holding an empty list") << parsed(R"({"Accounts":[]})") << 0;
        // A null is passed over and the next name is tried, while a text in the same place, as in
        // a later row, is refused.
        QTest::newRow("null accounts, then items") << parsed(R"({"accounts":null,"items":[{"id":1}]})") << 1;
        QTest::newRow("value") << parsed(R"({"value":[{"id":1},{"id":2}]})") << 2;
        QTest::newRow("a bare list") << parsed(R"([{"Id":1}])") << 1;
        // Being a list is not enough: its entries must be objects.
        QTest::newRow("a list of numbers") << parsed(R"([1,2])") << -1;
        QTest::newRow("accounts holding a text") << parsed(R"({"accounts":"none"})") << -1;
        QTest::newRow("a text") << parsed(R"("none")") << -1;
    }
    void readsRows() {
        QFETCH(QCborValue, answer);
        QFETCH(int, rows);
        QList<QCborMap> result;
        // The assignment happens inside the check, so a refusal leaves the result empty and the
        // size is compared only for accepted answers.
        const QString failure = refusal([&] { result = TaxSlipsRepository::rows(answer, u"accounts"_s); });
        QCOMPARE(failure,
                 rows < 0 ? u"Quorvane returned an invalid tax slips list. Please try again."_s : QString());
        if (rows >= 0)
            QCOMPARE(result.size(), rows);
    }

    // Slip types are matched by case, so "t4" is as unknown as "T6". The zero link reads show that
    // these checks come before even the practice service is asked.
    void refusesBeforeSending() {
        QCOMPARE(failureText(slips().prepare(u"c1"_s, u"T6"_s, {})), u"Choose a tax slip type."_s);
        QCOMPARE(failureText(slips().validate(u"c1"_s, u"t4"_s, {})), u"Choose a tax slip type."_s);
        QCOMPARE(failureText(slips().generate(u"c1"_s, u"T4"_s, {}, true)),
                 u"XML export is only available for T4A returns."_s);
        QCOMPARE(m_f->linkReads(), 0);
        QVERIFY(m_f->accounting.http.requests().isEmpty());
    }

    void readsNormalisedAnswersThroughTheGateway() {
        const QCborMap setup = testing::run(slips().setup(u"c1"_s));
        QCOMPARE(setup.value(u"yearEnd"_s).toString(), u"2024-12-31"_s);
        QCOMPARE(setup.value(u"company"_s).toMap().value(u"name"_s).toString(), u"Acme Ltd"_s);
        // The key keeps its capital because it sits inside amounts, while yearEnd, company and
        // name are read in lower case.
        QCOMPARE(setup.value(u"amounts"_s).toMap().keys().value(0).toString(), u"Box14"_s);
        // value(0) gives an empty map for an empty list, so a missing row fails the comparison
        // instead of stopping the program.
        QCOMPARE(testing::run(slips().accounts(u"c1"_s)).value(0).value(u"code"_s).toString(), u"5000"_s);
        const QCborMap prepared =
            testing::run(slips().prepare(u"c1"_s, u"T4"_s, QCborMap{{u"yearEnd"_s, u"2024-12-31"_s}}));
        QCOMPARE(json_text::write(prepared), QByteArray(R"({"draft":{"slips":[{"amounts":{"16A":1}}]}})"));
        const auto& prepare = m_f->accounting.http.requests().constLast();
        QCOMPARE(prepare.requestLine(), QByteArray("POST /api/TaxSlips/T4/Prepare"));
        QCOMPARE(prepare.body, QByteArray(R"({"yearEnd":"2024-12-31"})"));
        QCOMPARE(prepare.header("Accept"), QByteArray("application/json"));
        // Setup, accounts and prepare ran one after another on a single session.
        QCOMPARE(m_f->authentications(), 1);
    }

    // The name is the slip type, then an underscore and the year if the draft has one, then the
    // extension. The year is found under taxYear, the employer's year or the start of
    // periodEnding, so "2022-12-31" gives T5_2022.pdf.
    void namesGeneratedFiles_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("xml");
        QTest::addColumn<QCborMap>("draft");
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("T4 without a year")
            << u"T4"_s << false << QCborMap{} << QByteArray() << u"T4.zip"_s << u"application/zip"_s;
        QTest::newRow("T4 with taxYear") << u"T4"_s << false << QCborMap{{u"taxYear"_s, 2024}} << QByteArray()
                                         << u"T4_2024.zip"_s << u"application/zip"_s;
        QTest::newRow("the employer's year")
            << u"T4"_s << false << QCborMap{{u"employer"_s, QCborMap{{u"year"_s, u"2023"_s}}}} << QByteArray()
            << u"T4_2023.zip"_s << u"application/zip"_s;
        QTest::newRow("T5 PDF from periodEnding")
            << u"T5"_s << false << QCborMap{{u"periodEnding"_s, u"2022-12-31"_s}} << QByteArray()
            << u"T5_2022.pdf"_s << u"application/pdf"_s;
        // A name sent by the service wins over the built one if its extension fits the expected
        // kind; the capitals in ".XML" do not matter.
        QTest::newRow("T4A XML named by the service") << u"T4A"_s << true << QCborMap{{u"year"_s, 2024}}
                                                      << QByteArray("attachment; filename=\"T4A return.XML\"")
                                                      << u"T4A return.XML"_s << u"application/xml"_s;
        // An .exe does not fit a ZIP download, so the service's name is ignored and the built one
        // is used.
        QTest::newRow("a header of another kind")
            << u"T4"_s << false << QCborMap{{u"taxYear"_s, 2024}}
            << QByteArray("attachment; filename=run.exe") << u"T4_2024.zip"_s << u"application/zip"_s;
        // The slash becomes a hyphen, so "../x" cannot put the file into another folder and the
        // name stays a single one, "T4_..-x.zip".
        QTest::newRow("a year that is a path") << u"T4"_s << false << QCborMap{{u"taxYear"_s, u"../x"_s}}
                                               << QByteArray() << u"T4_..-x.zip"_s << u"application/zip"_s;
    }
    void namesGeneratedFiles() {
        QFETCH(QString, type);
        QFETCH(bool, xml);
        QFETCH(QCborMap, draft);
        QFETCH(QByteArray, disposition);
        QFETCH(QString, filename);
        QFETCH(QString, contentType);
        m_f->accounting.contentDisposition = disposition;
        const TaxSlipDownload download = testing::run(slips().generate(u"c1"_s, type, draft, xml));
        QCOMPARE(download.filename, filename);
        QCOMPARE(download.contentType, contentType);
        // "application/" is 12 characters long, so mid(12) leaves the kind: "application/zip"
        // gives "zip".
        validateTaxSlipDownload(download.bytes, contentType.mid(12));
        QCOMPARE(m_f->accounting.http.requests().constLast().header("Accept"), contentType.toLatin1());
    }

    // A status of 200 does not make the answer a file. An HTML page must end in an error that
    // names the expected kind, here ZIP for a T4.
    void refusesAFileOfAnotherKind() {
        m_f->accounting.http.enqueue("POST", u"/api/TaxSlips/T4/Generate"_s,
                                     FakeAnswer::text(200, "<html>error</html>", "text/html"));
        const auto failure = testing::failure<AccountingApiException>(slips().generate(u"c1"_s, u"T4"_s, {}));
        QVERIFY(failure);
        QCOMPARE(failure->message(),
                 u"Quorvane did not return a valid ZIP tax slip file. Please try again."_s);
    }

    void resendsOnceAfterA401() {
        testing::run(slips().setup(u"c1"_s));
        // The session from setup() stays cached but its token is now refused, so the next call
        // meets a 401 and has to recover by itself.
        m_f->accounting.revokeTokens();
        // A POST is repeated after a 401 just as a GET is. The empty draft has no year, hence the
        // bare name T4.zip.
        QCOMPARE(testing::run(slips().generate(u"c1"_s, u"T4"_s, {})).filename, u"T4.zip"_s);
        QCOMPARE(m_f->linkReads(), 2);
        QCOMPARE(m_f->authentications(), 2);

        // Both the first attempt and its retry are refused, so the error reaches the caller.
        for (int i = 0; i < 2; ++i)
            m_f->accounting.http.enqueue("POST", u"/api/TaxSlips/T4/Generate"_s, FakeAnswer::json(401, "{}"));
        const auto failure = testing::failure<AccountingApiException>(slips().generate(u"c1"_s, u"T4"_s, {}));
        QVERIFY(failure);
        QCOMPARE(
            failure->message(),
            u"Quorvane could not authorize this client. Check the linked account and API key, then try again."_s);
        QCOMPARE(failure->statusCode(), 401);
        // Two authentications came before. The first attempt used the cached session, and only the
        // retry added one, which makes 3.
        QCOMPARE(m_f->authentications(), 3);
        // Never a sign-out for the accounting service's refusal.
        QVERIFY(m_f->practice.auth->session());
    }

    void theGateSendsOnlyAllowedRequests_data() {
        QTest::addColumn<PracticeFixture::Mode>("mode");
        QTest::addColumn<bool>("disposed");
        QTest::newRow("signed in") << PracticeFixture::Mode::signedIn << false;
        QTest::newRow("demo") << PracticeFixture::Mode::demo << false;
        QTest::newRow("closed") << PracticeFixture::Mode::signedIn << true;
    }
    // Refused requests get the same message whether the user is signed in, in demo mode or the
    // controller is closed, so the allow-list is consulted before the mode or the dispose.
    void theGateSendsOnlyAllowedRequests() {
        QFETCH(PracticeFixture::Mode, mode);
        QFETCH(bool, disposed);
        // Built here because the mode is chosen on construction; the fixture from init() is not
        // used.
        AccountingFixture f(mode);
        f.accounting.apiKeys.insert(u"key-1"_s, QString());
        f.link(u"c1"_s, u"key-1"_s);
        if (disposed)
            f.controller().dispose();
        // One wrong method, one path that climbs out of the prefix after a permitted start, and
        // one path outside the prefix.
        for (const auto& [method, path] : {std::pair{u"DELETE"_s, u"/api/TaxSlips/Setup"_s},
                                           std::pair{u"GET"_s, u"/api/TaxSlips/Setup/../../odata/Client"_s},
                                           std::pair{u"GET"_s, u"/api/GeneralLedger"_s}}) {
            QCOMPARE(failureText(f.controller().taxSlipsRequest(u"c1"_s, method, path)), invalidRequest);
        }
        // The path and method are allowed for JSON; the final true asks for a binary answer, and
        // that alone makes it invalid.
        QCOMPARE(failureText(f.controller().taxSlipsRequest(
                     u"c1"_s, u"POST"_s, u"/api/TaxSlips/T4/Validate"_s, std::nullopt, std::nullopt, true)),
                 invalidRequest);
        QCOMPARE(f.linkReads(), 0);
        QVERIFY(f.accounting.http.requests().isEmpty());

        // The same call in each row, so the outcome below depends only on the mode and the
        // dispose.
        auto allowed = f.controller().taxSlipsRequest(u"c1"_s, u"GET"_s, u"/api/TaxSlips/Setup"_s);
        if (mode == PracticeFixture::Mode::signedIn && !disposed) {
            QVERIFY(testing::run(std::move(allowed)).isMap());
            QCOMPARE(f.countOf("/api/TaxSlips/Setup"), 1);
        } else {
            // Passing the allow-list is not enough in demo mode or after a dispose: the call still
            // fails, and the accounting service hears nothing.
            QVERIFY(!failureText(std::move(allowed)).isEmpty());
            QVERIFY(f.accounting.http.requests().isEmpty());
        }
    }
};

// The mode travels from the data function to QFETCH as a meta type, which this declares.
Q_DECLARE_METATYPE(PracticeFixture::Mode)

QTEST_MAIN(TaxSlipsTest)
#include "tst_tax_slips.moc"
