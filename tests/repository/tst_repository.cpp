/*
 * Runs PracticeRepository against a fake HTTP service and checks both directions: the exact
 * queries, headers and bodies it sends, and what it makes of the answers. A test queues answers
 * for a method and path, or sets a fallback answer, runs a repository task to its end, and then
 * reads the recorded requests. Request counts matter as much as results, because they show when
 * paging stops, whether a failed load is retried and which input is refused before anything is
 * sent. The final test builds its own repository to check how the accounting gateway is created,
 * kept and disposed.
 */
#include <QCborArray>
#include <QTest>

#include "core/api_client.h"
#include "core/app_config.h"
#include "core/json_text.h"
#include "core/origin.h"
#include "data/practice/accounting_gateway.h"
#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_export_format.h"
#include "support/fake_service.h"
#include "support/run_task.h"
#include "support/stub_accounting_gateway.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::FakeAnswer;
using testing::FakeService;

namespace {

// Builds a JSON array of records with rising ids: objects(2) gives [{"Oid":1},{"Oid":2}], and a
// count of 0 gives an empty array.
QByteArray objects(int count, int firstOid = 1) {
    QByteArray text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + "{\"Oid\":"_ba + QByteArray::number(firstOid + i) + "}";
    return text + "]";
}

// Wraps the records in an OData page. The total and the next link are left out when not given, so
// a test can choose which signal the paging has to go by. The total is free to differ from the
// number of records in the page.
QByteArray page(int count, std::optional<int> total, const QByteArray& next = {}) {
    QByteArray text = "{";
    if (total)
        text += "\"@odata.count\":" + QByteArray::number(*total) + ",";
    if (!next.isEmpty())
        text += "\"@odata.nextLink\":\"" + next + "\",";
    return text + "\"value\":" + objects(count) + "}";
}

// Runs the task and returns its ApiException, or nothing when the task succeeds. The task is moved
// in and cannot be used again.
template <class T> std::optional<ApiException> failureOf(QCoro::Task<T> task) {
    return testing::failure<ApiException>(std::move(task));
}

// Remembers the origin of the client it was built with.
class RecordingGateway : public testing::StubAccountingGateway {
public:
    // Kept as a copy, because the test's factory lets its ApiClient go when it returns.
    QUrl origin;
};

} // namespace

