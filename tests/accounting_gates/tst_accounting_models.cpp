/*
 * Fixes how the accounting models read service answers, write their map form and word their
 * refusals. Most tests are tables: JSON text or a model value goes in, and one text column holds
 * either the expected result or the expected error message. readAndWrite picks the model by name
 * for the reading tables, and formatFailure turns a FormatError into its message so that both
 * outcomes can be compared alike. The tests share only constant JSON samples and use neither
 * gateway nor network.
 */
#include <functional>

#include <QCborArray>
#include <QTest>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "models/accounting/accounting_fields.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/working_papers/trial_balance_draft.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Returns the value as it is, because a trial balance may be a bare list. Callers that need a map
// use toMap, which gives an empty map for a value of another kind.
QCborValue parse(const QByteArray& json) {
    return json_text::parse(json);
}

// Reads the map as the named type and writes its map form.
QCborMap readAndWrite(const QString& type, const QCborMap& map) {
    if (type == u"LedgerAccount"_s)
        return LedgerAccount::fromJson(map).toJson();
    if (type == u"LedgerItem"_s)
        return LedgerItem::fromJson(map).toJson();
    if (type == u"LedgerPage"_s)
        return LedgerPage::fromJson(map).toJson();
    if (type == u"LedgerQuery"_s)
        return LedgerQuery::fromJson(map).toJson();
    if (type == u"AccountingSalesTax"_s)
        return AccountingSalesTax::fromJson(map).toJson();
    if (type == u"ClientAccountingStatus"_s)
        return ClientAccountingStatus::fromJson(map).toJson();
    if (type == u"QuorvaneRegistrationRequest"_s)
        return QuorvaneRegistrationRequest::fromJson(map).toJson();
    // The draft reader also needs the date that was asked for and refuses another one, so trial
    // balance samples used here must carry 30 June 2024 or no date.
    if (type == u"TrialBalanceDraft"_s)
        return TrialBalanceDraft::fromJson(map, QDate(2024, 6, 30)).toJson();
    // Stops the run on a mistyped name in a data row. It does not return, so no value is needed
    // after it.
    qFatal("unknown type");
}

