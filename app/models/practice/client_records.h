#pragma once

#include <vector>

#include <QList>
#include <QString>

#include "models/practice/practice_record.h"

namespace app {

// The records of one client among a list of one kind, kept from one look to the next: a record
// whose map is still the very tree held at its place last time belongs where it belonged, and only
// the others are read again. Held lists share their records' trees from one change to the next
// (a changed record is a new tree), so a whole practice is not read again for every change.
class ClientRecords {
public:
    // The records whose client is clientId, in list order. Throws what PracticeRecord::clientId
    // throws for a record it reads, and then remembers nothing new.
    QList<PracticeRecord> of(const QList<PracticeRecord>& records, const QString& clientId);

private:
    QString m_clientId;
    // The list last looked at, held so that its trees stay alive and cannot be taken for others.
    QList<PracticeRecord> m_seen;
    std::vector<bool> m_belongs;
};

} // namespace app
