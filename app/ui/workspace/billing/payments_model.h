#pragma once

#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVector>

#include "models/practice/received_payment.h"

namespace app {

// One currency's received and unapplied sums over every loaded payment.
struct CurrencyTotal {
    QString currency;
    double received = 0;
    double unapplied = 0;
};

// The received payments, newest first (undated last), of which the model shows those that match
// the search and the filter. The order and the currency totals are worked out in one pass per
// payment list, each search text on the first search, so a keystroke costs one pass over cached
// texts and a notification that leaves the list as it was costs nothing.
class PaymentsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { paymentColumn, dateColumn, accountColumn, statusColumn, amountColumn, columns };
    enum Role {
        paymentRole = Qt::UserRole + 1,
        referenceRole,
        clientRole,
        statusRole,
        clearedRole,
        currencyRole
    };

    explicit PaymentsModel(QObject* parent = nullptr);

    // Takes a new list of payments (after a notification); keeps the query and filter. False, and
    // nothing redone, when it is the list already held.
    bool setPayments(const QList<ReceivedPayment>& payments);
    void setQuery(const QString& query);
    void setFilter(int filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const ReceivedPayment& payment(int row) const;
    qsizetype loadedCount() const { return m_payments.size(); }
    // Sums per currency over every payment (search and filter aside), in ascending text order; an
    // empty currency for payments without one.
    const QList<CurrencyTotal>& totals() const { return m_totals; }

    static bool passes(const ReceivedPayment& payment, int filter);
    static bool isCleared(const ReceivedPayment& payment);
    // "yyyyMMdd" of the payment's calendar day as a number; 1900-01-01 when it has none.
    static int sortKey(const ReceivedPayment& payment);
    static QString referenceText(const ReceivedPayment& payment);

private:
    void refilter();

    // As the controller holds it: shared, so the same list is known without reading it.
    QList<ReceivedPayment> m_payments;
    bool m_held = false;
    // Indices into m_payments, newest first.
    QVector<int> m_order;
    // Per payment, filled on the first search.
    std::vector<std::optional<QString>> m_search;
    QList<CurrencyTotal> m_totals;
    // Indices into m_payments of the rows shown.
    QVector<int> m_visible;
    QString m_query;
    int m_filter = 0;
};

} // namespace app
