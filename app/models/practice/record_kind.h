#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>

namespace app {

// The four kinds of practice record. Their order (0 to 3) is also the order in which screens,
// loads and snapshots walk them.
enum class RecordKind { client, work, task, invoice };

inline constexpr std::array<RecordKind, 4> allRecordKinds{RecordKind::client, RecordKind::work,
                                                          RecordKind::task, RecordKind::invoice};

// Singular word shown to users, and the kind's entity set on the practice service.
QString label(RecordKind kind);
QString pluralLabel(RecordKind kind);
QString noun(RecordKind kind);
// The member's own name, used wherever a kind travels as text (pending keys, snapshots, messages).
QString name(RecordKind kind);
// Status names in order; a task's status travels as its position in this list.
const QStringList& statuses(RecordKind kind);
// "RecordKind." followed by the name.
QString toString(RecordKind kind);

std::optional<RecordKind> recordKindFromName(const QString& name);

} // namespace app
