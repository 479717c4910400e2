/*
 * Converts between the loosely typed CBOR values of a working papers row and the strict forms the
 * program works with: text, 64-bit keys, whole cents and calendar dates. WpRecord looks a field up
 * in its map and hands the value to the free functions, so a JSON number and the same number held
 * as text pass the same amount rules. Unreadable amounts throw FormatError, while unreadable keys
 * and dates come back as an empty optional, which id() turns into an exception. On the way out,
 * cents become display text or a JSON number without losing a cent.
 */
#include "models/working_papers/wp_record.h"

#include <cmath>
#include <stdexcept>

#include <QCborArray>
#include <QRegularExpression>

#include "core/api_exception.h"
#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Matched against the whole text; ASCII digits only ("\d" could take other scripts' digits).
const QRegularExpression& amountPattern() {
    // At least one digit must stand before the point and one or two after it: "12" and "12.5"
    // match, while "12.", ".5", "1.234", "-1" and "1,000" do not.
    static const QRegularExpression pattern(u"\\A([0-9]+)(?:\\.([0-9]{1,2}))?\\z"_s);
    return pattern;
}

// The amount pattern has no exponent form, so plain digits are what let a large double be read
// back as an amount.
QString decimalText(double number) {
    // Infinity and NaN become words here, which the amount pattern later rejects.
    if (!std::isfinite(number))
        return QString::number(number);
    // Plain digits, never an exponent; a whole value keeps ".0" so it reads as a decimal.
    QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text.append(u".0"_s);
    return text;
}

} // namespace

QString wpAmountFormatMessage() {
    return u"Enter a finite amount with at most two decimal places."_s;
}

QString wpAmountTooLargeMessage() {
    return u"This amount is too large."_s;
}

const QStringList& wpEntitySets() {
    static const QStringList sets{u"WorkingPapers"_s,        u"TrialBalanceEntries"_s,     u"LeadSheet"_s,
                                  u"LeadSheetItems"_s,       u"LeadSheetCategory"_s,       u"Mapping"_s,
                                  u"MappedAccounts"_s,       u"WorkpaperProcedure"_s,      u"ReviewIssue"_s,
                                  u"AdjustedJournalEntry"_s, u"AdjustedJournalEntryLine"_s};
    return sets;
}

QString wpText(const QCborValue& value) {
    switch (value.type()) {
    case QCborValue::String:
        return value.toString();
    case QCborValue::Integer:
        return QString::number(value.toInteger());
    case QCborValue::Double:
        return decimalText(value.toDouble());
    case QCborValue::True:
        return u"true"_s;
    case QCborValue::False:
        return u"false"_s;
    case QCborValue::Null:
    case QCborValue::Undefined:
        return {};
    case QCborValue::Array:
    case QCborValue::Map:
        return json_text::writeText(value);
    default:
        // An exact decimal (wpAmountValue's large form) reads as its digits.
        if (value.isTag() && value.tag() == QCborTag(QCborKnownTags::Decimal)) {
            try {
                return json_text::writeText(value);
            } catch (const FormatError&) {
                return {};
            }
        }
        // Other kinds, such as byte arrays, have no text form. As amounts they fail, because empty
        // text does not match the pattern.
        return {};
    }
}

