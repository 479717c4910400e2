#include "models/practice/client_records.h"

namespace app {
namespace {

// Iterators of two maps compare equal only when both stand on one shared tree.
bool sameTree(const PracticeRecord& a, const PracticeRecord& b) {
    return a.json().constBegin() == b.json().constBegin();
}

} // namespace

QList<PracticeRecord> ClientRecords::of(const QList<PracticeRecord>& records, const QString& clientId) {
    const bool known = clientId == m_clientId;
    std::vector<bool> belongs(size_t(records.size()));
    QList<PracticeRecord> found;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const PracticeRecord& record = records.at(i);
        const bool reused = known && i < m_seen.size() && sameTree(record, m_seen.at(i));
        belongs[size_t(i)] = reused ? m_belongs[size_t(i)] : record.clientId() == clientId;
        if (belongs[size_t(i)])
            found.append(record);
    }
    m_clientId = clientId;
    m_seen = records;
    m_belongs = std::move(belongs);
    return found;
}

} // namespace app
