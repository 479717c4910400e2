/*
 * Reads a trial balance answer into checked rows of whole cents and writes such a draft back as a
 * map. fromJson finds the row list, checks the date, then takes the rows one by one, and last
 * compares the running totals with the reported ones. Rows are unique by code regardless of case,
 * except that retained earnings rows sharing a code are merged into one net row and flagged. A
 * bare list has no date or totals, so those checks apply only to the map form. The draft is
 * returned only after every check has passed.
 */
#include "models/working_papers/trial_balance_draft.h"

#include <QCborArray>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"
#include "models/working_papers/wp_record.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A key as written, then with a lower-case first letter; null counts as absent.
QCborValue field(const QCborMap& map, std::initializer_list<QString> keys) {
    // The order of the keys is their priority: the first one with a value wins, even if that value
    // later proves to be of the wrong kind.
    for (const QString& key : keys) {
        const QCborValue value = accountingField(map, key);
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QCborValue(QCborValue::Undefined);
}

bool present(const QCborValue& value) {
    return !value.isUndefined() && !value.isNull();
}

} // namespace

// Sums the kept rows, so merged retained earnings count with their net amount and not with the
// amounts first read.
qint64 TrialBalanceDraft::debit() const {
    qint64 sum = 0;
    for (const TrialBalanceDraftRow& row : m_rows)
        sum += row.debit;
    return sum;
}

qint64 TrialBalanceDraft::credit() const {
    qint64 sum = 0;
    for (const TrialBalanceDraftRow& row : m_rows)
        sum += row.credit;
    return sum;
}

// The match is case-sensitive and at the start of the code. The retained earnings code has a
// different prefix and does not count.
bool TrialBalanceDraft::usesGeneratedCodes() const {
    for (const TrialBalanceDraftRow& row : m_rows) {
        if (row.accountCode.startsWith(generatedCodePrefix))
            return true;
    }
    return false;
}

// Writes keys that fromJson looks up first, without totals. The flag has to be written, because a
// merged row no longer shows that it came from several.
QCborMap TrialBalanceDraft::toJson() const {
    QCborArray rows;
    for (const TrialBalanceDraftRow& row : m_rows) {
        rows.append(QCborMap{{u"AccountCode"_s, row.accountCode},
                             {u"AccountName"_s, row.accountName},
                             {u"Debit"_s, wpAmount(row.debit)},
                             {u"Credit"_s, wpAmount(row.credit)}});
    }
    return QCborMap{{u"Date"_s, accountingDate(m_date)},
                    {u"Rows"_s, rows},
                    {u"CombinedRetainedEarnings"_s, m_combinedRetainedEarnings}};
}

