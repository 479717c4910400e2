/*
 * Tests the reading of one account's ledger page by page, and the text and order of the rows a
 * table model shows. No server is involved: a scripted source answers each query with a prepared
 * page, and the shared script records the queries and how many overlapped. The paging tests go
 * through one helper or the same source, running the coroutine to its end and comparing the pages
 * handed over, the error text and the queries sent. The cell and sort tests call their functions
 * directly on rows built by hand, with no paging at all.
 */
#include <memory>

#include <QCoro/QCoroTimer>

#include <QtTest>

#include "core/api_exception.h"
#include "support/run_task.h"
#include "ui/workspace/accounting/general_ledger_model.h"
#include "ui/workspace/accounting/general_ledger_page_state.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// The two texts a refused page can give. The first stands for a page that disagrees with the query
// or with the pages before it, the second for a ledger whose rows add up to fewer than its stated
// total. They are compared word for word, so a change of wording has to be made here too.
const QString changed = u"The ledger changed or returned an incomplete page. Please try again."_s;
const QString missingRows = u"Some ledger rows were missing. Please try again."_s;

// Page index 0 is where the reading starts; the later indexes are filled in by the code under
// test. The account and the dates have to come through unchanged in each query sent.
const LedgerQuery januaryOfAccount5{.accountOid = 5,
                                    .pageIndex = 0,
                                    .pageSize = 200,
                                    .startDate = QDate(2024, 1, 1),
                                    .endDate = QDate(2024, 1, 31)};

// Page `index` of a three-page ledger of account 5: two rows a page, keys "r<index>-<n>".
LedgerPage pageOf(qint64 index) {
    LedgerPage page;
    // The account matches the query's, and the balances and period totals are the same on all
    // three pages. Later pages are compared with these figures, so a test spoils one page by
    // changing a single field.
    page.account.oid = 5;
    page.openingBalance = 1.25;
    page.closingBalance = 9.75;
    page.periodDebit = 10.5;
    page.periodCredit = 2;
    page.transactionCount = 5;
    // Three pages of two rows make six, so an unchanged script passes the final count. Change the
    // number of rows or pages here and this total must follow.
    page.totalRowCount = 6;
    page.pageIndex = index;
    page.pageSize = 200;
    page.pageCount = 3;
    // The page index is part of both values, which keeps them distinct across pages: page 2 holds
    // keys r2-0 and r2-1 with transactions 21 and 22.
    for (int n = 0; n < 2; ++n)
        page.items.append(
            LedgerItem{.key = u"r%1-%2"_s.arg(index).arg(n), .transactionOid = index * 10 + n + 1});
    return page;
}

// A source answering from a script after a turn of the event loop, recording what was asked
// and how many requests were under way at once.
struct Script {
    QList<LedgerPage> pages;
    // In the order the requests were made, including one whose answer is later refused or dropped.
    QList<LedgerQuery> asked;
    int inFlight = 0;
    int mostInFlight = 0;
};

// Both parameters are taken by value because the coroutine outlives the call that starts it: a
// reference could dangle once the function is suspended, while copies live in its frame.
QCoro::Task<LedgerPage> serve(std::shared_ptr<Script> script, LedgerQuery query) {
    script->asked.append(query);
    // The count goes up before it is compared, so a lone request records 1, and a second one sent
    // before the first is answered would record 2.
    script->mostInFlight = std::max(script->mostInFlight, ++script->inFlight);
    // The suspension is what makes an overlap visible. With an immediate answer the count would
    // drop back before another request could start, and events such as a timer would have no
    // chance to run in between.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    --script->inFlight;
    // The query's index picks the page, whatever index the page itself claims, so a test can
    // answer query 0 with a page that says it is page 1. An index beyond the script is out of
    // range for the list.
    co_return script->pages.at(query.pageIndex);
}

GeneralLedgerPageState::PageSource sourceOf(std::shared_ptr<Script> script) {
    // A plain lambda that passes its capture on as an argument. Were the lambda itself the
    // coroutine, its captures would die with the closure, perhaps before the answer is ready.
    return [script](LedgerQuery query) {
        return serve(script, std::move(query));
    };
}

