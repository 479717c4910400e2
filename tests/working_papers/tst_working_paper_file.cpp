/*
 * Checks the working paper file that is built in memory from record lists: its totals, its match
 * with the prior year, its lead sheet tree, and the rules for editing an account row and posting a
 * journal. Small helpers write records as CBOR maps, Rows gathers them, and Rows::make() hands
 * them to the builder, so a test fills in just the lists it cares about. Amounts are whole cents
 * throughout. Refusals arrive as FormatError, which failureOf turns into text, so one comparison
 * covers both a refusal and a success (empty text).
 */
#include <functional>

#include <QTest>

#include "core/api_exception.h"
#include "models/working_papers/working_paper_file.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// The shape of a reference to another record: a nested map that holds its Oid and nothing else.
QCborMap keyed(qint64 oid) {
    return QCborMap{{u"Oid"_s, oid}};
}

// Takes cents and stores them through wpAmountValue, so entry(1, "1000", 10000) is a row with a
// debit of 100.00 and a credit of zero.
WpRecord entry(qint64 oid, const QString& code, qint64 debit = 0, qint64 credit = 0) {
    return WpRecord(QCborMap{{u"Oid"_s, oid},
                             {u"AccountCode"_s, code},
                             {u"DebitAmount"_s, wpAmountValue(debit)},
                             {u"CreditAmount"_s, wpAmountValue(credit)}});
}

// An item without a parent carries an explicit null under ParentItem, whereas line() below leaves
// its missing account out; between them the tests feed both forms of an absent link.
WpRecord item(qint64 oid, std::optional<qint64> parent = std::nullopt) {
    QCborMap map = keyed(oid);
    map.insert(u"ParentItem"_s, parent ? QCborValue(keyed(*parent)) : QCborValue(nullptr));
    return WpRecord(map);
}

// The order of the keys matters: mapping(30, 1, 3) ties entry 1 to lead sheet item 3.
WpRecord mapping(qint64 oid, qint64 entryKey, qint64 itemKey) {
    return WpRecord(QCborMap{
        {u"Oid"_s, oid}, {u"TrialBalanceEntry"_s, keyed(entryKey)}, {u"LeadSheetItem"_s, keyed(itemKey)}});
}

// The default date lies inside the default year of fileRow, so a test that varies the status or
// the lines does not fail on the date.
WpRecord journal(qint64 oid, const QString& status, const QString& date = u"2024-06-30T00:00:00Z"_s) {
    return WpRecord(QCborMap{{u"Oid"_s, oid}, {u"Status"_s, status}, {u"Date"_s, date}});
}

// The journal need not be among Rows::journals: the posting tests add lines for journal 10 and
// pass that journal to validatePosting directly.
WpRecord line(qint64 oid, qint64 journalKey, std::optional<qint64> account, qint64 debit, qint64 credit) {
    QCborMap map{{u"Oid"_s, oid},
                 {u"AdjustedJournalEntry"_s, keyed(journalKey)},
                 {u"DebitAmount"_s, wpAmountValue(debit)},
                 {u"CreditAmount"_s, wpAmountValue(credit)}};
    if (account)
        map.insert(u"Account"_s, keyed(*account));
    return WpRecord(map);
}

// Without a start the key is left out, and the posting window then has to be worked out from the
// year end. Lead sheet 9 is what leadSheetId() is expected to return.
WpRecord fileRow(const QString& yearEnd = u"2024-12-31T00:00:00Z"_s, const QString& start = {}) {
    QCborMap map{{u"Oid"_s, 1}, {u"FinancialYearEndDate"_s, yearEnd}, {u"LeadSheet"_s, keyed(9)}};
    if (!start.isEmpty())
        map.insert(u"FinancialYearStartDate"_s, start);
    return WpRecord(map);
}

// The input of one file, with an ordinary file record by default. The lists stay open to change
// after make(), but a file already built has to be built again to take in a later row.
struct Rows {
    WpRecord record = fileRow();
    QList<WpRecord> entries;
    QList<WpRecord> items;
    QList<WpRecord> mappings;
    QList<WpRecord> journals;
    QList<WpRecord> lines;
    std::optional<WorkingPaperFile> prior;

