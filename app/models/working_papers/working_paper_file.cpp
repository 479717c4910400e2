/*
 * Computes balances, lead sheet totals and posting checks for one annual file from its flat lists
 * of records, which refer to each other by numeric key. Amounts are signed cents, debit minus
 * credit, and sums go through overflow-checked helpers that throw. Posted journals feed
 * adjustments, adjustments and the prior file feed balances, and leadTotal adds up the balances
 * mapped to an item and its descendants. Nothing is cached, so each call works from the records
 * again. The validate methods return normally when the input is acceptable and throw FormatError
 * with the first problem.
 */
#include "models/working_papers/working_paper_file.h"

#include <algorithm>

#include <QHash>
#include <QSet>
#include <QtNumeric>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Sums of many amounts can pass 64 bits, even though one amount never does.
qint64 add(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        throw FormatError(wpAmountTooLargeMessage());
    return sum;
}

// Values of opposite sign can overflow here just as equal signs can in add, and signed overflow is
// undefined in C++.
qint64 subtract(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (qSubOverflow(a, b, &difference))
        throw FormatError(wpAmountTooLargeMessage());
    return difference;
}

qint64 adjusted(const TrialBalanceTotal& row) {
    return add(row.unadjusted(), row.adjustment);
}

// Records without a key are left out, so the set can be smaller than the list.
QSet<qint64> keysOf(const QList<WpRecord>& rows) {
    QSet<qint64> keys;
    keys.reserve(rows.size());
    for (const WpRecord& row : rows) {
        if (const std::optional<qint64> key = row.key())
            keys.insert(*key);
    }
    return keys;
}

const QString debitField = u"DebitAmount"_s;
const QString creditField = u"CreditAmount"_s;

} // namespace

// Debit is positive and credit negative: a credit of 25000 cents alone gives -25000.
qint64 TrialBalanceTotal::unadjusted() const {
    return subtract(entry.cents(debitField), entry.cents(creditField));
}

WorkingPaperFile WorkingPaperFileBuilder::make(WpRecord record, QList<WpRecord> entries,
                                               QList<WpRecord> items, QList<WpRecord> mappings,
                                               QList<WpRecord> journals, QList<WpRecord> lines,
                                               std::optional<WorkingPaperFile> prior) {
    WorkingPaperFile file;
    file.m_record = std::move(record);
    file.m_entries = std::move(entries);
    file.m_items = std::move(items);
    file.m_mappings = std::move(mappings);
    file.m_journals = std::move(journals);
    file.m_lines = std::move(lines);
    // A file cannot hold another file by value inside itself, so the prior one sits behind a
    // pointer to const. It may have a prior file too, which makes a chain.
    if (prior)
        file.m_prior = std::make_shared<const WorkingPaperFile>(std::move(*prior));
    return file;
}

QString WorkingPaperFile::invalidAccountMessage() {
    return u"A posted journal has an invalid account. Refresh this file."_s;
}

qint64 WorkingPaperFile::debit() const {
    qint64 sum = 0;
    for (const WpRecord& entry : m_entries)
        sum = add(sum, entry.cents(debitField));
    return sum;
}

qint64 WorkingPaperFile::credit() const {
    qint64 sum = 0;
    for (const WpRecord& entry : m_entries)
        sum = add(sum, entry.cents(creditField));
    return sum;
}

std::optional<qint64> WorkingPaperFile::leadSheetId() const {
    return m_record.refKey(u"LeadSheet"_s);
}

// Net posted amount for each account key, debit positive. Lines of 300 debit and 120 credit on one
// account give 180. Accounts without posted lines have no entry, which callers read as 0.
QMap<qint64, qint64> WorkingPaperFile::adjustments() const {
    QSet<qint64> posted;
    for (const WpRecord& journal : m_journals) {
        const std::optional<qint64> key = journal.key();
        if (key && journal.text(u"Status"_s) == u"Posted"_s)
            posted.insert(*key);
    }
    const QSet<qint64> entryKeys = keysOf(m_entries);
    QMap<qint64, qint64> result;
    for (const WpRecord& line : m_lines) {
        const std::optional<qint64> journal = line.refKey(u"AdjustedJournalEntry"_s);
        // Lines of unposted journals are skipped before the account check, so an unfinished
        // journal with a bad account does not stop the balances.
        if (!journal || !posted.contains(*journal))
            continue;
        const std::optional<qint64> account = line.refKey(u"Account"_s);
        if (!account || !entryKeys.contains(*account))
            throw FormatError(invalidAccountMessage());
        const qint64 net = subtract(line.cents(debitField), line.cents(creditField));
        // Indexing creates a missing account with 0, so its first line needs no special case.
        qint64& held = result[*account];
        held = add(held, net);
    }
    return result;
}

