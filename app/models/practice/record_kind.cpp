/*
 * Maps each record kind to its display words, its text name and its list of statuses. The text
 * name is the form that can be read back: recordKindFromName compares against name itself, so the
 * two cannot drift apart.
 */
#include "models/practice/record_kind.h"

using namespace Qt::StringLiterals;

namespace app {

QString label(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"Client"_s;
    case RecordKind::work:
        return u"Work"_s;
    case RecordKind::task:
        return u"Task"_s;
    case RecordKind::invoice:
        return u"Invoice"_s;
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // newly added kind is not handled.
    return {};
}

QString pluralLabel(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"Clients"_s;
    case RecordKind::work:
        return u"Work"_s;
    case RecordKind::task:
        return u"Tasks"_s;
    case RecordKind::invoice:
        return u"Invoices"_s;
    }
    return {};
}

QString noun(RecordKind kind) {
    return name(kind);
}

QString name(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"client"_s;
    case RecordKind::work:
        return u"work"_s;
    case RecordKind::task:
        return u"task"_s;
    case RecordKind::invoice:
        return u"invoice"_s;
    }
    return {};
}

// The lists are built once and returned by reference. Positions differ between kinds: "InProgress"
// is 1 for work but 2 for a task, so an index is meaningful only with its own kind.
const QStringList& statuses(RecordKind kind) {
    static const QStringList client{u"Active"_s, u"Inactive"_s};
    static const QStringList work{u"ReadyToStart"_s, u"InProgress"_s, u"Completed"_s};
    static const QStringList task{u"Planned"_s,          u"ReadyToStart"_s, u"InProgress"_s, u"Waiting"_s,
                                  u"WaitingForClient"_s, u"Completed"_s,    u"Cancelled"_s};
    static const QStringList invoice{u"Draft"_s, u"Sent"_s, u"PartiallyPaid"_s, u"Paid"_s, u"Overdue"_s};
    switch (kind) {
    case RecordKind::client:
        return client;
    case RecordKind::work:
        return work;
    case RecordKind::task:
        return task;
    case RecordKind::invoice:
        return invoice;
    }
    return client;
}

QString toString(RecordKind kind) {
    return u"RecordKind."_s + name(kind);
}

// The match is exact, including case: "client" is found, "Client" is not.
std::optional<RecordKind> recordKindFromName(const QString& text) {
    for (RecordKind kind : allRecordKinds) {
        if (name(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace app
