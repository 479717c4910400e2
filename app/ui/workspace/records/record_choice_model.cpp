/*
 * Lays two lists end to end as the rows of a dropdown: the fixed entries, then the records, so a
 * row past the fixed ones reads the record at that row minus their count. setRecords() swaps both
 * lists inside a model reset and empties two caches, the value-to-row index and the labels, which
 * the const lookups fill again on demand.
 */
#include "ui/workspace/records/record_choice_model.h"

namespace app {

RecordChoiceModel::RecordChoiceModel(Label label, QObject* parent)
    : ChoiceModel(parent)
    , m_label(std::move(label)) {}

void RecordChoiceModel::setRecords(QList<PracticeRecord> records, QList<Choice> first) {
    // isSharedWith() compares storage, not contents, so an equal list read anew still resets.
    // m_filled lets the first call through whatever it brings.
    if (m_filled && records.isSharedWith(m_records) && first == m_first)
        return;
    beginResetModel();
    m_filled = true;
    m_first = std::move(first);
    m_records = std::move(records);
    m_rows.clear();
    m_indexed = false;
    m_labels.clear();
    endResetModel();
}

int RecordChoiceModel::rowOf(const QString& value) const {
    if (!m_indexed) {
        m_indexed = true;
        m_rows.reserve(m_first.size() + m_records.size());
        // A repeated value keeps its first row.
        for (int row = 0; row < int(m_first.size()); ++row) {
            if (!m_rows.contains(m_first[row].value))
                m_rows.insert(m_first[row].value, row);
        }
        const int offset = int(m_first.size());
        for (int index = 0; index < int(m_records.size()); ++index) {
            const QString id = m_records[index].id();
            if (!m_rows.contains(id))
                m_rows.insert(id, offset + index);
        }
    }
    // -1 means that no row has the value. With two fixed entries, the record at index 3 is found
    // at row 5.
    return m_rows.value(value, -1);
}

QString RecordChoiceModel::valueAt(int row) const {
    if (row < 0)
        return {};
    if (row < int(m_first.size()))
        return m_first[row].value;
    const int index = row - int(m_first.size());
    return index < int(m_records.size()) ? m_records[index].id() : QString();
}

QString RecordChoiceModel::labelAt(int row) const {
    if (row < 0)
        return {};
    if (row < int(m_first.size()))
        return m_first[row].label;
    const int index = row - int(m_first.size());
    if (index >= int(m_records.size()))
        return {};
    auto found = m_labels.constFind(row);
    if (found == m_labels.constEnd())
        found = m_labels.insert(row, m_label(m_records[index]));
    return *found;
}

int RecordChoiceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_first.size() + m_records.size());
}

} // namespace app
