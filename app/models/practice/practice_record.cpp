/*
 * Reads the fields of a record from its CBOR map anew at each call, so no derived value is kept
 * that could go stale. Most accessors go through jsonValueText or jsonNumber, which bring the
 * differing types a member may arrive in to one text or number; an id of 12 therefore reads the
 * same as "12". Missing members mostly get a default, while a few of the wrong shape throw
 * FormatError. Changes go through updated(), which leaves the original record as it was.
 */
#include "models/practice/practice_record.h"

#include <cmath>

#include <QCborArray>
#include <QLocale>
#include <QTimeZone>

#include "core/api_exception.h"
#include "models/practice/readable_enum.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

void writeCompact(const QCborValue& value, QString& out);

void writeString(const QString& text, QString& out) {
    out.append(u'"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out.append(u"\\\""_s);
            break;
        case u'\\':
            out.append(u"\\\\"_s);
            break;
        case u'\n':
            out.append(u"\\n"_s);
            break;
        case u'\r':
            out.append(u"\\r"_s);
            break;
        case u'\t':
            out.append(u"\\t"_s);
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0'));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

// Recurses through maps and arrays and leaves numbers and flags to jsonValueText, which in turn
// calls this for containers. Null is written here as a word because jsonValueText gives empty text
// for it, which would turn [1,null] into the invalid [1,].
void writeCompact(const QCborValue& value, QString& out) {
    if (value.isMap()) {
        out.append(u'{');
        bool first = true;
        for (auto it = value.toMap().constBegin(); it != value.toMap().constEnd(); ++it) {
            if (!first)
                out.append(u',');
            first = false;
            writeString(it.key().toString(), out);
            out.append(u':');
            writeCompact(it.value(), out);
        }
        out.append(u'}');
    } else if (value.isArray()) {
        out.append(u'[');
        bool first = true;
        for (const QCborValue& item : value.toArray()) {
            if (!first)
                out.append(u',');
            first = false;
            writeCompact(item, out);
        }
        out.append(u']');
    } else if (value.isString()) {
        writeString(value.toString(), out);
    } else if (value.isNull() || value.isUndefined()) {
        out.append(u"null"_s);
    } else {
        out.append(jsonValueText(value));
    }
}

// The shortest text that reads back as the same number, in plain digits from 1e-6 up to 1e21 and
// with an exponent outside (1e+21, 1.5e-7): the usual text form of a number.
QString shortestNumberText(double number) {
    // Catches negative zero as well, and keeps 0, which is below 1e-6, out of the exponent form.
    if (number == 0)
        return u"0"_s;
    if (!std::isfinite(number))
        return QString::number(number);
    const double magnitude = std::fabs(number);
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    // Qt writes at least two exponent digits ("1e-07"); the usual form has no leading zeros.
    QString text = QString::number(number, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(u'e');
    // Skips the "e" and its sign to reach the first exponent digit. In "1e-07" e is 1 and digits
    // is 3, so the 0 is removed and "1e-7" remains. The loop's bound keeps the last digit in
    // place.
    qsizetype digits = e + 2;
    while (digits < text.size() - 1 && text.at(digits) == u'0')
        text.remove(digits, 1);
    return text;
}

// Tells an absent list from a malformed one: missing or null gives an empty array, while any other
// type throws with the key in the message.
QCborArray listOrFail(const QCborValue& value, const QString& key) {
    if (value.isArray())
        return value.toArray();
    if (value.isNull() || value.isUndefined())
        return {};
    throw FormatError(u"Expected \""_s + key + u"\" to be a list."_s);
}

} // namespace

// A text on its own comes back without quotes, but inside an array or map it is quoted and
// escaped, since containers are written as compact JSON: "ab" gives ab, while ["ab"] keeps its
// quotes.
QString jsonValueText(const QCborValue& value) {
    switch (value.type()) {
    case QCborValue::String:
        return value.toString();
    case QCborValue::Integer:
        return QString::number(value.toInteger());
    case QCborValue::Double:
        return shortestNumberText(value.toDouble());
    case QCborValue::True:
        return u"true"_s;
    case QCborValue::False:
        return u"false"_s;
    case QCborValue::Null:
    case QCborValue::Undefined:
        return {};
    case QCborValue::Array:
    case QCborValue::Map: {
        QString out;
        writeCompact(value, out);
        return out;
    }
    default:
        return value.toDiagnosticNotation();
    }
}

// Text is trimmed before it is read, so " 12.5 " gives 12.5, while true, null and maps give 0. A
// caller cannot tell an unreadable value from a real 0.
double jsonNumber(const QCborValue& value) {
    if (value.isInteger())
        return double(value.toInteger());
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double parsed = jsonValueText(value).trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers, but no amount or count is one.
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

QCborMap oidMap(const QCborValue& oid) {
    QCborMap map;
    map.insert(u"Oid"_s, oid);
    return map;
}

// "12" becomes the integer 12. Empty text, "A12" and digits too large for 64 bits fail the
// conversion and stay text.
QCborValue integerOrText(const QString& text) {
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    return ok ? QCborValue(number) : QCborValue(text);
}

QString utcIsoText(const QDateTime& dateTime) {
    // The conversion to UTC has to come first: the Z is merely appended and does not shift the
    // time.
    return dateTime.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
}

std::optional<QDateTime> parseRecordDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        parsed = day.startOfDay();
    }
    // Tested on the date as written, before the change to local time. A date such as 0001-01-01
    // thus counts as no date at all.
    if (parsed.date().year() < 1900)
        return std::nullopt;
    return parsed.toLocalTime();
}

PracticeRecord::PracticeRecord(RecordKind kind, QCborMap json)
    : m_kind(kind)
    , m_json(std::move(json)) {}

QString PracticeRecord::text(const QString& key) const {
    return jsonValueText(m_json.value(key));
}

double PracticeRecord::number(const QString& key) const {
    return jsonNumber(m_json.value(key));
}

std::optional<QDateTime> PracticeRecord::date(const QString& key) const {
    return parseRecordDate(text(key));
}

// Gives an empty map for a member that is missing or not an object, so callers can look up keys in
// the result without checking first.
QCborMap PracticeRecord::relation(const QString& key) const {
    const QCborValue value = m_json.value(key);
    return value.isMap() ? value.toMap() : QCborMap();
}

QString PracticeRecord::id() const {
    return text(u"Oid"_s);
}
std::optional<QDateTime> PracticeRecord::dueDate() const {
    return date(u"DueDate"_s);
}
QString PracticeRecord::description() const {
    return text(u"Description"_s);
}
QString PracticeRecord::email() const {
    return text(u"Email"_s);
}
QString PracticeRecord::phone() const {
    return text(u"PhoneNumber"_s);
}

// Status may be a position in statuses(kind) or a name. A task whose IsCompleted is true is
// completed whatever its Status says, and a missing Status means the first name of the list, which
// must therefore not be empty.
QString PracticeRecord::status() const {
    // Latin-1 keys: read for every record at each change of a list.
    if (m_kind == RecordKind::task && m_json.value("IsCompleted"_L1).isTrue())
        return u"Completed"_s;
    const QStringList& names = statuses(m_kind);
    const QCborValue value = m_json.value("Status"_L1);
    if (value.isNull() || value.isUndefined())
        return names.first();
    if (value.isInteger()) {
        const qint64 position = value.toInteger();
        // A position outside the list is not an error: it falls through and is shown as its
        // digits, so 99 gives "99".
        if (position >= 0 && position < names.size())
            return names.at(position);
    }
    const QString raw = jsonValueText(value);
    // Keeps only what follows the last dot, so "Some.Prefix.Paid" becomes "Paid" and can match the
    // plain names that the status rules compare with.
    const qsizetype dot = raw.lastIndexOf(u'.');
    return dot < 0 ? raw : raw.mid(dot + 1);
}

QString PracticeRecord::statusLabel() const {
    return readableEnum(status());
}

bool PracticeRecord::isCompleteStatus(const QString& status) {
    return status == u"Completed"_s || status == u"Paid"_s;
}

// Open is whatever is not listed as closed, so an unknown status such as "99" counts as open. The
// comparison is case-sensitive.
bool PracticeRecord::isOpenStatus(const QString& status) {
    return !isCompleteStatus(status) && status != u"Cancelled"_s && status != u"Inactive"_s;
}

bool PracticeRecord::isComplete() const {
    return isCompleteStatus(status());
}

bool PracticeRecord::isOpen() const {
    return isOpenStatus(status());
}

bool PracticeRecord::isOverdue(const QDate& today) const {
    if (!isOpen())
        return false;
    // Compares days, not times: a record due at 09:00 today is not overdue until tomorrow. The due
    // date is in local time, so today should be the local day too. Without a due date the answer
    // is false.
    const auto due = dueDate();
    return due && due->date() < today;
}

QString PracticeRecord::title() const {
    switch (m_kind) {
    case RecordKind::client: {
        const QString t = text(u"CompanyName"_s);
        return t.isEmpty() ? u"Untitled client"_s : t;
    }
    case RecordKind::work: {
        const QString t = text(u"Title"_s);
        return t.isEmpty() ? u"Untitled work"_s : t;
    }
    case RecordKind::task: {
        QString t = text(u"Subject"_s);
        if (t.isEmpty())
            t = text(u"Name"_s);
        return t.isEmpty() ? u"Untitled task"_s : t;
    }
    case RecordKind::invoice: {
        QString number = text(u"InvoiceNo"_s);
        if (number.isEmpty())
            number = id();
        // Pads to at least four characters and never cuts: "7" gives INV-0007 and "12345" gives
        // INV-12345.
        return u"INV-"_s + number.rightJustified(4, u'0');
    }
    }
    return {};
}

// Looks for the client in order: the record itself, its own Client, its work's Client, then its
// source e-mail's Client. An empty object in one of the first two relations does not stop the
// search. clientId() and clientName() both rely on this order and pass on its exception.
QCborMap PracticeRecord::clientData() const {
    if (m_kind == RecordKind::client)
        return m_json;
    const QCborMap client = relation(u"Client"_s);
    if (!client.isEmpty())
        return client;
    const QCborValue workClient = relation(u"Work"_s).value(u"Client"_s);
    if (workClient.isMap() && !workClient.toMap().isEmpty())
        return workClient.toMap();
    const QCborValue emailClient = relation(u"SourceEmail"_s).value(u"Client"_s);
    if (emailClient.isMap())
        return emailClient.toMap();
    if (emailClient.isNull() || emailClient.isUndefined())
        return {};
    throw FormatError(u"Expected the source email's \"Client\" to be an object."_s);
}

QString PracticeRecord::clientId() const {
    return jsonValueText(clientData().value(u"Oid"_s));
}
QString PracticeRecord::clientName() const {
    return jsonValueText(clientData().value(u"CompanyName"_s));
}

QString PracticeRecord::currency() const {
    const QCborValue currency = m_json.value("Currency"_L1);
    const QString name =
        currency.isMap() ? jsonValueText(currency.toMap().value("CurrencyName"_L1)) : QString();
    return name.isEmpty() ? u"CAD"_s : name;
}

QString PracticeRecord::assignedName() const {
    const QCborMap person = relation(u"AssignedTo"_s);
    // Trimming removes the joining space when either name is missing, and leaves nothing when both
    // are, which is what selects UserName.
    const QString full = QString(jsonValueText(person.value(u"FirstName"_s)) + u' ' +
                                 jsonValueText(person.value(u"LastName"_s)))
                             .trimmed();
    return full.isEmpty() ? jsonValueText(person.value(u"UserName"_s)) : full;
}

QString PracticeRecord::category() const {
    return jsonValueText(relation(u"Type"_s).value(u"Name"_s));
}

// Positions 0 to 2 have names, and a missing priority counts as Medium. Other numbers and texts
// are shown as they are, so 5 gives "5".
QString PracticeRecord::priority() const {
    const QCborValue value = m_json.value(u"Priority"_s);
    if (value.isInteger()) {
        switch (value.toInteger()) {
        case 0:
            return u"Low"_s;
        case 1:
            return u"Medium"_s;
        case 2:
            return u"High"_s;
        default:
            break;
        }
    }
    if (value.isNull() || value.isUndefined())
        return u"Medium"_s;
    return jsonValueText(value);
}

QList<PracticeRecord> PracticeRecord::tasks() const {
    QList<PracticeRecord> out;
    // Entries that are not objects are skipped, so they do not count in progress() either.
    for (const QCborValue& entry : listOrFail(m_json.value(u"Tasks"_s), u"Tasks"_s)) {
        if (entry.isMap())
            out.append(PracticeRecord(RecordKind::task, entry.toMap()));
    }
    return out;
}

// A complete record is 1.0 whatever its nested tasks say, and its Tasks are then not read.
// Otherwise it is the completed share, such as 1 of 4 giving 0.25; having no tasks gives none,
// which also avoids dividing by zero.
std::optional<double> PracticeRecord::progress() const {
    if (isComplete())
        return 1.0;
    const QList<PracticeRecord> nested = tasks();
    if (nested.isEmpty())
        return std::nullopt;
    qsizetype done = 0;
    for (const PracticeRecord& task : nested) {
        if (task.isComplete())
            ++done;
    }
    return double(done) / double(nested.size());
}

QList<TaskComment> PracticeRecord::comments() const {
    QList<TaskComment> out;
    for (const QCborValue& entry : listOrFail(m_json.value(u"Comments"_s), u"Comments"_s)) {
        if (entry.isMap())
            out.append(TaskComment(entry.toMap()));
    }
    return out;
}

// The result is in lower case, so the text searched for must be lowered too. Because it includes
// clientName(), it can throw FormatError.
QString PracticeRecord::searchText() const {
    return QString(title() + u' ' + clientName() + u' ' + email() + u' ' + description() + u' ' +
                   statusLabel() + u' ' + assignedName())
        .toLower();
}

PracticeRecord PracticeRecord::updated(const QCborMap& changes) const {
    // The copy shares its tree with this record until the first insert, which detaches it, so this
    // record keeps its values. The merge is one level deep: a changed "Client" replaces the entire
    // nested object.
    QCborMap next = m_json;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        next.insert(it.key(), it.value());
    return PracticeRecord(m_kind, std::move(next));
}

} // namespace app
