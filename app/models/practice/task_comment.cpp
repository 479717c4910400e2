/*
 * Reads the text, time and author of a task comment from its map on each call, with a fallback for
 * a missing author.
 */
#include "models/practice/task_comment.h"

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

TaskComment::TaskComment(QCborMap json)
    : m_json(std::move(json)) {}

QString TaskComment::text() const {
    return jsonValueText(m_json.value(u"Comments"_s));
}

std::optional<QDateTime> TaskComment::commentedOn() const {
    const QString raw = jsonValueText(m_json.value(u"CommentedOn"_s));
    if (raw.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // A time sent with a zone is moved to local time, so its day may differ from the one in the
    // text.
    return parsed.toLocalTime();
}

QString TaskComment::authorName() const {
    const QCborValue by = m_json.value(u"CommentedBy"_s);
    const QCborMap author = by.isMap() ? by.toMap() : QCborMap();
    // Trimming removes the joining space when one name is empty. When both are, nothing is left
    // and the user name is tried next.
    const QString full = QString(jsonValueText(author.value(u"FirstName"_s)) + u' ' +
                                 jsonValueText(author.value(u"LastName"_s)))
                             .trimmed();
    if (!full.isEmpty())
        return full;
    const QString user = jsonValueText(author.value(u"UserName"_s));
    if (!user.isEmpty())
        return user;
    return u"Practice member"_s;
}

} // namespace app
