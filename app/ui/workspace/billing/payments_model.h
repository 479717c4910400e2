#pragma once

#include <optional>

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVector>

#include "models/practice/received_payment.h"

namespace app {

// The received payments, newest first (undated last), of which the model shows those that match
// the search and the filter. Each payment's search text and sort key are worked out once per
// payment list, so a keystroke costs one pass over cached texts.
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

    // Takes a new list of payments (after a notification); keeps the query and filter.
    void setPayments(const QList<ReceivedPayment>& payments);
    void setQuery(const QString& query);
    void setFilter(int filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const ReceivedPayment& payment(int row) const;
    qsizetype loadedCount() const { return m_all.size(); }

    static bool passes(const ReceivedPayment& payment, int filter);
    static bool isCleared(const ReceivedPayment& payment);
    // "yyyyMMdd" of the payment's calendar day as a number; 1900-01-01 when it has none.
    static int sortKey(const ReceivedPayment& payment);
    static QString referenceText(const ReceivedPayment& payment);

private:
    struct Entry {
        ReceivedPayment payment;
        int key;
        mutable std::optional<QString> search;
    };
    void refilter();

    QVector<Entry> m_all;
    QVector<int> m_visible;
    QString m_query;
    int m_filter = 0;
};

} // namespace app
