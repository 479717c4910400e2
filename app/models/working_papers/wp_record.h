#pragma once

#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace app {

// One row of a working papers entity set (or one expanded navigation inside a row), read-only.
// Copying is free: the map is implicitly shared.
class WpRecord {
public:
    WpRecord() = default;
    explicit WpRecord(QCborMap json)
        : m_json(std::move(json)) {}

    const QCborMap& json() const { return m_json; }
    QCborValue value(const QString& field) const { return m_json.value(field); }

    // The value's text form: empty when missing or null, numbers shortest (a whole decimal keeps
    // ".0"), booleans "true"/"false".
    QString text(const QString& field) const;
    // Throws FormatError as wpCents does; missing or null reads as 0.
    qint64 cents(const QString& field) const;
    // The calendar date written before "T", whatever the zone; none when empty or unreadable.
    std::optional<QDate> date(const QString& field) const;
    // The expanded navigation, or none.
    std::optional<WpRecord> ref(const QString& field) const;
    // "Oid" as an integer (fractions cut towards zero); throws std::runtime_error when it is
    // missing, not a number, not finite or out of range.
    qint64 id() const;
    // "Oid" when id() would succeed.
    std::optional<qint64> key() const;
    // The key of an expanded navigation, when it has one.
    std::optional<qint64> refKey(const QString& field) const;
    // "Reference · Name", the empty ones left out.
    QString label() const;
    // True only for the JSON boolean true.
    bool flag(const QString& field) const;

    bool operator==(const WpRecord&) const = default;

private:
    QCborMap m_json;
};

// The text form that the readers and wpCents use.
QString wpText(const QCborValue& value);
// The key of a JSON value: a finite number within range, fractions cut towards zero.
std::optional<qint64> wpKey(const QCborValue& value);

// Whole non-negative cents of an amount (a JSON number or numeric text); throws FormatError.
qint64 wpCents(const QCborValue& value);
qint64 wpCents(const QString& text);
// Cents as text with two decimals and no grouping: "-0.05", "1234.56".
QString wpAmount(qint64 cents);
// An amount as the JSON number that is sent: a double below 10^15 cents (its shortest text is the
// exact amount), above that a CBOR decimal fraction, which a double could not hold exactly.
QCborValue wpAmountValue(qint64 cents);
// "yyyy-MM-dd" of the date's own fields.
QString wpDate(QDate date);
// wpDate followed by "T00:00:00Z".
QString wpApiDate(QDate date);
// An instant in UTC with milliseconds and "Z"; the caller passes the clock's now.
QString wpInstant(const QDateTime& now);

// The largest amount: 2^53 - 1 cents.
inline constexpr qint64 wpMaxCents = 9007199254740991;

QString wpAmountFormatMessage();
QString wpAmountTooLargeMessage();

// The eleven entity sets, in the order of the allow-list.
const QStringList& wpEntitySets();

} // namespace app