// Returns one row for each own entry in file order, then rows for accounts found only in the prior
// file. The prior file's balances are computed by the same method, down to the file that has none.
// leadTotal relies on the own entries coming first.
QList<TrialBalanceTotal> WorkingPaperFile::balances() const {
    const QMap<qint64, qint64> adjustment = adjustments();

    // Prior rows by lower-case code, untrimmed, in insertion order; a later duplicate takes the
    // first one's place.
    QList<std::optional<TrialBalanceTotal>> priorRows;
    QHash<QString, qsizetype> priorIndex;
    if (m_prior) {
        for (TrialBalanceTotal& row : m_prior->balances()) {
            const QString code = row.entry.text(u"AccountCode"_s).toLower();
            const auto found = priorIndex.constFind(code);
            if (found != priorIndex.constEnd()) {
                priorRows[*found] = std::move(row);
            } else {
                priorIndex.insert(code, priorRows.size());
                priorRows.append(std::move(row));
            }
        }
    }

    QList<TrialBalanceTotal> rows;
    rows.reserve(m_entries.size() + priorRows.size());
    for (const WpRecord& entry : m_entries) {
        TrialBalanceTotal row{.entry = entry};
        if (const std::optional<qint64> key = entry.key())
            row.adjustment = adjustment.value(*key, 0);
        const auto found = priorIndex.constFind(entry.text(u"AccountCode"_s).toLower());
        if (found != priorIndex.constEnd()) {
            // The prior figure includes that file's posted adjustments: 1000 with an adjustment of
            // -200 is carried over as 800.
            row.prior = adjusted(*priorRows[*found]);
            // The emptied slot marks the prior row as used, so it is not listed again below. It
            // must be cleared before the erase, which invalidates `found`. Once erased, the code
            // gives its prior amount to one entry only.
            priorRows[*found].reset();
            priorIndex.erase(found);
        }
        rows.append(std::move(row));
    }
    for (const std::optional<TrialBalanceTotal>& left : priorRows) {
        if (!left)
            continue;
        // A copy of the prior record keeps its code and other fields. Its amounts are zeroed so
        // that the row has no balance in this file and shows only the prior figure.
        QCborMap json = left->entry.json();
        json.insert(u"Oid"_s, -left->entry.key().value_or(0));
        json.insert(debitField, 0);
        json.insert(creditField, 0);
        rows.append(TrialBalanceTotal{.entry = WpRecord(json), .adjustment = 0, .prior = adjusted(*left)});
    }
    return rows;
}

// Includes entries mapped to the item itself as well as to its descendants, with adjustments
// applied.
qint64 WorkingPaperFile::leadTotal(qint64 itemKey) const {
    // The subtree through a map of children: each item is reached once, even in a loop.
    QMultiHash<qint64, qint64> children;
    for (const WpRecord& item : m_items) {
        const std::optional<qint64> key = item.key();
        const std::optional<qint64> parent = item.refKey(u"ParentItem"_s);
        if (key && parent)
            children.insert(*parent, *key);
    }
    QSet<qint64> subtree{itemKey};
    QList<qint64> waiting{itemKey};
    while (!waiting.isEmpty()) {
        const qint64 next = waiting.takeLast();
        // A multi-hash keeps equal keys next to each other, so the loop ends at the first
        // different key.
        for (auto it = children.constFind(next); it != children.constEnd() && it.key() == next; ++it) {
            if (!subtree.contains(it.value())) {
                subtree.insert(it.value());
                waiting.append(it.value());
            }
        }
    }

    // A set of entries and not a sum over mappings: an entry mapped to both a parent and its child
    // counts once.
    QSet<qint64> mapped;
    for (const WpRecord& mapping : m_mappings) {
        const std::optional<qint64> item = mapping.refKey(u"LeadSheetItem"_s);
        const std::optional<qint64> entry = mapping.refKey(u"TrialBalanceEntry"_s);
        if (item && entry && subtree.contains(*item))
            mapped.insert(*entry);
    }

    const QList<TrialBalanceTotal> rows = balances();
    qint64 total = 0;
    // Prior-only rows come after the file's own entries and never count.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const std::optional<qint64> key = rows[i].entry.key();
        if (key && mapped.contains(*key))
            total = add(total, adjusted(rows[i]));
    }
    return total;
}

