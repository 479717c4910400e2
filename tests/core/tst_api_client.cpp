/*
 * Tests ApiClient over real local connections: FakeService answers from queued or fallback answers
 * and records what it received. A test usually sets the answers, points a client at fake.origin(),
 * then goes through send() for a response or failure() for the expected ApiException. Checks then
 * cover both sides, the result handed to the caller and the requests that reached the service. The
 * cases run from address and header rules through decoding and error texts to timeouts, closing,
 * redirects and TLS. Each slot owns its service and client, so nothing carries over between tests.
 */
#include <functional>

#include <QCoro/QCoroTask>

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "core/api_client.h"
#include "core/app_config.h"
#include "core/json_text.h"
#include "support/fake_service.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using app::ApiClient;
using app::ApiException;
using app::ApiRequest;
using app::ApiResponse;
using app::QueryItems;
using testing::FakeAnswer;
using testing::FakeService;

// These macros specialise a Qt template, so they must stay at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(QueryItems)
Q_DECLARE_METATYPE(app::FieldErrors)

namespace {

// Blocks until the coroutine has finished. A failed request comes out of this call as an
// exception, which failure() relies on.
ApiResponse send(ApiClient& client, ApiRequest request) {
    return testing::run(client.requestWithResponse(std::move(request)));
}

// Runs the request and returns the ApiException it must fail with.
std::optional<ApiException> failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApiException& e) {
        return e;
    } catch (const std::exception& e) {
        // Another kind of exception is logged and reported like a success, as no value, so the
        // caller's QVERIFY fails with the reason in the log.
        qWarning("unexpected failure: %s", e.what());
    }
    return std::nullopt;
}

// The request is moved into the call, so the lambda may run only once.
std::optional<ApiException> failure(ApiClient& client, ApiRequest request) {
    return failure([&] { send(client, std::move(request)); });
}

// The documented headers as received, in their order.
QList<std::pair<QByteArray, QByteArray>> documentedHeaders(const testing::RecordedRequest& request) {
    // Headers the network library adds by itself, such as Host, are left out, so the tests can
    // compare complete lists.
    QList<std::pair<QByteArray, QByteArray>> result;
    for (const auto& [name, value] : request.headers) {
        // Lower case is used only for matching; the name is returned as it was received, so its
        // spelling is checked too.
        const QByteArray lower = name.toLower();
        if (lower == "accept" || lower == "content-type" || lower == "prefer" || lower == "authorization")
            result.append({name, value});
    }
    return result;
}

// One text serves every failure to get an answer: a closed port, a closed or destroyed client, a
// redirect loop, a transport library that won't load and an untrusted certificate.
const QString unreachable = u"Unable to reach your practice. Check your connection and try again."_s;
// Used when the address asked for, or the target of a redirect, lies outside the client's origin.
const QString invalidAddress = u"The API returned an invalid page address."_s;

} // namespace

class ApiClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void originRule_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("origin"); // empty: refused
        QTest::newRow("https") << u"https://practice.example.com"_s << u"https://practice.example.com/"_s;
        QTest::newRow("https with slash")
            << u"https://practice.example.com/"_s << u"https://practice.example.com/"_s;
        QTest::newRow("scheme and host in any case")
            << u"HTTPS://Practice.Example.COM"_s << u"https://practice.example.com/"_s;
        QTest::newRow("https with port") << u"https://example.com:8443"_s << u"https://example.com:8443/"_s;
        QTest::newRow("http on 127.0.0.1 with port")
            << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/"_s;
        QTest::newRow("http on localhost") << u"http://LOCALHOST/"_s << u"http://localhost/"_s;
        QTest::newRow("http elsewhere") << u"http://example.com"_s << QString();
        // The host must match as a whole; testing only how it begins would let this one through.
        QTest::newRow("http on a lookalike host") << u"http://127.0.0.1.example.com"_s << QString();
        QTest::newRow("other scheme") << u"ftp://example.com"_s << QString();
        QTest::newRow("path") << u"https://example.com/api"_s << QString();
        // A single closing slash is allowed, but two already make a path.
        QTest::newRow("double slash path") << u"https://example.com//"_s << QString();
        QTest::newRow("user information") << u"https://user@example.com"_s << QString();
        QTest::newRow("query") << u"https://example.com/?a=1"_s << QString();
        // The bare question mark counts as a query although nothing follows it; the bare # below
        // is treated alike.
        QTest::newRow("empty query") << u"https://example.com?"_s << QString();
        QTest::newRow("empty fragment") << u"https://example.com/#"_s << QString();
        QTest::newRow("no host") << u"https://"_s << QString();
        QTest::newRow("no scheme") << u"example.com"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void originRule() {
        QFETCH(QString, value);
        QFETCH(QString, origin);
        if (origin.isEmpty()) {
            try {
                app::AppConfig::origin(value, u"ZRL_API_URL"_s);
                // QFAIL leaves the slot here, so an accepted origin is reported and never reaches
                // the catch block.
                QFAIL("the origin was accepted");
            } catch (const std::invalid_argument& e) {
                QCOMPARE(QString::fromUtf8(e.what()), u"ZRL_API_URL must be an HTTPS origin."_s);
            }
        } else {
            QCOMPARE(app::AppConfig::origin(value, u"ZRL_API_URL"_s), QUrl(origin));
        }
    }

    // The refusal is an OriginError, which originRule() catches through its base
    // std::invalid_argument. The key passed in must appear in the text, so that the user learns
    // which setting to correct.
    void originErrorNamesTheKey() {
        try {
            app::AppConfig::origin(u"http://example.com"_s, u"QUORVANE_API_URL"_s);
            QFAIL("the origin was accepted");
        } catch (const app::OriginError& e) {
            QCOMPARE(e.message(), u"QUORVANE_API_URL must be an HTTPS origin."_s);
        }
    }

    // The rows fix four rules: OData paths ask for streaming=false, Content-Type goes only with a
    // body, Prefer only on request, and Authorization only with a token that isn't empty. The
    // order of the headers is part of the expectation.
    void requestHeaders_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("accept");
        QTest::addColumn<bool>("prefer");
        QTest::addColumn<QByteArrayList>("expected"); // "name: value" in order

        QTest::newRow("plain get") << u"/api/Authentication/Me"_s << false << QString() << QString() << false
                                   << QByteArrayList{"Accept: application/json"};
        QTest::newRow("odata write, all headers")
            << u"/api/odata/Client"_s << true << u"tok"_s << QString() << true
            << QByteArrayList{"Accept: application/json;odata.streaming=false",
                              "Content-Type: application/json", "Prefer: return=representation",
                              "Authorization: Bearer tok"};
        // The path without anything after /api/odata already counts as OData, and a POST without a
        // body carries no Content-Type.
        QTest::newRow("odata root, post without body")
            << u"/api/odata"_s << false << u"tok"_s << QString() << true
            << QByteArrayList{"Accept: application/json;odata.streaming=false",
                              "Prefer: return=representation", "Authorization: Bearer tok"};
        // Beginning with /api/odata is not enough: the name must end there or go on with a slash.
        QTest::newRow("odata lookalike") << u"/api/odataX"_s << false << QString() << QString() << false
                                         << QByteArrayList{"Accept: application/json"};
        // An accept value given by the caller replaces the OData default even on an OData path.
        QTest::newRow("own accept, empty token")
            << u"/api/odata/Invoice/Report"_s << true << QString() << u"application/pdf"_s << false
            << QByteArrayList{"Accept: application/pdf", "Content-Type: application/json"};
    }

    void requestHeaders() {
        QFETCH(QString, path);
        QFETCH(bool, withBody);
        QFETCH(QString, token);
        QFETCH(QString, accept);
        QFETCH(bool, prefer);
        QFETCH(QByteArrayList, expected);

        FakeService fake;
        // A 204 has no body to decode, so the test depends only on what was sent.
        fake.setFallback(FakeAnswer{.status = 204});
        ApiClient client(fake.origin());
        // Holds a letter outside ASCII and both 2.0 and 2, so the sent bytes show the encoding,
        // the member order and the kept difference between decimal and integer.
        const QCborMap body{{u"Name"_s, u"Zoë"_s}, {u"Amount"_s, 2.0}, {u"Count"_s, 2}};
        // Asking for the representation also selects POST, which gives the row without a body its
        // method.
        send(client, {.method = withBody || prefer ? u"POST"_s : u"GET"_s,
                      .path = path,
                      .body = withBody ? std::optional<QCborValue>(body) : std::nullopt,
                      .token = token,
                      .accept = accept,
                      .preferRepresentation = prefer});

        QCOMPARE(fake.requests().size(), 1);
        const auto& received = fake.requests().first();
        QByteArrayList actual;
        for (const auto& [name, value] : documentedHeaders(received))
            actual.append(name + ": " + value);
        QCOMPARE(actual, expected);
        // The ë must arrive as the two UTF-8 bytes C3 AB, and Amount as 2.0, not 2.
        QCOMPARE(received.body, withBody ? QByteArray("{\"Name\":\"Zo\xc3\xab\",\"Amount\":2.0,\"Count\":2}")
                                         : QByteArray());
    }

    // request() returns just the body and leaves out the Prefer header even when
    // preferRepresentation is set; requestWithResponse() is the call that sends it.
    void requestDropsPrefer() {
        FakeService fake;
        fake.setFallback(FakeAnswer::json(200, R"({"ok":true})"));
        ApiClient client(fake.origin());
        const QCborValue body = testing::run(client.request({.method = u"PATCH"_s,
                                                             .path = u"/api/odata/Client/1"_s,
                                                             .body = QCborMap{{u"a"_s, 1}},
                                                             .preferRepresentation = true}));
        QCOMPARE(body.toMap().value(u"ok"_s), QCborValue(true));
        QCOMPARE(fake.requests().first().method, QByteArray("PATCH"));
        QVERIFY(!fake.requests().first().header("Prefer"));
    }

    void queryEncoding_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QueryItems>>("query");
        QTest::addColumn<QByteArray>("expected");
        // Names and values are form-encoded: $ becomes %24, a space becomes +, and the & inside
        // the value becomes %26 so that it can't split the pair. An empty value leaves the bare
        // name without an equals sign.
        QTest::newRow("odata names, spaces, empty value")
            << u"/api/odata/Client"_s
            << std::optional<QueryItems>(QueryItems{
                   {u"$top"_s, u"50"_s}, {u"$filter"_s, u"Name eq 'A&B'"_s}, {u"flag"_s, QString()}})
            << QByteArray("%24top=50&%24filter=Name+eq+%27A%26B%27&flag");
        // The query items replace the query in the path, so $skip=5 is gone rather than merged.
        QTest::newRow("map replaces the path's query")
            << u"/api/odata/Client?$skip=5"_s << std::optional<QueryItems>(QueryItems{{u"a"_s, u"1"_s}})
            << QByteArray("a=1");
        // Without query items the path's query goes out untouched: $ stays unencoded and + stays
        // +. Encoding it again would damage links that are already encoded.
        QTest::newRow("path keeps its query without a map")
            << u"/api/odata/Client?$skip=5&x=a+b"_s << std::optional<QueryItems>()
            << QByteArray("$skip=5&x=a+b");
        // Only the characters - . _ ~ of the punctuation used here stay plain. In the value é
        // becomes its UTF-8 bytes %C3%A9, and + becomes %2B, since a bare + would mean a space.
        QTest::newRow("unreserved kept, utf-8 encoded")
            << u"/x"_s << std::optional<QueryItems>(QueryItems{{u"k-._~"_s, u"é/+="_s}})
            << QByteArray("k-._~=%C3%A9%2F%2B%3D");
        QTest::newRow("order kept") << u"/x"_s
                                    << std::optional<QueryItems>(
                                           QueryItems{{u"z"_s, u"1"_s}, {u"a"_s, u"2"_s}})
                                    << QByteArray("z=1&a=2");
    }

    void queryEncoding() {
        QFETCH(QString, path);
        QFETCH(std::optional<QueryItems>, query);
        QFETCH(QByteArray, expected);

        FakeService fake;
        fake.setFallback(FakeAnswer{.status = 204});
        ApiClient client(fake.origin());
        send(client, {.path = path, .query = query});
        QCOMPARE(fake.requests().first().query, expected);
    }

    void addressesOffTheOriginFail_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("other host") << u"https://elsewhere.example.com/api/odata/Client?$skip=50"_s;
        QTest::newRow("other port") << u"http://127.0.0.1:1/api/odata/Client"_s;
        // %1 is filled with the fake's own port, so that the scheme is the one thing that differs.
        QTest::newRow("other scheme") << u"https://127.0.0.1:%1/api/odata/Client"_s;
        // Begins with a slash like a path, but resolves to another host.
        QTest::newRow("scheme-relative") << u"//elsewhere.example.com/x"_s;
    }

    void addressesOffTheOriginFail() {
        QFETCH(QString, path);
        FakeService fake;
        ApiClient client(fake.origin());
        // Only one row has the placeholder; calling arg() on the others would log a warning about
        // the missing marker.
        const QString address = path.contains(u"%1"_s) ? path.arg(fake.port()) : path;
        const auto error = failure(client, {.path = address});
        QVERIFY(error);
        QCOMPARE(error->message(), invalidAddress);
        QCOMPARE(error->statusCode(), std::nullopt);
        // The address is refused before anything is sent, which is also why the error has no
        // status code.
        QVERIFY(fake.requests().isEmpty());
    }

    void nextPageLinkOnTheOrigin() {
        FakeService fake;
        fake.setFallback(FakeAnswer::json(200, "[]"));
        ApiClient client(fake.origin());
        // The origin ends in a slash, so the rest of the link starts without one.
        const QString link = fake.origin().toString() + u"api/odata/Client?$skip=50"_s;
        QCOMPARE(client.uri(link), QUrl(link));
        send(client, {.path = link});
        QCOMPARE(fake.requests().first().path, u"/api/odata/Client"_s);
        QCOMPARE(fake.requests().first().query, QByteArray("$skip=50"));
        // Dot segments are resolved while the address is built, so /api/odata/../Work becomes
        // /api/Work.
        QCOMPARE(client.uri(u"/api/odata/../Work"_s).path(), u"/api/Work"_s);
    }

    // Without a charset only application/json is read as UTF-8; other types, and charsets the
    // client doesn't know, are read as Latin-1. Bytes that don't fit a known charset are an error,
    // not replaced by a substitute character.
    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType"); // empty: none
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // null: decoding fails
        QTest::newRow("json without charset is utf-8")
            << QByteArray("application/json") << QByteArray("\"\xc3\xa9\"") << u"é"_s;
        QTest::newRow("utf-8 named") << QByteArray("text/plain; charset=UTF-8") << QByteArray("\xc3\xa9")
                                     << u"é"_s;
        QTest::newRow("quoted charset")
            << QByteArray("text/plain;charset=\"utf-8\"") << QByteArray("\xc3\xa9") << u"é"_s;
        QTest::newRow("latin-1 named")
            << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("\"\xe9\"") << u"é"_s;
        // Latin-1 turns each byte into one character, so C3 A9 becomes the two characters Ã©
        // instead of é.
        QTest::newRow("text without charset is latin-1")
            << QByteArray("text/plain") << QByteArray("\xc3\xa9") << u"Ã©"_s;
        QTest::newRow("no content type is latin-1") << QByteArray() << QByteArray("\xe9") << u"é"_s;
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("text/plain; charset=windows-1252") << QByteArray("\xe9") << u"é"_s;
        // For decoding, a +json type without a charset is not treated like application/json,
        // although invalidJson() shows that it does count as JSON when parsing fails.
        QTest::newRow("problem+json without charset is latin-1")
            << QByteArray("application/problem+json") << QByteArray("\"\xc3\xa9\"") << u"Ã©"_s;
        // The byte FF can't occur in UTF-8.
        QTest::newRow("invalid utf-8")
            << QByteArray("application/json") << QByteArray("\"\xff\"") << QString();
        // US-ASCII ends at 7F, so E9 is out of range.
        QTest::newRow("invalid us-ascii")
            << QByteArray("text/plain; charset=us-ascii") << QByteArray("\xe9") << QString();
    }

    void charsets() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);

        FakeService fake;
        FakeAnswer answer{.status = 200, .body = bytes};
        if (!contentType.isEmpty())
            answer.headers.append({"Content-Type", contentType});
        fake.setFallback(answer);
        ApiClient client(fake.origin());
        // The test is for null, not empty: a null QString marks the rows whose decoding must fail.
        if (text.isNull()) {
            // Bad bytes raise FormatError, not ApiException, so failure() can't be used here.
            QVERIFY_THROWS_EXCEPTION(app::FormatError, send(client, {.path = u"/x"_s}));
            return;
        }
        // Both kinds of body end as the same text: the JSON rows lose their quotes in parsing, and
        // the plain rows, not being JSON, are taken as they are.
        QCOMPARE(send(client, {.path = u"/x"_s}).body.toString(), text);
    }

    // Shows how an answer maps to a body value. The answers are queued one at a time, each just
    // before the request that uses it up.
    void bodiesAndBinary() {
        FakeService fake;
        ApiClient client(fake.origin());

        fake.enqueue("DELETE", u"/x"_s, FakeAnswer{.status = 204});
        QVERIFY(send(client, {.method = u"DELETE"_s, .path = u"/x"_s}).body.isUndefined());

        // A body of nothing but white space counts as no body, even when it is labelled JSON, so
        // it isn't reported as invalid JSON.
        fake.enqueue("GET", u"/x"_s, FakeAnswer::json(200, " \r\n\t "));
        QVERIFY(send(client, {.path = u"/x"_s}).body.isUndefined());

        // Text that isn't JSON is returned trimmed: "  word \n" gives "word".
        fake.enqueue("GET", u"/x"_s, FakeAnswer::text(200, "  word \n"));
        QCOMPARE(send(client, {.path = u"/x"_s}).body, QCborValue(u"word"_s));

        // In binary mode an empty body is an empty byte array, not undefined, so callers can rely
        // on the type.
        fake.enqueue("GET", u"/x"_s, FakeAnswer{.status = 200});
        const ApiResponse empty = send(client, {.path = u"/x"_s, .binary = true});
        QVERIFY(empty.body.isByteArray());
        QVERIFY(empty.body.toByteArray().isEmpty());

        // The length is given because the data contains a zero byte, at which a plain C string
        // would end: five characters and three bytes make 8.
        const QByteArray pdf("%PDF-\x00\xff\x01", 8);
        // The two part headers differ only in case, so they must be joined as one header, in the
        // order received.
        fake.enqueue(
            "GET", u"/x"_s,
            FakeAnswer{.status = 200,
                       .headers = {{"Content-Type", "application/pdf"}, {"X-Part", "a"}, {"x-part", "b"}},
                       .body = pdf});
        const ApiResponse binary = send(client, {.path = u"/x"_s, .binary = true});
        QCOMPARE(binary.body.toByteArray(), pdf);
        QCOMPARE(binary.header(u"content-type"_s), std::optional<QString>(u"application/pdf"_s));
        QVERIFY(binary.header(u"x-part"_s));
        // Checks the two ends only, which leaves open whether a space follows the comma.
        QVERIFY(binary.header(u"x-part"_s)->startsWith(u"a,"_s));
        QVERIFY(binary.header(u"x-part"_s)->endsWith(u"b"_s));

        // binary applies to successful answers; an error body is still read as JSON to find its
        // message.
        fake.enqueue("GET", u"/x"_s, FakeAnswer::json(404, R"({"message":"No such report"})"));
        const auto error = failure(client, {.path = u"/x"_s, .binary = true});
        QVERIFY(error);
        QCOMPARE(error->message(), u"No such report"_s);
        QCOMPARE(error->statusCode(), std::optional<int>(404));
    }

    // A body that can't be parsed is an error only if its content type claims JSON:
    // application/json or a name ending in +json.
    void invalidJson_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("fails");
        QTest::newRow("text/plain word") << 200 << QByteArray("text/plain") << false;
        QTest::newRow("json") << 200 << QByteArray("application/json") << true;
        // Case and the spaces around the type are ignored, and the parameters after the semicolon
        // don't count.
        QTest::newRow("json in capitals") << 201 << QByteArray(" Application/JSON ; charset=utf-8") << true;
        QTest::newRow("+json with charset")
            << 200 << QByteArray("application/problem+json; charset=utf-8") << true;
        // Shares its beginning with application/json but is another type, so the body is passed on
        // as text.
        QTest::newRow("json-like name") << 200 << QByteArray("application/jsonx") << false;
    }

    void invalidJson() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, fails);
        FakeService fake;
        // The word hello without quotes is not valid JSON, whatever the content type says.
        fake.setFallback(FakeAnswer::text(status, "hello", contentType));
        ApiClient client(fake.origin());
        if (!fails) {
            QCOMPARE(send(client, {.path = u"/x"_s}).body, QCborValue(u"hello"_s));
            return;
        }
        const auto error = failure(client, {.path = u"/x"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), u"The server returned invalid JSON. Please try again."_s);
        // The exception carries the status received, here 200 or 201: the call fails although the
        // service reported success.
        QCOMPARE(error->statusCode(), std::optional<int>(status));
        QVERIFY(error->errors().isEmpty());
    }

    // Sets out which text the user sees for a failed answer. Some statuses have a fixed text,
    // otherwise the body is searched member by member, and if nothing usable is found a text
    // chosen by status is shown.
    void errorText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QByteArray json("application/json");
        const QString missingUser =
            u"No user with API access was found. Please contact your administrator to enable "
            u"API access for an administrative user."_s;
        const QString expired = u"Your session has expired. Please sign in again."_s;
        const QString unavailable = u"The practice server is temporarily unavailable. Please try again."_s;
        const QByteArray text499 = QByteArray("x").repeated(499);
        const QByteArray text500 = QByteArray("x").repeated(500);

        // This message is recognised before the rule for 401, after trimming and without regard to
        // case. Otherwise the user would be told to sign in again, as in the row for another 401.
        QTest::newRow("missing api user, any case, spaces")
            << 401 << json << QByteArray(R"({"message":"  No ADMINISTRATIVE user with API access found.  "})")
            << missingUser;
        // The same message is recognised on a 400 as well, and when nested inside error.
        QTest::newRow("missing api user on 400 in error.message")
            << 400 << json
            << QByteArray(R"({"error":{"message":"no administrative user with api access found."}})")
            << missingUser;
        QTest::newRow("other 401") << 401 << json << QByteArray(R"({"message":"Token invalid"})") << expired;
        // As with an expired session, the service's own words are dropped in favour of the fixed
        // text.
        QTest::newRow("403") << 403 << json << QByteArray(R"({"message":"Nope"})")
                             << u"Your account does not have permission to do this."_s;
        // Field errors come before the title. Lists are flattened and single texts taken as they
        // are, one per line in the order received.
        QTest::newRow("errors replace title")
            << 400 << json
            << QByteArray(R"({"title":"Validation","errors":{"Name":["Too long","Bad"],"Email":"Taken"}})")
            << u"Too long\nBad\nTaken"_s;
        // An error message may itself be an object, in which case its value member is used.
        QTest::newRow("error.message.value")
            << 400 << json
            << QByteArray(R"({"error":{"code":"x","message":{"lang":"en","value":"Deep text"}}})")
            << u"Deep text"_s;
        // A null error is passed over, so the capitalised spelling is tried next.
        QTest::newRow("Error.Message")
            << 400 << json << QByteArray(R"({"error":null,"Error":{"Message":"Upper"}})") << u"Upper"_s;
        // An empty error text still ends the search, unlike null: detail isn't consulted and the
        // general text appears.
        QTest::newRow("empty error text skips the rest")
            << 400 << json << QByteArray(R"({"error":"","detail":"Not this"})")
            << u"We couldn’t complete that request. Please try again. (400)"_s;
        QTest::newRow("error text") << 422 << json << QByteArray(R"({"error":"Plain error"})")
                                    << u"Plain error"_s;
        // An error object without a message doesn't end the search, and detail is preferred to
        // title.
        QTest::newRow("error object without message falls to detail")
            << 400 << json << QByteArray(R"({"error":{"code":"x"},"detail":"The detail","title":"T"})")
            << u"The detail"_s;
        // The nulls in detail and message are skipped, and Message is found before title.
        QTest::newRow("null members skipped")
            << 400 << json << QByteArray(R"({"detail":null,"message":null,"Message":"Capital","title":"T"})")
            << u"Capital"_s;
        QTest::newRow("number as text") << 400 << json << QByteArray(R"({"title":42})") << u"42"_s;
        // Text made only of spaces counts as none after trimming, so the 404 text takes over.
        QTest::newRow("blank service text") << 404 << json << QByteArray(R"({"message":"   "})")
                                            << u"This record is missing or your account cannot access it."_s;
        // The markup is far shorter than 500 characters, so it isn't the length limit that keeps
        // it from the user.
        QTest::newRow("html on 502") << 502 << QByteArray("text/html")
                                     << QByteArray("<html><body>Bad</body></html>") << unavailable;
        // Plain text is shown up to 499 characters; the next row has 500 and gets the general
        // text.
        QTest::newRow("499 characters")
            << 409 << QByteArray("text/plain") << text499 << QString::fromLatin1(text499);
        QTest::newRow("500 characters") << 409 << QByteArray("text/plain") << text500
                                        << u"We couldn’t complete that request. Please try again. (409)"_s;
        // A body that is a single JSON string is shown without its quotes.
        QTest::newRow("json string") << 400 << json << QByteArray(R"("Quoted")") << u"Quoted"_s;
        QTest::newRow("404 empty") << 404 << QByteArray() << QByteArray()
                                   << u"This record is missing or your account cannot access it."_s;
        // Valid JSON, but a list has no members to search, so the general text with the status is
        // used.
        QTest::newRow("list body") << 400 << json << QByteArray("[\"a\"]")
                                   << u"We couldn’t complete that request. Please try again. (400)"_s;
        QTest::newRow("5xx without text") << 503 << json << QByteArray("{}") << unavailable;
        // An answer in the 300 range that isn't followed as a redirect is a failure too, not an
        // empty success.
        QTest::newRow("unfollowed 3xx") << 304 << QByteArray() << QByteArray()
                                        << u"We couldn’t complete that request. Please try again. (304)"_s;
        // The text about an unavailable server is only a fallback: a usable message is shown even
        // for a 500.
        QTest::newRow("5xx with text")
            << 500 << json << QByteArray(R"({"message":"Database down"})") << u"Database down"_s;
        // Qt reports a 407 as a proxy failure; it is the service's answer all the same.
        QTest::newRow("407 with text") << 407 << json << QByteArray(R"({"message":"Proxy sign-in needed"})")
                                       << u"Proxy sign-in needed"_s;
        QTest::newRow("407 empty") << 407 << QByteArray() << QByteArray()
                                   << u"We couldn’t complete that request. Please try again. (407)"_s;
    }

    void errorText() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);

        FakeService fake;
        FakeAnswer answer{.status = status, .body = body};
        if (!contentType.isEmpty())
            answer.headers.append({"Content-Type", contentType});
        fake.setFallback(answer);
        ApiClient client(fake.origin());
        const auto error = failure(client, {.path = u"/x"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        // However the text was chosen, the status stays available, so callers needn't interpret
        // the message.
        QCOMPARE(error->statusCode(), std::optional<int>(status));
    }

    void fieldErrors() {
        FakeService fake;
        fake.setFallback(FakeAnswer::json(
            400, R"({"title":"Validation","errors":{"Name":["Too long","Bad"],"Email":"Taken"}})"));
        ApiClient client(fake.origin());
        const auto error = failure(client, {.method = u"POST"_s, .path = u"/x"_s, .body = QCborMap{}});
        QVERIFY(error);
        // A single text such as "Taken" becomes a list of one, so every field has the same shape.
        const app::FieldErrors expected{{u"Name"_s, {u"Too long"_s, u"Bad"_s}}, {u"Email"_s, {u"Taken"_s}}};
        QCOMPARE(error->errors(), expected);
        // An errors member that isn't a map gives no field errors instead of failing.
        QVERIFY(ApiClient::fieldErrors(app::json_text::parse(QByteArray(R"({"errors":[1]})"))).isEmpty());
    }

    void timeOut() {
        FakeService fake;
        // 600 ms is well past the 150 ms limit below, so this answer arrives after its request was
        // given up. The next route never answers at all.
        fake.enqueue("GET", u"/slow"_s, FakeAnswer{.status = 200, .body = "\"late\"", .delay = 600ms});
        fake.enqueue("GET", u"/never"_s, FakeAnswer{.never = true});
        fake.setFallback(FakeAnswer::json(200, "\"fine\""));
        ApiClient client(fake.origin());

        for (const QString& path : {u"/slow"_s, u"/never"_s}) {
            const auto error = failure(client, {.path = path, .timeout = 150ms});
            QVERIFY2(error, qPrintable(path));
            QCOMPARE(error->message(), u"The practice server took too long to respond. Please try again."_s);
            // No status is reported, because no answer arrived in time.
            QCOMPARE(error->statusCode(), std::nullopt);
        }
        // The late answer is ignored and the client goes on working.
        QTest::qWait(700);
        // The wait of 700 ms is longer than the 600 ms delay, so the late answer has been due
        // before this request starts. The generous limit keeps a slow machine from failing the
        // test.
        QCOMPARE(send(client, {.path = u"/quick"_s, .timeout = 5s}).body, QCborValue(u"fine"_s));
    }

    void closedPortFails() {
        // Listening without naming a port makes the system choose a free one; closing the server
        // again leaves a port where nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ApiClient client(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
        const auto error = failure(client, {.path = u"/x"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), unreachable);
        QCOMPARE(error->statusCode(), std::nullopt);
    }

    void closedClient() {
        FakeService fake;
        fake.setFallback(FakeAnswer{.never = true});
        ApiClient client(fake.origin());

        auto running = client.requestWithResponse({.path = u"/never"_s});
        // Waits with the event loop running until the request has arrived. Closing earlier would
        // test a request that was never sent.
        QTRY_COMPARE(fake.requests().size(), 1);
        client.close();
        QVERIFY(client.isClosed());
        // close() must end the waiting task with an error; a task left unfinished would block
        // here.
        const auto ended = failure([&] { testing::run(std::move(running)); });
        QVERIFY(ended);
        QCOMPARE(ended->message(), unreachable);

        const auto later = failure(client, {.path = u"/x"_s});
        QVERIFY(later);
        QCOMPARE(later->message(), unreachable);
        QCOMPARE(later->statusCode(), std::nullopt);
        // The count is still 1, so the request made after close() failed without being sent.
        QCOMPARE(fake.requests().size(), 1);
    }

    // The task outlives its client here, so destroying the client has to finish the request, and
    // the task must not need the client afterwards.
    void destroyedClientEndsItsRequests() {
        FakeService fake;
        fake.setFallback(FakeAnswer{.never = true});
        auto client = std::make_unique<ApiClient>(fake.origin());
        auto running = client->requestWithResponse({.path = u"/never"_s});
        // The request must be under way before the client is destroyed.
        QTRY_COMPARE(fake.requests().size(), 1);
        client.reset();
        const auto ended = failure([&] { testing::run(std::move(running)); });
        QVERIFY(ended);
        QCOMPARE(ended->message(), unreachable);
    }

    void redirectOnTheOriginIsFollowed() {
        FakeService fake;
        fake.enqueue("GET", u"/a"_s, FakeAnswer::redirect(302, "/b"));
        // The first redirect gives a relative address and this one an absolute address; both stay
        // on the origin. The origin's closing slash makes "c" into /c.
        fake.enqueue("GET", u"/b"_s, FakeAnswer::redirect(307, fake.origin().toString().toUtf8() + "c"));
        fake.enqueue("GET", u"/c"_s, FakeAnswer::json(200, R"({"at":"c"})"));
        ApiClient client(fake.origin());
        // Declared outside the lambda so that the response is still there after failure() has run
        // the call.
        ApiResponse response;
        const auto error = failure([&] { response = send(client, {.path = u"/a"_s, .token = u"tok"_s}); });
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(response.body.toMap().value(u"at"_s).toString(), u"c"_s);
        QCOMPARE(fake.requests().size(), 3);
        // The token is sent again with each hop, so the last request must carry it as well.
        QCOMPARE(fake.requests().last().header("Authorization"), std::optional<QByteArray>("Bearer tok"));
    }

    // 303, and 301/302 after a POST, repeat the request as a GET without its body; 307 and 308
    // repeat it as it was.
    void redirectMethodAndBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("followedAs");
        QTest::newRow("303 after POST") << 303 << u"POST"_s << u"GET"_s;
        QTest::newRow("303 after PATCH") << 303 << u"PATCH"_s << u"GET"_s;
        QTest::newRow("301 after POST") << 301 << u"POST"_s << u"GET"_s;
        QTest::newRow("302 after POST") << 302 << u"POST"_s << u"GET"_s;
        // Only POST is changed by a 301; PATCH keeps its method and its body.
        QTest::newRow("301 after PATCH") << 301 << u"PATCH"_s << u"PATCH"_s;
        QTest::newRow("307 after POST") << 307 << u"POST"_s << u"POST"_s;
        QTest::newRow("308 after POST") << 308 << u"POST"_s << u"POST"_s;
    }

    void redirectMethodAndBody() {
        QFETCH(int, status);
        QFETCH(QString, method);
        QFETCH(QString, followedAs);
        FakeService fake;
        fake.enqueue(method.toUtf8(), u"/a"_s, FakeAnswer::redirect(status, "/b"));
        // The answer is set for the expected method on /b, so a follow-up sent with another method
        // doesn't match this route.
        fake.setRouteFallback(followedAs.toUtf8(), u"/b"_s, FakeAnswer::json(200, R"({"at":"b"})"));
        ApiClient client(fake.origin());
        const QCborMap body{{u"Name"_s, u"Ana"_s}};
        const ApiResponse response =
            send(client, {.method = method, .path = u"/a"_s, .body = body, .token = u"tok"_s});
        QCOMPARE(response.body.toMap().value(u"at"_s).toString(), u"b"_s);
        QCOMPARE(fake.requests().size(), 2);
        const testing::RecordedRequest& followed = fake.requests().last();
        QCOMPARE(followed.method, followedAs.toUtf8());
        QCOMPARE(followed.header("Authorization"), std::optional<QByteArray>("Bearer tok"));
        // The same method means that the request was repeated whole. Where it turned into a GET,
        // Content-Type has to go together with the body it described.
        if (followedAs == method) {
            QCOMPARE(followed.body, QByteArray(R"({"Name":"Ana"})"));
            QCOMPARE(followed.header("Content-Type"), std::optional<QByteArray>("application/json"));
        } else {
            QCOMPARE(followed.body, QByteArray());
            QVERIFY(!followed.header("Content-Type"));
        }
    }

    void redirectOffTheOriginIsRefused_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("other port") << QByteArray("http://127.0.0.1:%1/steal");
        QTest::newRow("other host") << QByteArray("http://localhost:%2/steal");
    }

    void redirectOffTheOriginIsRefused() {
        QFETCH(QByteArray, location);
        FakeService fake;
        FakeService other;
        // The other service would answer with success, so following the redirect would show up as
        // a missing error.
        other.setFallback(FakeAnswer::json(200, "{}"));
        // replace() changes the array it is called on, so it is given a copy. Each row contains
        // just one of the two markers.
        const QByteArray target = QByteArray(location)
                                      .replace("%1", QByteArray::number(other.port()))
                                      .replace("%2", QByteArray::number(fake.port()));
        fake.setFallback(FakeAnswer::redirect(302, target));
        ApiClient client(fake.origin());
        const auto error = failure(client, {.path = u"/a"_s, .token = u"tok"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), invalidAddress);
        // A 302 was received, but the failure concerns its target, so no status is reported.
        QCOMPARE(error->statusCode(), std::nullopt);
        // Shows that the bearer token never reached the other port.
        QVERIFY(other.requests().isEmpty());
        QCOMPARE(fake.requests().size(), 1);
    }

    void tooManyRedirectsFail() {
        FakeService fake;
        fake.setFallback(FakeAnswer::redirect(302, "/loop"));
        ApiClient client(fake.origin());
        const auto error = failure(client, {.path = u"/loop"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), unreachable);
        // Six requests are the first one plus five followed redirects; the redirect in the sixth
        // answer is not followed.
        QCOMPARE(fake.requests().size(), 6);
    }

    // The network library loads on the first request; without it every request fails as a
    // connection failure, and the log says why.
    void missingTransportLibraryFails() {
        FakeService fake;
        fake.setFallback(FakeAnswer::json(200, "{}"));
        ApiClient client(fake.origin());
        // Has to come before the first request, as that is when the library is loaded.
        client.setTransportLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(u"data/missing"_s));
        // The second round shows that a failed load is neither taken for a loaded library nor
        // silent: it fails and warns again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Expects exactly one such warning per round; the test fails if the message doesn't
            // appear.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"^The network library could not be loaded: "_s));
            const auto error = failure(client, {.path = u"/api/x"_s});
            QVERIFY(error);
            QCOMPARE(error->message(), unreachable);
            QCOMPARE(error->statusCode(), std::nullopt);
        }
        QVERIFY(fake.requests().isEmpty());
        client.close();
    }

    void httpsWithTrustedCertificate() {
        FakeService fake(FakeService::Transport::Https);
        fake.setFallback(FakeAnswer::json(200, R"({"secure":true})"));
        ApiClient client(fake.origin());
        // The fixture's certificate must be added before the request, or the handshake would fail
        // as in the next test.
        client.addCaCertificates({FakeService::fixtureCertificate()});
        const QCborValue body = testing::run(client.request({.path = u"/api/x"_s, .token = u"tok"_s}));
        QCOMPARE(body.toMap().value(u"secure"_s), QCborValue(true));
        QCOMPARE(fake.requests().first().header("Authorization"), std::optional<QByteArray>("Bearer tok"));
    }

    // The same setup without the added certificate, so the certificate alone decides the outcome.
    void httpsWithUntrustedCertificateFails() {
        FakeService fake(FakeService::Transport::Https);
        fake.setFallback(FakeAnswer::json(200, "{}"));
        ApiClient client(fake.origin());
        const auto error = failure(client, {.path = u"/api/x"_s, .token = u"tok"_s});
        QVERIFY(error);
        QCOMPARE(error->message(), unreachable);
        // The connection ends in the TLS handshake, before the request and its token are sent, so
        // the service records nothing.
        QVERIFY(fake.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ApiClientTest)

#include "tst_api_client.moc"
