/*
 * Offers the work types as a choice field and reports the chosen one as its full map. show() asks
 * offer() for the choices and a map from Oid to type, keeps the map and fills the base field. When
 * the base field reports a chosen value, the constructor's handler looks it up in that map and
 * emits typeChosen().
 */
#include "ui/workspace/records/work_type_field.h"

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QString typeLabel(const QCborMap& type) {
    const QString name = jsonValueText(type.value(u"Name"_s));
    return name.isEmpty() ? u"Current type"_s : name;
}

} // namespace

WorkTypeField::WorkTypeField(QWidget* parent)
    : ChoiceField(u"Work type"_s, {}, parent) {
    connect(this, &ChoiceField::chosen, this, [this](const QString& value) {
        // Choices are ignored while the field is disabled, so the owner hears nothing then.
        if (!box()->isEnabled())
            return;
        if (value.isEmpty())
            Q_EMIT typeChosen(std::nullopt);
        else if (m_types.contains(value))
            Q_EMIT typeChosen(m_types.value(value));
    });
}

WorkTypeField::Offer WorkTypeField::offer(const std::optional<QCborMap>& type,
                                          const QList<QCborMap>& workTypes) {
    Offer offer;
    offer.choices.append({QString(), u"No work type"_s});
    QHash<QString, qsizetype> placeOf;
    for (const QCborMap& workType : workTypes) {
        const QString oid = jsonValueText(workType.value(u"Oid"_s));
        if (oid.isEmpty())
            continue;
        offer.types.insert(oid, workType);
        const Choice choice{oid, typeLabel(workType)};
        // A repeated Oid overwrites its earlier entry: A, B, A2, with A2 sharing A's Oid, gives
        // "No work type", A2, B.
        if (const auto found = placeOf.constFind(oid); found != placeOf.constEnd()) {
            offer.choices[*found] = choice;
            continue;
        }
        placeOf.insert(oid, offer.choices.size());
        offer.choices.append(choice);
    }
    if (type) {
        const QString oid = jsonValueText(type->value(u"Oid"_s));
        // Keeps a current type that is missing from the list selectable, so the field can still
        // show it.
        if (!oid.isEmpty() && !placeOf.contains(oid)) {
            offer.types.insert(oid, *type);
            offer.choices.append({oid, typeLabel(*type)});
        }
    }
    return offer;
}

void WorkTypeField::show(const std::optional<QCborMap>& type, const QList<QCborMap>& workTypes,
                         bool enabled) {
    Offer offered = offer(type, workTypes);
    // The map is replaced together with the choices, so each offered value can be looked up when
    // chosen.
    m_types = std::move(offered.types);
    setChoices(std::move(offered.choices));
    setValue(type ? jsonValueText(type->value(u"Oid"_s)) : QString());
    setChoosable(enabled);
}

} // namespace app
