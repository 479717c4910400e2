#include "models/practice/client_records.h"

#include <QCborValue>

#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The service's usual shape, a reference {"Oid": text} under "Client", read in place: no copies of
// maps or texts for each of a practice's records. Anything else is left to clientId().
std::optional<bool> readsAsOwnedBy(const PracticeRecord& record, const QCborValue& clientId) {
    if (record.kind() == RecordKind::client)
        return std::nullopt;
    const QCborMap& json = record.json();
    const auto client = json.constFind("Client"_L1);
    if (client == json.constEnd() || !client.value().isMap())
        return std::nullopt;
    const QCborValue oid = client.value()["Oid"_L1];
    if (!oid.isString())
        return std::nullopt;
    return oid == clientId;
}

} // namespace

QList<PracticeRecord> ClientRecords::of(const QList<PracticeRecord>& records, const QString& clientId) {
    const bool known = clientId == m_clientId;
    const QCborValue wanted(clientId);
    std::vector<bool> belongs(size_t(records.size()));
    QList<PracticeRecord> found;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const PracticeRecord& record = records.at(i);
        const bool reused =
            known && i < m_seen.size() && json_text::sharesTree(record.json(), m_seen.at(i).json());
        if (reused) {
            belongs[size_t(i)] = m_belongs[size_t(i)];
        } else {
            const std::optional<bool> quick = readsAsOwnedBy(record, wanted);
            belongs[size_t(i)] = quick ? *quick : record.clientId() == clientId;
        }
        if (belongs[size_t(i)])
            found.append(record);
    }
    m_clientId = clientId;
    m_seen = records;
    m_belongs = std::move(belongs);
    return found;
}

} // namespace app
