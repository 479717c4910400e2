#pragma once

#include <optional>

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include "models/accounting/ledger_item.h"

namespace app {

// The columns of the ledger table, in their order.
enum class LedgerColumn { date, type, document, description, splitAccount, debit, credit, salesTax, balance };

namespace ledger_columns {

QString label(LedgerColumn column);
// The member name, as in the header's key "ledger-sort-<member>".
QString member(LedgerColumn column);
// In logical pixels.
int width(LedgerColumn column);
bool numeric(LedgerColumn column);
// What the row's cell shows.
QString cellText(const LedgerItem& row, LedgerColumn column);
// Negative when a comes before b in an ascending sort by the column, 0 when equal. Texts compare
// lower-cased by their code units; date, document and sales tax put a missing value first.
int compare(const LedgerItem& a, const LedgerItem& b, LedgerColumn column);

} // namespace ledger_columns

// "#,##0.00" in en_CA: grouped with commas, two decimals, a leading minus.
QString ledgerAmount(double amount);
// "MMM d, yyyy" in the application's locale, "—" without a date.
QString ledgerDate(const std::optional<QDate>& date);

// The held rows of one ledger load, in the service's order until sorted. Pages are appended as
// they arrive (rows inserted, never a reset), so the view keeps its place and costs only the rows
// in view. The header reads the sort state: a tooltip per column and, for assistive tools, the
// sort icon's label as the accessible description.
class GeneralLedgerModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // The row's Key; the header's "ledger-sort-<member>".
        KeyRole = Qt::UserRole + 1,
        // The row is an opening row (bool).
        OpeningRole,
        // Header: 0 unsorted, 1 ascending, 2 descending.
        SortStateRole,
        // Header: sorting is offered now (bool).
        SortableRole,
    };

    explicit GeneralLedgerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<LedgerItem>& rows() const { return m_rows; }
    const QList<LedgerColumn>& columns() const { return m_columns; }
    LedgerColumn columnAt(int section) const { return m_columns.at(section); }
    // The section of the column, or -1 when it is not shown.
    int sectionOf(LedgerColumn column) const { return int(m_columns.indexOf(column)); }

    // The sales tax column is shown only when asked for.
    void setSalesTaxColumn(bool shown);
    bool salesTaxColumn() const { return m_columns.contains(LedgerColumn::salesTax); }

    void append(const QList<LedgerItem>& rows);
    void clear();

    // Sorts the held rows in place: opening rows first in both directions, then by the column,
    // rows equal by it by Key ascending.
    void sortRows(LedgerColumn column, bool ascending);
    // What the header shows of the sort.
    void setSortState(bool sortable, std::optional<LedgerColumn> column, bool ascending);

private:
    QList<LedgerItem> m_rows;
    QList<LedgerColumn> m_columns;
    bool m_sortable = false;
    std::optional<LedgerColumn> m_sortColumn;
    bool m_ascending = true;
};

} // namespace app
