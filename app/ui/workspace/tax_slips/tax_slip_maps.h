#pragma once

#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

// Readers of the tax slip maps the service sends, which do not depend on the case of a key.
namespace app::tax_slip_maps {

// The value of the first entry, in the map's order, whose key lower-cased equals the key
// lower-cased; undefined when there is none.
QCborValue field(const QCborMap& map, const QString& key);
// Present: neither undefined nor null.
bool present(const QCborValue& value);
// The text form of a number, text or truth value; empty for anything else.
QString text(const QCborValue& value);
// The value when it is a map, else an empty map.
QCborMap map(const QCborValue& value);
// The maps among the items of a list, in order; empty for anything else.
QList<QCborMap> maps(const QCborValue& value);
// The text read as a whole number ("7", "-3"); none for "7.5", "", "x".
std::optional<qint64> wholeNumber(const QString& text);
// A deep copy, made by writing the map as JSON text and reading it back.
QCborMap clone(const QCborMap& map);

// "employeeName" reads "employee Name"; "_" becomes a blank.
QString label(const QString& key);
// Nothing for none; a list's displayed items joined by ", "; a map's entries as readable key,
// ": " and displayed value joined by "; "; else the text form.
QString display(const QCborValue& value);
// The lines of an issue list: a map's entries with a non-empty display as "key: value"; a list's
// non-empty displayed items; any other value's non-empty text.
QStringList issues(const QCborValue& value);

} // namespace app::tax_slip_maps
