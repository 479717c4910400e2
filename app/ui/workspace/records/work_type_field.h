#pragma once

#include <optional>

#include <QCborMap>
#include <QList>

#include "ui/components/form_kit.h"

namespace app {

// "Work type": the choice of a work type. It holds no state of its own: the owner passes the
// current type and the list on every render (show), and stores what chosen() reports.
class WorkTypeField : public ChoiceField {
    Q_OBJECT

public:
    explicit WorkTypeField(QWidget* parent = nullptr);

    // type: the current work type reference, or none. A choice is taken only while enabled.
    void show(const std::optional<QCborMap>& type, const QList<QCborMap>& workTypes, bool enabled);

    // "No work type" (empty value), each type with an Oid in list order (a later duplicate replaces
    // the earlier one in place), then the current type when not offered yet. Labels are the
    // "Name", or "Current type" without one.
    struct Offer {
        QList<Choice> choices;
        // The type map each non-empty value stands for.
        QHash<QString, QCborMap> types;
    };
    static Offer offer(const std::optional<QCborMap>& type, const QList<QCborMap>& workTypes);

Q_SIGNALS:
    // The offered map of the chosen type (the stored one, or the current type for its own extra
    // entry); none for "No work type".
    void typeChosen(const std::optional<QCborMap>& type);

private:
    QHash<QString, QCborMap> m_types;
};

} // namespace app
