#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QList>
#include <QString>

#include "models/accounting/ledger_account.h"

namespace app {

// One account of a draft trial balance; amounts in whole cents.
struct TrialBalanceDraftRow {
    QString accountCode;
    QString accountName;
    qint64 debit = 0;
    qint64 credit = 0;

    bool operator==(const TrialBalanceDraftRow&) const = default;
};

// A client's trial balance at one date as the accounting service reports it, ready to import.
class TrialBalanceDraft {
public:
    static inline const QString generatedCodePrefix = QStringLiteral("QUORVANE-ACCOUNT-");
    static inline const QString retainedEarningsCode = QStringLiteral("QUORVANE-RETAINED-EARNINGS");

    const QDate& date() const { return m_date; }
    const QList<TrialBalanceDraftRow>& rows() const { return m_rows; }
    bool combinedRetainedEarnings() const { return m_combinedRetainedEarnings; }
    qint64 debit() const;
    qint64 credit() const;
    bool usesGeneratedCodes() const;

    QCborMap toJson() const;
    // Reads a draft for the date from its map form (or a list of rows); throws FormatError with a
    // sentence for the user. The whole draft is refused at the first failing row.
    // The accounts are the client's chart of accounts, for the import's checks.
    static TrialBalanceDraft fromJson(const QCborValue& answer, const QDate& date,
                                      const QList<LedgerAccount>& accounts = {});

    bool operator==(const TrialBalanceDraft&) const = default;

private:
    QDate m_date;
    QList<TrialBalanceDraftRow> m_rows;
    bool m_combinedRetainedEarnings = false;
};

} // namespace app
