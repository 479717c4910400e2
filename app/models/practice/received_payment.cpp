/*
 * Wraps the map of a stored payment and reads display and sorting values out of it. The
 * constructor works out the currency, amounts and day once; the remaining getters look into the
 * map on every call. Nested members go through one path lookup, and days follow one rule, shared
 * with payment drafts: UTC when the text has a zone, as written when it has none.
 */
#include "models/practice/received_payment.h"

#include "models/practice/practice_record.h"
#include "models/practice/work_plan.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Keys as Latin-1 text: a list of 100,000 payments reads a few of them per payment.
QCborValue path(const QCborMap& json, std::initializer_list<QLatin1StringView> keys) {
    // Walks one map level per key. A step that meets something other than a map ends with an
    // undefined value, so callers need no checks of their own for a missing client or bank.
    QCborValue value(json);
    for (QLatin1StringView key : keys) {
        if (!value.isMap())
            return {};
        value = value.toMap().value(key);
    }
    return value;
}

constexpr int undatedKey = 19000101;

// The digits of "yyyy-MM-dd" at the start of the text, or -1.
int leadingDay(const QString& text) {
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return -1;
    int value = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    // The number is taken apart again to check the calendar: 20240315 gives 2024, 3 and 15. A day
    // before 1900-01-01 is refused here and goes through the full reading instead.
    return QDate::isValid(value / 10000, value / 100 % 100, value % 100) && value >= undatedKey ? value : -1;
}

int dayKeyOf(const QCborValue& value) {
    if (!value.isString())
        return undatedKey;
    const QString text = value.toString();
    // A plain local date or date-time reads its day off the text; one with a zone needs the
    // full reading, which moves it to its day in UTC.
    const int day = leadingDay(text);
    if (day > 0 && text.size() == 10)
        return day;
    if (day > 0 && text.size() >= 19 && text.at(10) == u'T' && text.at(13) == u':' && text.at(16) == u':') {
        // The search starts at the "T", because the hyphens of the date would look like an offset.
        // "2024-03-15T23:30:00-05:00" keeps its "-" and takes the full reading, which gives
        // 20240316.
        QStringView rest = QStringView(text).mid(10);
        // "Z" is UTC already: the day as written is the day in UTC.
        if (rest.endsWith(u'Z') || rest.endsWith(u'z'))
            rest.chop(1);
        if (!rest.contains(u'Z') && !rest.contains(u'z') && !rest.contains(u'+') && !rest.contains(u'-'))
            return day;
    }
    const auto date = paymentCalendarDate(text);
    if (!date)
        return undatedKey;
    // Year, month and day are packed so that comparing two keys as integers compares their dates.
    return date->year() * 10000 + date->month() * 100 + date->day();
}

} // namespace

std::optional<QDate> paymentCalendarDate(const QString& text) {
    const auto parsed = parseIsoDateTime(text);
    if (!parsed)
        return std::nullopt;
    // Text without a zone is parsed as local time. Converting it to UTC could move it to a
    // neighbouring day, so its date is taken directly.
    if (parsed->timeSpec() == Qt::LocalTime)
        return parsed->date();
    return parsed->toUTC().date();
}

// Members are initialised in the order the class declares them. m_json must stay first there,
// because the other initialisers read from it after the argument has been moved away.
ReceivedPayment::ReceivedPayment(QCborMap json)
    : m_json(std::move(json))
    , m_currency(jsonValueText(path(m_json, {"Client"_L1, "Currency"_L1, "CurrencyName"_L1})))
    , m_amount(jsonNumber(m_json.value("TotalAmount"_L1)))
    , m_unmatched(jsonNumber(m_json.value("UnmatchedAmount"_L1)))
    , m_dayKey(dayKeyOf(m_json.value("EventDate"_L1))) {}

QString ReceivedPayment::id() const {
    return jsonValueText(m_json.value("Oid"_L1));
}

double ReceivedPayment::number(const QString& key) const {
    return jsonNumber(m_json.value(key));
}

QString ReceivedPayment::clientId() const {
    return jsonValueText(path(m_json, {"Client"_L1, "Oid"_L1}));
}

QString ReceivedPayment::clientName() const {
    return jsonValueText(path(m_json, {"Client"_L1, "CompanyName"_L1}));
}

QString ReceivedPayment::accountId() const {
    return jsonValueText(path(m_json, {"Bank"_L1, "Oid"_L1}));
}

QString ReceivedPayment::accountName() const {
    return jsonValueText(path(m_json, {"Bank"_L1, "AccountName"_L1}));
}

QString ReceivedPayment::bankCurrency() const {
    return jsonValueText(path(m_json, {"Bank"_L1, "Currency"_L1, "CurrencyName"_L1}));
}

std::optional<QDateTime> ReceivedPayment::date() const {
    const QCborValue value = m_json.value("EventDate"_L1);
    if (!value.isString())
        return std::nullopt;
    const auto day = paymentCalendarDate(value.toString());
    if (!day)
        return std::nullopt;
    return QDateTime(*day, QTime(0, 0));
}

QString ReceivedPayment::reference() const {
    return jsonValueText(m_json.value("ReferenceNo"_L1));
}

QString ReceivedPayment::method() const {
    return jsonValueText(m_json.value("PaymentType"_L1));
}

QString ReceivedPayment::status() const {
    const QCborValue value = m_json.value("Status"_L1);
    // A numeric status is "Applied" only when it is 0; every other number reads as "Unapplied", as
    // does a missing status. Text is passed on as it stands.
    if (value.isInteger())
        return value.toInteger() == 0 ? u"Applied"_s : u"Unapplied"_s;
    if (value.isUndefined())
        return u"Unapplied"_s;
    return jsonValueText(value);
}

QString ReceivedPayment::searchText() const {
    // The text is lower-cased, so a search term has to be lower-cased too before it is compared.
    return QStringList{reference(), clientName(), accountName(), method(), status()}.join(u' ').toLower();
}

} // namespace app
