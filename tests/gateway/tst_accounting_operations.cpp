/*
 * Tests the accounting gateway against a fake service, from the request line sent to the result or
 * error that comes back. Each test row gets a new fixture holding one linked id, c1; a test may
 * queue answers or set the fake's scenario, then runs a task to its end and looks at the value,
 * the failure and the recorded requests. Queued answers must be in place before the call that is
 * to receive them. Some calls go through the controller and others straight to the gateway, and
 * the two take report dates in opposite order.
 */
#include <QCborArray>
#include <QTest>

#include "core/json_text.h"
#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_api_exception.h"
#include "support/accounting_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::AccountingFixture;
using testing::FakeAccountingService;
using testing::FakeAnswer;

namespace {

// What a test needs to know of a caught error. The two flags tell its type: accounting for
// AccountingApiException, format for FormatError, and neither for a plain ApiException. A
// FormatError has no status.
struct Failure {
    QString message;
    std::optional<int> status;
    bool accounting = false;
    bool format = false;
};

// Runs the task and turns a known exception into a Failure; a task that succeeds gives nullopt and
// its value is dropped. Handlers are tried in order, so the accounting type stays ahead of
// ApiException: behind it, an error derived from ApiException would be reported with accounting
// false. Other exception types pass through to the caller.
template <class T> std::optional<Failure> failureOf(QCoro::Task<T> task) {
    try {
        testing::run(std::move(task));
    } catch (const AccountingApiException& error) {
        return Failure{error.message(), error.statusCode(), true};
    } catch (const ApiException& error) {
        return Failure{error.message(), error.statusCode(), false};
    } catch (const FormatError& error) {
        return Failure{error.message(), std::nullopt, false, true};
    }
    return std::nullopt;
}

QCborMap tax(qint64 oid, const QString& name, bool inactive = false) {
    return QCborMap{{u"Oid"_s, oid}, {u"SalesTaxName"_s, name}, {u"Inactive"_s, inactive}};
}

// Wraps a value as an answer with status 200, so a refusal of it comes from its content and not
// from the HTTP status.
FakeAnswer json(const QCborValue& value) {
    return FakeAnswer::json(200, json_text::write(value));
}

// Makes count taxes with consecutive Oids starting at from: taxes(51, 49) covers 51 to 99, which
// follows taxes(1, 50) without a gap or a repeat.
QCborArray taxes(qint64 from, qint64 count) {
    QCborArray list;
    for (qint64 oid = from; oid < from + count; ++oid)
        list.append(tax(oid, u"Tax "_s + QString::number(oid)));
    return list;
}

// The valid query that tests start from. Those that need another page or size change a copy.
const LedgerQuery januaryOfAccount1{.accountOid = 1,
                                    .pageIndex = 0,
                                    .pageSize = 50,
                                    .startDate = QDate(2024, 1, 1),
                                    .endDate = QDate(2024, 1, 31)};

} // namespace

