#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QMap>

#include "models/working_papers/wp_record.h"

namespace app {

class WorkingPapersRepository;

// One row of the adjusted trial balance.
struct TrialBalanceTotal {
    // The entry, or for a prior-only row a copy of the prior entry with "Oid" negated and both
    // amounts 0.
    WpRecord entry;
    // Net posted adjustment, debit positive.
    qint64 adjustment = 0;
    // The prior year's adjusted balance of the same account, debit positive.
    qint64 prior = 0;

    // Debit minus credit of the entry; throws FormatError for an unreadable amount.
    qint64 unadjusted() const;
};

// One loaded annual file: its row and every row its screens show. Immutable; made only by the
// repository's load. Every member computes afresh and is linear in the file's rows.
class WorkingPaperFile {
public:
    const WpRecord& record() const { return m_record; }
    const QList<WpRecord>& entries() const { return m_entries; }
    const QList<WpRecord>& items() const { return m_items; }
    const QList<WpRecord>& mappings() const { return m_mappings; }
    const QList<WpRecord>& journals() const { return m_journals; }
    const QList<WpRecord>& lines() const { return m_lines; }
    const WorkingPaperFile* prior() const { return m_prior.get(); }

    // Sums in cents; an overflow fails with "This amount is too large." (FormatError).
    qint64 debit() const;
    qint64 credit() const;
    std::optional<qint64> leadSheetId() const;
    // Entry key to net posted adjustment.
    QMap<qint64, qint64> adjustments() const;
    QList<TrialBalanceTotal> balances() const;
    qint64 leadTotal(qint64 itemKey) const;
    bool canParent(std::optional<qint64> itemKey, std::optional<qint64> parentKey) const;
    QList<WpRecord> linesFor(qint64 journalKey) const;
    // Throw FormatError with the user's sentence.
    void validateSource(const std::optional<WpRecord>& edited, const QString& code, qint64 debit,
                        qint64 credit) const;
    void validatePosting(const WpRecord& journal) const;

    static QString invalidAccountMessage();

private:
    friend class WorkingPapersRepository;
    friend struct WorkingPaperFileBuilder;

    WpRecord m_record;
    QList<WpRecord> m_entries;
    QList<WpRecord> m_items;
    QList<WpRecord> m_mappings;
    QList<WpRecord> m_journals;
    QList<WpRecord> m_lines;
    std::shared_ptr<const WorkingPaperFile> m_prior;
};

// How the repository (and only it, with the model's tests) makes a file.
struct WorkingPaperFileBuilder {
    static WorkingPaperFile make(WpRecord record, QList<WpRecord> entries, QList<WpRecord> items,
                                 QList<WpRecord> mappings, QList<WpRecord> journals, QList<WpRecord> lines,
                                 std::optional<WorkingPaperFile> prior);
};

} // namespace app
