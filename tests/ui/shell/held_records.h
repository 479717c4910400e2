/*
 * Builds practice records as CBOR maps and puts them into a controller through its window
 * snapshot. A test makes maps with the builder functions, collects them in a Held and passes that
 * to hold, which overwrites parts of the controller's current snapshot and applies the result. The
 * builders keep no state and check nothing, so unique ids and valid statuses are up to the caller.
 */
#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "models/practice/record_kind.h"
#include "state/practice_controller.h"

// Records for screen tests, and a way to make a controller hold exactly them: its own window
// snapshot with the records, load errors, pending keys and flags replaced.
namespace testing {

// Left at its defaults, this describes no records, errors or pending keys and no load under way,
// so a test sets only what its case needs.
struct Held {
    QList<QCborMap> clients;
    QList<QCborMap> works;
    QList<QCborMap> tasks;
    QList<QCborMap> invoices;
    QMap<app::RecordKind, QString> errors;
    QStringList pending;
    bool loading = false;
    bool refreshing = false;
};

// Entries are replaced whole, not merged: a second call with clients left empty writes an empty
// client list over the earlier one.
inline void hold(app::PracticeController& controller, const Held& held) {
    // Starting from the controller's own snapshot carries over the entries that are not
    // overwritten below.
    QCborMap snapshot = controller.windowSnapshot();
    QCborMap records;
    const auto list = [](const QList<QCborMap>& maps) {
        QCborArray array;
        for (const QCborMap& map : maps)
            array.append(map);
        return array;
    };
    // All four kinds are written even when their list is empty, as an empty array rather than a
    // missing key.
    records.insert(app::name(app::RecordKind::client), list(held.clients));
    records.insert(app::name(app::RecordKind::work), list(held.works));
    records.insert(app::name(app::RecordKind::task), list(held.tasks));
    records.insert(app::name(app::RecordKind::invoice), list(held.invoices));
    snapshot.insert(QStringLiteral("records"), records);
    QCborMap errors;
    for (auto it = held.errors.constBegin(); it != held.errors.constEnd(); ++it)
        errors.insert(app::name(it.key()), it.value());
    snapshot.insert(QStringLiteral("errors"), errors);
    QCborArray pending;
    for (const QString& key : held.pending)
        pending.append(key);
    snapshot.insert(QStringLiteral("pending"), pending);
    snapshot.insert(QStringLiteral("loading"), held.loading);
    snapshot.insert(QStringLiteral("refreshing"), held.refreshing);
    controller.applyWindowSnapshot(snapshot);
}

// A currency is nested, so "EUR" becomes Currency: {CurrencyName: "EUR"}; an empty one leaves the
// key out.
inline QCborMap clientJson(const QString& oid, const QString& name,
                           const QString& status = QStringLiteral("Active"), const QString& currency = {}) {
    QCborMap map;
    map.insert(QStringLiteral("Oid"), oid);
    map.insert(QStringLiteral("CompanyName"), name);
    map.insert(QStringLiteral("Status"), status);
    if (!currency.isEmpty()) {
        QCborMap code;
        code.insert(QStringLiteral("CurrencyName"), currency);
        map.insert(QStringLiteral("Currency"), code);
    }
    return map;
}

// The short form of a client, to pass as the client of workJson or invoiceJson.
inline QCborMap clientRef(const QString& oid, const QString& name) {
    QCborMap map;
    map.insert(QStringLiteral("Oid"), oid);
    map.insert(QStringLiteral("CompanyName"), name);
    return map;
}

// The due date is stored as the text given, unparsed; an empty date or client leaves its key out.
inline QCborMap workJson(const QString& oid, const QString& title,
                         const QString& status = QStringLiteral("InProgress"), const QString& due = {},
                         const QCborMap& client = {}) {
    QCborMap map;
    map.insert(QStringLiteral("Oid"), oid);
    map.insert(QStringLiteral("Title"), title);
    map.insert(QStringLiteral("Status"), status);
    if (!due.isEmpty())
        map.insert(QStringLiteral("DueDate"), due);
    if (!client.isEmpty())
        map.insert(QStringLiteral("Client"), client);
    return map;
}

inline QCborMap taskJson(const QString& oid, const QString& subject,
                         const QString& status = QStringLiteral("Planned"), const QString& due = {}) {
    QCborMap map;
    map.insert(QStringLiteral("Oid"), oid);
    map.insert(QStringLiteral("Subject"), subject);
    map.insert(QStringLiteral("Status"), status);
    if (!due.isEmpty())
        map.insert(QStringLiteral("DueDate"), due);
    return map;
}

// Here due is an amount, not a date as in workJson and taskJson. The total is not derived from it:
// a due of 50 with no total given stores DueAmount 50 and GrandTotal 0.
inline QCborMap invoiceJson(const QString& oid, const QCborMap& client, double due, const QString& status,
                            const QString& currency = {}, double total = 0) {
    QCborMap map;
    map.insert(QStringLiteral("Oid"), oid);
    // The id doubles as the invoice number, so a test finds the invoice under either by one
    // string.
    map.insert(QStringLiteral("InvoiceNo"), oid);
    map.insert(QStringLiteral("Client"), client);
    map.insert(QStringLiteral("DueAmount"), due);
    map.insert(QStringLiteral("GrandTotal"), total);
    map.insert(QStringLiteral("Status"), status);
    if (!currency.isEmpty()) {
        QCborMap code;
        code.insert(QStringLiteral("CurrencyName"), currency);
        map.insert(QStringLiteral("Currency"), code);
    }
    return map;
}

} // namespace testing
