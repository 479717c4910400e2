#include "models/practice/client_records.h"

#include "core/json_text.h"

namespace app {
QList<PracticeRecord> ClientRecords::of(const QList<PracticeRecord>& records, const QString& clientId) {
    const bool known = clientId == m_clientId;
    std::vector<bool> belongs(size_t(records.size()));
    QList<PracticeRecord> found;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const PracticeRecord& record = records.at(i);
        const bool reused =
            known && i < m_seen.size() && json_text::sharesTree(record.json(), m_seen.at(i).json());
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
