#pragma once

#include <optional>

#include <QCborMap>
#include <QDate>
#include <QString>

namespace app {

// One row of a ledger page; a row without a transaction id is the account's opening row.
struct LedgerItem {
    QString key = {};
    std::optional<qint64> transactionOid = std::nullopt;
    std::optional<qint64> documentId = std::nullopt;
    std::optional<QDate> date = std::nullopt;
    QString entryType = {};
    QString description = {};
    QString splitAccount = {};
    double debit = 0;
    double credit = 0;
    std::optional<double> salesTaxAmount = std::nullopt;
    double balance = 0;

    bool isOpening() const { return !transactionOid.has_value(); }

    // Throws FormatError.
    static LedgerItem fromJson(const QCborMap& map);
    QCborMap toJson() const;

    bool operator==(const LedgerItem&) const = default;
};

} // namespace app
