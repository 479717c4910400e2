/*
 * Builds CBOR records for tests by taking a record from the shell builders and adding fields to
 * it. Optional values that are invalid or empty add no field.
 */
#pragma once

#include <QCborMap>
#include <QDateTime>
#include <QString>

#include "ui/shell/held_records.h"

// Records with the fields the summary screens read, on top of the shell tests' builders.
namespace testing {

// A date alone means 09:00, so 12 March 2026 becomes "2026-03-12T09:00:00".
inline QString isoAt(const QDate& date, const QTime& time = QTime(9, 0)) {
    return QDateTime(date, time).toString(Qt::ISODate);
}

// The client follows from the id: "i1" belongs to "c-i1", named "Client i1".
inline QCborMap billedInvoice(const QString& oid, const QString& status, const QString& currency,
                              double owing, double total = 0, double received = 0, const QDate& issued = {}) {
    QCborMap map = invoiceJson(oid, clientRef(u"c-" + oid, u"Client " + oid), owing, status, currency, total);
    map.insert(QStringLiteral("ReceivedPayment"), received);
    if (issued.isValid())
        map.insert(QStringLiteral("Date"), isoAt(issued));
    return map;
}

// The id doubles as the title. An invalid due time becomes an empty string.
inline QCborMap dueTask(const QString& oid, const QString& status, const QDateTime& due,
                        const QString& client = {}) {
    QCborMap map = taskJson(oid, oid, status, due.isValid() ? due.toString(Qt::ISODate) : QString());
    if (!client.isEmpty())
        map.insert(QStringLiteral("Client"), clientRef(u"c-" + oid, client));
    return map;
}

} // namespace testing
