#include "ui/workspace/billing/payments_model.h"

#include <algorithm>

#include "core/formatting.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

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
    return QDate::isValid(value / 10000, value / 100 % 100, value % 100) && value >= undatedKey ? value : -1;
}

} // namespace

PaymentsModel::PaymentsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

int PaymentsModel::sortKey(const ReceivedPayment& payment) {
    const QCborValue value = payment.json().value(u"EventDate"_s);
    if (!value.isString())
        return undatedKey;
    const QString text = value.toString();
    // A plain local date or date-time reads its day off the text; one with a zone needs the
    // full reading, which moves it to its day in UTC.
    const int day = leadingDay(text);
    if (day > 0 && text.size() == 10)
        return day;
    if (day > 0 && text.size() >= 19 && text.at(10) == u'T' && text.at(13) == u':' && text.at(16) == u':') {
        QStringView rest = QStringView(text).mid(10);
        // "Z" is UTC already: the day as written is the day in UTC.
        if (rest.endsWith(u'Z') || rest.endsWith(u'z'))
            rest.chop(1);
        if (!rest.contains(u'Z') && !rest.contains(u'z') && !rest.contains(u'+') && !rest.contains(u'-'))
            return day;
    }
    const auto date = payment.date();
    if (!date)
        return undatedKey;
    return date->date().year() * 10000 + date->date().month() * 100 + date->date().day();
}

bool PaymentsModel::isCleared(const ReceivedPayment& payment) {
    return payment.json().value(u"Cleared"_s).isTrue();
}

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

void PaymentsModel::setPayments(const QList<ReceivedPayment>& payments) {
    beginResetModel();
    m_all.clear();
    m_all.reserve(payments.size());
    for (const ReceivedPayment& payment : payments)
        m_all.append(Entry{payment, sortKey(payment), std::nullopt});
    std::stable_sort(m_all.begin(), m_all.end(),
                     [](const Entry& a, const Entry& b) { return a.key > b.key; });
    refilter();
    endResetModel();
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
    m_visible.clear();
    m_visible.reserve(m_all.size());
    for (int i = 0; i < int(m_all.size()); ++i) {
        const Entry& entry = m_all.at(i);
        if (!m_query.isEmpty()) {
            if (!entry.search)
                entry.search = entry.payment.searchText();
            if (!entry.search->contains(m_query))
                continue;
        }
        if (m_filter != 0 && !passes(entry.payment, m_filter))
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

const ReceivedPayment& PaymentsModel::payment(int row) const {
    return m_all.at(m_visible.at(row)).payment;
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
