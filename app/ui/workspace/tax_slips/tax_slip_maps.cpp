/*
 * Reads loosely typed CBOR maps for the tax slip screens. Lookups and conversions answer with
 * undefined, an empty value or none when an entry is absent or of another kind, so calls can be
 * chained without checks in between. A typical read finds an entry with field(), tests it with
 * present() and turns it into text(). For messages, display() walks nested lists and maps
 * recursively, and issues() builds its lines on top of that.
 */
#include "ui/workspace/tax_slips/tax_slip_maps.h"

#include <QCborArray>
#include <QRegularExpression>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app::tax_slip_maps {

// Scans the entries because QCborMap's own lookup compares keys exactly. Keys that are not strings
// are compared by their text form, so the integer key 16 is found under "16".
QCborValue field(const QCborMap& map, const QString& key) {
    const QString wanted = key.toLower();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QCborValue name = it.key();
        const QString text = name.isString() ? name.toString() : accounting_fields::text(name);
        if (text.toLower() == wanted)
            return it.value();
    }
    return QCborValue(QCborValue::Undefined);
}

bool present(const QCborValue& value) {
    return !value.isUndefined() && !value.isNull();
}

QString text(const QCborValue& value) {
    return accounting_fields::text(value);
}

QCborMap map(const QCborValue& value) {
    return value.isMap() ? value.toMap() : QCborMap();
}

QList<QCborMap> maps(const QCborValue& value) {
    QList<QCborMap> result;
    if (!value.isArray())
        return result;
    for (const QCborValue& item : value.toArray()) {
        if (item.isMap())
            result.append(item.toMap());
    }
    return result;
}

// The pattern runs first because toLongLong() alone would also accept "+7" or surrounding blanks.
// The ok flag then catches overflow: 9223372036854775808 has the right form but gives none.
std::optional<qint64> wholeNumber(const QString& text) {
    static const QRegularExpression whole(u"^-?\\d+$"_s);
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QCborMap clone(const QCborMap& map) {
    return json_text::parse(json_text::write(map)).toMap();
}

QString label(const QString& key) {
    QString out;
    out.reserve(key.size() + 4);
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == u'_') {
            out += u' ';
            continue;
        }
        // Only a lower-case letter followed by a capital starts a new word, so "taxableUSAmount"
        // becomes "taxable USAmount". In "tax_Year" the underscore has already given the blank,
        // and no second one is added.
        if (i > 0 && c >= u'A' && c <= u'Z') {
            const QChar before = key.at(i - 1);
            if (before >= u'a' && before <= u'z')
                out += u' ';
        }
        out += c;
    }
    return out;
}

// Calls itself for nested values. An absent item in a list still takes its place: 1, null, 2 reads
// "1, , 2".
QString display(const QCborValue& value) {
    if (!present(value))
        return {};
    if (value.isArray()) {
        QStringList parts;
        for (const QCborValue& item : value.toArray())
            parts << display(item);
        return parts.join(u", "_s);
    }
    if (value.isMap()) {
        QStringList parts;
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts << label(text(it.key())) + u": "_s + display(it.value());
        return parts.join(u"; "_s);
    }
    return text(value);
}

QStringList issues(const QCborValue& value) {
    QStringList lines;
    if (value.isMap()) {
        const QCborMap map = value.toMap();
        // Keys at this level stay as sent, while those inside a nested map pass through label():
        // "row" holding "payerName" with "missing" gives "row: payer Name: missing".
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QString shown = display(it.value());
            if (!shown.isEmpty())
                lines << text(it.key()) + u": "_s + shown;
        }
    } else if (value.isArray()) {
        for (const QCborValue& item : value.toArray()) {
            const QString shown = display(item);
            if (!shown.isEmpty())
                lines << shown;
        }
    } else if (present(value)) {
        const QString shown = text(value);
        if (!shown.isEmpty())
            lines << shown;
    }
    return lines;
}

} // namespace app::tax_slip_maps