// Holds the fixture that all tests share by name but not by state: init replaces it for every row,
// so queued answers, recorded requests and scenario settings do not carry over.
class AccountingOperationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountingFixture> m_f;
    // Reaches the gateway below the controller. It is looked up at each call because the fixture
    // behind it changes from row to row.
    AccountingGateway& gateway() { return m_f->practice.controller->repository()->accounting(); }
    // The accounting service's requests other than the session's, as request lines.
    QStringList lines() const {
        QStringList out;
        // Session requests are left out so that tests can compare the whole list with just the
        // requests of the operation they ran.
        for (const auto& request : m_f->accounting.http.requests()) {
            if (!request.path.startsWith(u"/api/Authentication"_s))
                out.append(QString::fromLatin1(request.requestLine()));
        }
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The key is
    // entered with the service and linked to c1, the id that the calls below pass.
    void init() {
        m_f = std::make_unique<AccountingFixture>();
        m_f->accounting.apiKeys.insert(u"key-1"_s, QString());
        m_f->link(u"c1"_s, u"key-1"_s);
    }
    // Also runs after a failed comparison, so a broken row does not leave its fixture to the next.
    void cleanup() { m_f.reset(); }

    void readsAccountsAndRefusesMalformedLists_data() {
        QTest::addColumn<QCborValue>("answer");
        // An object with a value array is refused here although the sales tax list accepts that
        // shape: accounts must come as a bare array.
        QTest::newRow("not a list") << QCborValue(QCborMap{{u"value"_s, QCborArray{}}});
        QTest::newRow("an item not an object") << QCborValue(QCborArray{1});
        QTest::newRow("an unreadable Oid") << QCborValue(QCborArray{QCborMap{{u"Oid"_s, u"x"_s}}});
    }
    void readsAccountsAndRefusesMalformedLists() {
        QFETCH(QCborValue, answer);
        // The first read gets the fake's own two accounts, which shows that the link and session
        // work before a bad answer is queued.
        const QList<LedgerAccount> accounts = testing::run(m_f->controller().ledgerAccounts(u"c1"_s));
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts.at(1).label(), u"2000 · Account 2"_s);
        m_f->accounting.http.enqueue("GET", u"/api/GeneralLedger/Accounts"_s, json(answer));
        const auto failure = failureOf(gateway().accounts(u"c1"_s));
        QCOMPARE(failure->message, u"Quorvane returned an invalid account list. Please try again."_s);
        QVERIFY(failure->accounting);
        // The answer arrived with status 200 and was refused for its content, so the error carries
        // no status.
        QCOMPARE(failure->status, std::nullopt);
    }

    // Each row names one key of a good page and the value to put in its place; the row without a
    // key checks the page as served.
    void checksLedgerPages_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as served") << QString() << QCborValue() << true;
        QTest::newRow("another account")
            << u"Account"_s << QCborValue(FakeAccountingService().account(2)) << false;
        QTest::newRow("no pages") << u"PageCount"_s << QCborValue(0) << false;
        // Pages count from 0 and the four rows served fit on one page of 50, so index 1 is already
        // out of range.
        QTest::newRow("index past the pages") << u"PageIndex"_s << QCborValue(1) << false;
        QTest::newRow("negative index") << u"PageIndex"_s << QCborValue(-1) << false;
        // Together with the next row this marks the limits: a page size must lie from 1 to 200.
        QTest::newRow("201 rows a page") << u"PageSize"_s << QCborValue(201) << false;
        QTest::newRow("no rows a page") << u"PageSize"_s << QCborValue(0) << false;
        QTest::newRow("unreadable total") << u"TotalRowCount"_s << QCborValue(u"many"_s) << false;
        QTest::newRow("items not a list") << u"Items"_s << QCborValue(QCborMap{}) << false;
        // The answer's own dates, index and flag are not compared with the query.
        QTest::newRow("other dates") << u"StartDate"_s << QCborValue(u"2023-01-01"_s) << true;
    }
    void checksLedgerPages() {
        QFETCH(QString, key);
        QFETCH(QCborValue, value);
        QFETCH(bool, valid);
        const LedgerPage served = testing::run(m_f->controller().generalLedger(u"c1"_s, januaryOfAccount1));
        QCOMPARE(served.items.size(), 4);
        // The opening row counts as an item, so the four items are this one and three more.
        QVERIFY(served.items.first().isOpening());
        QCOMPARE(
            lines().constLast(),
            u"GET /api/GeneralLedger?accountOid=1&startDate=2024-01-01&endDate=2024-01-31&showSalesTax=false&pageIndex=0&pageSize=50"_s);
        if (key.isEmpty())
            return;
        // The bad page is a good one with a single key replaced, so a refusal can only be due to
        // that key.
        QCborMap page = served.toJson();
        page.insert(key, value);
        m_f->accounting.http.enqueue("GET", u"/api/GeneralLedger"_s, json(page));
        const auto failure = failureOf(gateway().ledger(u"c1"_s, januaryOfAccount1));
        // A valid row must give no failure at all, and an invalid one must give the ledger
        // message.
        QCOMPARE(failure.has_value(), !valid);
        if (failure) {
            QCOMPARE(failure->message, u"Quorvane returned an invalid ledger. Please try again."_s);
            QVERIFY(failure->accounting);
        }
    }

    // The scenario's faults, for the checks of a whole-ledger export.
    void servesLedgerFaultsOnDemand() {
        using Fault = FakeAccountingService::LedgerScenario::Fault;
        // 250 rows and the opening row make 251. At 200 a page that is two pages, and the second,
        // index 1, holds the remaining 51.
        m_f->accounting.ledger.rowsPerAccount = 250;
        LedgerQuery second = januaryOfAccount1;
        second.pageSize = 200;
        second.pageIndex = 1;
        const LedgerPage page = testing::run(gateway().ledger(u"c1"_s, second));
        QCOMPARE(page.totalRowCount, 251);
        QCOMPARE(page.pageCount, 2);
        QCOMPARE(page.items.size(), 51);

        // The fault page counts from 0 like the query's pageIndex, so 1 hits the page that second
        // asks for.
        m_f->accounting.ledger.faultPage = 1;
        // Repeated keys, changed totals and an empty page all pass the gateway's checks on a
        // single page, so code that reads a whole ledger has to compare pages itself. Only the
        // page of another account is refused here.
        m_f->accounting.ledger.fault = Fault::repeatedKeys;
        const LedgerPage repeated = testing::run(gateway().ledger(u"c1"_s, second));
        QCOMPARE(repeated.items.first().key, repeated.items.last().key);
        m_f->accounting.ledger.fault = Fault::changedTotals;
        QCOMPARE(testing::run(gateway().ledger(u"c1"_s, second)).totalRowCount, 252);
        m_f->accounting.ledger.fault = Fault::emptyPage;
        QVERIFY(testing::run(gateway().ledger(u"c1"_s, second)).items.isEmpty());
        m_f->accounting.ledger.fault = Fault::otherAccount;
        QCOMPARE(failureOf(gateway().ledger(u"c1"_s, second))->message,
                 u"Quorvane returned an invalid ledger. Please try again."_s);
    }

    // The operation number picks the call: 0 reads the ledger, 1 asks for profit and loss, 2 for
    // the sales tax report.
    void queryRefusalsSendNothing_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("201 rows a page") << 0 << u"Choose a valid page and 1–200 rows per page."_s;
        QTest::newRow("start after end") << 1 << u"Start date must be on or before end date."_s;
        QTest::newRow("sales tax report without a tax") << 2 << u"Choose a sales tax."_s;
    }
    void queryRefusalsSendNothing() {
        QFETCH(int, operation);
        QFETCH(QString, message);
        LedgerQuery query = januaryOfAccount1;
        query.pageSize = 201;
        std::optional<Failure> failure;
        // The gateway's report takes the end date before the start date. Operation 1 therefore
        // ends on January 1 and starts on February 1, which is refused; operation 2 uses January 1
        // for both, so the missing tax is the only thing wrong.
        if (operation == 0)
            failure = failureOf(gateway().ledger(u"c1"_s, query));
        else
            failure = failureOf(gateway().report(
                u"c1"_s, operation == 1 ? AccountingReport::profitAndLoss : AccountingReport::salesTax,
                QDate(2024, 1, 1), QDate(2024, operation == 1 ? 2 : 1, 1), std::nullopt,
                AccountingExportFormat::pdf));
        QVERIFY(failure->format);
        QCOMPARE(failure->message, message);
        // The full list is checked, session requests included, and the link is not read either: a
        // bad query is refused before any other work.
        QVERIFY(m_f->accounting.http.requests().isEmpty());
        QCOMPARE(m_f->linkReads(), 0);
    }

    // Each row lists the pages to queue, the $skip values expected in the requests, the failure
    // text, and the names when their order matters.
    void salesTaxes_data() {
        QTest::addColumn<QList<QCborValue>>("pages");
        QTest::addColumn<QStringList>("skips");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("names");
        const QCborArray fifty = taxes(1, 50);
        const QCborArray fortyNine = taxes(51, 49);
        // A bare list has no count, so a full page of 50 means there may be more. The 49 items of
        // the second page fall short of 50 and end the reading.
        QTest::newRow("a full bare list asks again, 49 end")
            << QList<QCborValue>{fifty, fortyNine} << QStringList{u"0"_s, u"50"_s} << QString()
            << QStringList();
        // The second page brings Oids 1 to 50 again. It is refused, since a service that ignores
        // $skip would otherwise be asked without end.
        QTest::newRow("a service that ignores $skip")
            << QList<QCborValue>{fifty, fifty} << QStringList{u"0"_s, u"50"_s}
            << u"Quorvane returned an invalid sales tax list."_s << QStringList();
        // The text "120" is read as a number: 50 items leave 70 to fetch, 100 leave 20, and the
        // third page completes the list.
        QTest::newRow("a count as text keeps asking")
            << QList<QCborValue>{QCborMap{{u"@odata.count"_s, u"120"_s}, {u"value"_s, taxes(1, 50)}},
                                 QCborMap{{u"@odata.count"_s, u"120"_s}, {u"value"_s, taxes(51, 50)}},
                                 QCborMap{{u"@odata.count"_s, u"120"_s}, {u"value"_s, taxes(101, 20)}}}
            << QStringList{u"0"_s, u"50"_s, u"100"_s} << QString() << QStringList();
        // The count promises 120, but an empty page ends the reading after 50 without an error.
        QTest::newRow("an empty page ends a counted list")
            << QList<QCborValue>{QCborMap{{u"@odata.count"_s, 120}, {u"value"_s, taxes(1, 50)}},
                                 QCborMap{{u"@odata.count"_s, 120}, {u"value"_s, QCborArray{}}}}
            << QStringList{u"0"_s, u"50"_s} << QString() << QStringList();
        QTest::newRow("no list") << QList<QCborValue>{QCborMap{{u"value"_s, u"none"_s}}}
                                 << QStringList{u"0"_s} << u"Unable to load Quorvane sales taxes."_s
                                 << QStringList();
        QTest::newRow("an unreadable item")
            << QList<QCborValue>{QCborArray{tax(1, u"GST"_s), QCborMap{{u"Oid"_s, u"x"_s}}}}
            << QStringList{u"0"_s} << u"Quorvane returned an invalid sales tax list."_s << QStringList();
        // Oid 2 comes twice: the later name QST replaces PST. Keys in lower camel case are read
        // too, and an item without an Inactive key counts as active. HST is inactive and dropped
        // although the query already filters.
        QTest::newRow("names by lower case, inactive left out, a repeat keeps its place")
            << QList<QCborValue>{QCborArray{
                   tax(1, u"gst"_s), tax(2, u"PST"_s), tax(3, u"GST"_s), tax(4, u"HST"_s, true),
                   QCborMap{{u"oid"_s, 5}, {u"salesTaxName"_s, u"b"_s}}, tax(2, u"QST"_s)}}
            << QStringList{u"0"_s} << QString() << QStringList{u"b"_s, u"gst"_s, u"GST"_s, u"QST"_s};
    }
    void salesTaxes() {
        QFETCH(QList<QCborValue>, pages);
        QFETCH(QStringList, skips);
        QFETCH(QString, failure);
        QFETCH(QStringList, names);
        // Queued in page order, as each request takes the next one.
        for (const QCborValue& page : pages)
            m_f->accounting.http.enqueue("GET", u"/api/odata/SalesTax"_s, json(page));
        QList<AccountingSalesTax> result;
        std::optional<Failure> failed;
        // failureOf would drop the list, and this test needs both the list and the error.
        try {
            result = testing::run(gateway().salesTaxes(u"c1"_s));
        } catch (const ApiException& error) {
            failed = Failure{error.message(), error.statusCode(), true};
        }
        QCOMPARE(failed ? failed->message : QString(), failure);
        QStringList asked;
        // Compares the $skip of every sales tax request, which shows both where each page began
        // and that reading stopped in time.
        for (const auto& request : m_f->accounting.http.requests()) {
            if (request.path == u"/api/odata/SalesTax"_s)
                asked.append(testing::queryParameters(request).value(u"$skip"_s));
        }
        QCOMPARE(asked, skips);
        if (!names.isEmpty()) {
            QStringList got;
            for (const AccountingSalesTax& tax : result)
                got.append(tax.salesTaxName);
            // Equal names in either order.
            QCOMPARE(got.mid(0, 1), names.mid(0, 1));
            // gst and GST are equal in lower case, so places 1 and 2 are compared as a set, while
            // the first name and those from place 3 on are fixed.
            QCOMPARE(QSet<QString>(got.begin() + 1, got.begin() + 3),
                     QSet<QString>(names.begin() + 1, names.begin() + 3));
            QCOMPARE(got.mid(3), names.mid(3));
        }
        // The query's order: filter, select, orderby, skip, then top.
        QCOMPARE(
            lines().constFirst(),
            u"GET /api/odata/SalesTax?%24filter=Inactive+eq+false&%24select=Oid%2CSalesTaxName%2CInactive&%24orderby=Oid&%24skip=0&%24top=50"_s);
        QCOMPARE(m_f->accounting.http.requests().constLast().header("Accept"),
                 QByteArray("application/json;odata.streaming=false"));
    }

    void followsNextLinks() {
        // With two taxes a page, the first answer holds A and B and a link to the next page, and
        // the second holds C.
        m_f->accounting.salesTaxes = {tax(1, u"A"_s), tax(2, u"B"_s), tax(3, u"C"_s)};
        m_f->accounting.salesTaxAnswer = FakeAccountingService::SalesTaxAnswer::nextLinks;
        m_f->accounting.salesTaxPageSize = 2;
        QCOMPARE(testing::run(gateway().salesTaxes(u"c1"_s)).size(), 3);
        // The link is taken relative to the page just read; its $skip replaces ours, $top stays last.
        QCOMPARE(
            lines().constLast(),
            u"GET /api/odata/SalesTax?%24filter=Inactive+eq+false&%24select=Oid%2CSalesTaxName%2CInactive&%24orderby=Oid&%24skip=2&%24top=50"_s);
    }

    void refusesBadNextLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accounting");
        QTest::newRow("another host") << u"https://elsewhere.example/api/odata/SalesTax?$skip=50"_s
                                      << u"The API returned an invalid page address."_s << false;
        // The port is part of the check, so a link that differs from the service only there would
        // be refused too.
        QTest::newRow("another port") << u"//127.0.0.1:1/api/odata/SalesTax"_s
                                      << u"The API returned an invalid page address."_s << false;
        // This relative link resolves to the address just read, and following it would loop. The
        // refusal is an accounting error, while a bad address is a plain ApiException.
        QTest::newRow("the page just read")
            << u"SalesTax?$skip=0"_s << u"Quorvane repeated a sales tax page. Please try again."_s << true;
    }
    void refusesBadNextLinks() {
        QFETCH(QString, link);
        QFETCH(QString, message);
        QFETCH(bool, accounting);
        m_f->accounting.http.enqueue("GET", u"/api/odata/SalesTax"_s,
                                     json(QCborMap{{u"value"_s, taxes(1, 2)}, {u"@odata.nextLink"_s, link}}));
        const auto failure = failureOf(gateway().salesTaxes(u"c1"_s));
        QCOMPARE(failure->message, message);
        QCOMPARE(failure->accounting, accounting);
        // One request means that the link was refused without being followed.
        QCOMPARE(lines().size(), 1);
    }

    // Parameter names depend on the report: profit and loss has spaces in them, PD7A has plural
    // names without spaces, and the balance sheet has one date. A space is written as %20 in the
    // path but as + in the query.
    void reportRequests_data() {
        QTest::addColumn<AccountingReport>("report");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<AccountingExportFormat>("format");
        QTest::addColumn<QString>("line");
        QTest::newRow("profit and loss")
            << AccountingReport::profitAndLoss << QDate(2024, 1, 1) << QDate(2024, 3, 31)
            << AccountingExportFormat::pdf
            << u"GET /api/Reports/DownloadByName(Profit%20and%20Loss)?fileType=Pdf&Start+Date=2024-01-01&End+Date=2024-03-31"_s;
        QTest::newRow("PD7A for June 2024")
            << AccountingReport::pd7a << QDate(2024, 6, 1) << QDate(2024, 6, 30)
            << AccountingExportFormat::xls
            << u"GET /api/Reports/DownloadByName(PD7A%20Report)?fileType=Xls&StartDates=2024-06-01&EndDates=2024-06-30"_s;
        // Only the end date is sent for a balance sheet. The start in 2099 lies after it and is
        // neither refused nor sent.
        QTest::newRow("balance sheet in CSV as of 30 June 2024")
            << AccountingReport::balanceSheet << QDate(2099, 1, 1) << QDate(2024, 6, 30)
            << AccountingExportFormat::csv
            << u"GET /api/Reports/DownloadByName(Balance%20Sheet)?fileType=Csv&As+Of+Date=2024-06-30"_s;
    }
    void reportRequests() {
        QFETCH(AccountingReport, report);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(AccountingExportFormat, format);
        QFETCH(QString, line);
        // The controller takes start before end, the reverse of the gateway's report.
        const QByteArray bytes = testing::run(
            m_f->controller().accountingReport(u"c1"_s, report, start, end, std::nullopt, format));
        QCOMPARE(lines(), QStringList{line});
        QCOMPARE(m_f->accounting.http.requests().constLast().header("Accept"), mediaType(format).toLatin1());
        validateReportExport(bytes, format);
    }

    void refusesAnHtmlPageForAPdf() {
        // The queued path has plain spaces, although the request line carries them as %20.
        m_f->accounting.http.enqueue(
            "GET", u"/api/Reports/DownloadByName(Profit and Loss)"_s,
            FakeAnswer::text(200, "<!DOCTYPE html><html>Sign in</html>", "text/html"));
        // End date first, then start, so this is a valid range from January 1 to March 31 and the
        // request is really sent.
        const auto failure =
            failureOf(gateway().report(u"c1"_s, AccountingReport::profitAndLoss, QDate(2024, 3, 31),
                                       QDate(2024, 1, 1), std::nullopt, AccountingExportFormat::pdf));
        // The status was 200, so only a look at the content can tell a sign-in page from a PDF.
        QCOMPARE(failure->message, u"Quorvane did not return a valid PDF. Please try again."_s);
        QVERIFY(failure->accounting);
        QCOMPARE(failure->status, std::nullopt);
    }

    void buildsTheTrialBalance() {
        // Amounts come as decimal text and are kept in cents, so "12.50" becomes a debit of 1250.
        m_f->accounting.trialBalance = QCborMap{{u"Rows"_s, QCborArray{QCborMap{{u"AccountCode"_s, u"1000"_s},
                                                                                {u"AccountName"_s, u"Cash"_s},
                                                                                {u"Debit"_s, u"12.50"_s},
                                                                                {u"Credit"_s, u"0"_s}}}}};
        const TrialBalanceDraft draft =
            testing::run(m_f->controller().trialBalance(u"c1"_s, QDate(2024, 6, 30)));
        QCOMPARE(draft.debit(), 1250);
        // The draft needs the account list as well, read after the balance. The outer parentheses
        // keep the macro from splitting the braced list at its comma.
        QCOMPARE(lines(), (QStringList{u"GET /api/TrialBalance?date=2024-06-30"_s,
                                       u"GET /api/GeneralLedger/Accounts"_s}));

        // Rows that are not a list must give an accounting error with some message; its wording is
        // left open.
        m_f->accounting.trialBalance = QCborMap{{u"Rows"_s, u"none"_s}};
        const auto failure = failureOf(gateway().trialBalance(u"c1"_s, QDate(2024, 6, 30)));
        QVERIFY(failure && failure->accounting);
        QVERIFY(!failure->message.isEmpty());
        QCOMPARE(failure->status, std::nullopt);
    }
};

// Test columns store their values by meta type, which these declarations give to the two enums
// used in reportRequests_data.
Q_DECLARE_METATYPE(AccountingReport)
Q_DECLARE_METATYPE(AccountingExportFormat)

QTEST_MAIN(AccountingOperationsTest)
#include "tst_accounting_operations.moc"
