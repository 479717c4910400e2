#pragma once

#include <optional>

#include <QCborMap>
#include <QDateTime>
#include <QString>

namespace app {

// One comment on a task, read-only.
class TaskComment {
public:
    explicit TaskComment(QCborMap json);

    const QCborMap& json() const { return m_json; }
    QString text() const;
    std::optional<QDateTime> commentedOn() const;
    QString authorName() const;

private:
    QCborMap m_json;
};

} // namespace app
