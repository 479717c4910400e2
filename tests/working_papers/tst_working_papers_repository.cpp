/*
 * Checks how working papers are read and written over OData: which requests may be sent, their
 * exact text, paging, loading a whole annual file with its prior year, and saving. The fixture
 * joins a controller and its repository to a fake service that holds rows, keeps a log of requests
 * and can be told to delay, fail or answer oddly. A typical test sets up rows, runs a repository
 * task to its end, then compares the result or failure message and the log. Several tests clear
 * the recorded requests after their set-up, so that what follows is counted from nothing.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "core/json_text.h"
#include "support/working_papers_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::failure;
using testing::failureMessage;
using testing::failureOf;
using testing::FakeAnswer;
using testing::FakeWorkingPapersService;
using testing::run;
using testing::WorkingPapersFixture;

namespace {

using Papers = FakeWorkingPapersService;

// Written in lower case on purpose: tests pass it in upper case too and expect the same client.
const QString client = u"00000000-0000-4000-8000-0000000000c1"_s;
// The paging options sent with each listing: fifty rows at a time, and a request for the total
// count.
const QString page = u"$top=50&$count=true"_s;

// validateRequest returns nothing and refuses by throwing, so an empty text here means that the
// request is allowed.
QString refusalOf(const QString& method, const QString& path) {
    try {
        WorkingPapersRepository::validateRequest(method, path);
        return {};
    } catch (const ApiException& error) {
        return error.message();
    }
}

// For calls that refuse their arguments with a FormatError, as opposed to the ApiException of a
// refused or failed request. The task is consumed, so it is moved in.
template <class T> QString formatFailure(QCoro::Task<T> task) {
    const auto error = failure<FormatError>(std::move(task));
    return error ? error->message() : QString();
}

// Adds count entries to the file.
void addEntries(Papers& papers, qint64 file, int count) {
    // Codes run up from 1000 and keep four digits at the sizes used here, so ordering them as text
    // gives the order in which they were added. The last of 120 is 1119.
    for (int i = 0; i < count; ++i)
        papers.addEntry(file, QString::number(1000 + i), 100, 0);
}

// The readable form that the log keeps, before encoding. The continuation comes last, as $skip or
// as $skiptoken.
QString entriesQuery(qint64 file, const QString& continuation) {
    return u"GET /api/odata/TrialBalanceEntries?$filter=WorkingPaper/Oid eq %1&$orderby=AccountCode,Oid&"_s
               .arg(file) +
           page + u'&' + continuation;
}

} // namespace

// The tests reach the service through the fixture's repository, which belongs to its controller,
// so the controller's own checks are part of what is tested.
class TestWorkingPapersRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A path is one known set, spelled exactly, with an optional key. GET works with or without a
    // key, POST must have none, PATCH and DELETE need one. A key is a positive number without
    // leading zeros.
    void allowList_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("get by key") << u"GET"_s << u"/api/odata/WorkingPapers(12)"_s << true;
        QTest::newRow("get a set") << u"GET"_s << u"/api/odata/AdjustedJournalEntryLine"_s << true;
        QTest::newRow("post") << u"POST"_s << u"/api/odata/ReviewIssue"_s << true;
        QTest::newRow("patch") << u"PATCH"_s << u"/api/odata/LeadSheetItems(40)"_s << true;
        QTest::newRow("delete") << u"DELETE"_s << u"/api/odata/Mapping(3)"_s << true;
        QTest::newRow("post with a key") << u"POST"_s << u"/api/odata/ReviewIssue(3)"_s << false;
        QTest::newRow("patch without one") << u"PATCH"_s << u"/api/odata/ReviewIssue"_s << false;
        QTest::newRow("delete without one") << u"DELETE"_s << u"/api/odata/ReviewIssue"_s << false;
        QTest::newRow("put") << u"PUT"_s << u"/api/odata/ReviewIssue(3)"_s << false;
        QTest::newRow("lower-case get") << u"get"_s << u"/api/odata/WorkingPapers(12)"_s << false;
        QTest::newRow("key 0") << u"GET"_s << u"/api/odata/WorkingPapers(0)"_s << false;
        QTest::newRow("key 012") << u"GET"_s << u"/api/odata/WorkingPapers(012)"_s << false;
        QTest::newRow("wrong case") << u"GET"_s << u"/api/odata/workingpapers"_s << false;
        QTest::newRow("outside the eleven") << u"GET"_s << u"/api/odata/Client"_s << false;
        QTest::newRow("trailing slash") << u"GET"_s << u"/api/odata/WorkingPapers/"_s << false;
        // Query options do not belong in the path given to this check, so even an ordinary $top is
        // refused.
        QTest::newRow("query") << u"GET"_s << u"/api/odata/WorkingPapers?$top=1"_s << false;
        // A pattern that ends in $ would accept this, since Perl-style patterns let $ match before
        // a final line break; the end of the text has to be matched strictly.
        QTest::newRow("trailing line break") << u"GET"_s << u"/api/odata/WorkingPapers(12)\n"_s << false;
        QTest::newRow("nested") << u"GET"_s << u"/api/odata/WorkingPapers(12)/Client"_s << false;
    }
    void allowList() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(refusalOf(method, path), allowed ? QString() : u"Invalid working papers request."_s);
    }

    void bind() {
        QCOMPARE(WorkingPapersRepository::bind(u"LeadSheetItems"_s, 40), u"LeadSheetItems(40)"_s);
        QCOMPARE(WorkingPapersRepository::bind(u"WorkingPapers"_s, 1), u"WorkingPapers(1)"_s);
        // Refused for a key of zero, a negative key, a set outside the list, and a known set in
        // the wrong case.
        for (const auto& [set, key] : QList<std::pair<QString, qint64>>{
                 {u"ReviewIssue"_s, 0}, {u"ReviewIssue"_s, -3}, {u"Client"_s, 5}, {u"reviewissue"_s, 5}}) {
            QVERIFY_THROWS_EXCEPTION(FormatError, WorkingPapersRepository::bind(set, key));
        }
        // The macro above checks only the exception's type, so the text is read here. The same
        // pair is in the loop, which would already have failed if nothing were thrown.
        try {
            WorkingPapersRepository::bind(u"Client"_s, 5);
        } catch (const FormatError& error) {
            QCOMPARE(error.message(), u"Select an existing record."_s);
        }
    }

    // The texts each operation sends, exactly.
    void queries() {
        WorkingPapersFixture f;
        // One row of each kind, so that a listing ends with its first page and the log stays at
        // one request per listing.
        const Papers::Scenario s =
            f.papers.scenario({.entries = 1, .items = 1, .mappings = 1, .journals = 1});
        run(f.repository().engagements(client));
        // Makes six requests: the file itself and its five listings.
        run(f.repository().load(s.file, client));
        run(f.repository().issues(s.file));
        run(f.repository().issues(s.file, 7));
        run(f.repository().procedures(7));
        const QString n = QString::number(s.file);
        const QString sheet = QString::number(s.leadSheet);
        // The five listings of a load run at once and may arrive in any order.
        QStringList log = f.papers.log();
        log.sort();
        QStringList expected{
            u"GET /api/odata/WorkingPapers?$filter=Client/Oid eq "_s + client +
                u"&$expand=Client,PriorYear,LeadSheet&$orderby=FinancialYearEndDate desc,Oid&"_s + page +
                u"&$skip=0"_s,
            u"GET /api/odata/WorkingPapers("_s + n + u")?$expand=Client,PriorYear,LeadSheet"_s,
            entriesQuery(s.file, u"$skip=0"_s),
            u"GET /api/odata/LeadSheetItems?$filter=LeadSheet/Oid eq "_s + sheet +
                u"&$expand=ParentItem&$orderby=Reference,Oid&"_s + page + u"&$skip=0"_s,
            u"GET /api/odata/Mapping?$filter=WorkingPaper/Oid eq "_s + n +
                u"&$expand=TrialBalanceEntry,MappedAccount,LeadSheetItem&$orderby=Oid&"_s + page +
                u"&$skip=0"_s,
            u"GET /api/odata/AdjustedJournalEntry?$filter=WorkingPaper/Oid eq "_s + n +
                u"&$orderby=Date,Oid&"_s + page + u"&$skip=0"_s,
            u"GET /api/odata/AdjustedJournalEntryLine?$filter=AdjustedJournalEntry/WorkingPaper/Oid eq "_s +
                n + u"&$expand=Account,AdjustedJournalEntry($select=Oid,Status)&$orderby=Oid&"_s + page +
                u"&$skip=0"_s,
            u"GET /api/odata/ReviewIssue?$filter=Engagement/Oid eq "_s + n +
                u"&$expand=Workpaper&$orderby=RaisedOn,Oid&"_s + page + u"&$skip=0"_s,
            u"GET /api/odata/ReviewIssue?$filter=Engagement/Oid eq "_s + n +
                u" and Workpaper/Oid eq 7&$expand=Workpaper&$orderby=RaisedOn,Oid&"_s + page + u"&$skip=0"_s,
            u"GET /api/odata/WorkpaperProcedure?$filter=Workpaper/Oid eq 7&$orderby=Oid&"_s + page +
                u"&$skip=0"_s,
        };
        expected.sort();
        // Comparing the whole lists also shows that nothing else went out, such as a needless
        // second page or the load of a prior year the file does not have.
        QCOMPARE(log, expected);
        // As encoded on the wire, with the bearer token.
        const testing::RecordedRequest& first = f.fake.requests().first();
        // engagements() ran first, so the first request is known in spite of the parallel listings
        // later. Spaces travel as plus signs, while $, commas and slashes inside names and values
        // are percent-encoded.
        QCOMPARE(first.query,
                 QByteArray("%24filter=Client%2FOid+eq+" + client.toLatin1() +
                            "&%24expand=Client%2CPriorYear%2CLeadSheet&%24orderby=FinancialYearEndDate+"
                            "desc%2COid&%24top=50&%24count=true&%24skip=0"));
        QCOMPARE(first.header("Authorization"), std::optional<QByteArray>("Bearer tok"));
    }

    void paging_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("nextLinks");
        QTest::addColumn<bool>("dropCount");
        QTest::addColumn<QStringList>("continuations");
        QTest::addColumn<int>("gathered");
        using L = Papers::NextLinks;
        // Without a count, a full page of 50 may or may not be the last, so one more page is asked
        // for and its emptiness ends the listing.
        QTest::newRow("50 without a count, then an empty page")
            << 50 << int(L::none) << true << QStringList{u"$skip=0"_s, u"$skip=50"_s} << 50;
        // The count tells when to stop: the third page brings the last 20 of 120, and no fourth is
        // requested.
        QTest::newRow("120 counted") << 120 << int(L::none) << false
                                     << QStringList{u"$skip=0"_s, u"$skip=50"_s, u"$skip=100"_s} << 120;
        // A page shorter than 50 is taken as the last, so one request is enough.
        QTest::newRow("49 without a count") << 49 << int(L::none) << true << QStringList{u"$skip=0"_s} << 49;
        // Just the continuation is taken from a next link. The expected requests keep the
        // listing's own path, filter, order and page size.
        QTest::newRow("next links elsewhere")
            << 120 << int(L::skip) << false << QStringList{u"$skip=0"_s, u"$skip=50"_s, u"$skip=100"_s}
            << 120;
        // The token holds a space, a slash and an ampersand. It must be decoded from the link and
        // encoded again for the next request, or the ampersand would split the query and the
        // service would see another token.
        QTest::newRow("skip tokens only")
            << 120 << int(L::skipToken) << false
            << QStringList{u"$skip=0"_s, u"$skiptoken=p 50/&x"_s, u"$skiptoken=p 100/&x"_s} << 120;
    }
    void paging() {
        QFETCH(int, rows);
        QFETCH(int, nextLinks);
        QFETCH(bool, dropCount);
        QFETCH(QStringList, continuations);
        QFETCH(int, gathered);
        WorkingPapersFixture f;
        const qint64 file = f.papers.addFile(client);
        addEntries(f.papers, file, rows);
        f.papers.nextLinks = Papers::NextLinks(nextLinks);
        f.papers.dropCount = dropCount;
        const QList<WpRecord> listed =
            run(f.repository().list(u"TrialBalanceEntries"_s, u"WorkingPaper/Oid eq %1"_s.arg(file),
                                    std::nullopt, u"AccountCode,Oid"_s));
        QCOMPARE(listed.size(), gathered);
        // Codes follow the order of adding, so for 120 rows the last must be 1000 + 120 - 1 =
        // 1119.
        QCOMPARE(listed.last().text(u"AccountCode"_s), QString::number(1000 + gathered - 1));
        QStringList expected;
        for (const QString& continuation : continuations)
            expected.append(entriesQuery(file, continuation));
        // An exact match of the log catches a page asked for twice or once too often, which the
        // gathered rows alone might not show.
        QCOMPARE(f.papers.log(), expected);
    }

    // A listing that cannot be gathered whole has to fail rather than return what it has, since
    // totals worked out from part of the rows would look right and be wrong.
    void pagingFaults_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // The count says 120, but the rows stop after 100.
        QTest::newRow("empty third page") << 0 << WorkingPapersRepository::incompleteMessage();
        QTest::newRow("a skipped page") << 1 << WorkingPapersRepository::incompleteMessage();
        QTest::newRow("a repeated page") << 2 << WorkingPapersRepository::changedWhilePagingMessage();
        QTest::newRow("overlapping pages") << 3 << WorkingPapersRepository::changedWhilePagingMessage();
        // Following a link to a page already read would go round without end, so the listing stops
        // with a message of its own.
        QTest::newRow("a link back") << 4 << WorkingPapersRepository::repeatedPageMessage();
        // The Oid has to arrive as a number; the same digits as text count as no key.
        QTest::newRow("key as text") << 5 << WorkingPapersRepository::missingKeyMessage();
    }
    void pagingFaults() {
        QFETCH(int, fault);
        QFETCH(QString, message);
        WorkingPapersFixture f;
        const qint64 file = f.papers.addFile(client);
        addEntries(f.papers, file, 120);
        // Faults 1 to 3 are passed straight on as the fake's PageFault values, so those table
        // numbers must stay in step with that enum.
        if (fault == 0)
            f.papers.emptyFrom = 100;
        else if (fault <= 3)
            f.papers.pageFault = Papers::PageFault(fault);
        else if (fault == 4)
            f.papers.nextLinks = Papers::NextLinks::backToFirst;
        else
            f.papers.keysAsText = true;
        QCOMPARE(failureMessage(f.repository().list(u"TrialBalanceEntries"_s,
                                                    u"WorkingPaper/Oid eq %1"_s.arg(file), std::nullopt,
                                                    u"AccountCode,Oid"_s)),
                 message);
    }

    void answersOfTheWrongShape_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("a list") << QByteArray("[]") << WorkingPapersRepository::invalidCollectionMessage();
        QTest::newRow("no value") << QByteArray("{\"items\":[]}")
                                  << WorkingPapersRepository::invalidCollectionMessage();
        QTest::newRow("a row that is no object")
            << QByteArray("{\"value\":[3]}") << WorkingPapersRepository::missingKeyMessage();
        // Valid JSON, but far beyond a 64-bit key, so it is treated as if the key were absent.
        QTest::newRow("a key too large")
            << QByteArray("{\"value\":[{\"Oid\":1e300}]}") << WorkingPapersRepository::missingKeyMessage();
        // The link has $top but neither $skip nor $skiptoken. It is refused although the page is
        // empty, because it promises more without saying where.
        QTest::newRow("a link without a continuation")
            << QByteArray("{\"value\":[],\"@odata.nextLink\":\"/api/odata/Mapping?$top=50\"}")
            << WorkingPapersRepository::invalidContinuationMessage();
    }
    void answersOfTheWrongShape() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        WorkingPapersFixture f;
        // This answer is queued for the method and path, and takes the place of what the fake
        // service would have said from its rows.
        f.fake.enqueue("GET", u"/api/odata/Mapping"_s, FakeAnswer::json(200, body));
        QCOMPARE(failureMessage(f.repository().list(u"Mapping"_s)), message);
    }

    void engagements() {
        WorkingPapersFixture f;
        const qint64 older = f.papers.addFile(client, u"2023-12-31T00:00:00Z"_s);
        const qint64 newer = f.papers.addFile(client, u"2024-12-31T00:00:00Z"_s, older);
        // A file of another client, which must not turn up in the list below.
        f.papers.addFile(Papers::guid(99));
        const QList<WpRecord> files = run(f.repository().engagements(client.toUpper()));
        QCOMPARE(files.size(), 2);
        // The newest year end comes first, although the older file was added first.
        QCOMPARE(files[0].id(), newer);
        QCOMPARE(files[0].refKey(u"PriorYear"_s), std::optional<qint64>(older));
        QCOMPARE(files[1].id(), older);

        f.fake.clearRequests();
        // The key becomes part of the $filter text, so it has to be a bare GUID and nothing more:
        // trailing text such as "or 1 eq 1" would change which files are listed. Braces are
        // refused too, although they are a common way to write a GUID.
        const QStringList refusals{QString(u'{' + client + u'}'), QString(client + u'\n'),
                                   QString(client + u"\n or 1 eq 1"_s), u"12"_s, QString()};
        for (const QString& refused : refusals) {
            QCOMPARE(formatFailure(f.repository().engagements(refused)), u"Select an existing client."_s);
        }
        // The refusals come before a request is made, not from the service.
        QVERIFY(f.fake.requests().isEmpty());
    }

    void loadChecksTheClient_data() {
        QTest::addColumn<QString>("clientKey");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("message");
        QTest::newRow("differs in case") << client.toUpper() << true << QString();
        QTest::newRow("another client")
            << Papers::guid(99) << true
            << u"This annual file belongs to another client or is inaccessible."_s;
        // Without a client key there is nothing to compare the file with, and it loads.
        QTest::newRow("no client key") << QString() << false << QString();
    }
    void loadChecksTheClient() {
        QFETCH(QString, clientKey);
        QFETCH(bool, given);
        QFETCH(QString, message);
        WorkingPapersFixture f;
        const Papers::Scenario s =
            f.papers.scenario({.entries = 3, .items = 4, .mappings = 3, .journals = 2});
        const auto key = given ? std::optional<QString>(clientKey) : std::nullopt;
        // This load is for the message; a second one below supplies the file to look into, as the
        // task's result is used up here.
        QCOMPARE(failureMessage(f.repository().load(s.file, key)), message);
        if (!message.isEmpty()) {
            QCOMPARE(f.papers.log().size(), 1); // the file only
            return;
        }
        const WorkingPaperFile file = run(f.repository().load(s.file, key));
        QCOMPARE(file.record().id(), s.file);
        QCOMPARE(file.entries().size(), 3);
        QCOMPARE(file.items().size(), 4);
        QCOMPARE(file.mappings().size(), 3);
        QCOMPARE(file.journals().size(), 2);
        // The scenario gives each of its two journals two lines.
        QCOMPARE(file.lines().size(), 4);
        QCOMPARE(file.leadSheetId(), std::optional<qint64>(s.leadSheet));
        // The journal inside a line has Oid and Status and nothing else, as the listing's $select
        // asks for those two.
        QCOMPARE(file.lines().first().ref(u"AdjustedJournalEntry"_s)->json().keys().size(), 2);
        QCOMPARE(file.balances().size(), 3);
        QVERIFY(!file.prior());
    }

    void loadWithoutALeadSheetAsksForNoItems() {
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 1, .items = 2});
        // An empty link takes the lead sheet away from the file while the two items stay in the
        // service.
        f.papers.setLink(u"WorkingPapers"_s, s.file, u"LeadSheet"_s, QString());
        const WorkingPaperFile file = run(f.repository().load(s.file, client));
        QVERIFY(file.items().isEmpty());
        QVERIFY(!file.leadSheetId());
        QCOMPARE(f.papers.log().filter(u"LeadSheetItems"_s), QStringList());
        // The file and four listings. With a lead sheet there would be a sixth request, for its
        // items.
        QCOMPARE(f.papers.log().size(), 5);
    }

    void loadsThePriorYear() {
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 2, .prior = true});
        // The prior's own prior is never loaded.
        const qint64 earlier = f.papers.addFile(client, u"2022-12-31T00:00:00Z"_s);
        // Gives the prior year a prior year of its own, so that a load which followed the chain
        // further would show up in the log.
        f.papers.setLink(u"WorkingPapers"_s, *s.prior, u"PriorYear"_s, u"WorkingPapers(%1)"_s.arg(earlier));
        const WorkingPaperFile file = run(f.repository().load(s.file, client));
        QVERIFY(file.prior());
        QCOMPARE(file.prior()->record().id(), *s.prior);
        QVERIFY(!file.prior()->prior());
        QCOMPARE(f.papers.log().filter(u"WorkingPapers(%1)"_s.arg(earlier)), QStringList());
        // Two entries, then the prior-only account.
        const QList<TrialBalanceTotal> balances = file.balances();
        // The accounts of both years are joined: two found in this year's file, and 9999, which
        // only the prior year has.
        QCOMPARE(balances.size(), 3);
        QCOMPARE(balances[0].prior, qint64(1000));
        QCOMPARE(balances[1].prior, qint64(-1000));
        QCOMPARE(balances[2].entry.text(u"AccountCode"_s), u"9999"_s);

        f.fake.clearRequests();
        // The last argument turns the prior year off: the file still links to it, but it is not
        // requested.
        const WorkingPaperFile alone = run(f.repository().load(s.file, client, false));
        QVERIFY(!alone.prior());
        QCOMPARE(f.papers.log().filter(u"WorkingPapers(%1)"_s.arg(*s.prior)), QStringList());
    }

    // The prior year must end on an earlier day than the file, belong to the same client and not
    // be the file itself. Days are compared as written, whatever the offset.
    void priorYearFaults_data() {
        QTest::addColumn<QString>("priorYearEnd");
        QTest::addColumn<bool>("itself");
        QTest::addColumn<QString>("priorClient");
        QTest::addColumn<QString>("message");
        QTest::newRow("same day") << u"2024-12-31T00:00:00Z"_s << false << client
                                  << WorkingPapersRepository::priorNotEarlierMessage();
        QTest::newRow("later") << u"2025-06-30T00:00:00Z"_s << false << client
                               << WorkingPapersRepository::priorNotEarlierMessage();
        // A missing year end cannot be shown to be earlier, so it gives the same failure.
        QTest::newRow("no year end") << QString() << false << client
                                     << WorkingPapersRepository::priorNotEarlierMessage();
        // In UTC this would be 2024-12-30, earlier than 2024-12-31.
        QTest::newRow("same day with an offset") << u"2024-12-31T00:00:00+05:00"_s << false << client
                                                 << WorkingPapersRepository::priorNotEarlierMessage();
        // The link is turned back to the file itself. Its year end would not be earlier either, so
        // the message shows that the link is checked first.
        QTest::newRow("itself") << QString() << true << client
                                << WorkingPapersRepository::invalidPriorLinkMessage();
        QTest::newRow("another client's") << u"2023-12-31T00:00:00Z"_s << false << Papers::guid(99)
                                          << WorkingPapersRepository::otherClientMessage();
    }
    void priorYearFaults() {
        QFETCH(QString, priorYearEnd);
        QFETCH(bool, itself);
        QFETCH(QString, priorClient);
        QFETCH(QString, message);
        WorkingPapersFixture f;
        const qint64 prior = f.papers.addFile(priorClient, priorYearEnd);
        const qint64 file = f.papers.addFile(client, u"2024-12-31T00:00:00Z"_s, prior);
        if (itself)
            f.papers.setLink(u"WorkingPapers"_s, file, u"PriorYear"_s, u"WorkingPapers(%1)"_s.arg(file));
        // No client key is given, so the failure for another client's prior year comes from
        // comparing the two files with each other.
        QCOMPARE(failureMessage(f.repository().load(file, std::nullopt)), message);
        // The same faulty links do not matter when the prior year is not asked for.
        QCOMPARE(failureMessage(f.repository().load(file, client, false)), QString());
    }

    // Every listing ends before the failure is raised, and the first failing in table order wins.
    void loadFailsAfterAllListings() {
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 1, .items = 1, .journals = 1});
        FakeAnswer entries = FakeAnswer::json(500, "{\"message\":\"Entries failed.\"}");
        // The entries fail 150 ms after being asked while the mappings fail without delay, so the
        // failure that arrives first is not the one expected below.
        entries.delay = std::chrono::milliseconds(150);
        f.fake.enqueue("GET", u"/api/odata/TrialBalanceEntries"_s, entries);
        f.fake.enqueue("GET", u"/api/odata/Mapping"_s,
                       FakeAnswer::json(503, "{\"message\":\"Mappings failed.\"}"));
        FakeAnswer slow = FakeAnswer::json(200, "{\"value\":[]}");
        // The slowest listing succeeds. It is there to show that the load waits for it although
        // two others have already failed.
        slow.delay = std::chrono::milliseconds(400);
        f.fake.enqueue("GET", u"/api/odata/AdjustedJournalEntryLine"_s, slow);
        QElapsedTimer timer;
        timer.start();
        const auto error = failureOf(f.repository().load(s.file, client));
        QVERIFY(error);
        QCOMPARE(error->message(), u"Entries failed."_s);
        QCOMPARE(error->statusCode(), std::optional<int>(500));
        // Ten milliseconds less than the slowest answer's delay, as timers may fire slightly
        // early. Ending at the first failure would take far less.
        QVERIFY2(timer.elapsed() >= 390, qPrintable(QString::number(timer.elapsed())));
    }

    // The controller goes while the listings wait: they end as closed and touch nothing of it.
    void controllerDeletedMidListing() {
        WorkingPapersFixture f;
        // 120 entries need a second page, so a listing that carried on after the controller had
        // gone would show in the log.
        const Papers::Scenario s = f.papers.scenario({.entries = 120, .items = 3, .journals = 2});
        f.papers.delay = std::chrono::milliseconds(100);
        QCoro::Task<WorkingPaperFile> load = f.repository().load(s.file, client);
        // The file and the first page of five listings have been asked for, and the delay keeps
        // the listings' answers back while the controller is destroyed.
        QTRY_COMPARE(f.papers.log().size(), 6);
        f.controller.reset();
        const auto error = failureOf(std::move(load));
        QVERIFY(error);
        QCOMPARE(error->message(), u"This workspace has been closed."_s);
        // No later page was asked for.
        QTest::qWait(250);
        QCOMPARE(f.papers.log().size(), 6);
    }

    // Here the controller is closed but stays in existence, unlike the test above, which destroys
    // it; the listing has to end with the same message.
    void closedControllerFailsAListing() {
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 120});
        f.papers.delay = std::chrono::milliseconds(100);
        WorkingPapersRepository& repository = f.repository();
        QCoro::Task<QList<WpRecord>> listing =
            repository.list(u"TrialBalanceEntries"_s, u"WorkingPaper/Oid eq %1"_s.arg(s.file), std::nullopt,
                            u"AccountCode,Oid"_s);
        // Closing before the first request is out would test the gate instead of a listing under
        // way.
        QTRY_COMPARE(f.papers.log().size(), 1);
        f.controller->dispose();
        QCOMPARE(failureMessage(std::move(listing)), u"This workspace has been closed."_s);
        // The first of three pages was under way; the other two are not requested.
        QCOMPARE(f.papers.log().size(), 1);
    }

    // A mapping is saved in two writes: first the classification, on a new or an existing mapping,
    // then the link to the workpaper by itself.
    void saveMapping_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("workpaper");
        QTest::newRow("new mapping") << false << true;
        QTest::newRow("existing mapping") << true << true;
        QTest::newRow("no workpaper") << false << false;
    }
    void saveMapping() {
        QFETCH(bool, existing);
        QFETCH(bool, workpaper);
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 2, .items = 2});
        const qint64 classification = f.papers.addClassification(u"200"_s);
        const qint64 entry = s.entries.at(1);
        std::optional<qint64> mapping;
        // Made before the load, so that the loaded file holds it. It starts on the first item and
        // is saved to the second, which makes the change of link visible.
        if (existing)
            mapping = f.papers.addMapping(s.file, entry, classification, s.items.at(0));
        const WorkingPaperFile file = run(f.repository().load(s.file, client));
        f.fake.clearRequests();
        const auto item = workpaper ? std::optional<qint64>(s.items.at(1)) : std::nullopt;
        run(f.repository().saveMapping(file, entry, classification, item));

        // Saving without a workpaper still sends the second write, with a bare null that clears
        // the link.
        const QString link = workpaper ? u"\"LeadSheetItems(%1)\""_s.arg(s.items.at(1)) : u"null"_s;
        // A new mapping's key is read from the service, where the row just posted is the last of
        // its set.
        const qint64 key = existing ? *mapping : f.papers.keys(u"Mapping"_s).last();
        QStringList writes = f.papers.writes();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(1), u"PATCH /api/odata/Mapping(%1)"_s.arg(key));
        // The bodies are compared as text, so their keys must keep this order and no further field
        // may slip in.
        QCOMPARE(QString::fromUtf8(f.papers.writeBody(1)), u"{\"LeadSheetItem@odata.bind\":"_s + link + u'}');
        if (existing) {
            // Both writes go to the same mapping, and the first changes the classification alone;
            // the file and entry links are not sent again.
            QCOMPARE(writes.at(0), u"PATCH /api/odata/Mapping(%1)"_s.arg(key));
            QCOMPARE(QString::fromUtf8(f.papers.writeBody(0)),
                     u"{\"MappedAccount@odata.bind\":\"MappedAccounts(%1)\"}"_s.arg(classification));
        } else {
            QCOMPARE(writes.at(0), u"POST /api/odata/Mapping"_s);
            // A new mapping is created with its file, entry and classification. The workpaper is
            // missing here because the second write sets it.
            QCOMPARE(QString::fromUtf8(f.papers.writeBody(0)),
                     u"{\"WorkingPaper@odata.bind\":\"WorkingPapers(%1)\",\"TrialBalanceEntry@odata.bind\":"
                     u"\"TrialBalanceEntries(%2)\",\"MappedAccount@odata.bind\":\"MappedAccounts(%3)\"}"_s
                         .arg(s.file)
                         .arg(entry)
                         .arg(classification));
            // Asks the service to send the created row back, since its key is needed for the
            // second write.
            QCOMPARE(f.fake.requests().first().header("Prefer"),
                     std::optional<QByteArray>("return=representation"));
        }
        QCOMPARE(f.papers.link(u"Mapping"_s, key, u"MappedAccount"_s),
                 u"MappedAccounts(%1)"_s.arg(classification));
        QCOMPARE(f.papers.link(u"Mapping"_s, key, u"LeadSheetItem"_s),
                 workpaper ? u"LeadSheetItems(%1)"_s.arg(s.items.at(1)) : QString());
    }

    void saveMappingFaults() {
        WorkingPapersFixture f;
        const Papers::Scenario s = f.papers.scenario({.entries = 1, .items = 1});
        // Its entry and item exist in the service but belong to another file, so only a comparison
        // with the loaded file can refuse them.
        const Papers::Scenario other = f.papers.scenario({.entries = 1, .items = 1});
        const qint64 classification = f.papers.addClassification(u"200"_s);
        const WorkingPaperFile file = run(f.repository().load(s.file, client));
        f.fake.clearRequests();

        const QString choose = u"Choose an account and workpaper from this annual file."_s;
        QCOMPARE(formatFailure(
                     f.repository().saveMapping(file, other.entries.at(0), classification, s.items.at(0))),
                 choose);
        QCOMPARE(formatFailure(
                     f.repository().saveMapping(file, s.entries.at(0), classification, other.items.at(0))),
                 choose);
        QCOMPARE(formatFailure(f.repository().saveMapping(file, s.entries.at(0), 0, std::nullopt)),
                 u"Select an existing record."_s);
        // The three refusals happen before the first write, so none of them leaves a half-saved
        // mapping behind.
        QVERIFY(f.fake.requests().isEmpty());

        // The second step's failure carries the reason and no status: the first step is saved.
        f.papers.failWrite(2, 500, u"The link failed."_s);
        const auto error =
            failureOf(f.repository().saveMapping(file, s.entries.at(0), classification, s.items.at(0)));
        QVERIFY(error);
        QCOMPARE(error->message(), WorkingPapersRepository::mappingLinkMessage() + u"The link failed."_s);
        // With a status of 500 a caller could take the whole save as failed, although the mapping
        // itself has been stored.
        QVERIFY(!error->statusCode());
        // A failing first step passes on unchanged.
        f.papers.failWrite(3, 409, u"Taken."_s);
        const auto first =
            failureOf(f.repository().saveMapping(file, s.entries.at(0), classification, std::nullopt));
        QCOMPARE(first->message(), u"Taken."_s);
        QCOMPARE(first->statusCode(), std::optional<int>(409));
    }

    // The new key can come from the returned row, from the entity id header or from the location
    // header. An answer with none of the three leaves the caller without a key.
    void createAnswers_data() {
        QTest::addColumn<int>("created");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("the row") << int(Papers::Created::row) << true;
        QTest::newRow("entity id header") << int(Papers::Created::entityId) << true;
        QTest::newRow("location header") << int(Papers::Created::location) << true;
        QTest::newRow("nothing") << int(Papers::Created::empty) << false;
    }
    void createAnswers() {
        QFETCH(int, created);
        QFETCH(bool, confirmed);
        WorkingPapersFixture f;
        f.papers.created = Papers::Created(created);
        QCborMap body{{u"Reference"_s, u"AJE-1"_s}, {u"Date"_s, wpApiDate(QDate(2024, 6, 30))}};
        // An answer without a key is reported as an unconfirmed save and carries no status code,
        // so it can be told from an outright refusal such as the 409 above.
        if (!confirmed) {
            const auto error = failureOf(f.repository().create(u"AdjustedJournalEntry"_s, body));
            QCOMPARE(error->message(), WorkingPapersRepository::unconfirmedSaveMessage());
            QVERIFY(!error->statusCode());
            return;
        }
        const qint64 key = run(f.repository().create(u"AdjustedJournalEntry"_s, body));
        // Just one journal is stored, and the key returned is its key, whichever way the answer
        // gave it.
        QCOMPARE(f.papers.keys(u"AdjustedJournalEntry"_s), QList<qint64>{key});
        const WpRecord row = run(f.repository().get(u"AdjustedJournalEntry"_s, key));
        QCOMPARE(row.date(u"Date"_s), std::optional<QDate>(QDate(2024, 6, 30)));
        run(f.repository().patch(u"AdjustedJournalEntry"_s, key, {{u"Status"_s, u"Posted"_s}}));
        QCOMPARE(run(f.repository().get(u"AdjustedJournalEntry"_s, key)).text(u"Status"_s), u"Posted"_s);
        run(f.repository().remove(u"AdjustedJournalEntry"_s, key));
        // Reading the row again is the proof that it was removed: the service answers 404, and
        // that status reaches the caller.
        QCOMPARE(failureOf(f.repository().get(u"AdjustedJournalEntry"_s, key))->statusCode(),
                 std::optional<int>(404));
    }

    // Calls that take a key refuse a bad key or an unknown set with the text about selecting a
    // record. create and list have no key to judge, so there the check of the request path
    // refuses.
    void badKeysSendNothing() {
        WorkingPapersFixture f;
        QCOMPARE(formatFailure(f.repository().get(u"Mapping"_s, 0)), u"Select an existing record."_s);
        // The key 5 would do; it is the set that is not on the list.
        QCOMPARE(formatFailure(f.repository().patch(u"Client"_s, 5, {})), u"Select an existing record."_s);
        QCOMPARE(formatFailure(f.repository().remove(u"Mapping"_s, -1)), u"Select an existing record."_s);
        QCOMPARE(failureMessage(f.repository().create(u"Client"_s, {})),
                 u"Invalid working papers request."_s);
        QCOMPARE(failureMessage(f.repository().list(u"Mapping/"_s)), u"Invalid working papers request."_s);
        QVERIFY(f.fake.requests().isEmpty());
    }

    void largestAmountArrivesExactly() {
        WorkingPapersFixture f;
        const qint64 file = f.papers.addFile(client);
        QCborMap body{{u"WorkingPaper@odata.bind"_s, WorkingPapersRepository::bind(u"WorkingPapers"_s, file)},
                      {u"AccountCode"_s, u"1000"_s},
                      {u"DebitAmount"_s, wpAmountValue(wpMaxCents)},
                      {u"CreditAmount"_s, wpAmountValue(0)}};
        run(f.repository().create(u"TrialBalanceEntries"_s, body));
        // 2^53 - 1 cents is 90071992547409.91. The amount must be written digit for digit, without
        // an exponent or a rounded last cent, and a zero amount still goes out as a decimal.
        QVERIFY(f.papers.writeBody(0).contains("\"DebitAmount\":90071992547409.91,\"CreditAmount\":0.0"));
    }

    // The controller's gate, which requests pass on their way to the service: the path must be
    // allowed, the user signed in and the workspace open.
    void gate_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        using Mode = WorkingPapersFixture::Mode;
        const QString invalid = u"Invalid working papers request."_s;
        QTest::newRow("allowed") << int(Mode::signedIn) << false << u"/api/odata/WorkingPapers(%1)"_s
                                 << QString();
        QTest::newRow("refused") << int(Mode::signedIn) << false << u"/api/odata/Client"_s << invalid;
        QTest::newRow("demo") << int(Mode::demo) << false << u"/api/odata/WorkingPapers(%1)"_s
                              << u"Sign in to use working papers."_s;
        // Both reasons to refuse apply here. The message about the request wins, so the path is
        // checked before the sign-in.
        QTest::newRow("demo, refused") << int(Mode::demo) << false << u"/api/odata/Client"_s << invalid;
        QTest::newRow("closed") << int(Mode::signedIn) << true << u"/api/odata/WorkingPapers(%1)"_s
                                << u"This workspace has been closed."_s;
    }
    void gate() {
        QFETCH(int, mode);
        QFETCH(bool, closed);
        QFETCH(QString, path);
        QFETCH(QString, message);
        WorkingPapersFixture f{WorkingPapersFixture::Mode(mode)};
        const qint64 file = f.papers.addFile(client);
        if (closed)
            f.controller->dispose();
        const QString sent = path.contains(u"%1"_s) ? path.arg(file) : path;
        // settle() hands a failure back as a value in answer.error instead of throwing it, so one
        // call serves the allowed and the refused rows.
        const auto answer = run(app::settle(f.controller->workingPapersRequest(u"GET"_s, sent)));
        QString got;
        if (answer.error) {
            try {
                // An exception_ptr cannot be read directly; throwing it again is the way to its
                // message.
                std::rethrow_exception(answer.error);
            } catch (const ApiException& error) {
                got = error.message();
            }
        } else {
            QCOMPARE(answer.value->toMap().value(u"Oid"_s).toInteger(), file);
        }
        QCOMPARE(got, message);
        // One request for the allowed row and none for the others: the gate refuses before
        // anything is sent.
        QCOMPARE(f.papers.log().size(), message.isEmpty() ? 1 : 0);
        // The repository is the controller's one object, over the same gate.
        QCOMPARE(&f.controller->workingPapers(), &f.repository());
        // The same refusal has to come through the repository. The rows for the Client set are
        // left out, because get() is called here with an allowed set and would not meet the path
        // check.
        if (!message.isEmpty() && path.contains(u"%1"_s))
            QCOMPARE(failureMessage(f.repository().get(u"WorkingPapers"_s, file)), message);
    }
};

QTEST_GUILESS_MAIN(TestWorkingPapersRepository)
#include "tst_working_papers_repository.moc"
