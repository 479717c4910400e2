/*
 * Moves one planned task between its own JSON map, the editable draft and the body sent to the
 * service. A draft starts from a full set of default values with the given ones laid over it, so
 * sparse input still gives a complete draft. fromJson and toJson share the same five keys, while
 * payload reads the held values, trims the texts, resolves the status through statusIndex and
 * picks field names for a task or a template. The draft's key, id and dependeeKey do not enter the
 * payload.
 */
#include "models/practice/work_task_draft.h"

#include <cmath>

#include "core/api_exception.h"
#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QCborMap taskDefaults() {
    QCborMap defaults;
    defaults.insert(u"Name"_s, u""_s);
    defaults.insert(u"Description"_s, u""_s);
    defaults.insert(u"Status"_s, u"Planned"_s);
    defaults.insert(u"AllocatedHours"_s, 0.0);
    defaults.insert(u"AllocatedBudget"_s, 0.0);
    defaults.insert(u"IsRecurring"_s, false);
    defaults.insert(u"Pattern"_s, u"Daily"_s);
    defaults.insert(u"RecurrenceEndDate"_s, QCborValue(QCborValue::Null));
    defaults.insert(u"EnableReminder"_s, false);
    defaults.insert(u"RemindBeforeDays"_s, 1);
    return defaults;
}

QCborValue valueOrNull(const QCborMap& map, const QString& key) {
    const QCborValue value = map.value(key);
    return value.isUndefined() ? QCborValue(QCborValue::Null) : value;
}

// Text is returned even when empty, null or a missing key gives none, and another kind, such as
// the number 5, is refused instead of passing as absent.
std::optional<QString> optionalText(const QCborMap& json, const QString& key) {
    const QCborValue value = json.value(key);
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    throw FormatError(u"Invalid work task draft."_s);
}

QCborValue textOrNull(const std::optional<QString>& text) {
    return text ? QCborValue(*text) : QCborValue(QCborValue::Null);
}

} // namespace

WorkTaskDraft::WorkTaskDraft(QString key_, std::optional<QString> id_, const QCborMap& values_,
                             std::optional<QString> dependeeKey_, bool creationUnidentified_)
    : key(std::move(key_))
    , id(std::move(id_))
    , values(taskDefaults())
    , dependeeKey(std::move(dependeeKey_))
    , creationUnidentified(creationUnidentified_) {
    // A null given here also replaces its default, so readers of `values` must still expect nulls.
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
        values.insert(it.key(), it.value());
}

// Only the key is required. A `values` entry that is no map counts as empty and leaves the plain
// defaults.
WorkTaskDraft WorkTaskDraft::fromJson(const QCborMap& json) {
    const QCborValue key = json.value(u"key"_s);
    if (!key.isString())
        throw FormatError(u"Invalid work task draft."_s);
    const QCborValue values = json.value(u"values"_s);
    return WorkTaskDraft(key.toString(), optionalText(json, u"id"_s),
                         values.isMap() ? values.toMap() : QCborMap(), optionalText(json, u"dependeeKey"_s),
                         json.value(u"creationUnidentified"_s) == QCborValue(true));
}

QCborMap WorkTaskDraft::toJson() const {
    QCborMap json;
    json.insert(u"key"_s, key);
    json.insert(u"id"_s, textOrNull(id));
    json.insert(u"values"_s, values);
    json.insert(u"dependeeKey"_s, textOrNull(dependeeKey));
    json.insert(u"creationUnidentified"_s, creationUnidentified);
    return json;
}

QString WorkTaskDraft::name() const {
    return jsonValueText(values.value(u"Name"_s));
}

// Accepts an index or a name: 3 and 3.9 both give 3, while 7 and -1 fall back to 0.
int WorkTaskDraft::statusIndex() const {
    const QCborValue status = values.value(u"Status"_s);
    if (status.isInteger()) {
        const qint64 index = status.toInteger();
        return index >= 0 && index <= 6 ? int(index) : 0;
    }
    if (status.isDouble()) {
        // The range is checked before the cast, since converting NaN or a double beyond int is
        // undefined.
        const double index = std::trunc(status.toDouble());
        return std::isfinite(index) && index >= 0 && index <= 6 ? int(index) : 0;
    }
    QString text = jsonValueText(status);
    // Drops a qualifier: "X.Planned" becomes "Planned". Without a dot lastIndexOf gives -1, so
    // mid(0) keeps the whole text.
    text = text.mid(text.lastIndexOf(u'.') + 1);
    const qsizetype index = statuses(RecordKind::task).indexOf(text);
    return index < 0 ? 0 : int(index);
}

QCborMap WorkTaskDraft::payload(int position, bool asTemplate) const {
    const QString trimmedName = name().trimmed();
    QCborMap body;
    body.insert(u"Position"_s, position);
    body.insert(u"Name"_s, trimmedName);
    if (!asTemplate)
        body.insert(u"Subject"_s, trimmedName);
    body.insert(u"Description"_s, jsonValueText(values.value(u"Description"_s)).trimmed());
    // A template carries the status name and a task its index, both from the same lookup. The at()
    // call needs the status list to cover the whole range statusIndex can return.
    const int index = statusIndex();
    if (asTemplate)
        body.insert(u"Status"_s, statuses(RecordKind::task).at(index));
    else
        body.insert(u"Status"_s, index);
    // A field without a value is sent as null, so the body has all seven keys.
    for (const QString& key_ : {u"AllocatedHours"_s, u"AllocatedBudget"_s, u"IsRecurring"_s, u"Pattern"_s,
                                u"RecurrenceEndDate"_s, u"EnableReminder"_s, u"RemindBeforeDays"_s})
        body.insert(key_, valueOrNull(values, key_));
    // An empty map counts as no type and goes out as null.
    const QCborValue type = values.value(u"Type"_s);
    const QCborValue typeValue =
        type.isMap() && !type.toMap().isEmpty() ? QCborValue(type.toMap()) : QCborValue(QCborValue::Null);
    body.insert(asTemplate ? u"Type"_s : u"TaskType"_s, typeValue);
    if (!asTemplate) {
        const QCborValue priority = values.value(u"Priority"_s);
        body.insert(u"Priority"_s,
                    priority.isUndefined() || priority.isNull() ? QCborValue(u"Medium"_s) : priority);
        body.insert(u"AssignedTo"_s, valueOrNull(values, u"AssignedTo"_s));
    }
    return body;
}

} // namespace app
