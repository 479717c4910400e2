#pragma once

#include <functional>

#include <QHash>
#include <QList>

#include "models/practice/practice_record.h"
#include "ui/components/form_kit.h"

namespace app {

// The choices of a dropdown over held records (ten thousand clients or works): a few fixed entries
// first, then one per record keyed by its Oid text. Labels are made only for the rows shown and
// kept until the records change; a list that is the one already held (shared) changes nothing.
class RecordChoiceModel : public ChoiceModel {
    Q_OBJECT

public:
    using Label = std::function<QString(const PracticeRecord& record)>;

    RecordChoiceModel(Label label, QObject* parent = nullptr);

    // Resets only when the records (or the fixed entries) differ from the held ones.
    void setRecords(QList<PracticeRecord> records, QList<Choice> first = {});

    int rowOf(const QString& value) const override;
    QString valueAt(int row) const override;
    QString labelAt(int row) const override;
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    Label m_label;
    QList<Choice> m_first;
    QList<PracticeRecord> m_records;
    // Made on the first lookup of a value: a new record's editor never needs it.
    mutable QHash<QString, int> m_rows;
    mutable bool m_indexed = false;
    mutable QHash<int, QString> m_labels;
    bool m_filled = false;
};

} // namespace app
