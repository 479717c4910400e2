/*
 * Moves one account between its typed form and a map of named entries. The keys that toJson writes
 * are the ones fromJson reads, so a key renamed in one must be renamed in the other or the account
 * no longer survives the round trip.
 */
#include "models/accounting/ledger_account.h"

#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

QString LedgerAccount::label() const {
    // Code 1000 named Cash gives "1000 · Cash", and "1000 · Cash (Inactive)" when the account is
    // inactive.
    return code + u" · "_s + accountName + (inactive ? u" (Inactive)"_s : QString());
}

LedgerAccount LedgerAccount::fromJson(const QCborMap& map) {
    using namespace accounting_fields;
    LedgerAccount account;
    account.oid = whole(map, u"Oid"_s);
    account.code = text(map, u"Code"_s);
    account.accountName = text(map, u"AccountName"_s);
    account.accountType = text(map, u"AccountType"_s);
    account.masterAccountType = text(map, u"MasterAccountType"_s);
    account.inactive = exactlyTrue(map, u"Inactive"_s);
    account.isDebitNormal = exactlyTrue(map, u"IsDebitNormal"_s);
    return account;
}

QCborMap LedgerAccount::toJson() const {
    return QCborMap{{u"Oid"_s, oid},
                    {u"Code"_s, code},
                    {u"AccountName"_s, accountName},
                    {u"AccountType"_s, accountType},
                    {u"MasterAccountType"_s, masterAccountType},
                    {u"Inactive"_s, inactive},
                    {u"IsDebitNormal"_s, isDebitNormal}};
}

} // namespace app
