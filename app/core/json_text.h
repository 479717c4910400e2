#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QCborValue>
#include <QString>

// JSON text to and from QCborValue trees. Integers and decimals stay apart ("2" is an integer,
// "2.0" a double), members keep their order, and text nested deeper than 512 levels is refused.
namespace app::json_text {

// Parses UTF-8 JSON text. Integers beyond the 64-bit range become doubles. A repeated member name
// keeps its first position and its last value. Invalid text throws app::FormatError.
QCborValue parse(QByteArrayView utf8);
QCborValue parse(const QByteArray& utf8);
QCborValue parse(const QString& text);

// Writes compact UTF-8 JSON text, members in their order. A whole double is written with ".0" so
// it reads back as a double. Undefined is written as null. Byte strings, tags, simple values and
// non-finite doubles have no JSON form and throw app::FormatError. A CBOR decimal fraction (tag 4
// over [exponent, mantissa]) is written exactly as plain digits (an amount beyond a double's
// precision); reading never makes one.
QByteArray write(const QCborValue& value);
QString writeText(const QCborValue& value);

// Whether two maps stand on one shared tree (their iterators compare equal only then): a held map
// that is still the very tree seen before has not changed, and need not be read again.
inline bool sharesTree(const QCborMap& a, const QCborMap& b) {
    return a.constBegin() == b.constBegin();
}

} // namespace app::json_text
