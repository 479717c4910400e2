#pragma once

#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QString>

#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"

namespace app {

// The text form of one JSON value as the readers show it: empty for missing or null, numbers in
// their shortest form, true/false for flags.
QString jsonValueText(const QCborValue& value);
// An ISO-8601 date or date-time in local time; none when empty, unreadable or before 1900.
std::optional<QDateTime> parseRecordDate(const QString& text);
// A JSON number, or a text that reads as one; 0 otherwise.
double jsonNumber(const QCborValue& value);
// {"Oid": oid}, the form of a reference.
QCborMap oidMap(const QCborValue& oid);
// Decimal digits as an integer (the service's integer Oids), any other text as it is.
QCborValue integerOrText(const QString& text);
// The UTC form the service reads and writes: "yyyy-MM-ddTHH:mm:ss.zzzZ".
QString utcIsoText(const QDateTime& dateTime);

// One client, work, task or invoice: the service's object kept read-only with its kind. The map is
// implicitly shared, so copies of a record cost nothing and never copy the tree.
class PracticeRecord {
public:
    PracticeRecord(RecordKind kind, QCborMap json);
    PracticeRecord(const PracticeRecord&) = default;
    PracticeRecord& operator=(const PracticeRecord&) = default;
    // QCborMap has no move of its own in Qt 6.4: a copy costs an atomic count on the tree, which
    // is seldom in the cache when lists of thousands are moved.
    PracticeRecord(PracticeRecord&& other) noexcept
        : m_kind(other.m_kind) {
        m_json.swap(other.m_json);
    }
    PracticeRecord& operator=(PracticeRecord&& other) noexcept {
        m_kind = other.m_kind;
        m_json.swap(other.m_json);
        return *this;
    }
    ~PracticeRecord() = default;

    RecordKind kind() const { return m_kind; }
    const QCborMap& json() const { return m_json; }

    QString text(const QString& key) const;
    double number(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    QCborMap relation(const QString& key) const;

    QString id() const;
    std::optional<QDateTime> dueDate() const;
    QString description() const;
    QString email() const;
    QString phone() const;

    QString status() const;
    QString statusLabel() const;
    bool isComplete() const;
    bool isOpen() const;
    // The same rules for a status already read, for callers that keep it.
    static bool isCompleteStatus(const QString& status);
    static bool isOpenStatus(const QString& status);
    // Open and due before today.
    bool isOverdue(const QDate& today) const;
    QString title() const;
    // Throws FormatError when a source e-mail's "Client" is neither an object nor null.
    QCborMap clientData() const;
    QString clientId() const;
    QString clientName() const;
    QString currency() const;
    QString assignedName() const;
    QString category() const;
    QString priority() const;
    // Throw FormatError when "Tasks" / "Comments" is present but not a list.
    QList<PracticeRecord> tasks() const;
    std::optional<double> progress() const;
    QList<TaskComment> comments() const;
    QString searchText() const;

    PracticeRecord updated(const QCborMap& changes) const;

private:
    RecordKind m_kind;
    QCborMap m_json;
};

} // namespace app
