#pragma once

#include <QCborMap>
#include <QString>

namespace app {

// One account of a client's chart of accounts.
struct LedgerAccount {
    qint64 oid = 0;
    QString code = {};
    QString accountName = {};
    QString accountType = {};
    QString masterAccountType = {};
    bool inactive = false;
    bool isDebitNormal = false;

    // Code · name, marked when inactive.
    QString label() const;

    // Reads the service's answer and the map form alike; throws FormatError.
    static LedgerAccount fromJson(const QCborMap& map);
    QCborMap toJson() const;

    bool operator==(const LedgerAccount&) const = default;
};

} // namespace app