// Reads through a script of three pages, `page` changed by `mutate`; the indexes of the pages
// handed over, and the failure's message (empty when none).
struct Reading {
    QList<qint64> handed;
    QString failure;
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

// A negative page leaves the script as it is, and the mutation may then be empty since it is not
// called. A negative stopAfter accepts all pages; otherwise the reader asks to stop once that many
// have been handed over.
Reading read(qint64 page, const std::function<void(LedgerPage&)>& mutate,
             LedgerQuery query = januaryOfAccount5, int stopAfter = -1) {
    Reading reading;
    for (qint64 i = 0; i < 3; ++i)
        reading.script->pages.append(pageOf(i));
    if (page >= 0)
        mutate(reading.script->pages[page]);
    // Shared because the reader is moved into the reading, while the list is still needed here
    // afterwards, also when the reading ends in an exception.
    auto handed = std::make_shared<QList<qint64>>();
    std::function<bool(const LedgerPage&)> reader = [handed, stopAfter](const LedgerPage& read) {
        handed->append(read.pageIndex);
        // The answer means whether to go on. With stopAfter 1 the first page makes the size 1, and
        // 1 < 1 is false, so the reading ends there.
        return stopAfter < 0 || handed->size() < stopAfter;
    };
    // A refused page or query arrives as a FormatError and becomes plain data for the tests to
    // compare. Other exceptions are let through, so they are not mistaken for an expected refusal.
    try {
        testing::run(GeneralLedgerPageState::ledgerPages(
            sourceOf(reading.script), query, [] { return true; }, std::move(reader)));
    } catch (const FormatError& error) {
        reading.failure = error.message();
    }
    // Copied after the try block, so the pages handed over before a failure are reported along
    // with it.
    reading.handed = *handed;
    return reading;
}

// A row with a transaction is a posting; passing nullopt makes it the opening row, which the model
// treats differently when sorting.
LedgerItem row(const QString& key, std::optional<qint64> transaction = 1) {
    return LedgerItem{.key = key, .transactionOid = transaction};
}

QStringList keysOf(const GeneralLedgerModel& model) {
    QStringList keys;
    for (const LedgerItem& item : model.rows())
        keys << item.key;
    return keys;
}

} // namespace

// Test data columns carry their values as metatypes, which these two types are declared as here.
// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(LedgerItem)
Q_DECLARE_METATYPE(std::function<void(LedgerPage&)>)

