/*
 * Holds ledger rows in memory and serves them to a table view as text, alignment, keys and header
 * sort state. Each cell passes through ledger_columns, which maps a column to its label, width,
 * text and comparison, so the view and the sort agree on what a column means. Rows enter by append
 * and leave by clear, and sortRows reorders them in place. Sorting and showing the sort are
 * separate: sortRows moves the rows, while setSortState only changes what the header reports, so a
 * caller that sorts needs both.
 */
#include "ui/workspace/accounting/general_ledger_model.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <QLocale>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Stands for a value that is absent, which keeps it apart from a zero amount, shown as "0.00".
const QString missing = u"—"_s;

// Uses only operator<, so one template serves dates, document numbers and amounts.
template <typename T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// With a value missing on either side the result is the difference of the two flags: missing
// against present gives 0 - 1 = -1, and two missing values give 0. Neither optional is
// dereferenced unless both hold a value.
template <typename T> int nullable(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b)
        return int(a.has_value()) - int(b.has_value());
    return threeWay(*a, *b);
}

// These columns compare lower-cased, so sortRows prepares their text once before it sorts.
bool isText(LedgerColumn column) {
    return column == LedgerColumn::type || column == LedgerColumn::description ||
           column == LedgerColumn::splitAccount;
}

// The text a text column compares, before lower-casing.
const QString& sortText(const LedgerItem& row, LedgerColumn column) {
    switch (column) {
    case LedgerColumn::type:
        return row.entryType;
    case LedgerColumn::splitAccount:
        return row.splitAccount;
    // Stands for the description column; callers pass text columns only, so no other column ends
    // up here.
    default:
        return row.description;
    }
}

// The starting column set. The balance must stay last, since setSalesTaxColumn takes its insert
// position from the length of this list.
const QList<LedgerColumn> withoutSalesTax{
    LedgerColumn::date,         LedgerColumn::type,  LedgerColumn::document, LedgerColumn::description,
    LedgerColumn::splitAccount, LedgerColumn::debit, LedgerColumn::credit,   LedgerColumn::balance};

} // namespace

