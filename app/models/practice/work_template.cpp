/*
 * Gives typed, read-only access to a work template held as the raw map. Fields are looked up on
 * each call and nothing is cached, so a wrong or missing entry shows up as a fallback value when
 * read. tasks does the most work, filtering and ordering the nested task maps.
 */
#include "models/practice/work_template.h"

#include <algorithm>
#include <cmath>

#include <QCborArray>

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

WorkTemplate::WorkTemplate(QCborMap json)
    : m_json(std::move(json)) {}

QString WorkTemplate::id() const {
    return jsonValueText(m_json.value(u"Oid"_s));
}

QString WorkTemplate::name() const {
    return jsonValueText(m_json.value(u"Name"_s));
}

QString WorkTemplate::title() const {
    return jsonValueText(m_json.value(u"Title"_s));
}

QString WorkTemplate::description() const {
    return jsonValueText(m_json.value(u"Description"_s));
}

bool WorkTemplate::isDefault() const {
    return m_json.value(u"IsDefault"_s) == QCborValue(true);
}

// The title stands in only when the name is empty.
QString WorkTemplate::label() const {
    const QString n = name();
    return n.isEmpty() ? title() : n;
}

QCborMap WorkTemplate::type() const {
    const QCborValue value = m_json.value(u"Type"_s);
    return value.isMap() ? value.toMap() : QCborMap();
}

// Entries that are not maps are dropped, and a missing list gives an empty result.
QList<QCborMap> WorkTemplate::tasks() const {
    QList<QCborMap> result;
    const QCborValue list = m_json.value(u"Tasks"_s);
    if (list.isArray()) {
        for (const QCborValue& entry : list.toArray()) {
            if (entry.isMap())
                result.append(entry.toMap());
        }
    }
    // A missing or non-finite position counts as 0, so positions 2, none, 1 sort as none, 1, 2.
    // Letting NaN through would break the strict ordering the sort relies on.
    const auto position = [](const QCborMap& task) {
        const QCborValue value = task.value(u"Position"_s);
        if (value.isInteger())
            return double(value.toInteger());
        if (value.isDouble() && std::isfinite(value.toDouble()))
            return value.toDouble();
        return 0.0;
    };
    std::stable_sort(result.begin(), result.end(),
                     [&](const QCborMap& a, const QCborMap& b) { return position(a) < position(b); });
    return result;
}

} // namespace app