// The paged reading of one account's ledger and its checks, and the table model's cells and sort.
class GeneralLedgerRowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryPageOneRequestAtATime() {
        const Reading reading = read(-1, {});
        QCOMPARE(reading.failure, QString());
        QCOMPARE(reading.handed, (QList<qint64>{0, 1, 2}));
        QCOMPARE(reading.script->mostInFlight, 1);
        // Whatever the caller's page size, 200 rows a request.
        LedgerQuery asked = januaryOfAccount5;
        // Whole queries are compared, so a changed account or date range would fail as well as a
        // wrong index.
        for (qint64 i = 0; i < 3; ++i) {
            asked.pageIndex = i;
            QCOMPARE(reading.script->asked.at(i), asked);
        }
    }

    void stopsWhenTheReaderOrTheTestLetsGo() {
        // The reader declines after page 0, and its answer must prevent the request for page 1,
        // not merely ignore the page when it comes.
        QCOMPARE(read(-1, {}, januaryOfAccount5, 1).script->asked.size(), 1);

        // The test fails while the first page is under way: nothing is handed over.
        auto script = std::make_shared<Script>();
        script->pages = {pageOf(0), pageOf(1), pageOf(2)};
        bool wanted = true;
        int handed = 0;
        // The timer is due as soon as the event loop runs, which is while the source sleeps. The
        // request has then been sent but not answered, so the test must be asked again between the
        // answer and the handing over.
        QTimer::singleShot(0, [&wanted] { wanted = false; });
        testing::run(GeneralLedgerPageState::ledgerPages(
            sourceOf(script), januaryOfAccount5, [&wanted] { return wanted; },
            [&handed](const LedgerPage&) { return ++handed > 0; }));
        QCOMPARE(script->asked.size(), 1);
        QCOMPARE(handed, 0);
    }

    void refusesABadQueryBeforeSending() {
        // February 1 now starts a range that ends on January 31. The check belongs ahead of the
        // first request, hence the empty list of queries.
        LedgerQuery backwards = januaryOfAccount5;
        backwards.startDate = QDate(2024, 2, 1);
        const Reading reading = read(-1, {}, backwards);
        QCOMPARE(reading.failure, u"Start date must be on or before end date."_s);
        QVERIFY(reading.script->asked.isEmpty());
    }

    void checksEveryPage_data() {
        // Each row spoils one page and gives the expected message and the number of pages handed
        // over before it. A fault on page 1 lets page 0 through, so handed is 1; a fault on page 0
        // lets nothing through.
        QTest::addColumn<qint64>("page");
        QTest::addColumn<std::function<void(LedgerPage&)>>("mutate");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("handed");
        using Mutation = std::function<void(LedgerPage&)>;
        // The first page has no earlier page to be compared with, so it is held against the query
        // and against its own figures.
        QTest::newRow("first page of another account")
            << qint64(0) << Mutation([](LedgerPage& p) { p.account.oid = 6; }) << changed << 0;
        QTest::newRow("first page under another index")
            << qint64(0) << Mutation([](LedgerPage& p) { p.pageIndex = 1; }) << changed << 0;
        QTest::newRow("no pages") << qint64(0) << Mutation([](LedgerPage& p) { p.pageCount = 0; }) << changed
                                  << 0;
        // A page without rows is refused as soon as it arrives, with the message for a changed
        // ledger, not left to the count of rows at the end.
        QTest::newRow("empty page") << qint64(1) << Mutation([](LedgerPage& p) { p.items.clear(); })
                                    << changed << 1;
        QTest::newRow("other sales tax flag")
            << qint64(1) << Mutation([](LedgerPage& p) { p.showSalesTax = true; }) << changed << 1;
        QTest::newRow("another page's index")
            << qint64(1) << Mutation([](LedgerPage& p) { p.pageIndex = 2; }) << changed << 1;
        QTest::newRow("page count changed")
            << qint64(1) << Mutation([](LedgerPage& p) { p.pageCount = 4; }) << changed << 1;
        QTest::newRow("row count changed")
            << qint64(2) << Mutation([](LedgerPage& p) { p.totalRowCount = 7; }) << changed << 2;
        // The totals are compared exactly, without a tolerance: 1.25 and 1.25 + 1e-9 are different
        // doubles and count as a changed ledger.
        QTest::newRow("opening balance off by a hair")
            << qint64(1) << Mutation([](LedgerPage& p) { p.openingBalance += 1e-9; }) << changed << 1;
        QTest::newRow("debits changed")
            << qint64(1) << Mutation([](LedgerPage& p) { p.periodDebit = 10.51; }) << changed << 1;
        QTest::newRow("credits changed")
            << qint64(2) << Mutation([](LedgerPage& p) { p.periodCredit = 0; }) << changed << 2;
        QTest::newRow("closing changed")
            << qint64(1) << Mutation([](LedgerPage& p) { p.closingBalance = -9.75; }) << changed << 1;
        // The transaction count is not one of the compared totals.
        QTest::newRow("transaction count changed")
            << qint64(1) << Mutation([](LedgerPage& p) { p.transactionCount = 4; }) << QString() << 3;
        // The keys seen have to be remembered across the whole reading. This one was handed over
        // on page 0 and comes back two pages later.
        QTest::newRow("a key of an earlier page")
            << qint64(2) << Mutation([](LedgerPage& p) { p.items[1].key = u"r0-1"_s; }) << changed << 2;
        QTest::newRow("a key twice on one page")
            << qint64(0) << Mutation([](LedgerPage& p) { p.items[1].key = p.items[0].key; }) << changed << 0;
        // Five rows arrive where six were promised. The count is taken before the last page is
        // handed over, so the reader has seen two pages, not three.
        QTest::newRow("last page short of the total")
            << qint64(2) << Mutation([](LedgerPage& p) { p.items.removeLast(); }) << missingRows << 2;
        // A single page that claims to be the whole ledger must hold all of its rows too.
        QTest::newRow("one page short of the total")
            << qint64(0) << Mutation([](LedgerPage& p) { p.pageCount = 1; }) << missingRows << 0;
    }

    void checksEveryPage() {
        QFETCH(qint64, page);
        QFETCH(std::function<void(LedgerPage&)>, mutate);
        QFETCH(QString, failure);
        QFETCH(int, handed);
        const Reading reading = read(page, mutate);
        QCOMPARE(reading.failure, failure);
        QCOMPARE(reading.handed.size(), handed);
        // A refused page was asked for but not handed over, hence one request more than pages
        // handed: a fault on page 1 gives handed 1 and two requests. Nothing may be asked for
        // after it.
        QCOMPARE(reading.script->asked.size(), failure.isEmpty() ? 3 : handed + 1);
    }

    void cellTexts_data() {
        QTest::addColumn<LedgerItem>("item");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        const LedgerItem posting{.key = u"k"_s,
                                 .transactionOid = 9,
                                 .documentId = 17,
                                 .date = QDate(2024, 3, 5),
                                 .entryType = u"Invoice"_s,
                                 .description = u"Fees"_s,
                                 .splitAccount = u"Sales"_s,
                                 .debit = 1234567,
                                 .credit = -1234.5,
                                 .salesTaxAmount = 7.5,
                                 .balance = -0.5};
        const LedgerItem opening{.key = u"o"_s};
        QTest::newRow("date") << posting << int(LedgerColumn::date) << u"Mar 5, 2024"_s;
        QTest::newRow("no date") << opening << int(LedgerColumn::date) << u"—"_s;
        QTest::newRow("type") << posting << int(LedgerColumn::type) << u"Invoice"_s;
        QTest::newRow("opening type") << opening << int(LedgerColumn::type) << u"Opening"_s;
        QTest::newRow("document") << posting << int(LedgerColumn::document) << u"17"_s;
        QTest::newRow("no document") << opening << int(LedgerColumn::document) << u"—"_s;
        QTest::newRow("opening description")
            << opening << int(LedgerColumn::description) << u"Opening balance"_s;
        // The opening row's standard wording is a fallback for an empty description and must not
        // replace one that is given.
        LedgerItem described = opening;
        described.description = u"Brought forward"_s;
        QTest::newRow("opening with its own description")
            << described << int(LedgerColumn::description) << u"Brought forward"_s;
        QTest::newRow("grouped debit") << posting << int(LedgerColumn::debit) << u"1,234,567.00"_s;
        QTest::newRow("negative credit") << posting << int(LedgerColumn::credit) << u"-1,234.50"_s;
        QTest::newRow("sales tax") << posting << int(LedgerColumn::salesTax) << u"7.50"_s;
        QTest::newRow("no sales tax") << opening << int(LedgerColumn::salesTax) << u"—"_s;
        QTest::newRow("negative balance") << posting << int(LedgerColumn::balance) << u"-0.50"_s;
    }

    void cellTexts() {
        QFETCH(LedgerItem, item);
        QFETCH(int, column);
        QFETCH(QString, text);
        QCOMPARE(ledger_columns::cellText(item, LedgerColumn(column)), text);
    }

    void sortsByColumn_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("keys");
        // "o" is the opening row; the others are postings, held in this order.
        QTest::newRow("date, missing first")
            << int(LedgerColumn::date) << true << u"o e c a b d"_s.split(u' ');
        // Only the values are reversed. b and d share January 9 and stay in ascending key order in
        // both directions, and e, which has no date, moves to the end.
        QTest::newRow("date descending, missing last")
            << int(LedgerColumn::date) << false << u"o b d a c e"_s.split(u' ');
        // Documents are compared as numbers: 2, 9, 10, 40 gives e c b a, where a comparison as
        // text would put 10 before 2. The missing one, d, goes ahead of them.
        QTest::newRow("document, missing first")
            << int(LedgerColumn::document) << true << u"o d e c b a"_s.split(u' ');
        // The é of "éclair" is U+00E9, above the z of "zebra" at U+007A, so d ends up last, where
        // a comparison by language rules would put it among the e's.
        QTest::newRow("description ignoring case, by code units")
            << int(LedgerColumn::description) << true << u"o b c a e d"_s.split(u' ');
        QTest::newRow("description descending")
            << int(LedgerColumn::description) << false << u"o d e a b c"_s.split(u' ');
        QTest::newRow("sales tax, missing first")
            << int(LedgerColumn::salesTax) << true << u"o a e c b d"_s.split(u' ');
        QTest::newRow("balance descending")
            << int(LedgerColumn::balance) << false << u"o e d c b a"_s.split(u' ');
    }

    void sortsByColumn() {
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QStringList, keys);
        auto item = [](const QString& key, std::optional<QDate> date, std::optional<qint64> document,
                       const QString& description, std::optional<double> tax, double balance) {
            LedgerItem it = row(key);
            it.date = date;
            it.documentId = document;
            it.description = description;
            it.salesTaxAmount = tax;
            it.balance = balance;
            return it;
        };
        GeneralLedgerModel model;
        // The opening row is held last and still comes first; b and d tie on date and on
        // sales tax, and b, c on description ("apple", "Apple"), which Key breaks.
        model.append({item(u"e"_s, std::nullopt, 2, u"zebra"_s, std::nullopt, 5),
                      item(u"d"_s, QDate(2024, 1, 9), std::nullopt, u"éclair"_s, 3, 4),
                      item(u"c"_s, QDate(2024, 1, 2), 9, u"Apple"_s, 1, 3),
                      item(u"a"_s, QDate(2024, 1, 5), 40, u"Banana"_s, std::nullopt, 1),
                      item(u"b"_s, QDate(2024, 1, 9), 10, u"apple"_s, 3, 2)});
        // Its date and description are later than those of the postings, and its balance is
        // larger. Sorted by value it would come last in the ascending date and description orders,
        // so its first place shows that it is kept apart.
        LedgerItem opening = row(u"o"_s, std::nullopt);
        opening.balance = 100;
        opening.description = u"zzz"_s;
        opening.date = QDate(2025, 1, 1);
        model.append({opening});
        model.sortRows(LedgerColumn(column), ascending);
        QCOMPARE(keysOf(model), keys);
    }
};

// Runs with a core application, which is enough for the event loop the coroutines and timers need.
// The moc file is included below because the test class is declared in this source file.
QTEST_GUILESS_MAIN(GeneralLedgerRowsTest)
#include "tst_general_ledger_rows.moc"
