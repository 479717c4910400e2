/*
 * Reads values out of the accounting service's decoded answers and writes dates for its queries.
 * The readers that take a map fetch the value through accountingField; number() converts it
 * strictly, whole() relies on number() for anything but an integer, and text() converts without
 * failing. Errors end in fail(), which names the key as the caller wrote it.
 */
#include "models/accounting/accounting_fields.h"

#include <cmath>

#include <QLocale>
#include <QRegularExpression>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

QCborValue accountingField(const QCborMap& map, const QString& key) {
    const QCborValue value = map.value(key);
    if (!value.isUndefined() && !value.isNull())
        return value;
    if (key.isEmpty())
        return value;
    // Only the first letter changes: "SalesTaxName" is retried as "salesTaxName". The result can
    // still be null or undefined.
    return map.value(key.left(1).toLower() + key.mid(1));
}

double number(const QCborMap& map, const QString& key) {
    const QCborValue value = accountingField(map, key);
    double result = 0;
    if (value.isInteger()) {
        result = double(value.toInteger());
    } else if (value.isDouble()) {
        result = value.toDouble();
    } else {
        // " 12.50 " and "1e3" match; "1,200", "0x10" and an empty text do not.
        static const QRegularExpression numeric(
            uR"(^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$)"_s);
        // A missing or null value becomes "null", which the pattern refuses, as it does the "true"
        // of a boolean.
        const QString text =
            value.isUndefined() || value.isNull() ? u"null"_s : accounting_fields::text(value);
        if (!numeric.match(text).hasMatch())
            accounting_fields::fail(key);
        bool ok = false;
        result = text.trimmed().toDouble(&ok);
        if (!ok)
            accounting_fields::fail(key);
    }
    // A CBOR double can be infinite or NaN and has not passed the pattern.
    if (!std::isfinite(result))
        accounting_fields::fail(key);
    return result;
}

QString accountingDate(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

namespace accounting_fields {

QString text(const QCborValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isInteger())
        return QString::number(value.toInteger());
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool())
        return value.isTrue() ? u"true"_s : u"false"_s;
    // Arrays and maps also end here as empty text, without an error.
    return {};
}

QString text(const QCborMap& map, const QString& key) {
    return text(accountingField(map, key));
}

qint64 whole(const QCborMap& map, const QString& key) {
    const QCborValue value = accountingField(map, key);
    // Returned directly, since a detour through double would lose digits beyond 2^53.
    if (value.isInteger())
        return value.toInteger();
    // Truncates towards zero: 12.9 gives 12 and -12.9 gives -12.
    const double result = std::trunc(number(map, key));
    // Outside the range of a whole number the conversion would be undefined.
    if (std::fabs(result) >= 9.2e18)
        fail(key);
    return qint64(result);
}

bool exactlyTrue(const QCborMap& map, const QString& key) {
    return accountingField(map, key).isTrue();
}

void fail(const QString& key) {
    throw FormatError(u"The accounting response has an invalid "_s + key + u'.');
}

} // namespace accounting_fields

} // namespace app
