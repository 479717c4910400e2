/*
 * Turns a payment list into table rows through indices, so sorting and filtering leave the list
 * itself untouched. setPayments() builds the order and the currency sums, and refilter() derives
 * the visible rows from that order; a new query or filter repeats only the second step. The rows
 * given to payment() and data() are positions in m_visible, not in m_payments. Changes to the rows
 * sit between beginResetModel() and endResetModel(), so attached views drop their old indexes.
 */
#include "ui/workspace/billing/payments_model.h"

#include <algorithm>
#include <map>

#include "core/formatting.h"

using namespace Qt::StringLiterals;

namespace app {

PaymentsModel::PaymentsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int PaymentsModel::sortKey(const ReceivedPayment& payment) {
    return payment.dayKey();
}

// A missing key, or a value other than the boolean true, counts as uncleared.
bool PaymentsModel::isCleared(const ReceivedPayment& payment) {
    return payment.json().value("Cleared"_L1).isTrue();
}

// Cases 1 and 2 can overlap: a payment with status "Applied" and 5.00 still unmatched passes both.
// 0 and unknown numbers let everything through.
bool PaymentsModel::passes(const ReceivedPayment& payment, int filter) {
    switch (filter) {
    case 1:
        return payment.status() == u"Applied"_s;
    case 2:
        return payment.status() == u"Unapplied"_s || payment.unmatched() > 0;
    case 3:
        return !isCleared(payment);
    default:
        return true;
    }
}

QString PaymentsModel::referenceText(const ReceivedPayment& payment) {
    const QString reference = payment.reference();
    return reference.isEmpty() ? u"Payment received"_s : reference;
}

bool PaymentsModel::setPayments(const QList<ReceivedPayment>& payments) {
    // Holding a copy makes a writer elsewhere detach to a new buffer, so a shared buffer means
    // unchanged content. m_held lets the first call through even when both lists are empty and
    // would compare as shared.
    if (m_held && payments.isSharedWith(m_payments) && payments.size() == m_payments.size())
        return false;
    beginResetModel();
    m_held = true;
    m_payments = payments;
    // The cached texts are found by index in the old list, so they can't outlive it.
    m_search.clear();
    // One pass: each payment's place in the order, and its sums added to its currency's.
    const int count = int(payments.size());
    // The upper half of a key falls as the day rises: 20240315 gives 79759684 and 20240314 gives
    // 79759685, which sorts after it. An undated payment, 19000101, gives 80999898 and lands
    // behind later days.
    std::vector<quint64> keyed;
    keyed.reserve(size_t(count));
    std::map<QString, CurrencyTotal> sums;
    // Remembers the previous payment's entry, so a run in one currency needs no map lookup. The
    // pointer stays valid because inserting into a std::map doesn't move its elements.
    CurrencyTotal* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const ReceivedPayment& payment = payments.at(i);
        // Newest first and, within a day, as listed: the later day first, then the lower index.
        keyed.push_back(quint64(quint32(99999999 - payment.dayKey())) << 32 | quint32(i));
        if (!last || last->currency != payment.currency()) {
            last = &sums[payment.currency()];
            last->currency = payment.currency();
        }
        last->received += payment.amount();
        last->unapplied += payment.unmatched();
    }
    // The index in the lower half makes the keys unique, so an unstable sort still gives one fixed
    // order.
    std::sort(keyed.begin(), keyed.end());
    m_order.resize(count);
    for (int i = 0; i < count; ++i)
        m_order[i] = int(keyed[size_t(i)] & 0xffffffffu);
    m_totals.clear();
    for (const auto& [currency, total] : sums)
        m_totals.append(total);
    refilter();
    endResetModel();
    return true;
}

void PaymentsModel::setQuery(const QString& query) {
    const QString normal = query.trimmed().toLower();
    if (normal == m_query)
        return;
    beginResetModel();
    m_query = normal;
    refilter();
    endResetModel();
}

void PaymentsModel::setFilter(int filter) {
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
}

void PaymentsModel::refilter() {
    if (m_query.isEmpty() && m_filter == 0) {
        m_visible = m_order;
        return;
    }
    // Slots are indexed by payment, not by row, so texts survive a change of query or filter. They
    // are filled as the loop below reaches them.
    if (!m_query.isEmpty() && m_search.size() != size_t(m_payments.size()))
        m_search.assign(size_t(m_payments.size()), std::nullopt);
    m_visible.clear();
    m_visible.reserve(m_order.size());
    for (int i : std::as_const(m_order)) {
        const ReceivedPayment& payment = m_payments.at(i);
        if (!m_query.isEmpty()) {
            std::optional<QString>& search = m_search[size_t(i)];
            if (!search)
                search = payment.searchText();
            if (!search->contains(m_query))
                continue;
        }
        if (m_filter != 0 && !passes(payment, m_filter))
            continue;
        m_visible.append(i);
    }
}

int PaymentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_visible.size());
}

int PaymentsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(Column::columns);
}

// The row must be within rowCount(). The reference points into m_payments and must not be kept
// across setPayments().
const ReceivedPayment& PaymentsModel::payment(int row) const {
    return m_payments.at(m_visible.at(row));
}

QVariant PaymentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_visible.size()))
        return {};
    const ReceivedPayment& p = payment(index.row());
    switch (role) {
    case referenceRole:
        return referenceText(p);
    case clientRole:
        return p.clientName();
    case statusRole:
        return p.status();
    case clearedRole:
        return isCleared(p);
    case currencyRole:
        return p.currency();
    case Qt::TextAlignmentRole:
        return index.column() == amountColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                              : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Two-line cells are joined with a newline, which the table's delegate splits again.
        switch (index.column()) {
        case paymentColumn:
            return QString(referenceText(p) + u'\n' + p.clientName());
        case dateColumn:
            return shortDate(p.date());
        case accountColumn:
            return p.accountName();
        case statusColumn:
            return QString(p.status() + u'\n' + (isCleared(p) ? u"Cleared"_s : u"Uncleared"_s));
        case amountColumn:
            return QString(money(p.amount(), false, p.currency()).trimmed() + u'\n' + p.currency());
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant PaymentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int((section == amountColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case paymentColumn:
        return u"PAYMENT / CLIENT"_s;
    case dateColumn:
        return u"DATE"_s;
    case accountColumn:
        return u"DEPOSIT TO"_s;
    case statusColumn:
        return u"STATUS"_s;
    case amountColumn:
        return u"AMOUNT"_s;
    default:
        return {};
    }
}

} // namespace app
