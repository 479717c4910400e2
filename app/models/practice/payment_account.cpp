/*
 * Reads a deposit account's fields from its stored JSON map at each call, giving empty text for
 * whatever is missing.
 */
#include "models/practice/payment_account.h"

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

PaymentAccount::PaymentAccount(QCborMap json)
    : m_json(std::move(json)) {}

QString PaymentAccount::id() const {
    return jsonValueText(m_json.value(u"Oid"_s));
}

QString PaymentAccount::name() const {
    return jsonValueText(m_json.value(u"AccountName"_s));
}

QString PaymentAccount::currency() const {
    const QCborValue currency = m_json.value(u"Currency"_s);
    return currency.isMap() ? jsonValueText(currency.toMap().value(u"CurrencyName"_s)) : QString();
}

// The status may come as a name or a number: exactly "Active", 0 or 0.0 means active. Anything
// else, a missing status and the text "0" included, means inactive.
bool PaymentAccount::active() const {
    const QCborValue status = m_json.value(u"Status"_s);
    if (status.isString())
        return status.toString() == u"Active"_s;
    if (status.isInteger())
        return status.toInteger() == 0;
    if (status.isDouble())
        return status.toDouble() == 0.0;
    return false;
}

} // namespace app