namespace ledger_columns {

QString label(LedgerColumn column) {
    switch (column) {
    case LedgerColumn::date:
        return u"Date"_s;
    case LedgerColumn::type:
        return u"Type"_s;
    case LedgerColumn::document:
        return u"Doc."_s;
    case LedgerColumn::description:
        return u"Description"_s;
    case LedgerColumn::splitAccount:
        return u"Split account"_s;
    case LedgerColumn::debit:
        return u"Debit"_s;
    case LedgerColumn::credit:
        return u"Credit"_s;
    case LedgerColumn::salesTax:
        return u"Sales tax"_s;
    case LedgerColumn::balance:
        return u"Balance"_s;
    }
    // Reached only by a value outside the enumeration, as every column returns above. Without a
    // default case, a compiler that checks enum switches can point out a newly added column.
    return {};
}

QString member(LedgerColumn column) {
    switch (column) {
    case LedgerColumn::date:
        return u"date"_s;
    case LedgerColumn::type:
        return u"type"_s;
    case LedgerColumn::document:
        return u"document"_s;
    case LedgerColumn::description:
        return u"description"_s;
    case LedgerColumn::splitAccount:
        return u"splitAccount"_s;
    case LedgerColumn::debit:
        return u"debit"_s;
    case LedgerColumn::credit:
        return u"credit"_s;
    case LedgerColumn::salesTax:
        return u"salesTax"_s;
    case LedgerColumn::balance:
        return u"balance"_s;
    }
    return {};
}

// The page sets its sections to these widths and adds them up for the table's width: 1070 without
// the sales tax column, 1180 with it.
int width(LedgerColumn column) {
    switch (column) {
    case LedgerColumn::date:
        return 120;
    case LedgerColumn::type:
        return 100;
    case LedgerColumn::document:
        return 70;
    case LedgerColumn::description:
        return 260;
    case LedgerColumn::splitAccount:
        return 180;
    case LedgerColumn::balance:
        return 120;
    case LedgerColumn::debit:
    case LedgerColumn::credit:
    case LedgerColumn::salesTax:
        return 110;
    }
    return 0;
}

// Decides right alignment for both the cells and their header label. The document number is left
// out and aligns left like text.
bool numeric(LedgerColumn column) {
    return column == LedgerColumn::debit || column == LedgerColumn::credit ||
           column == LedgerColumn::salesTax || column == LedgerColumn::balance;
}

QString cellText(const LedgerItem& row, LedgerColumn column) {
    switch (column) {
    case LedgerColumn::date:
        return ledgerDate(row.date);
    case LedgerColumn::type:
        // An opening row shows a fixed word whatever its entry type holds. The type sort still
        // compares the stored entry type, which is harmless to the order because opening rows are
        // grouped first.
        return row.isOpening() ? u"Opening"_s : row.entryType;
    case LedgerColumn::document:
        return row.documentId ? QString::number(*row.documentId) : missing;
    case LedgerColumn::description:
        // The fallback applies only to an opening row without a description; an ordinary row with
        // none shows an empty cell.
        return row.isOpening() && row.description.isEmpty() ? u"Opening balance"_s : row.description;
    case LedgerColumn::splitAccount:
        return row.splitAccount;
    case LedgerColumn::debit:
        return ledgerAmount(row.debit);
    case LedgerColumn::credit:
        return ledgerAmount(row.credit);
    case LedgerColumn::salesTax:
        return row.salesTaxAmount ? ledgerAmount(*row.salesTaxAmount) : missing;
    case LedgerColumn::balance:
        return ledgerAmount(row.balance);
    }
    return {};
}

int compare(const LedgerItem& a, const LedgerItem& b, LedgerColumn column) {
    switch (column) {
    case LedgerColumn::date:
        return nullable(a.date, b.date);
    case LedgerColumn::document:
        return nullable(a.documentId, b.documentId);
    case LedgerColumn::salesTax:
        return nullable(a.salesTaxAmount, b.salesTaxAmount);
    case LedgerColumn::debit:
        return threeWay(a.debit, b.debit);
    case LedgerColumn::credit:
        return threeWay(a.credit, b.credit);
    case LedgerColumn::balance:
        return threeWay(a.balance, b.balance);
    case LedgerColumn::type:
    case LedgerColumn::description:
    case LedgerColumn::splitAccount:
        // Lower-cases both texts on each call. sortRows avoids that cost by comparing its prepared
        // copies for these columns.
        return QString::compare(sortText(a, column).toLower(), sortText(b, column).toLower());
    }
    return 0;
}

} // namespace ledger_columns

// The locale is fixed, so the format does not follow the machine's settings: 1234.5 becomes
// "1,234.50".
QString ledgerAmount(double amount) {
    static const QLocale canada(QLocale::English, QLocale::Canada);
    return canada.toString(amount, 'f', 2);
}

// Month names are in US English on any machine. A date that is present but invalid gets the dash
// too.
QString ledgerDate(const std::optional<QDate>& date) {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return date && date->isValid() ? locale.toString(*date, u"MMM d, yyyy"_s) : missing;
}

GeneralLedgerModel::GeneralLedgerModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(withoutSalesTax) {}

// A cell has no children, so a valid parent gives 0, as Qt expects of a flat table.
int GeneralLedgerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GeneralLedgerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GeneralLedgerModel::data(const QModelIndex& index, int role) const {
    // A valid index is never negative, so only the upper bounds need checking.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const LedgerItem& row = m_rows.at(index.row());
    const LedgerColumn column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ledger_columns::cellText(row, column);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (ledger_columns::numeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case KeyRole:
        return row.key;
    case OpeningRole:
        return row.isOpening();
    default:
        return {};
    }
}