// Gives the message of a FormatError, or nullopt when read finishes. Other exceptions pass through
// and fail the test. The callback returns nothing, so results have to leave it through captured
// variables.
std::optional<QString> formatFailure(const std::function<void()>& read) {
    try {
        read();
    } catch (const FormatError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Keys stand in the order in which the model writes them, since the round trip compares text. The
// page samples embed this account too.
const QByteArray account = "{\"Oid\":4,\"Code\":\"1000\",\"AccountName\":\"Cash\",\"AccountType\":\"Bank\","
                           "\"MasterAccountType\":\"Asset\",\"Inactive\":false,\"IsDebitNormal\":true}";
// The opening balance row has no transaction, document or date. These are written as null and not
// left out, and whole amounts keep their decimal form 0.0.
const QByteArray openingRow =
    "{\"Key\":\"o\",\"TransactionOid\":null,\"DocumentId\":null,\"Date\":null,"
    "\"EntryType\":\"\",\"Description\":\"Opening\",\"SplitAccount\":\"\",\"Debit\":0.0,"
    "\"Credit\":0.0,\"SalesTaxAmount\":null,\"Balance\":12.5}";
// An ordinary row with every field filled: 12.5 from the opening row plus the debit of 10.25 gives
// the balance of 22.75.
const QByteArray row =
    "{\"Key\":\"k1\",\"TransactionOid\":7,\"DocumentId\":8,\"Date\":\"2024-03-31\","
    "\"EntryType\":\"Invoice\",\"Description\":\"Sale\",\"SplitAccount\":\"Sales\",\"Debit\":10.25,"
    "\"Credit\":0.0,\"SalesTaxAmount\":1.3,\"Balance\":22.75}";

} // namespace

// QTest needs these types registered before they can be used as data columns.
Q_DECLARE_METATYPE(LedgerQuery)
Q_DECLARE_METATYPE(AccountingReport)
Q_DECLARE_METATYPE(AccountingExportFormat)
Q_DECLARE_METATYPE(std::optional<qint64>)

class AccountingModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The map form read back gives the same map form.
    void mapFormRoundTrips_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("account") << u"LedgerAccount"_s << account;
        QTest::newRow("opening row") << u"LedgerItem"_s << openingRow;
        QTest::newRow("row") << u"LedgerItem"_s << row;
        // The reader does not check the counts against the list: TotalRowCount is 3 here, while
        // Items holds two rows.
        QTest::newRow("page")
            << u"LedgerPage"_s
            << "{\"Account\":" + account +
                   ",\"StartDate\":\"2024-01-01\",\"EndDate\":\"2024-12-31\",\"ShowSalesTax\":true,"
                   "\"OpeningBalance\":1.5,\"ClosingBalance\":2.5,\"PeriodDebit\":3.5,"
                   "\"PeriodCredit\":4.5,\"TransactionCount\":2,\"TotalRowCount\":3,"
                   "\"PageIndex\":0,\"PageSize\":50,\"PageCount\":1,\"Items\":[" +
                   openingRow + "," + row + "]}";
        // The query's map form holds text only, numbers and the flag included, and its keys start
        // in lower case, unlike those of the page.
        QTest::newRow("query")
            << u"LedgerQuery"_s
            << "{\"accountOid\":\"4\",\"startDate\":\"2024-01-01\",\"endDate\":\"2024-12-31\","
               "\"showSalesTax\":\"true\",\"pageIndex\":\"2\",\"pageSize\":\"200\"}"_ba;
        QTest::newRow("sales tax") << u"AccountingSalesTax"_s << "{\"Oid\":3,\"SalesTaxName\":\"GST\"}"_ba;
        QTest::newRow("status") << u"ClientAccountingStatus"_s
                                << "{\"linked\":true,\"registered\":false,\"companyName\":\"Acme\"}"_ba;
        QTest::newRow("registration") << u"QuorvaneRegistrationRequest"_s
                                      << "{\"Email\":\"a@b.example\",\"Password\":\" p "
                                         "\",\"ConfirmPassword\":\" p \",\"CompanyName\":\"Acme\","
                                         "\"PhoneNumber\":\"555\",\"VerificationEmail\":\"v@b.example\"}"_ba;
        // An optional text that is missing stays missing when written; it does not turn into null
        // or an empty text.
        QTest::newRow("registration without the optional texts")
            << u"QuorvaneRegistrationRequest"_s
            << "{\"Email\":\"a@b.example\",\"Password\":\"p\",\"ConfirmPassword\":\"p\",\"CompanyName\":\"Acme\"}"_ba;
        // Amounts are written as text with two decimals. The combined flag has to survive although
        // the sample holds a single retained earnings row.
        QTest::newRow("trial balance")
            << u"TrialBalanceDraft"_s
            << "{\"Date\":\"2024-06-30\",\"Rows\":[{\"AccountCode\":\"1000\",\"AccountName\":\"Cash\","
               "\"Debit\":\"12.50\","
               "\"Credit\":\"0.00\"},{\"AccountCode\":\"QUORVANE-RETAINED-EARNINGS\",\"AccountName\":"
               "\"Retained Earnings\","
               "\"Debit\":\"0.00\",\"Credit\":\"12.50\"}],\"CombinedRetainedEarnings\":true}"_ba;
    }

    // Compares the written bytes with the input, so key order, nulls and number forms count, not
    // only the values.
    void mapFormRoundTrips() {
        QFETCH(QString, type);
        QFETCH(QByteArray, json);
        const QCborMap written = readAndWrite(type, parse(json).toMap());
        QCOMPARE(json_text::write(QCborValue(written)), json);
    }

    void serviceAnswersAreReadLeniently() {
        // Keys are also found in lower case, and an account needs nothing but its Oid to be read.
        const LedgerAccount lower = LedgerAccount::fromJson(parse("{\"oid\":5,\"code\":\"2000\"}").toMap());
        QCOMPARE(lower.oid, 5);
        QCOMPARE(lower.code, u"2000"_s);
        // The Oid may be text with blanks and a fraction: 12.9 is cut to 12, not rounded. The text
        // true does not count as a boolean, so inactive stays false, while a numeric code becomes
        // text.
        const LedgerAccount textual = LedgerAccount::fromJson(
            parse("{\"Oid\":\" 12.9 \",\"Inactive\":\"true\",\"Code\":4000}").toMap());
        QCOMPARE(textual.oid, 12);
        QVERIFY(!textual.inactive);
        QCOMPARE(textual.code, u"4000"_s);
        const LedgerAccount inactive{.code = u"1000"_s, .accountName = u"Cash"_s, .inactive = true};
        QCOMPARE(inactive.label(), u"1000 · Cash (Inactive)"_s);

        // A date with a time gives its date part. A row without a TransactionOid counts as an
        // opening row.
        const LedgerItem instant = LedgerItem::fromJson(
            parse("{\"Date\":\"2024-03-31T00:00:00\",\"Debit\":1,\"Credit\":0,\"Balance\":1}").toMap());
        QCOMPARE(instant.date, std::optional(QDate(2024, 3, 31)));
        QVERIFY(instant.isOpening());
        // An unreadable date in a row is dropped without a failure; the start date of a page,
        // tested further down, is refused instead.
        const LedgerItem unreadableDate = LedgerItem::fromJson(
            parse("{\"Date\":\"31/03/2024\",\"Debit\":1,\"Credit\":0,\"Balance\":1}").toMap());
        QCOMPARE(unreadableDate.date, std::nullopt);
        QCOMPARE(unreadableDate.salesTaxAmount, std::nullopt);
    }

    // Each message names the first field that could not be read, so a sample needs valid values
    // only for the fields read before the bad one.
    void readersRefuse_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        const QString invalidOid = u"The accounting response has an invalid Oid."_s;
        QTest::newRow("Oid of letters") << u"LedgerAccount"_s << "{\"Oid\":\"abc\"}"_ba << invalidOid;
        // Null is refused just like a missing key; neither is read as 0.
        QTest::newRow("Oid null") << u"LedgerAccount"_s << "{\"Oid\":null}"_ba << invalidOid;
        QTest::newRow("Oid missing") << u"AccountingSalesTax"_s << "{\"SalesTaxName\":\"GST\"}"_ba
                                     << invalidOid;
        // The text is too large for a double and becomes infinite, which is refused before it
        // could be turned into an integer.
        QTest::newRow("Oid not finite") << u"LedgerAccount"_s << "{\"Oid\":\"1e999\"}"_ba << invalidOid;
        // Valid amounts for the next two rows, so that the transaction id is the only thing wrong
        // in them.
        const QByteArray amounts = "\"Debit\":1,\"Credit\":0,\"Balance\":1";
        // Transaction ids are read more strictly than Oid: neither a number with a decimal point
        // nor a text is accepted, even when its value is whole.
        QTest::newRow("transaction id 7.0") << u"LedgerItem"_s << "{\"TransactionOid\":7.0," + amounts + "}"
                                            << u"The accounting response has an invalid TransactionOid."_s;
        QTest::newRow("transaction id as text")
            << u"LedgerItem"_s << "{\"TransactionOid\":\"7\"," + amounts + "}"
            << u"The accounting response has an invalid TransactionOid."_s;
        QTest::newRow("debit of letters")
            << u"LedgerItem"_s << "{\"Debit\":\"ten\",\"Credit\":0,\"Balance\":1}"_ba
            << u"The accounting response has an invalid Debit."_s;
        // The object is left open on purpose. Each row below adds its StartDate and Items and the
        // closing brace, so one of these two is the only bad field.
        const QByteArray pageHead =
            "{\"Account\":" + account +
            ",\"OpeningBalance\":0,\"ClosingBalance\":0,\"PeriodDebit\":0,\"PeriodCredit\":0,"
            "\"TransactionCount\":0,\"TotalRowCount\":0,\"PageIndex\":0,\"PageSize\":50,"
            "\"PageCount\":1,\"EndDate\":\"2024-12-31\",";
        // Month and day need two digits: 2024-1-5 is refused, 2024-01-05 is read.
        QTest::newRow("short start date")
            << u"LedgerPage"_s << pageHead + "\"StartDate\":\"2024-1-5\",\"Items\":[]}"
            << u"The accounting response has an invalid StartDate."_s;
        QTest::newRow("items not a list")
            << u"LedgerPage"_s << pageHead + "\"StartDate\":\"2024-01-05\",\"Items\":{}}"
            << u"The accounting response has an invalid Items."_s;
        // A bad entry is reported under the name of the list, without its position.
        QTest::newRow("an item not an object")
            << u"LedgerPage"_s << pageHead + "\"StartDate\":\"2024-01-05\",\"Items\":[1]}"
            << u"The accounting response has an invalid Items."_s;
        // The other page fields are missing as well, yet the message names Account, so it is read
        // before them.
        QTest::newRow("account not an object") << u"LedgerPage"_s << "{\"Account\":[]}"_ba
                                               << u"The accounting response has an invalid Account."_s;
        QTest::newRow("query without page size")
            << u"LedgerQuery"_s
            << "{\"accountOid\":\"4\",\"startDate\":\"2024-01-01\",\"endDate\":\"2024-12-31\",\"pageIndex\":\"0\"}"_ba
            << u"The accounting response has an invalid pageSize."_s;
        // The number looks like a date, but only text is taken. The missing endDate and page
        // fields are not reported, because startDate is read first.
        QTest::newRow("query date not text")
            << u"LedgerQuery"_s << "{\"accountOid\":\"4\",\"startDate\":20240101}"_ba
            << u"The accounting response has an invalid startDate."_s;
        // A number is not turned into text here, although an account code given as a number is.
        QTest::newRow("status name not text") << u"ClientAccountingStatus"_s << "{\"companyName\":5}"_ba
                                              << u"The accounting response has an invalid companyName."_s;
        // Registration messages speak of the request and not of the accounting response. The email
        // is just a letter and is not what gets refused, so the reader does not check its form.
        QTest::newRow("registration without password")
            << u"QuorvaneRegistrationRequest"_s
            << "{\"Email\":\"a\",\"ConfirmPassword\":\"p\",\"CompanyName\":\"A\"}"_ba
            << u"The registration request has an invalid Password."_s;
        // The phone number may be missing, but when it is present it has to be text.
        QTest::newRow("registration phone not text")
            << u"QuorvaneRegistrationRequest"_s
            << "{\"Email\":\"a\",\"Password\":\"p\",\"ConfirmPassword\":\"p\",\"CompanyName\":\"A\",\"PhoneNumber\":5}"_ba
            << u"The registration request has an invalid PhoneNumber."_s;
    }

    void readersRefuse() {
        QFETCH(QString, type);
        QFETCH(QByteArray, json);
        // When nothing is refused the result is the word read, which no row expects, so the test
        // fails with a clear text.
        QTEST(formatFailure([&] { readAndWrite(type, parse(json).toMap()); }).value_or(u"read"_s), "message");
    }

    // Each failing row starts again from the valid query and breaks one rule, so its message
    // cannot come from a change made for an earlier row.
    void ledgerQueryChecks_data() {
        QTest::addColumn<LedgerQuery>("query");
        QTest::addColumn<QString>("message");
        // Sits on the limits that are still allowed: 200 rows per page and an end one day before
        // the last day of 9999.
        const LedgerQuery valid{.accountOid = 4,
                                .pageIndex = 0,
                                .pageSize = 200,
                                .startDate = QDate(2024, 1, 1),
                                .endDate = QDate(9999, 12, 30)};
        // An empty message stands for a query that is accepted.
        QTest::newRow("page size 200, end 30 December 9999") << valid << QString();
        LedgerQuery query = valid;
        query.accountOid = 0;
        QTest::newRow("no account") << query << u"Choose an account."_s;
        query = valid;
        // One day after the valid end of 30 December 9999, so the order of the dates is what
        // fails.
        query.startDate = QDate(9999, 12, 31);
        QTest::newRow("start after end") << query << u"Start date must be on or before end date."_s;
        query = valid;
        // The start is still in 2024, so only the upper limit for the end date can refuse this
        // one.
        query.endDate = QDate(9999, 12, 31);
        QTest::newRow("end 31 December 9999")
            << query << u"End date must be earlier than December 31, 9999."_s;
        query = valid;
        // One above the limit of 200; the row with 0 below covers the other end, and both share a
        // message with a negative page index.
        query.pageSize = 201;
        QTest::newRow("page size 201") << query << u"Choose a valid page and 1–200 rows per page."_s;
        query = valid;
        query.pageSize = 0;
        QTest::newRow("page size 0") << query << u"Choose a valid page and 1–200 rows per page."_s;
        query = valid;
        query.pageIndex = -1;
        QTest::newRow("page index -1") << query << u"Choose a valid page and 1–200 rows per page."_s;
    }

    void ledgerQueryChecks() {
        QFETCH(LedgerQuery, query);
        // The returned parameters are dropped; what counts is whether building them throws.
        QTEST(formatFailure([&] { query.parameters(); }).value_or(QString()), "message");
    }

    // The result column holds either the joined parameters or the error message. The end date is
    // 30 June 2024 in each row, so june1 gives a valid range and july1 a reversed one.
    void reportParameters_data() {
        QTest::addColumn<AccountingReport>("report");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<std::optional<qint64>>("salesTax");
        QTest::addColumn<AccountingExportFormat>("format");
        QTest::addColumn<QString>("result");
        const QDate june1(2024, 6, 1);
        const QDate july1(2024, 7, 1);
        // A typed empty value, because the data given to a row must have the exact type of its
        // column, which std::nullopt has not.
        const std::optional<qint64> none;
        // The start lies after the end, yet nothing is refused: a report as of one day does not
        // look at it.
        QTest::newRow("balance sheet as of, start not read")
            << AccountingReport::balanceSheet << july1 << none << AccountingExportFormat::csv
            << u"fileType=Csv&As Of Date=2024-06-30"_s;
        QTest::newRow("trial balance") << AccountingReport::trialBalance << june1 << none
                                       << AccountingExportFormat::pdf << u"fileType=Pdf&Date=2024-06-30"_s;
        // This report uses plural keys for its dates, so the key names cannot be shared by all
        // ranged reports.
        QTest::newRow("pd7a") << AccountingReport::pd7a << june1 << none << AccountingExportFormat::xls
                              << u"fileType=Xls&StartDates=2024-06-01&EndDates=2024-06-30"_s;
        QTest::newRow("profit and loss")
            << AccountingReport::profitAndLoss << june1 << none << AccountingExportFormat::pdf
            << u"fileType=Pdf&Start Date=2024-06-01&End Date=2024-06-30"_s;
        QTest::newRow("sales tax")
            << AccountingReport::salesTax << june1 << std::optional<qint64>(12) << AccountingExportFormat::pdf
            << u"fileType=Pdf&Start Date=2024-06-01&End Date=2024-06-30&Sales Tax=12"_s;
        // The same start of 1 July that the balance sheet ignored is refused here, because this
        // report covers a range.
        QTest::newRow("ranged start after end")
            << AccountingReport::cashFlow << july1 << none << AccountingExportFormat::pdf
            << u"Start date must be on or before end date."_s;
        QTest::newRow("sales tax without a tax") << AccountingReport::salesTax << june1 << none
                                                 << AccountingExportFormat::pdf << u"Choose a sales tax."_s;
        // Zero counts as no tax chosen, just like an empty value.
        QTest::newRow("sales tax 0") << AccountingReport::salesTax << june1 << std::optional<qint64>(0)
                                     << AccountingExportFormat::pdf << u"Choose a sales tax."_s;
    }

    void reportParameters() {
        QFETCH(AccountingReport, report);
        QFETCH(QDate, start);
        QFETCH(std::optional<qint64>, salesTax);
        QFETCH(AccountingExportFormat, format);
        QString result;
        const auto failure = formatFailure([&] {
            QStringList pairs;
            // The end date is the second argument and the start the fourth. Pairs are joined in
            // the order they come, so the test fixes the order of the parameters too, and keys
            // with blanks are still unencoded.
            for (const auto& [key, value] : parameters(report, QDate(2024, 6, 30), salesTax, start, format))
                pairs.append(key + u'=' + value);
            result = pairs.join(u'&');
        });
        // The text in result is set only when building succeeds; otherwise the message takes its
        // place.
        QTEST(failure.value_or(result), "result");
    }

    void reportNamesAndTitles() {
        // A report added to or taken from the list has to change this number.
        QCOMPARE(accountingReports().size(), 12);
        // Each listed report must be found again by its own name.
        for (AccountingReport report : accountingReports())
            QCOMPARE(accountingReportFromName(name(report)), std::optional(report));
        QCOMPARE(title(AccountingReport::cashFlow), u"Cash Flow Report"_s);
        QCOMPARE(label(AccountingReport::purchasesDetail), u"Purch D"_s);
        QVERIFY(!ranged(AccountingReport::agedReceivables));
        // Names are matched with their case: the first letter has to be small.
        QCOMPARE(accountingReportFromName(u"ProfitAndLoss"_s), std::nullopt);
        QCOMPARE(extension(AccountingExportFormat::xls), u"xls"_s);
        // Years are filled up to four digits, so 987 becomes 0987.
        QCOMPARE(accountingDate(QDate(987, 3, 4)), u"0987-03-04"_s);
    }

    // Writing and reading back drops the blanks around email, company name and verification email.
    // Blanks in the passwords are kept, as they may be part of them.
    void registrationIsTrimmed() {
        const QuorvaneRegistrationRequest request{.email = u" a@b.example "_s,
                                                  .password = u" p "_s,
                                                  .confirmPassword = u" p "_s,
                                                  .companyName = u" Acme "_s,
                                                  .phoneNumber = u"   "_s,
                                                  .verificationEmail = u" v@b.example "_s};
        const QCborMap map = request.toJson();
        // A phone number of blanks only is left out entirely, so it reads back as the default
        // value.
        QVERIFY(!map.contains(u"PhoneNumber"_s));
        QCOMPARE(QuorvaneRegistrationRequest::fromJson(map),
                 (QuorvaneRegistrationRequest{.email = u"a@b.example"_s,
                                              .password = u" p "_s,
                                              .confirmPassword = u" p "_s,
                                              .companyName = u"Acme"_s,
                                              .verificationEmail = u"v@b.example"_s}));
    }

    // An accepted draft is shown as code, name and debit/credit for each row, with amounts in
    // cents: 10.00 appears as 1000. The word combined follows when retained earnings rows were
    // merged.
    void trialBalanceDraftReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("result");
        // Debit and credit are inserted as raw JSON, so a caller adds the quotes when an amount is
        // to be text and leaves them out for a number.
        const auto rowOf = [](const char* code, const char* name, const char* debit,
                              const char* credit) -> QByteArray {
            return QByteArray("{\"AccountCode\":\"") + code + "\",\"AccountName\":\"" + name +
                   "\",\"Debit\":" + debit + ",\"Credit\":" + credit + "}";
        };
        const QByteArray cash = rowOf("1000", "Cash", "\"10.00\"", "\"0.00\"");
        QTest::newRow("bare list") << "[" + cash + "]" << u"1000 Cash 1000/0"_s;
        // A Rows key that is null does not end the search; the list is then taken from accounts.
        QTest::newRow("null Rows, lower-case accounts")
            << "{\"Rows\":null,\"accounts\":[" + cash + "]}" << u"1000 Cash 1000/0"_s;
        QTest::newRow("numbers as amounts")
            << "[" + rowOf("1000", "Cash", "12.5", "0") + "]" << u"1000 Cash 1250/0"_s;
        QTest::newRow("same date as an instant")
            << "{\"Date\":\"2024-06-30T00:00:00\",\"Rows\":[" + cash + "]}" << u"1000 Cash 1000/0"_s;
        // Two rows without a code are recognised by name, whatever its case, and merged under one
        // fixed code: 1000.00 credit less 250.00 debit leaves 750.00 credit, shown as 75000. The
        // reported totals of 250.00 and 1000.00 match the rows before merging, not the result, so
        // they must be compared with the unmerged rows.
        QTest::newRow("retained earnings netted")
            << "{\"TotalDebit\":\"250.00\",\"TotalCredit\":\"1000.00\",\"Rows\":[" +
                   rowOf("", "Retained Earnings", "\"0\"", "\"1000.00\"") + "," +
                   rowOf("", "retained earnings", "\"250.00\"", "\"0\"") + "]}"
            << u"QUORVANE-RETAINED-EARNINGS retained earnings 0/75000 combined"_s;
        // Having no list at all is a different failure from an empty list, which the next row
        // covers.
        QTest::newRow("no rows key") << "{\"Date\":\"2024-06-30\"}"_ba
                                     << u"Quorvane returned an invalid trial balance."_s;
        QTest::newRow("empty list") << "[]"_ba << u"The trial balance must contain 1–50,000 accounts."_s;
        QTest::newRow("a day off")
            << "{\"Date\":\"2024-06-29\",\"Rows\":[" + cash + "]}"
            << u"Quorvane returned a trial balance for a different date. Please reload the draft."_s;
        // A date that cannot be read is treated as a different date. Only a missing one is let
        // through, as the bare list shows.
        QTest::newRow("unreadable date")
            << "{\"Date\":\"June\",\"Rows\":[" + cash + "]}"
            << u"Quorvane returned a trial balance for a different date. Please reload the draft."_s;
        QTest::newRow("a row not an object")
            << "[1]"_ba << u"The trial balance contains an invalid account."_s;
        QTest::newRow("account id 0")
            << "[{\"AccountOid\":0,\"AccountName\":\"Cash\",\"Debit\":\"1\",\"Credit\":\"0\"}]"_ba
            << u"Trial balance account \"Cash\" has an invalid account ID."_s;
        QTest::newRow("account id of letters")
            << "[{\"AccountOid\":\"x\",\"AccountName\":\"Cash\",\"Debit\":\"1\",\"Credit\":\"0\"}]"_ba
            << u"Trial balance account \"Cash\" has an invalid account ID."_s;
        // The id is readable as text, but the call in the test passes no chart of accounts, so it
        // cannot be found.
        QTest::newRow("account not in the chart")
            << "[{\"AccountOid\":\"5\",\"AccountName\":\"Cash\",\"Debit\":\"1\",\"Credit\":\"0\"}]"_ba
            << u"Trial balance account \"Cash\" (ID 5) is missing from the chart of accounts. Please reload the draft."_s;
        // A missing amount is not taken as zero.
        QTest::newRow("no credit field")
            << "[{\"AccountCode\":\"1000\",\"AccountName\":\"Cash\",\"Debit\":\"1\"}]"_ba
            << u"Enter a finite amount with at most two decimal places."_s;
        QTest::newRow("negative amount") << "[" + rowOf("1000", "Cash", "\"-1\"", "\"0\"") + "]"
                                         << u"Enter a finite amount with at most two decimal places."_s;
        // An account may have an amount on one side only; the draft does not net the two sides
        // itself.
        QTest::newRow("both debit and credit")
            << "[" + rowOf("1000", "Cash", "\"10.00\"", "\"5.00\"") + "]"
            << u"Trial balance account \"1000 · Cash\" has both a debit and a credit. Review the source balance before importing."_s;
        QTest::newRow("no code")
            << "[" + rowOf("", "Cash", "\"1\"", "\"0\"") + "]"
            << u"Trial balance account \"Cash\" has no account code. Set its code in Quorvane before importing."_s;
        // A name made of blanks counts as no name.
        QTest::newRow("no name") << "[" + rowOf("1000", " ", "\"1\"", "\"0\"") + "]"
                                 << u"Trial balance account \"1000\" has no name."_s;
        // One character over the limit of 100. The next row takes the first 100 characters and is
        // accepted.
        const QByteArray longCode(101, 'A');
        QTest::newRow("code of 101") << "[" + rowOf(longCode.constData(), "Cash", "\"1\"", "\"0\"") + "]"
                                     << u"Trial balance account \""_s + QString::fromLatin1(longCode) +
                                            u"\" has a code or name longer than 100 characters."_s;
        // The shortened code is a temporary, but it lives until the end of the whole statement,
        // and rowOf has copied its text by then.
        QTest::newRow("code of 100") << "[" +
                                            rowOf(longCode.left(100).constData(), "Cash", "\"1\"", "\"0\"") +
                                            "]"
                                     << QString::fromLatin1(longCode.left(100)) + u" Cash 100/0"_s;
        // The second code ends in a blank and still counts as a repeat, so codes are trimmed
        // before they are compared.
        QTest::newRow("repeated code")
            << "[" + cash + "," + rowOf("1000 ", "Bank", "\"1\"", "\"0\"") + "]"
            << u"Account code \"1000\" occurs more than once in the trial balance."_s;
        // Only the debit total is given, and it is one cent above the 10.00 in the rows. A single
        // reported total is enough to be checked.
        QTest::newRow("totals differ")
            << "{\"TotalDebit\":\"10.01\",\"Rows\":[" + cash + "]}"
            << u"The trial balance accounts do not match the reported totals. Please reload the draft."_s;
    }

    void trialBalanceDraftReading() {
        QFETCH(QByteArray, json);
        QString result;
        // Reading and formatting share one callback, so a refusal anywhere in it becomes the
        // message that is compared below.
        const auto failure = formatFailure([&] {
            const TrialBalanceDraft draft = TrialBalanceDraft::fromJson(parse(json), QDate(2024, 6, 30));
            QStringList rows;
            for (const TrialBalanceDraftRow& row : draft.rows())
                rows.append(row.accountCode + u' ' + row.accountName + u' ' + QString::number(row.debit) +
                            u'/' + QString::number(row.credit));
            result = rows.join(u"; "_s) + (draft.combinedRetainedEarnings() ? u" combined"_s : QString());
            // The draft carries the requested date even when the JSON has none, as with a bare
            // list.
            QCOMPARE(draft.date(), QDate(2024, 6, 30));
        });
        QTEST(failure.value_or(result), "result");
    }
};

QTEST_GUILESS_MAIN(AccountingModelsTest)
#include "tst_accounting_models.moc"
