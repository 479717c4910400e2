#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QString>

namespace app {

// Readers of the accounting service's answers: keys are taken as written, then with a lower-case
// first letter; numbers are strict and every failure is a FormatError worded for the user.

// The value under the key when present and not null, else the value under the key with its first
// letter lower-cased.
QCborValue accountingField(const QCborMap& map, const QString& key);
// A finite number, from a JSON number or a numeric text; else FormatError
// "The accounting response has an invalid <key>.".
double number(const QCborMap& map, const QString& key);
// The date as "yyyy-MM-dd".
QString accountingDate(const QDate& date);

namespace accounting_fields {

// The value converted to text; empty for a missing or null value.
QString text(const QCborValue& value);
QString text(const QCborMap& map, const QString& key);
// The number with its fraction dropped; FormatError as number().
qint64 whole(const QCborMap& map, const QString& key);
bool exactlyTrue(const QCborMap& map, const QString& key);
[[noreturn]] void fail(const QString& key);

} // namespace accounting_fields

} // namespace app