TrialBalanceDraft TrialBalanceDraft::fromJson(const QCborValue& answer, const QDate& date,
                                              const QList<LedgerAccount>& /*accounts*/) {
    const QCborMap object = answer.isMap() ? answer.toMap() : QCborMap();
    // An answer that is not a map is taken as the list itself, and the array check below refuses
    // it if it is anything else.
    const QCborValue list =
        answer.isMap() ? field(object, {u"Rows"_s, u"Accounts"_s, u"Items"_s, u"Value"_s}) : answer;
    if (!list.isArray())
        throw FormatError(u"Quorvane returned an invalid trial balance."_s);
    const QCborArray items = list.toArray();
    if (items.isEmpty() || items.size() > 50000)
        throw FormatError(u"The trial balance must contain 1–50,000 accounts."_s);

    if (answer.isMap()) {
        const QCborValue dateValue = field(object, {u"Date"_s});
        // A missing date is accepted and the requested one is used. A date that is present must be
        // readable and equal to it.
        if (present(dateValue)) {
            const QString text = accounting_fields::text(dateValue).trimmed();
            QDate reported = QDate::fromString(text, Qt::ISODate);
            if (!reported.isValid()) {
                // An instant keeps its own calendar date, whatever its offset.
                static const QRegularExpression instant(u"^(\\d{4}-\\d{2}-\\d{2})T"_s);
                // The date part is taken from the text and not from a converted time:
                // 2024-03-31T23:30:00-05:00 stays 31 March, although it is already 1 April in UTC.
                // The full parse only proves that the instant is real.
                const QRegularExpressionMatch match = instant.match(text);
                if (match.hasMatch() && QDateTime::fromString(text, Qt::ISODateWithMs).isValid())
                    reported = QDate::fromString(match.captured(1), Qt::ISODate);
            }
            if (!reported.isValid() || reported != date)
                throw FormatError(
                    u"Quorvane returned a trial balance for a different date. Please reload the draft."_s);
        }
    }

    TrialBalanceDraft draft;
    draft.m_date = date;
    // Holds row positions and not pointers, since appending to the rows can move them in memory.
    QHash<QString, qsizetype> byCode;
    qint64 totalDebit = 0;
    qint64 totalCredit = 0;
    for (const QCborValue& item : items) {
        if (!item.isMap())
            throw FormatError(u"The trial balance contains an invalid account."_s);
        const QCborMap row = item.toMap();
        const QCborValue codeValue = field(row, {u"AccountCode"_s, u"Code"_s});
        QString code = present(codeValue) ? accounting_fields::text(codeValue).trimmed() : QString();
        const QString name = accounting_fields::text(field(row, {u"AccountName"_s})).trimmed();
        const QCborValue account = field(row, {u"AccountOid"_s});
        if (present(account)) {
            // Rows that name an account need the chart of accounts, which a map form does not carry.
            static const QRegularExpression key(u"^\\d+$"_s);
            const QString keyText = accounting_fields::text(account).trimmed();
            bool ok = false;
            // `ok` stays false when the text is not all digits, and toLongLong clears it on
            // overflow, so both end in the invalid ID message. Zero is refused by the lower bound.
            const qint64 oid = key.match(keyText).hasMatch() ? keyText.toLongLong(&ok) : 0;
            if (!ok || oid < 1)
                throw FormatError(u"Trial balance account \""_s + name + u"\" has an invalid account ID."_s);
            throw FormatError(u"Trial balance account \""_s + name + u"\" (ID "_s + QString::number(oid) +
                              u") is missing from the chart of accounts. Please reload the draft."_s);
        }
        const QCborValue debitValue = field(row, {u"Debit"_s, u"DebitBalance"_s, u"DebitAmount"_s});
        const QCborValue creditValue = field(row, {u"Credit"_s, u"CreditBalance"_s, u"CreditAmount"_s});
        const qint64 debit = wpCents(debitValue);
        const qint64 credit = wpCents(creditValue);
        const bool retained = name.toLower() == u"retained earnings"_s;
        // Retained earnings may come without a code and get the fixed one. This must come before
        // the empty-code check, which would otherwise refuse the row, and it lets several such
        // rows meet under one code.
        if (code.isEmpty() && retained)
            code = retainedEarningsCode;

        if (code.isEmpty())
            throw FormatError(u"Trial balance account \""_s + name +
                              u"\" has no account code. Set its code in Quorvane before importing."_s);
        if (name.isEmpty())
            throw FormatError(u"Trial balance account \""_s + code + u"\" has no name."_s);
        // Exactly 100 is still allowed. The size counts UTF-16 units, so a character outside the
        // basic plane counts as two.
        if (code.size() > 100 || name.size() > 100)
            throw FormatError(u"Trial balance account \""_s + code +
                              u"\" has a code or name longer than 100 characters."_s);
        if (debit > 0 && credit > 0)
            throw FormatError(
                u"Trial balance account \""_s + code + u" · "_s + name +
                u"\" has both a debit and a credit. Review the source balance before importing."_s);

        // "A10" and "a10" are the same account here, while the row keeps the code as written.
        const QString rowKey = code.toLower();
        const auto found = byCode.constFind(rowKey);
        if (found == byCode.constEnd()) {
            byCode.insert(rowKey, draft.m_rows.size());
            draft.m_rows.append({code, name, debit, credit});
        } else {
            TrialBalanceDraftRow& earlier = draft.m_rows[*found];
            // Both rows must be named retained earnings. A shared code alone is a duplicate and
            // fails the draft.
            if (!retained || earlier.accountName.toLower() != u"retained earnings"_s)
                throw FormatError(u"Account code \""_s + code +
                                  u"\" occurs more than once in the trial balance."_s);
            // Merges into one side: an earlier debit of 500 and a new credit of 800 give -300,
            // stored as debit 0 and credit 300. The code and name are those of the later row, and
            // a third such row is netted against this result.
            const qint64 net = earlier.debit - earlier.credit + debit - credit;
            earlier = {code, name, net > 0 ? net : 0, net < 0 ? -net : 0};
            draft.m_combinedRetainedEarnings = true;
        }
        // Totals add the amounts as read, before netting, because reported totals cover the source
        // rows. In the 500 and 800 example they are 500 and 800, although the draft itself then
        // holds only a credit of 300.
        totalDebit += debit;
        totalCredit += credit;
    }

    if (answer.isMap()) {
        const QCborValue reportedDebit = field(object, {u"TotalDebit"_s, u"DebitTotal"_s});
        const QCborValue reportedCredit = field(object, {u"TotalCredit"_s, u"CreditTotal"_s});
        if ((present(reportedDebit) && wpCents(reportedDebit) != totalDebit) ||
            (present(reportedCredit) && wpCents(reportedCredit) != totalCredit))
            throw FormatError(
                u"The trial balance accounts do not match the reported totals. Please reload the draft."_s);
        // Can only switch the flag on. A false or missing value leaves what the merging above
        // found.
        if (field(object, {u"CombinedRetainedEarnings"_s}).isTrue())
            draft.m_combinedRetainedEarnings = true;
    }
    return draft;
}

} // namespace app
