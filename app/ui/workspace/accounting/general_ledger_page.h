#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/load_number.h"
#include "ui/workspace/accounting/general_ledger_page_state.h"

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace app {

class AccountingDateButton;
class AccountingFailure;
class EmptyState;
class GeneralLedgerModel;
class PracticeController;
class ProgressSpinner;
class SearchInput;
class TapSurface;

namespace ledger_page {
class ExportButton;
class LoadingNotice;
class TableScroller;
} // namespace ledger_page

// A linked client's general ledger: the chart of accounts with a search on one side, the ledger of
// the selected account for a period on the other, loaded 200 rows a page with visible progress,
// with its totals and a table that sorts once every row is held; and the export of every
// account's ledger into one CSV file. The workspace builds it with its controller and the
// client's key; everything else is the page's own and ends with it.
class GeneralLedgerPage : public QWidget {
    Q_OBJECT

public:
    GeneralLedgerPage(PracticeController* controller, QString clientId, QWidget* parent = nullptr);
    ~GeneralLedgerPage() override;

    // None until the page is first shown.
    const GeneralLedgerPageState* state() const { return m_state ? &*m_state : nullptr; }
    // The held rows.
    GeneralLedgerModel* model() const { return m_model; }
    // The table of the current ledger pane (the pane is rebuilt when the selected account changes).
    QTableView* table() const { return m_table; }

    // The accounts pane stands beside the ledger pane from this width, above it below.
    static constexpr int wideLayout = 720;

    QCoro::Task<> loadAccounts();
    QCoro::Task<> run();
    // Applies a change of the filters or the selection; drops the ledger load under way.
    void change(const std::function<void(GeneralLedgerPageState&)>& apply);
    void selectAccount(qint64 oid);
    void sort(LedgerColumn column);
    QCoro::Task<> exportLedger();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Details {
        QScrollArea* pane = nullptr;
        ledger_page::ExportButton* exportButton = nullptr;
        QLabel* exportError = nullptr;
        QLabel* accountLabel = nullptr;
        QWidget* filters = nullptr;
        AccountingDateButton* from = nullptr;
        AccountingDateButton* to = nullptr;
        QCheckBox* salesTax = nullptr;
        QPushButton* apply = nullptr;
        AccountingFailure* failure = nullptr;
        EmptyState* empty = nullptr;
        QLabel* hint = nullptr;
        QWidget* ledger = nullptr;
        QLabel* accountType = nullptr;
        QList<QLabel*> totals;
        QLabel* counts = nullptr;
        QLabel* noTransactions = nullptr;
        QLabel* salesTaxNote = nullptr;
        ledger_page::TableScroller* scroller = nullptr;
    };

    void render();
    void renderSidebar();
    void renderDetails();
    void buildDetails();
    void buildEntries();
    void fitLayout();
    void appendPage(const LedgerPage& page);
    GeneralLedgerPageState::PageSource pageSource() const;

    QPointer<PracticeController> m_controller;
    QString m_clientId;
    std::optional<GeneralLedgerPageState> m_state;
    LoadNumber m_loads;
    GeneralLedgerModel* m_model;

    ledger_page::LoadingNotice* m_notice;
    QBoxLayout* m_body;
    QWidget* m_sidebar;
    QFrame* m_divider;
    QToolButton* m_reload;
    SearchInput* m_search;
    QToolButton* m_clearSearch;
    QLabel* m_count;
    ProgressSpinner* m_accountsSpinner;
    QScrollArea* m_accountList;
    QVBoxLayout* m_entryLayout;
    QLabel* m_noAccounts;
    QList<LedgerAccount> m_entriesFor;
    QHash<qint64, TapSurface*> m_entries;

    QVBoxLayout* m_detailsHolder;
    Details m_details;
    QTableView* m_table = nullptr;
    // The account the ledger pane was built for.
    std::optional<std::optional<qint64>> m_detailsAccount;
};

} // namespace app