QVariant GeneralLedgerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const LedgerColumn column = m_columns.at(section);
    // An empty sort column equals no column, so every section then counts as unsorted.
    const bool sorted = m_sortColumn == column;
    switch (role) {
    case Qt::DisplayRole:
        return ledger_columns::label(column);
    case Qt::ToolTipRole:
        return m_sortable ? u"Sort by "_s + ledger_columns::label(column)
                          : u"Sorting is available after all rows load"_s;
    case Qt::AccessibleDescriptionRole:
        if (!sorted)
            return u"Sort"_s;
        return m_ascending ? u"Sorted ascending"_s : u"Sorted descending"_s;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (ledger_columns::numeric(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case KeyRole:
        return QString(u"ledger-sort-"_s + ledger_columns::member(column));
    case SortStateRole:
        return sorted ? (m_ascending ? 1 : 2) : 0;
    case SortableRole:
        return m_sortable;
    default:
        return {};
    }
}

void GeneralLedgerModel::setSalesTaxColumn(bool shown) {
    if (shown == salesTaxColumn())
        return;
    // Before the balance, the last column.
    const int section = int(withoutSalesTax.size()) - 1;
    if (shown) {
        beginInsertColumns({}, section, section);
        m_columns.insert(section, LedgerColumn::salesTax);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, section, section);
        m_columns.removeAt(section);
        endRemoveColumns();
    }
}

void GeneralLedgerModel::append(const QList<LedgerItem>& rows) {
    // An empty page would announce a range that ends before it starts.
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: 50 rows added to 200 held are announced as 200 to 249.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

// Announces removed rows instead of a reset, and leaves the columns as they are.
void GeneralLedgerModel::clear() {
    if (m_rows.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
}

void GeneralLedgerModel::sortRows(LedgerColumn column, bool ascending) {
    // Must come before any row moves, so that views can save their positions as persistent
    // indexes, which are remapped below.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const qsizetype count = m_rows.size();
    // Row numbers are sorted rather than the rows: afterwards order[i] is the old row that belongs
    // at position i.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Lower-cased once per row, not once per comparison.
    std::vector<QString> lowered;
    if (isText(column)) {
        lowered.reserve(size_t(count));
        for (const LedgerItem& row : std::as_const(m_rows))
            lowered.push_back(sortText(row, column).toLower());
    }
    const QList<LedgerItem>& rows = m_rows;
    std::sort(order.begin(), order.end(), [&rows, &lowered, column, ascending](int a, int b) {
        const LedgerItem& left = rows.at(a);
        const LedgerItem& right = rows.at(b);
        // Decided before the direction is applied, so a descending sort does not push opening rows
        // to the end.
        if (left.isOpening() != right.isOpening())
            return left.isOpening();
        // The prepared texts are empty only for a column that is not text, because this comparison
        // never runs without rows.
        int byColumn = lowered.empty() ? ledger_columns::compare(left, right, column)
                                       : QString::compare(lowered[size_t(a)], lowered[size_t(b)]);
        // Reversed before the key is looked at, so ties stay in ascending key order in both
        // directions.
        if (!ascending)
            byColumn = -byColumn;
        if (byColumn != 0)
            return byColumn < 0;
        // std::sort does not keep equal rows in their earlier order; the key settles their places.
        return left.key < right.key;
    });

    QList<LedgerItem> sorted;
    sorted.reserve(count);
    // The inverse of order, from old row to new: order {2, 0, 1} gives {1, 2, 0}, so old row 0 is
    // now row 1.
    std::vector<int> newRowOf(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        sorted.append(m_rows.at(order[size_t(i)]));
        newRowOf[size_t(order[size_t(i)])] = int(i);
    }
    m_rows = std::move(sorted);
    // Moves each saved index to its row's new place; otherwise it would point at whichever row now
    // has the old number.
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& old : persistent)
        changePersistentIndex(old, index(newRowOf[size_t(old.row())], old.column()));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GeneralLedgerModel::setSortState(bool sortable, std::optional<LedgerColumn> column, bool ascending) {
    // The page calls this on every render, so an unchanged state must not trigger a header update.
    if (sortable == m_sortable && column == m_sortColumn && ascending == m_ascending)
        return;
    m_sortable = sortable;
    m_sortColumn = column;
    m_ascending = ascending;
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

} // namespace app
