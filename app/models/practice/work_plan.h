#pragma once

#include <optional>

#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/practice/work_task_draft.h"

namespace app {

class WorkTemplate;

// The editable form of a new work with its planned tasks, or of a work template with its task
// templates. The saves change it in place (ids, flags, removed ids) so the form can retry.
class WorkPlan {
public:
    explicit WorkPlan(std::optional<QString> id = std::nullopt, QCborMap values = {},
                      QList<WorkTaskDraft> tasks = {}, QStringList removedTaskIds = {},
                      bool creationUnidentified = false);

    // Throws FormatError when the map is not a plan.
    static WorkPlan fromJson(const QCborMap& json);
    QCborMap toJson() const;

    static WorkPlan fromTemplate(const WorkTemplate& workTemplate, bool forWork = false);

    // False once any create of this plan was unconfirmed: the form must be closed and refreshed.
    bool canRetry() const;
    void removeTask(const QString& key);
    // The first failing message, or none.
    std::optional<QString> validate() const;
    // Takes over ids, flags and removed ids that another window's save reached.
    void receiveProgress(const QCborMap& json);

    // Adds an id to the removed set, keeping its first place.
    void addRemovedTaskId(const QString& taskId);

    std::optional<QString> id;
    QCborMap values;
    QList<WorkTaskDraft> tasks;
    QStringList removedTaskIds;
    bool creationUnidentified = false;
};

// An ISO-8601 date or date-time; none when it does not read.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

} // namespace app