// Tells whether the item can be placed under the parent without making a loop, by walking from the
// parent to the top. With 3 under 2 and 2 under 1, moving 1 under 3 walks 3, 2, 1 and is refused,
// while moving 3 under 1 is allowed. No parent means top level and is fine, and a new item passes
// no key.
bool WorkingPaperFile::canParent(std::optional<qint64> itemKey, std::optional<qint64> parentKey) const {
    if (!parentKey)
        return true;
    QHash<qint64, std::optional<qint64>> parentOf;
    for (const WpRecord& item : m_items) {
        if (const std::optional<qint64> key = item.key())
            parentOf.insert(*key, item.refKey(u"ParentItem"_s));
    }
    QSet<qint64> walked;
    qint64 current = *parentKey;
    while (true) {
        if (itemKey && current == *itemKey)
            return false;
        // Stops on a loop already in the stored items that does not contain this item. Without it
        // the walk would not end.
        if (walked.contains(current))
            return false;
        walked.insert(current);
        const auto found = parentOf.constFind(current);
        // A parent key that matches no item is refused, unlike a known item without a parent,
        // which is the top and ends the walk with success.
        if (found == parentOf.constEnd())
            return false;
        if (!*found)
            return true;
        current = **found;
    }
}

QList<WpRecord> WorkingPaperFile::linesFor(qint64 journalKey) const {
    QList<WpRecord> result;
    for (const WpRecord& line : m_lines) {
        // A line without a journal reference is an empty optional, which never equals a key.
        if (line.refKey(u"AdjustedJournalEntry"_s) == journalKey)
            result.append(line);
    }
    return result;
}

// Checks an account row before it is saved. Zero on both sides is accepted, and codes are compared
// without case, so "a10" clashes with "A10".
void WorkingPaperFile::validateSource(const std::optional<WpRecord>& edited, const QString& code,
                                      qint64 debit, qint64 credit) const {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        throw FormatError(u"Enter an account code."_s);
    if (debit < 0 || credit < 0 || (debit > 0 && credit > 0))
        throw FormatError(u"An account row can have a debit or a credit, never both."_s);
    const QString lower = trimmed.toLower();
    const std::optional<qint64> editedKey = edited ? edited->key() : std::nullopt;
    for (const WpRecord& entry : m_entries) {
        // The edited row may keep its own code. The test for a key comes first because two empty
        // optionals are equal, which would let entries without a key escape the check.
        if (editedKey && entry.key() == editedKey)
            continue;
        if (entry.text(u"AccountCode"_s).toLower() == lower)
            throw FormatError(u"Account codes must be unique in this annual file."_s);
    }
}

void WorkingPaperFile::validatePosting(const WpRecord& journal) const {
    const std::optional<QDate> date = journal.date(u"Date"_s);
    const std::optional<QDate> yearEnd = m_record.date(u"FinancialYearEndDate"_s);
    if (!date || !yearEnd)
        throw FormatError(u"Enter a journal date."_s);
    std::optional<QDate> start = m_record.date(u"FinancialYearStartDate"_s);
    if (!start) {
        // The calendar has no year 0.
        const int year = yearEnd->year() == 1 ? -1 : yearEnd->year() - 1;
        // Without a start date the year begins the day after the same date one year earlier. The
        // day is cut to the length of that month: an end of 2024-02-29 gives 2023-02-28 and so a
        // start of 2023-03-01.
        const int day = std::min(yearEnd->day(), QDate(year, yearEnd->month(), 1).daysInMonth());
        start = QDate(year, yearEnd->month(), day).addDays(1);
    }
    const QString written = wpDate(*date);
    // Both ends of the year are allowed dates.
    if (written < wpDate(*start) || written > wpDate(*yearEnd))
        throw FormatError(u"The journal date must be within the financial year."_s);

    const std::optional<qint64> key = journal.key();
    // A journal that has no key yet has no lines and fails the count below.
    const QList<WpRecord> lines = key ? linesFor(*key) : QList<WpRecord>();
    if (lines.size() < 2)
        throw FormatError(u"Save at least two journal lines before posting."_s);
    const QSet<qint64> entryKeys = keysOf(m_entries);
    qint64 debits = 0;
    qint64 credits = 0;
    for (const WpRecord& line : lines) {
        const qint64 debit = line.cents(debitField);
        const qint64 credit = line.cents(creditField);
        const std::optional<qint64> account = line.refKey(u"Account"_s);
        // The two comparisons are equal when both sides are positive and also when neither is, so
        // one test refuses both cases.
        if ((debit > 0) == (credit > 0) || !account || !entryKeys.contains(*account))
            throw FormatError(
                u"Each line needs an account from this file and exactly one positive debit or credit."_s);
        debits = add(debits, debit);
        credits = add(credits, credit);
    }
    if (debits != credits || debits <= 0)
        throw FormatError(u"Positive debit and credit totals must be equal before posting."_s);
}

} // namespace app
