/*
 * Checks the general ledger CSV byte for byte and then in a real spreadsheet. twoPages() supplies
 * fixed data, and exportOf() feeds its pages in order to one exporter and takes the finished
 * bytes, which both tests use. The first test compares them with literals, without and with the
 * sales tax column. The second writes them to a temporary file, lets LibreOffice convert it and
 * examines the text that comes back; it is skipped where soffice can't be found.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "models/accounting/general_ledger_csv_export.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Two accounts, one page each: an opening row of each kind, text a spreadsheet would run as a
// formula, quotes, and amounts with and without fractions.
QList<LedgerPage> twoPages() {
    LedgerPage cash;
    cash.account = LedgerAccount{.oid = 7,
                                 .code = u"1000"_s,
                                 .accountName = u"Cash \"main\""_s,
                                 .accountType = u"Bank"_s,
                                 .masterAccountType = u"Asset"_s};
    // The first item has no type, transaction or description, and comes out as type "Opening" with
    // the text "Opening balance". The second has every cell filled, and its description starts
    // with an equals sign, so the export puts an apostrophe in front.
    cash.items = {
        LedgerItem{.key = u"o"_s, .date = QDate(2024, 1, 1), .debit = 0, .credit = 0, .balance = 100},
        LedgerItem{.key = u"t"_s,
                   .transactionOid = 11,
                   .documentId = 17,
                   .date = QDate(2024, 3, 31),
                   .entryType = u"Invoice"_s,
                   .description = u"=SUM(A1)"_s,
                   .splitAccount = u"Sales"_s,
                   .debit = 1234.5,
                   .credit = 0,
                   .salesTaxAmount = 12.3,
                   .balance = 1334.5}};
    LedgerPage loans;
    loans.account = LedgerAccount{.oid = 8,
                                  .code = u"2000"_s,
                                  .accountName = u"Loans"_s,
                                  .accountType = u"Liability"_s,
                                  .masterAccountType = u"Liability"_s,
                                  .inactive = true};
    // The opening item here brings its own description, which is kept, and no date, which gives an
    // empty cell. Its unset debit and credit are written as 0.00. In the next item the half cent
    // of 0.005 becomes 0.01, and " -3" gets an apostrophe although a blank precedes the minus. The
    // last item does the same with an at sign, a no-break space before a plus, and a leading tab.
    loans.items = {LedgerItem{.key = u"o"_s, .description = u"Carried"_s, .balance = -3},
                   LedgerItem{.key = u"a"_s,
                              .transactionOid = 12,
                              .entryType = u"Journal"_s,
                              .description = u" -3"_s,
                              .debit = -3,
                              .credit = 0.005,
                              .balance = -6},
                   LedgerItem{.key = u"b"_s,
                              .transactionOid = 13,
                              .entryType = u"@Journal"_s,
                              .description = u"\u00a0+1"_s,
                              .splitAccount = u"\tx"_s,
                              .debit = 0,
                              .credit = 1e6,
                              .salesTaxAmount = 0,
                              .balance = -1000006}};
    return {cash, loans};
}

// One exporter takes all pages, so the header line appears once, and bytes() is called only after
// the last page.
QByteArray exportOf(bool salesTax) {
    GeneralLedgerCsvExport csv(salesTax);
    for (const LedgerPage& page : twoPages())
        csv.addPage(page);
    return csv.bytes();
}

} // namespace

class GeneralLedgerCsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesExactBytes_data() {
        QTest::addColumn<bool>("salesTax");
        QTest::addColumn<QByteArray>("expected");
        // The raw strings use the delimiter c because the text )" occurs within the formula cell
        // and would end a plain raw string. Raw strings know no escapes, so the byte order mark,
        // the line ends, the no-break space (C2 A0) and the tab stand in ordinary literals between
        // them. Texts are quoted even when empty, while numbers, dates that are missing and
        // document numbers that are missing are not.
        QTest::newRow("14 cells")
            << false
            << QByteArray(
                   "\xEF\xBB\xBF"
                   R"c("Account ID","Account code","Account name","Account type","Master account type","Inactive","Date","Type","Doc.","Description","Split account","Debit","Credit","Balance")c"
                   "\r\n"
                   R"c(7,"1000","Cash ""main""","Bank","Asset","No","2024-01-01","Opening",,"Opening balance","",0.00,0.00,100.00)c"
                   "\r\n"
                   R"c(7,"1000","Cash ""main""","Bank","Asset","No","2024-03-31","Invoice",17,"'=SUM(A1)","Sales",1234.50,0.00,1334.50)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"Opening",,"Carried","",0.00,0.00,-3.00)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"Journal",,"' -3","",-3.00,0.01,-6.00)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"'@Journal",,"')c"
                   "\xC2\xA0"
                   R"c(+1","')c"
                   "\t"
                   R"c(x",0.00,1000000.00,-1000006.00)c"
                   "\r\n");
        // Sales tax goes between credit and balance. An amount that is not set leaves the cell
        // empty, while a real zero is written as 0.00, so the column reads empty, 12.30, empty,
        // empty, 0.00 down the rows.
        QTest::newRow("15 cells")
            << true
            << QByteArray(
                   "\xEF\xBB\xBF"
                   R"c("Account ID","Account code","Account name","Account type","Master account type","Inactive","Date","Type","Doc.","Description","Split account","Debit","Credit","Sales tax","Balance")c"
                   "\r\n"
                   R"c(7,"1000","Cash ""main""","Bank","Asset","No","2024-01-01","Opening",,"Opening balance","",0.00,0.00,,100.00)c"
                   "\r\n"
                   R"c(7,"1000","Cash ""main""","Bank","Asset","No","2024-03-31","Invoice",17,"'=SUM(A1)","Sales",1234.50,0.00,12.30,1334.50)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"Opening",,"Carried","",0.00,0.00,,-3.00)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"Journal",,"' -3","",-3.00,0.01,,-6.00)c"
                   "\r\n"
                   R"c(8,"2000","Loans","Liability","Liability","Yes",,"'@Journal",,"')c"
                   "\xC2\xA0"
                   R"c(+1","')c"
                   "\t"
                   R"c(x",0.00,1000000.00,0.00,-1000006.00)c"
                   "\r\n");
    }
    void writesExactBytes() {
        QFETCH(bool, salesTax);
        QFETCH(QByteArray, expected);
        const QByteArray bytes = exportOf(salesTax);
        // Line by line first, for a readable difference.
        QCOMPARE(bytes.split('\n'), expected.split('\n'));
        QCOMPARE(bytes, expected);
    }

    // The file opens in a real spreadsheet: LibreOffice Calc reads it as six rows of the same
    // number of columns and keeps the defused formula as text.
    void opensInCalc() {
        // Empty when soffice is not on the search path; the test is then skipped and doesn't count
        // as a failure.
        const QString office = QStandardPaths::findExecutable(u"soffice"_s);
        if (office.isEmpty())
            QSKIP("LibreOffice Calc is not installed (scripts/check-csv-in-calc.sh installs it)");
        // Declared before the files and the process, so it is destroyed after them and takes the
        // input, the profile and the output with it.
        QTemporaryDir folder;
        QFile file(folder.filePath(u"ledger.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exportOf(true));
        // Closing flushes the data, which has to be on disk before another process reads it.
        file.close();

        QProcess calc;
        // Calc also gets a profile of its own inside this folder, so neither the user's settings
        // nor a LibreOffice that is already open can influence the conversion.
        calc.setWorkingDirectory(folder.path());
        // Comma-separated, quoted by ", UTF-8 (76), from line 1; written back the same way.
        calc.start(office, {u"-env:UserInstallation="_s +
                                QUrl::fromLocalFile(folder.filePath(u"profile"_s)).toString(),
                            u"--headless"_s, u"--infilter=CSV:44,34,76,1"_s, u"--convert-to"_s,
                            u"txt:Text - txt - csv (StarCalc):44,34,76,1"_s, u"--outdir"_s,
                            folder.filePath(u"out"_s), file.fileName()});
        // The limit is two minutes because a first start has to build the new profile. The result
        // is also false when the process can't be started.
        QVERIFY(calc.waitForFinished(120000));
        QCOMPARE(calc.exitCode(), 0);
        QFile converted(folder.filePath(u"out/ledger.txt"_s));
        // An exit code of 0 doesn't prove that a file was written, so a missing one is reported
        // together with Calc's error output.
        QVERIFY2(converted.open(QIODevice::ReadOnly), calc.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(converted.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // One header, two rows for the first account and three for the second. No text in the data
        // holds a line break, so lines and rows agree, and the empty piece after the last line end
        // is dropped.
        QCOMPARE(lines.size(), 6);
        // Calc writes texts back quoted and numbers bare: the amounts were read as numbers.
        QVERIFY2(lines.at(0).startsWith(u"\"Account ID\",\"Account code\",\"Account name\""_s),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(u"\"Opening balance\""_s), qPrintable(lines.at(1)));
        // The apostrophe is still there and the formula was not evaluated. 1234.50 returns as
        // 1234.5 and 0.00 as 0, because Calc writes the value it read and not the original digits.
        QVERIFY2(lines.at(2).contains(u"\"'=SUM(A1)\",\"Sales\",1234.5,0,12.3,1334.5"_s),
                 qPrintable(lines.at(2)));
        // Debit, credit, sales tax and balance of the last row; the sales tax of zero is still a
        // number after the round trip.
        QVERIFY2(lines.at(5).endsWith(u",0,1000000,0,-1000006"_s), qPrintable(lines.at(5)));
    }
};

QTEST_MAIN(GeneralLedgerCsvTest)
#include "tst_general_ledger_csv.moc"