std::optional<qint64> wpKey(const QCborValue& value) {
    if (value.isInteger())
        return value.toInteger();
    if (!value.isDouble())
        return std::nullopt;
    // The fraction goes first, so 7.9 gives key 7 and -0.5 gives key 0. The range test below must
    // come before the cast, since converting an out-of-range double to an integer is undefined.
    const double number = std::trunc(value.toDouble());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

// Reads the units and the fraction as separate integers, so no rounding can occur: "12.5" gives 12
// and 50, hence 1250 cents.
qint64 wpCents(const QString& text) {
    const QRegularExpressionMatch match = amountPattern().match(text.trimmed());
    if (!match.hasMatch())
        throw FormatError(wpAmountFormatMessage());
    QStringView whole = match.capturedView(1);
    // Leading zeros must not count towards the length limit below. One digit is kept, so "000"
    // still reads as 0.
    while (whole.size() > 1 && whole.front() == u'0')
        whole = whole.sliced(1);
    // Sixteen digits fit in 64 bits; anything longer is far beyond the largest amount.
    if (whole.size() > 16)
        throw FormatError(wpAmountTooLargeMessage());
    const qint64 units = whole.toLongLong();
    // Padding on the right makes ".5" fifty cents and not five; an absent fraction becomes "00".
    const qint64 fraction = match.captured(2).leftJustified(2, u'0').toLongLong();
    // Tests the limit before the sum is built. With 90071992547409 units, a fraction of 91 is
    // exactly wpMaxCents and passes; with 92 the right side drops to 90071992547408 and the amount
    // is refused.
    if (units > (wpMaxCents - fraction) / 100)
        throw FormatError(wpAmountTooLargeMessage());
    return units * 100 + fraction;
}

// A null or missing value fails with the format message here, unlike in WpRecord::cents, which
// takes it as 0 before calling.
qint64 wpCents(const QCborValue& value) {
    if (value.isNull() || value.isUndefined())
        return wpCents(u"null"_s);
    return wpCents(wpText(value));
}

QString wpAmount(qint64 cents) {
    // Unsigned, so the most negative value has a magnitude too.
    const quint64 magnitude = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    // The sign is written separately because -5 / 100 is 0 and would lose it. The padding keeps
    // 105 cents as "1.05" and not "1.5".
    return (cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}

QCborValue wpAmountValue(qint64 cents) {
    constexpr qint64 exactBelow = 1000000000000000; // 10^15 cents: 15 significant digits
    if (cents > -exactBelow && cents < exactBelow)
        return QCborValue(double(cents) / 100.0);
    // The pair is exponent and mantissa, so the value is cents times 10^-2. wpText has a branch
    // that reads this form back.
    return QCborValue(QCborKnownTags::Decimal, QCborArray{-2, cents});
}

QString wpDate(QDate date) {
    // Padding gives 2024-03-05 for 5 March, the shape WpRecord::date expects. An invalid QDate has
    // 0 in each field and gives "0000-00-00", which date() does not accept.
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString wpApiDate(QDate date) {
    return wpDate(date) + u"T00:00:00Z"_s;
}

QString wpInstant(const QDateTime& now) {
    return now.toUTC().toString(Qt::ISODateWithMs);
}

QString WpRecord::text(const QString& field) const {
    return wpText(m_json.value(field));
}

qint64 WpRecord::cents(const QString& field) const {
    const QCborValue value = m_json.value(field);
    // An absent field arrives as Undefined. Empty text is neither null nor undefined, so it goes
    // on to wpCents and throws.
    if (value.isNull() || value.isUndefined())
        return 0;
    return wpCents(value);
}

std::optional<QDate> WpRecord::date(const QString& field) const {
    const QString text = this->text(field).trimmed();
    static const QRegularExpression calendar(u"\\A([0-9]{4})-([0-9]{2})-([0-9]{2})(T.*)?\\z"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = calendar.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The time part must be readable too, but the zone never moves the day: the screens show the
    // date as written, and so must the posting window and the prior-year check.
    if (match.hasCaptured(4) && !QDateTime::fromString(text, Qt::ISODateWithMs).isValid())
        return std::nullopt;
    // The pattern checks only the digits, so "2023-02-30" gets this far and is turned away by the
    // calendar. "2024-03-31T23:30:00-05:00" stays 31 March although it is already April in UTC.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<WpRecord> WpRecord::ref(const QString& field) const {
    const QCborValue value = m_json.value(field);
    // Only a map counts as expanded; null, a missing field, an array or a bare key gives none.
    if (!value.isMap())
        return std::nullopt;
    return WpRecord(value.toMap());
}

std::optional<qint64> WpRecord::key() const {
    return wpKey(m_json.value(u"Oid"_s));
}

qint64 WpRecord::id() const {
    const std::optional<qint64> oid = key();
    if (!oid)
        throw std::runtime_error("A working papers row has no numeric key.");
    return *oid;
}

// None covers both a navigation that is not expanded and one whose "Oid" is unusable; callers
// cannot tell them apart.
std::optional<qint64> WpRecord::refKey(const QString& field) const {
    const std::optional<WpRecord> target = ref(field);
    return target ? target->key() : std::nullopt;
}

QString WpRecord::label() const {
    QStringList parts;
    // The order of this list is the order shown. With only one part present no separator appears.
    for (const QString& field : {u"Reference"_s, u"Name"_s}) {
        const QString part = text(field);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u" · "_s);
}

bool WpRecord::flag(const QString& field) const {
    const QCborValue value = m_json.value(field);
    return value.isBool() && value.toBool();
}

} // namespace app
