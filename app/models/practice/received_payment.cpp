#include "models/practice/received_payment.h"

#include "models/practice/practice_record.h"
#include "models/practice/work_plan.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QCborValue path(const QCborMap& json, std::initializer_list<QString> keys) {
    QCborValue value(json);
    for (const QString& key : keys) {
        if (!value.isMap())
            return {};
        value = value.toMap().value(key);
    }
    return value;
}

} // namespace

std::optional<QDate> paymentCalendarDate(const QString& text) {
    const auto parsed = parseIsoDateTime(text);
    if (!parsed)
        return std::nullopt;
    if (parsed->timeSpec() == Qt::LocalTime)
        return parsed->date();
    return parsed->toUTC().date();
}

ReceivedPayment::ReceivedPayment(QCborMap json)
    : m_json(std::move(json)) {}

QString ReceivedPayment::id() const {
    return jsonValueText(m_json.value(u"Oid"_s));
}

double ReceivedPayment::number(const QString& key) const {
    return jsonNumber(m_json.value(key));
}

double ReceivedPayment::amount() const {
    return number(u"TotalAmount"_s);
}

double ReceivedPayment::unmatched() const {
    return number(u"UnmatchedAmount"_s);
}

QString ReceivedPayment::clientId() const {
    return jsonValueText(path(m_json, {u"Client"_s, u"Oid"_s}));
}

QString ReceivedPayment::clientName() const {
    return jsonValueText(path(m_json, {u"Client"_s, u"CompanyName"_s}));
}

QString ReceivedPayment::currency() const {
    return jsonValueText(path(m_json, {u"Client"_s, u"Currency"_s, u"CurrencyName"_s}));
}

QString ReceivedPayment::accountId() const {
    return jsonValueText(path(m_json, {u"Bank"_s, u"Oid"_s}));
}

QString ReceivedPayment::accountName() const {
    return jsonValueText(path(m_json, {u"Bank"_s, u"AccountName"_s}));
}

QString ReceivedPayment::bankCurrency() const {
    return jsonValueText(path(m_json, {u"Bank"_s, u"Currency"_s, u"CurrencyName"_s}));
}

std::optional<QDateTime> ReceivedPayment::date() const {
    const QCborValue value = m_json.value(u"EventDate"_s);
    if (!value.isString())
        return std::nullopt;
    const auto day = paymentCalendarDate(value.toString());
    if (!day)
        return std::nullopt;
    return QDateTime(*day, QTime(0, 0));
}

QString ReceivedPayment::reference() const {
    return jsonValueText(m_json.value(u"ReferenceNo"_s));
}

QString ReceivedPayment::method() const {
    return jsonValueText(m_json.value(u"PaymentType"_s));
}

QString ReceivedPayment::status() const {
    const QCborValue value = m_json.value(u"Status"_s);
    if (value.isInteger())
        return value.toInteger() == 0 ? u"Applied"_s : u"Unapplied"_s;
    if (value.isUndefined())
        return u"Unapplied"_s;
    return jsonValueText(value);
}

QString ReceivedPayment::searchText() const {
    return QStringList{reference(), clientName(), accountName(), method(), status()}.join(u' ').toLower();
}

} // namespace app
