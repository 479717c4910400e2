#pragma once

#include <optional>

#include <QCborMap>
#include <QString>

namespace app {

// One planned task inside a work plan: a task of a new work, or a task template of a template.
class WorkTaskDraft {
public:
    // `values` are laid over the task defaults (a given key replaces the default in place).
    explicit WorkTaskDraft(QString key, std::optional<QString> id = std::nullopt, const QCborMap& values = {},
                           std::optional<QString> dependeeKey = std::nullopt,
                           bool creationUnidentified = false);

    // Throws FormatError when the map is not a draft.
    static WorkTaskDraft fromJson(const QCborMap& json);
    QCborMap toJson() const;

    QString name() const;
    // The service body of the task (template true: a TaskTemplate, else a Task). References are
    // still plain maps here.
    QCborMap payload(int position, bool asTemplate) const;
    // The task status index the service stores, 0 for anything unlisted.
    int statusIndex() const;

    QString key;
    std::optional<QString> id;
    QCborMap values;
    std::optional<QString> dependeeKey;
    bool creationUnidentified = false;
};

} // namespace app