// Every test gets a fresh fake service, client and repository, so queued answers and recorded
// requests do not leak from one test or data row into the next. The client points at the fake
// service and the repository is built on a reference to that client, which fixes the order in
// which they are made and released.
class RepositoryTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeService> m_fake;
    std::unique_ptr<ApiClient> m_api;
    std::shared_ptr<PracticeRepository> m_repository;

    // Drops the path, so that the ORIGIN placeholder in expected bodies can be followed directly
    // by /api/odata.
    QString origin() const { return m_fake->origin().toString(QUrl::RemovePath); }
    // The query is returned as raw bytes, still percent-encoded, so comparisons cover encoding and
    // parameter order as well. The index must belong to a recorded request.
    QByteArray queryOf(int index) const { return m_fake->requests().at(index).query; }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row.
    void init() {
        m_fake = std::make_unique<FakeService>();
        m_api = std::make_unique<ApiClient>(m_fake->origin());
        m_repository = std::make_shared<PracticeRepository>(*m_api, u"tok"_s);
    }

    // Released in the reverse order of creation: the repository was given a reference to the
    // client, and the client talks to the fake service.
    void cleanup() {
        m_repository.reset();
        m_api.reset();
        m_fake.reset();
    }

    // The one comparison the repository (next links, created ids, bound references) and the
    // client share: a written default port is the same origin.
    void originComparison_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("https default port written") << u"https://h"_s << u"https://h:443/x"_s << true;
        QTest::newRow("http default port written") << u"http://h:80"_s << u"http://h/"_s << true;
        QTest::newRow("case of scheme and host") << u"HTTPS://H.example"_s << u"https://h.EXAMPLE"_s << true;
        QTest::newRow("other port") << u"https://h"_s << u"https://h:8443"_s << false;
        QTest::newRow("other scheme") << u"http://h"_s << u"https://h"_s << false;
        // Both sides use port 80, but the scheme differs, so comparing host and port alone would
        // be wrong.
        QTest::newRow("https on port 80") << u"https://h:80"_s << u"http://h"_s << false;
    }
    void originComparison() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(app::sameOrigin(QUrl(a), QUrl(b)), same);
        // Asked both ways round, since the answer must not depend on which address comes first.
        QCOMPARE(app::sameOrigin(QUrl(b), QUrl(a)), same);
    }

    void pagingEnds_data() {
        QTest::addColumn<QList<QByteArray>>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QByteArray>("lastSkip");
        // Pages hold 50 entries. Without a count, a full page may have a successor and is followed
        // by a request with skip 50; the 49 entries that come back are fewer than a page and end
        // the loop at 99.
        QTest::newRow("50 without count continues, 49 ends")
            << QList<QByteArray>{objects(50), objects(49)} << 2 << 99 << "%24skip=50"_ba;
        // 50, 50 and 20 entries reach the count of 120. The fourth answer is queued only to show
        // that it is not asked for.
        QTest::newRow("count 120 ends after the third page")
            << QList<QByteArray>{page(50, 120), page(50, 120), page(20, 120), page(50, 120)} << 3 << 120
            << "%24skip=100"_ba;
        // The second page is full, yet 100 entries match the count, so no third request goes out.
        // Going by page size alone would send one more.
        QTest::newRow("count 100 ends after the second page")
            << QList<QByteArray>{page(50, 100), page(50, 100), page(50, 100)} << 2 << 100 << "%24skip=50"_ba;
        // With a total that is an exact multiple of 50 and no count, only an empty page can show
        // the end.
        QTest::newRow("an empty page ends")
            << QList<QByteArray>{objects(50), objects(0)} << 2 << 50 << "%24skip=50"_ba;
        // A count sent as text must not upset the reading. The third entry is not an object and is
        // dropped, leaving two.
        QTest::newRow("count as text") << QList<QByteArray>{"{\"@odata.count\":\"3\",\"value\":[{},{},1]}"_ba}
                                       << 1 << 2 << "%24skip=0"_ba;
    }

    void pagingEnds() {
        QFETCH(QList<QByteArray>, pages);
        for (const QByteArray& body : pages)
            m_fake->enqueue("GET", u"/api/odata/Client"_s, FakeAnswer::json(200, body));
        const QList<QCborMap> result = testing::run(m_repository->fetchCollection(u"Client"_s, {}));
        // The cast matches the column type, because QTEST compares values of the same type and
        // size() does not return an int.
        QTEST(int(m_fake->requests().size()), "requests");
        QTEST(int(result.size()), "entries");
        QFETCH(QByteArray, lastSkip);
        const QByteArray last = queryOf(m_fake->requests().size() - 1);
        // The added "&" makes the match exact: without it, skip=50 would also accept skip=500.
        QVERIFY2(last.startsWith(QByteArray(lastSkip + "&")), last.constData());
    }

    void queryOrderAndEncoding() {
        // The link's x=1 and $top=5 clash with the caller's values on purpose. Its %2B has to come
        // back as %2B, since a bare plus in a query is commonly read as a blank.
        m_fake->enqueue(
            "GET", u"/api/odata/Thing"_s,
            FakeAnswer::json(200, page(50, std::nullopt, "/api/odata/Thing?$skiptoken=a%2Bb&$top=5&x=1")));
        m_fake->enqueue("GET", u"/api/odata/Thing"_s, FakeAnswer::json(200, page(3, std::nullopt)));
        testing::run(m_repository->fetchCollection(
            u"Thing"_s, {{u"$filter"_s, u"Name eq 'a b'"_s}, {u"x"_s, u"2"_s}, {u"$top"_s, u"7"_s}}));
        QCOMPARE(m_fake->requests().size(), 2);
        // The caller's $top of 7 gives way to the page size of 50, which the end-of-paging rule
        // depends on. Blanks are written as plus signs and quotes as %27.
        QCOMPARE(queryOf(0), "%24skip=0&%24count=true&%24filter=Name+eq+%27a+b%27&x=2&%24top=50"_ba);
        // A handed-over link has no $skip; its own parameters come first, the caller's replace them.
        QCOMPARE(queryOf(1), "%24count=true&%24skiptoken=a%2Bb&x=2&%24filter=Name+eq+%27a+b%27&%24top=50"_ba);
        QCOMPARE(m_fake->requests().at(0).header("authorization"), std::optional("Bearer tok"_ba));
    }

    void recordQueries() {
        m_fake->enqueue("GET", u"/api/odata/Work"_s, FakeAnswer::json(200, objects(2)));
        const QList<PracticeRecord> works = testing::run(m_repository->fetch(RecordKind::work));
        QCOMPARE(works.size(), 2);
        // The numeric Oid 2 comes back as text, the form in which ids are passed around.
        QCOMPARE(works.at(1).id(), u"2"_s);
        QVERIFY(works.at(1).kind() == RecordKind::work);
        // Pins the full query for work. Ordering by Oid matters for paging by skip: without a
        // fixed order, a record could appear on two pages or on none. The nested Tasks bring
        // Status and IsCompleted, the fields that progress is worked out from.
        QCOMPARE(queryOf(0),
                 "%24skip=0&%24count=true&%24select=Oid%2CTitle%2CDescription%2CStatus%2CStartDate%2CDueDate"
                 "&%24expand=Client%28%24select%3DOid%2CCompanyName%29%2CType%28%24select%3DOid%2CName%29%2C"
                 "Tasks%28%24select%3DOid%2CStatus%2CIsCompleted%29&%24orderby=Oid&%24top=50"_ba);
    }

    void pagingFailures_data() {
        QTest::addColumn<QList<QByteArray>>("pages");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        // The first page points to p=2, and that page points to p=2 again. The repeat is noticed
        // before a third request; following it would never end.
        QTest::newRow("repeated next link")
            << QList<QByteArray>{page(1, std::nullopt, "/api/odata/Client?p=2"),
                                 page(1, std::nullopt, "/api/odata/Client?p=2")}
            << u"The server returned the same data page twice. Please refresh."_s << 2;
        // Requests carry the bearer token, so a next link is followed only within the service's
        // own origin.
        QTest::newRow("next link on another host")
            << QList<QByteArray>{page(1, std::nullopt, "http://elsewhere.example/api/odata/Client?p=2")}
            << u"The API returned an invalid page address."_s << 1;
        // The port is part of the origin, so a familiar path on another port is refused as well.
        QTest::newRow("next link on another port")
            << QList<QByteArray>{page(1, std::nullopt, "http://127.0.0.1:1/api/odata/Client")}
            << u"The API returned an invalid page address."_s << 1;
        // An object without a "value" array is an error. Treating it as an empty collection would
        // make the records seem to have vanished.
        QTest::newRow("page object without value") << QList<QByteArray>{"{\"items\":[]}"_ba}
                                                   << u"The server returned an unexpected collection."_s << 1;
        QTest::newRow("a bare text") << QList<QByteArray>{"\"rows\""_ba}
                                     << u"The server returned an unexpected collection."_s << 1;
    }

    void pagingFailures() {
        QFETCH(QList<QByteArray>, pages);
        for (const QByteArray& body : pages)
            m_fake->enqueue("GET", u"/api/odata/Client"_s, FakeAnswer::json(200, body));
        const auto failure = failureOf(m_repository->fetchCollection(u"Client"_s, {}));
        QVERIFY(failure);
        QTEST(failure->message(), "message");
        // The service answered 200, so the failure comes from reading the answer and has no status
        // code to report.
        QCOMPARE(failure->statusCode(), std::nullopt);
        QTEST(int(m_fake->requests().size()), "requests");
    }

    void callerCollectionMessage() {
        m_fake->enqueue("GET", u"/api/odata/Payment"_s, FakeAnswer::json(200, "{}"));
        // The option replaces the general "unexpected collection" text for callers that have a
        // better one.
        const auto failure = failureOf(m_repository->fetchCollection(
            u"Payment"_s, {}, {.invalidCollectionMessage = u"Unable to read payments."_s}));
        QCOMPARE(failure->message(), u"Unable to read payments."_s);
    }

    void taskFallback_data() {
        QTest::addColumn<QString>("entitySet");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message");
        // A task load that fails with 400 or 503 is tried once more with a smaller query. A 404 is
        // final, and other kinds are not retried. An empty message marks the rows where the second
        // try must succeed.
        QTest::newRow("task 400 retried") << u"Task"_s << 400 << 2 << QString();
        QTest::newRow("task 503 retried") << u"Task"_s << 503 << 2 << QString();
        QTest::newRow("task 404 fails at once")
            << u"Task"_s << 404 << 1
            << u"Unable to load tasks. This record is missing or your account cannot access it."_s;
        QTest::newRow("work 500 fails at once")
            << u"Work"_s << 500 << 1
            << u"Unable to load work. The practice server is temporarily unavailable. Please try again."_s;
    }

    void taskFallback() {
        QFETCH(QString, entitySet);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString path = u"/api/odata/"_s + entitySet;
        m_fake->enqueue("GET", path, FakeAnswer::json(status, {}));
        // Queued on every row, including those that must fail at once. There a mistaken retry
        // would succeed, and both the request count and the missing failure would show it.
        m_fake->enqueue("GET", path, FakeAnswer::json(200, objects(1)));
        const RecordKind kind = entitySet == u"Task"_s ? RecordKind::task : RecordKind::work;
        const auto failure = failureOf(m_repository->fetch(kind));
        QTEST(int(m_fake->requests().size()), "requests");
        if (message.isEmpty()) {
            QVERIFY(!failure);
            // Decoded only to make the checks readable; plus signs are left as they are.
            const QString first = QUrl::fromPercentEncoding(queryOf(0));
            const QString second = QUrl::fromPercentEncoding(queryOf(1));
            QVERIFY(first.contains(u"SourceEmail("_s) && first.contains(u",Comments("_s));
            // The second query drops just the SourceEmail and Comments expansions; the checks
            // below make sure the others are still asked for.
            QVERIFY(!second.contains(u"SourceEmail"_s) && !second.contains(u"Comments("_s));
            QVERIFY(second.contains(u"AssignedTo($select=Oid,UserName,FirstName,LastName),TaskType("_s));
            // The closing "&" shows that DependeeTask now ends the expand list, with nothing left
            // over where Comments was removed.
            QVERIFY(second.contains(u"DependeeTask($select=Oid,Name,Subject)&"_s));
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->message(), message);
            // The message is reworded for the user, but the service's status code stays available
            // to callers.
            QCOMPARE(failure->statusCode(), std::optional(status));
        }
    }

    void saveBodies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("work binds its client first")
            << u"work"_s << "{\"Client\":{\"Oid\":5,\"CompanyName\":\"A\"},\"Title\":\"Year end\"}"_ba
            << QString() << "POST"_ba << u"/api/odata/Work"_s
            << "{\"Client@odata.bind\":\"ORIGIN/api/odata/Client(5)\",\"Title\":\"Year end\"}"_ba;
        // There is nothing to bind for null, so the plain name is sent with null, without the bind
        // suffix.
        QTest::newRow("a null reference clears")
            << u"work"_s << "{\"Client\":null,\"Title\":\"T\"}"_ba << QString() << "POST"_ba
            << u"/api/odata/Work"_s << "{\"Client\":null,\"Title\":\"T\"}"_ba;
        // An id turns the save into a PATCH on that record. A reference may also be a bare id: "u
        // 1" is percent-encoded inside the parentheses, and AssignedTo points to the
        // ApplicationUser set, not to one of its own name.
        QTest::newRow("task update")
            << u"task"_s << "{\"Status\":4,\"AssignedTo\":\"u 1\"}"_ba << u"17"_s << "PATCH"_ba
            << u"/api/odata/Task/17"_s
            << "{\"Status\":4,\"AssignedTo@odata.bind\":\"ORIGIN/api/odata/ApplicationUser(u%201)\"}"_ba;
        // References inside invoice lines are bound too, while the line's Amount and null Tax pass
        // through unchanged.
        QTest::newRow("invoice lines")
            << u"invoice"_s
            << "{\"Details\":[{\"Amount\":5,\"Task\":{\"Oid\":3},\"Tax\":null}],\"Client\":{\"Oid\":2}}"_ba
            << QString() << "POST"_ba << u"/api/odata/Invoice"_s
            << "{\"Details\":[{\"Amount\":5,\"Task@odata.bind\":\"ORIGIN/api/odata/Task(3)\",\"Tax\":null}],"
               "\"Client@odata.bind\":\"ORIGIN/api/odata/Client(2)\"}"_ba;
    }

    void saveBodies() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, values);
        QFETCH(QString, id);
        // Set as a fallback, not queued for one path, so that a wrong method or path is still
        // answered and then shows up in the comparisons below.
        m_fake->setFallback(FakeAnswer::text(204, {}));
        const QCborMap map = json_text::parse(values).toMap();
        // The kind column must hold a name that recordKindFromName knows, as the result is
        // dereferenced unchecked. An empty id stands for creating a new record.
        testing::run(m_repository->save(*recordKindFromName(kind), map,
                                        id.isEmpty() ? std::nullopt : std::optional(id)));
        QCOMPARE(m_fake->requests().size(), 1);
        const auto& request = m_fake->requests().first();
        QTEST(request.method, "method");
        QTEST(request.path, "path");
        QFETCH(QByteArray, body);
        // The address of the fake service is known only at run time, so it is filled in here, in
        // the fetched copy of the expected body.
        QCOMPARE(request.body, body.replace("ORIGIN", origin().toUtf8()));
        // save() does not use the returned record and so does not ask for one, unlike
        // createEntity().
        QCOMPARE(request.header("prefer"), std::nullopt);
        // Binding references works on a copy; the caller's map must come through unchanged.
        QCOMPARE(map, json_text::parse(values).toMap());
    }

    void saveIgnoresTheAnswer() {
        // The body claims to be JSON and is not. save() still succeeds, because a success status
        // is all it looks at.
        m_fake->setFallback(FakeAnswer::text(200, "not json", "application/json"));
        testing::run(m_repository->save(RecordKind::client, QCborMap{{u"CompanyName"_s, u"A"_s}}, u"4"_s));
        // A failure answer is read, on the other hand: its "error" text becomes the message.
        m_fake->setFallback(FakeAnswer::json(409, "{\"error\":\"Taken\"}"));
        const auto failure = failureOf(m_repository->save(RecordKind::client, {}, std::nullopt));
        QCOMPARE(failure->message(), u"Taken"_s);
        QCOMPARE(failure->statusCode(), std::optional(409));
    }

    void createdIds_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<std::optional<QString>>("id");
        // The body is the first source of the new id, and a numeric Oid is returned as text.
        QTest::newRow("from the body")
            << FakeAnswer::json(201, "{\"Oid\":44,\"Name\":\"x\"}") << std::optional(u"44"_s);
        // The Oid is a single blank, which counts as missing, so the id 9 is taken from the
        // header.
        QTest::newRow("blank body id falls to the header")
            << FakeAnswer{.status = 201,
                          .headers = {{"Content-Type", "application/json"},
                                      {"OData-EntityId", "/api/odata/WorkTemplate(9)"}},
                          .body = "{\"Oid\":\" \"}"}
            << std::optional(u"9"_s);
        QTest::newRow("entity id in parentheses")
            << FakeAnswer{.status = 201, .headers = {{"OData-EntityId", "ORIGIN/api/odata/WorkTemplate(12)"}}}
            << std::optional(u"12"_s);
        // A relative address is accepted, the id may follow a slash instead of standing in
        // parentheses, and a trailing slash is ignored.
        QTest::newRow("location with a slash id")
            << FakeAnswer{.status = 201, .headers = {{"Location", "/api/odata/WorkTemplate/abc/"}}}
            << std::optional(u"abc"_s);
        // The quotes around a text key are removed and %20 is decoded, so 'k%201' gives "k 1".
        QTest::newRow("quoted key")
            << FakeAnswer{.status = 201, .headers = {{"Location", "/api/odata/WorkTemplate('k%201')"}}}
            << std::optional(u"k 1"_s);
        // The path would fit, but an address on another origin says nothing about a record in this
        // service.
        QTest::newRow("another origin")
            << FakeAnswer{.status = 201,
                          .headers = {{"Location", "https://elsewhere.example/api/odata/WorkTemplate(12)"}}}
            << std::optional<QString>();
        // The set name has to match in full; Work(12) must not be taken for a new WorkTemplate.
        QTest::newRow("another entity set")
            << FakeAnswer{.status = 201, .headers = {{"Location", "/api/odata/Work(12)"}}}
            << std::optional<QString>();
        // This address names the tasks of a record and not the record itself, so no id is taken
        // from it.
        QTest::newRow("trailing segment")
            << FakeAnswer{.status = 201, .headers = {{"Location", "/api/odata/WorkTemplate(12)/Tasks"}}}
            << std::optional<QString>();
        // An answer without any id is still a success. Callers get none and must cope with not
        // knowing the id.
        QTest::newRow("nothing") << FakeAnswer{.status = 204} << std::optional<QString>();
    }

    void createdIds() {
        QFETCH(FakeAnswer, answer);
        // Works on the fetched copy of the row. Rows without the placeholder are left as they are.
        for (auto& [name, value] : answer.headers)
            value.replace("ORIGIN", origin().toUtf8());
        m_fake->enqueue("POST", u"/api/odata/WorkTemplate"_s, answer);
        const auto id =
            testing::run(m_repository->createEntity(u"WorkTemplate"_s, QCborMap{{u"Name"_s, u"x"_s}}));
        QTEST(id, "id");
        // Asks the service to send the created record back, which is what makes reading the id
        // from the body possible.
        QCOMPARE(m_fake->requests().first().header("prefer"), std::optional("return=representation"_ba));
    }

    void uncertainCreation_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("uncertain");
        // After 408 or 502 the record may or may not have been created, so a blind second try
        // could make a duplicate. A 400 is a clear refusal and leaves no such doubt.
        QTest::newRow("408") << 408 << true;
        QTest::newRow("502") << 502 << true;
        QTest::newRow("400") << 400 << false;
    }

    void uncertainCreation() {
        QFETCH(int, status);
        QFETCH(bool, uncertain);
        m_fake->setFallback(FakeAnswer::json(status, "{}"));
        int hooks = 0;
        // The hook has to run exactly once when the outcome is unknown and not at all after a
        // clear refusal.
        const auto failure = failureOf(m_repository->createEntity(u"Work"_s, {}, [&hooks] { ++hooks; }));
        QCOMPARE(hooks, uncertain ? 1 : 0);
        QCOMPARE(failure->message() == PracticeRepository::uncertainCreationMessage(), uncertain);
        // The status code survives even where the message is replaced by the uncertain one.
        QCOMPARE(failure->statusCode(), std::optional(status));
    }

    void invoiceReport() {
        // An id must be a whole number above zero. It is written straight into the report's filter
        // expression, so anything else is refused up front.
        for (const QString& id : {u"0"_s, u"abc"_s, u"-3"_s, QString()}) {
            const auto failure = failureOf(m_repository->invoiceReport(id, AccountingExportFormat::pdf));
            QCOMPARE(failure->message(), u"Choose a saved invoice to view its report."_s);
        }
        // All four ids were turned down before a request was sent.
        QCOMPARE(m_fake->requests().size(), 0);

        const QString path = u"/api/Report/DownloadByName(Invoice Report)"_s;
        m_fake->enqueue("GET", path, FakeAnswer::text(200, "%PDF-1.7 body", "application/pdf"));
        // A sign-in page can arrive with status 200, so success alone does not prove that the body
        // is a PDF. This answer is used by the second call below.
        m_fake->enqueue("GET", path, FakeAnswer::text(200, "<html>sign in</html>", "text/html"));
        QCOMPARE(testing::run(m_repository->invoiceReport(u"5"_s, AccountingExportFormat::pdf)),
                 "%PDF-1.7 body"_ba);
        const auto& request = m_fake->requests().first();
        // Decoded, the criteria read "[Oid] = 5".
        QCOMPARE(request.query, "fileType=Pdf&criteria=%5BOid%5D+%3D+5"_ba);
        QCOMPARE(request.header("accept"), std::optional("application/pdf"_ba));
        const auto failure = failureOf(m_repository->invoiceReport(u"5"_s, AccountingExportFormat::pdf));
        QCOMPARE(failure->message(), u"The server did not return a valid PDF. Please try again."_s);
    }

    void accountingPortal_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("address");
        // Blanks around the address are trimmed before it is checked.
        QTest::newRow("https") << "{\"url\":\" https://portal.example/c/1 \"}"_ba
                               << u"https://portal.example/c/1"_s;
        // An empty address marks a row that must be refused. Plain HTTP, user information before
        // the host and a missing "url" all end in the same message.
        QTest::newRow("http") << "{\"url\":\"http://portal.example/c/1\"}"_ba << QString();
        QTest::newRow("user information") << "{\"url\":\"https://me@portal.example/\"}"_ba << QString();
        QTest::newRow("no url") << "{\"link\":\"https://portal.example/\"}"_ba << QString();
    }

    void accountingPortal() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, address);
        m_fake->enqueue("GET", u"/api/Client/a b/AccountingPortal"_s, FakeAnswer::json(200, answer));
        // Both branches move the task away, so it is consumed once whichever way the row goes.
        auto task = m_repository->accountingPortal(u"a b"_s);
        if (address.isEmpty()) {
            const auto failure = failureOf(std::move(task));
            QCOMPARE(failure->message(),
                     u"The server did not return a valid accounting link. Please try again."_s);
        } else {
            QCOMPARE(testing::run(std::move(task)), QUrl(address));
        }
    }

    void registerQuorvanePostsTheRegistration() {
        // The answer is not read: a 200 without JSON still registers.
        m_fake->enqueue("POST", u"/api/Client/a b/RegisterQuorvane"_s, FakeAnswer::text(200, "ok"));
        const QCborMap registration{{u"CompanyName"_s, u"Bloom"_s}, {u"Country"_s, u"CA"_s}};
        testing::run(m_repository->registerQuorvane(u"a b"_s, registration));
        QCOMPARE(m_fake->requests().size(), 1);
        const auto& request = m_fake->requests().first();
        QCOMPARE(request.method, "POST"_ba);
        // The map is sent as given, with its keys in the order they were inserted.
        QCOMPARE(request.body, "{\"CompanyName\":\"Bloom\",\"Country\":\"CA\"}"_ba);
        QCOMPARE(request.header("authorization"), std::optional("Bearer tok"_ba));

        m_fake->enqueue("POST", u"/api/Client/7/RegisterQuorvane"_s,
                        FakeAnswer::json(409, "{\"error\":\"Already linked.\"}"));
        const auto failure = failureOf(m_repository->registerQuorvane(u"7"_s, registration));
        QVERIFY(failure);
        // When the registration fails the answer is read after all, to show the service's own
        // reason.
        QCOMPARE(failure->message(), u"Already linked."_s);
        QCOMPARE(failure->statusCode(), std::optional(409));
    }

    void accountingIsCreatedOnceTheOriginPasses() {
        // Counts how often the origin is looked up. The first lookup gives an HTTP address, which
        // is refused, and later ones give HTTPS.
        int lookups = 0;
        // Only observes the gateway; the repository owns it once the factory has returned.
        RecordingGateway* created = nullptr;
        AccountingGateway::Factory factory = [&](std::unique_ptr<ApiClient> api, ApiClient& practice,
                                                 const QString& token) {
            auto gateway = std::make_unique<RecordingGateway>();
            gateway->origin = api->origin();
            Q_ASSERT(&practice == m_api.get() && token == u"tok"_s);
            created = gateway.get();
            return gateway;
        };
        // A separate repository, since the one from init() is given neither a gateway factory nor
        // an origin lookup.
        PracticeRepository repository(*m_api, u"tok"_s, std::move(factory), [&lookups] {
            ++lookups;
            return AppConfig::origin(lookups == 1 ? u"http://accounting.example"_s
                                                  : u"https://accounting.example"_s,
                                     u"QUORVANE_API_URL"_s);
        });
        try {
            repository.accounting();
            QFAIL("an invalid accounting origin must fail");
        } catch (const OriginError& error) {
            QCOMPARE(error.message(), u"QUORVANE_API_URL must be an HTTPS origin."_s);
        }
        // The refused origin must leave no half-made gateway behind.
        QVERIFY(!repository.hasAccounting());
        // The failure is not remembered: this call looks the origin up again and gets the HTTPS
        // address. From then on the same gateway is returned without another lookup, which is why
        // the count stays at 2.
        AccountingGateway& first = repository.accounting();
        QCOMPARE(&repository.accounting(), &first);
        QCOMPARE(lookups, 2);
        QCOMPARE(created->origin, QUrl(u"https://accounting.example/"_s));
        repository.dispose();
        // Reading the flag through the raw pointer needs the gateway to outlive dispose(), so the
        // repository must dispose of it without destroying it yet.
        QVERIFY(created->disposed);
    }
};

// Uses a core application without a GUI; it supplies the event loop for the asynchronous requests.
QTEST_GUILESS_MAIN(RepositoryTest)
#include "tst_repository.moc"