    WorkingPaperFile make() const {
        return WorkingPaperFileBuilder::make(record, entries, items, mappings, journals, lines, prior);
    }
};

// The FormatError's message; empty when the call succeeds.
QString failureOf(const std::function<void()>& call) {
    // Only FormatError is turned into text; another kind of exception goes on to the test and
    // fails it there.
    try {
        call();
        return {};
    } catch (const FormatError& error) {
        return error.message();
    }
}

// Lines written "account:debit:credit;..." (an account of 0 is none) on journal 10.
QList<WpRecord> linesOf(const QString& spec) {
    QList<WpRecord> lines;
    qint64 oid = 100;
    for (const QString& part : spec.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = part.split(u':');
        const qint64 account = f.at(0).toLongLong();
        lines.append(line(oid++, 10, account ? std::optional<qint64>(account) : std::nullopt,
                          f.at(1).toLongLong(), f.at(2).toLongLong()));
    }
    return lines;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot it is named after, which Qt Test
// then runs once per table row.
class TestWorkingPaperFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The three journals carry the same two lines, so a status wrongly counted would show as a
    // multiple of 2500. Lower-case "posted" does not count: the status is compared with its case.
    void onlyPostedJournalsAdjust() {
        Rows rows;
        rows.entries = {entry(1, u"1000"_s, 10000), entry(2, u"2000"_s, 0, 10000)};
        rows.journals = {journal(10, u"Posted"_s), journal(11, u"Draft"_s), journal(12, u"posted"_s)};
        for (qint64 j : {10, 11, 12}) {
            rows.lines.append(line(j * 10, j, 1, 2500, 0));
            rows.lines.append(line(j * 10 + 1, j, 2, 0, 2500));
        }
        const WorkingPaperFile file = rows.make();
        // Adjustments are signed, debit less credit: 2500 for account 1 and -2500 for account 2.
        // Had the three journals counted, they would be 7500 and -7500.
        QCOMPARE(file.adjustments(), (QMap<qint64, qint64>{{1, 2500}, {2, -2500}}));
        const QList<TrialBalanceTotal> balances = file.balances();
        QCOMPARE(balances.size(), 2);
        QCOMPARE(balances[0].unadjusted() + balances[0].adjustment, qint64(12500));
        QCOMPARE(balances[1].unadjusted() + balances[1].adjustment, qint64(-12500));
        // The file's debit and credit totals come from the entries' own amounts and leave
        // adjustments out, so they stay at 10000 where the adjusted balance is 12500.
        QCOMPARE(file.debit(), qint64(10000));
        QCOMPARE(file.credit(), qint64(10000));
        QCOMPARE(file.leadSheetId(), std::optional<qint64>(9));
        // Lines are listed whatever the journal's status. Journal 11 is a draft, and its first
        // line has key 11 * 10 = 110.
        QCOMPARE(file.linesFor(11).size(), 2);
        QCOMPARE(file.linesFor(11).first().id(), qint64(110));
    }

    // An account of 0 stands for a line without one. The draft row shows that a bad account does
    // no harm until its journal is posted.
    void postedLineNeedsAFileAccount_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<bool>("fails");
        QTest::newRow("posted, another file's entry") << u"Posted"_s << qint64(99) << true;
        QTest::newRow("posted, no account") << u"Posted"_s << qint64(0) << true;
        QTest::newRow("draft, another file's entry") << u"Draft"_s << qint64(99) << false;
    }
    void postedLineNeedsAFileAccount() {
        QFETCH(QString, status);
        QFETCH(qint64, account);
        QFETCH(bool, fails);
        Rows rows;
        rows.entries = {entry(1, u"1000"_s, 100)};
        rows.journals = {journal(10, status)};
        rows.lines = {line(20, 10, 1, 100, 0),
                      line(21, 10, account ? std::optional<qint64>(account) : std::nullopt, 0, 100)};
        const WorkingPaperFile file = rows.make();
        const QString expected = fails ? WorkingPaperFile::invalidAccountMessage() : QString();
        QCOMPARE(failureOf([&] { file.balances(); }), expected);
        // The file has no items here. The posted cases fail all the same, so the account check
        // does not depend on the item asked for, and the draft case shows that an unknown item
        // raises nothing.
        QCOMPARE(failureOf([&] { file.leadTotal(1); }), expected);
    }

    void priorYearRows() {
        Rows prior;
        prior.record = WpRecord(QCborMap{{u"Oid"_s, 50}, {u"FinancialYearEndDate"_s, u"2023-12-31"_s}});
        prior.entries = {entry(51, u"1000a"_s, 30000), entry(52, u"3000"_s, 0, 20000), entry(53, u"X"_s, 100),
                         entry(54, u"x"_s, 200), entry(55, u" 2000"_s, 700)};
        prior.journals = {journal(60, u"Posted"_s)};
        // With these lines account 51 ends the prior year at 30000 + 10000 = 40000, and account 52
        // at -20000 - 10000 = -30000.
        prior.lines = {line(61, 60, 51, 10000, 0), line(62, 60, 52, 0, 10000)};

        Rows rows;
        rows.entries = {entry(1, u"1000A"_s, 500), entry(2, u"2000"_s), entry(3, u"X"_s)};
        rows.prior = prior.make();
        const QList<TrialBalanceTotal> balances = rows.make().balances();

        QStringList codes;
        QList<qint64> keys;
        QList<qint64> priors;
        for (const TrialBalanceTotal& row : balances) {
            codes.append(row.entry.text(u"AccountCode"_s));
            keys.append(row.entry.id());
            priors.append(row.prior);
        }
        // 1000A meets 1000a with its posted adjustment; "X" meets the later of X and x; " 2000" is
        // not "2000"; the prior-only rows follow in the prior year's order.
        QCOMPARE(codes, (QStringList{u"1000A"_s, u"2000"_s, u"X"_s, u"3000"_s, u" 2000"_s}));
        // A row that exists only in the prior year takes its old key negated, 52 becoming -52, so
        // it cannot be taken for one of this year's positive keys.
        QCOMPARE(keys, (QList<qint64>{1, 2, 3, -52, -55}));
        QCOMPARE(priors, (QList<qint64>{40000, 0, 200, -30000, 700}));
        // Such a row has no amounts of its own this year; only its prior column is filled.
        QCOMPARE(balances[3].unadjusted(), qint64(0));
        QCOMPARE(balances[3].adjustment, qint64(0));
    }

    void leadTotalCountsTheSubtree() {
        Rows rows;
        rows.entries = {entry(1, u"1000"_s, 10000), entry(2, u"2000"_s, 0, 3000), entry(3, u"3000"_s, 700)};
        // 1 > 2 > 3, 4 alone, 5 and 6 each other's parent.
        rows.items = {item(1), item(2, 1), item(3, 2), item(4), item(5, 6), item(6, 5), item(7)};
        // Entry 1 hangs on the deepest item, entry 2 one level up and entry 3 on the lone item 4,
        // so a total that stopped at direct children would miss entry 1.
        rows.mappings = {mapping(30, 1, 3), mapping(31, 2, 2), mapping(32, 3, 4)};
        rows.journals = {journal(10, u"Posted"_s)};
        rows.lines = {line(20, 10, 1, 500, 0), line(21, 10, 3, 0, 500)};
        const WorkingPaperFile file = rows.make();
        // Item 1 has no mapping of its own. Item 3 brings 10000 + 500 and item 2 brings -3000,
        // which makes 7500.
        QCOMPARE(file.leadTotal(1), qint64(10000 + 500 - 3000));
        QCOMPARE(file.leadTotal(3), qint64(10500));
        // Entry 3 is 700 less its posted credit of 500.
        QCOMPARE(file.leadTotal(4), qint64(200));
        // Items 5 and 6 point at each other, so the walk must notice items it has already seen;
        // otherwise it would not end.
        QCOMPARE(file.leadTotal(5), qint64(0));
        QCOMPARE(file.leadTotal(7), qint64(0));
    }

    // A key of 0 stands for none: as itemKey an item not yet saved, as parentKey the top level.
    void canParent_data() {
        QTest::addColumn<qint64>("itemKey");
        QTest::addColumn<qint64>("parentKey");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("new item, top level") << qint64(0) << qint64(0) << true;
        QTest::newRow("top level") << qint64(2) << qint64(0) << true;
        QTest::newRow("itself") << qint64(1) << qint64(1) << false;
        // The chain above item 3 runs 3, 2, 1. Hanging 1 under 3 would close it into a loop.
        QTest::newRow("its descendant") << qint64(1) << qint64(3) << false;
        QTest::newRow("not in the file") << qint64(1) << qint64(99) << false;
        // Item 1 is not part of the loop of 5 and 6, but under 5 its chain would not reach a top
        // level, so the move is refused.
        QTest::newRow("a looping chain") << qint64(1) << qint64(5) << false;
        QTest::newRow("unrelated") << qint64(3) << qint64(4) << true;
        QTest::newRow("new item under a deep one") << qint64(0) << qint64(3) << true;
    }
    void canParent() {
        QFETCH(qint64, itemKey);
        QFETCH(qint64, parentKey);
        QFETCH(bool, allowed);
        Rows rows;
        rows.items = {item(1), item(2, 1), item(3, 2), item(4), item(5, 6), item(6, 5)};
        const auto optional = [](qint64 key) {
            return key ? std::optional<qint64>(key) : std::nullopt;
        };
        QCOMPARE(rows.make().canParent(optional(itemKey), optional(parentKey)), allowed);
    }

    // The edited column is both the Oid and the one-based position of the row being changed; 0
    // means a new row.
    void validateSource_data() {
        QTest::addColumn<qint64>("edited");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("debit");
        QTest::addColumn<qint64>("credit");
        QTest::addColumn<QString>("failure");
        const QString unique = u"Account codes must be unique in this annual file."_s;
        const QString both = u"An account row can have a debit or a credit, never both."_s;
        QTest::newRow("spaces") << qint64(0) << u"   "_s << qint64(0) << qint64(0)
                                << u"Enter an account code."_s;
        QTest::newRow("both positive") << qint64(0) << u"4000"_s << qint64(1) << qint64(1) << both;
        QTest::newRow("negative") << qint64(0) << u"4000"_s << qint64(-1) << qint64(0) << both;
        QTest::newRow("zero and zero") << qint64(0) << u"4000"_s << qint64(0) << qint64(0) << QString();
        QTest::newRow("differs in case") << qint64(0) << u"1000a"_s << qint64(1) << qint64(0) << unique;
        // The typed code is trimmed and then compared without regard to case, so " 1000A " meets
        // the stored "1000A".
        QTest::newRow("typed with spaces") << qint64(0) << u" 1000A "_s << qint64(1) << qint64(0) << unique;
        // The row being edited is left out of the search for duplicates, or no row could be saved
        // under its own code.
        QTest::newRow("editing, same code") << qint64(1) << u"1000A"_s << qint64(1) << qint64(0) << QString();
        QTest::newRow("editing into another's")
            << qint64(2) << u"1000A"_s << qint64(1) << qint64(0) << unique;
        // Stored codes are compared as stored: " 2000" is not "2000".
        QTest::newRow("stored with a space") << qint64(0) << u"2000"_s << qint64(1) << qint64(0) << QString();
    }
    void validateSource() {
        QFETCH(qint64, edited);
        QFETCH(QString, code);
        QFETCH(qint64, debit);
        QFETCH(qint64, credit);
        QFETCH(QString, failure);
        Rows rows;
        rows.entries = {entry(1, u"1000A"_s), entry(2, u" 2000"_s)};
        const WorkingPaperFile file = rows.make();
        std::optional<WpRecord> row;
        if (edited)
            row = rows.entries.at(edited - 1);
        QCOMPARE(failureOf([&] { file.validateSource(row, code, debit, credit); }), failure);
    }

    void postingWindow_data() {
        QTest::addColumn<QString>("yearEnd");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("allowed");
        const QString y = u"2024-12-31T00:00:00Z"_s;
        QTest::newRow("first day") << y << QString() << u"2024-01-01T00:00:00Z"_s << true;
        QTest::newRow("last day") << y << QString() << u"2024-12-31T00:00:00Z"_s << true;
        QTest::newRow("day before") << y << QString() << u"2023-12-31T00:00:00Z"_s << false;
        QTest::newRow("day after") << y << QString() << u"2025-01-01T00:00:00Z"_s << false;
        // An offset never moves the day: in UTC this would be 2024-12-30, still inside, but the
        // year end written with an offset would fall a day early.
        QTest::newRow("date with an offset") << y << QString() << u"2024-12-31T00:00:00+05:00"_s << true;
        QTest::newRow("year end with an offset")
            << u"2024-12-31T00:00:00+05:00"_s << QString() << u"2024-12-31T00:00:00Z"_s << true;
        // With no stored start the window opens a year before the year end, plus one day:
        // 2024-02-29 goes back to 2023-02-28 and on to 2023-03-01.
        QTest::newRow("leap year end") << u"2024-02-29"_s << QString() << u"2023-03-01"_s << true;
        QTest::newRow("leap year end, before") << u"2024-02-29"_s << QString() << u"2023-02-28"_s << false;
        // The order of those two steps shows here: 2025-02-28 gives 2024-02-28, then 2024-02-29.
        // Adding the day first would give 2024-03-01 and shut out the leap day.
        QTest::newRow("after a leap year") << u"2025-02-28"_s << QString() << u"2024-02-29"_s << true;
        QTest::newRow("after a leap year, before")
            << u"2025-02-28"_s << QString() << u"2024-02-28"_s << false;
        // The window worked out from the year end would open on 2024-01-01 and admit this date;
        // the stored start of 2024-07-01 replaces it.
        QTest::newRow("stored start wins") << y << u"2024-07-01"_s << u"2024-03-01"_s << false;
        QTest::newRow("stored start included") << y << u"2024-07-01"_s << u"2024-07-01"_s << true;
    }
    void postingWindow() {
        QFETCH(QString, yearEnd);
        QFETCH(QString, start);
        QFETCH(QString, date);
        QFETCH(bool, allowed);
        Rows rows;
        rows.record = fileRow(yearEnd, start);
        rows.entries = {entry(1, u"1000"_s), entry(2, u"2000"_s)};
        // Two sound, balanced lines, so that the date is the one thing that can fail.
        rows.lines = linesOf(u"1:100:0;2:0:100"_s);
        const WorkingPaperFile file = rows.make();
        QCOMPARE(failureOf([&] { file.validatePosting(journal(10, u"Draft"_s, date)); }),
                 allowed ? QString() : u"The journal date must be within the financial year."_s);
    }

    void postingLines_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("failure");
        const QString each =
            u"Each line needs an account from this file and exactly one positive debit or credit."_s;
        const QString totals = u"Positive debit and credit totals must be equal before posting."_s;
        QTest::newRow("balanced") << u"1:10000:0;2:0:10000"_s << QString();
        QTest::newRow("one line") << u"1:10000:0"_s << u"Save at least two journal lines before posting."_s;
        // The totals differ as well, 100 against 200, yet the message is about the line: lines are
        // checked before totals.
        QTest::newRow("both sides") << u"1:100:100;2:0:100"_s << each;
        QTest::newRow("neither side") << u"1:10000:0;2:0:0"_s << each;
        // Zero equals zero, so the totals alone would let this through.
        QTest::newRow("two zero lines") << u"1:0:0;2:0:0"_s << each;
        QTest::newRow("no account") << u"1:100:0;0:0:100"_s << each;
        QTest::newRow("another file's account") << u"1:100:0;99:0:100"_s << each;
        QTest::newRow("100.00 and 99.99") << u"1:10000:0;2:0:9999"_s << totals;
    }
    void postingLines() {
        QFETCH(QString, lines);
        QFETCH(QString, failure);
        Rows rows;
        rows.entries = {entry(1, u"1000"_s), entry(2, u"2000"_s)};
        rows.lines = linesOf(lines);
        // If this cent were counted, the balanced case would stand at 10001 against 10000, and the
        // single line would pass as two.
        rows.lines.append(line(500, 11, 1, 1, 0)); // another journal's line
        const WorkingPaperFile file = rows.make();
        QCOMPARE(failureOf([&] { file.validatePosting(journal(10, u"Draft"_s)); }), failure);
        // The date is checked before the lines: without one, even the cases with faulty lines give
        // the date message.
        QCOMPARE(failureOf([&] { file.validatePosting(journal(10, u"Draft"_s, QString())); }),
                 u"Enter a journal date."_s);
    }

    // One amount is at most 2^53 - 1 cents, but 1025 of them pass 64 bits.
    void sumsOverflow() {
        const QString large = wpAmountTooLargeMessage();
        Rows rows;
        for (qint64 i = 1; i <= 1100; ++i) {
            rows.entries.append(entry(i, QString::number(i), wpMaxCents));
            // With every entry mapped to item 1, its lead total runs into the same limit as the
            // file's debit.
            rows.mappings.append(mapping(5000 + i, i, 1));
        }
        rows.items = {item(1)};
        QCOMPARE(failureOf([&] { rows.make().debit(); }), large);
        QCOMPARE(failureOf([&] { rows.make().leadTotal(1); }), large);

        Rows credits;
        credits.entries = {entry(1, u"1"_s, 0, wpMaxCents)};
        for (qint64 i = 1; i <= 1100; ++i)
            credits.entries.append(entry(i + 1, QString::number(i + 1), 0, wpMaxCents));
        QCOMPARE(failureOf([&] { credits.make().credit(); }), large);

        Rows journals;
        journals.entries = {entry(1, u"1000"_s), entry(2, u"2000"_s)};
        journals.journals = {journal(10, u"Posted"_s)};
        // Even steps debit account 1 and odd steps credit account 2, 550 lines each, which still
        // fits. The debits added below bring account 1 to 1651 times the largest amount, past 64
        // bits.
        for (qint64 i = 0; i < 1100; ++i)
            journals.lines.append(
                line(100 + i, 10, i % 2 + 1, i % 2 ? 0 : wpMaxCents, i % 2 ? wpMaxCents : 0));
        journals.lines.append(line(9000, 10, 1, wpMaxCents, 0));
        for (qint64 i = 0; i < 1100; ++i)
            journals.lines.append(line(10000 + i, 10, 1, wpMaxCents, 0));
        const WorkingPaperFile file = journals.make();
        QCOMPARE(failureOf([&] { file.adjustments(); }), large);
        QCOMPARE(failureOf([&] { file.balances(); }), large);
        QCOMPARE(failureOf([&] { file.validatePosting(journal(10, u"Draft"_s)); }), large);

        // The prior year's adjusted balance: its own amount plus an adjustment near the limit.
        Rows prior;
        prior.record = WpRecord(QCborMap{{u"Oid"_s, 50}});
        prior.entries = {entry(51, u"1000"_s, wpMaxCents), entry(52, u"2000"_s)};
        prior.journals = {journal(60, u"Posted"_s)};
        // 1023 lines and the entry's own amount make 1024 times 2^53 - 1, which is 2^63 - 1024 and
        // just fits.
        for (qint64 i = 0; i < 1023; ++i)
            prior.lines.append(line(100 + i, 60, 51, wpMaxCents, 0));
        Rows current;
        current.prior = prior.make();
        QCOMPARE(failureOf([&] { current.make().balances(); }), QString());
        // The adjustment alone is now 1024 amounts and still fits; adding the entry's own makes
        // 1025 and overflows, so that last addition has to be checked too.
        prior.lines.append(line(5000, 60, 51, wpMaxCents, 0));
        current.prior = prior.make();
        QCOMPARE(failureOf([&] { current.make().balances(); }), large);
    }
};

QTEST_GUILESS_MAIN(TestWorkingPaperFile)
#include "tst_working_paper_file.moc"
