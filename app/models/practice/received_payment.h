#pragma once

#include <optional>

#include <QCborMap>
#include <QDateTime>
#include <QString>

namespace app {

// One stored payment as the service sends it, with its client and deposit account expanded. The
// amounts, currency and day a list sorts and sums by are read once, when the payment is made.
class ReceivedPayment {
public:
    explicit ReceivedPayment(QCborMap json);

    const QCborMap& json() const { return m_json; }

    QString id() const;
    double number(const QString& key) const;
    double amount() const { return m_amount; }
    double unmatched() const { return m_unmatched; }
    QString clientId() const;
    QString clientName() const;
    QString currency() const { return m_currency; }
    QString accountId() const;
    QString accountName() const;
    QString bankCurrency() const;
    // The calendar date of "EventDate" (in UTC when it carries a zone) at local midnight.
    std::optional<QDateTime> date() const;
    // That day as the number yyyyMMdd; 19000101 when the payment has none.
    int dayKey() const { return m_dayKey; }
    QString reference() const;
    QString method() const;
    QString status() const;
    QString searchText() const;

private:
    QCborMap m_json;
    QString m_currency;
    double m_amount;
    double m_unmatched;
    int m_dayKey;
};

// The calendar day of an ISO-8601 date-time: in UTC when the text carries a zone or offset,
// else as written. None when it does not read.
std::optional<QDate> paymentCalendarDate(const QString& text);

} // namespace app
