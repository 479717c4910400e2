#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/practice/received_payment.h"
#include "ui/components/scroll_positions.h"
#include "ui/workspace/billing/payments_model.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace app {

class CircleAction;
class EmptyState;
class FilterPills;
class FlowRow;
class InlineNotice;
class LoadingBar;
class PracticeController;
class SearchInput;
class SurfaceCard;

struct PaymentsPageState {
    QString query;
    int filter = 0;
};

// The practice's Payments page: received payments with their totals, filters, search, list and
// details. It owns only its screen state; the payments live in the controller.
class PaymentsPage : public QWidget {
    Q_OBJECT

public:
    explicit PaymentsPage(PracticeController* controller, ScrollPositions positions = {},
                          QWidget* parent = nullptr);

    const PaymentsPageState& state() const { return m_state; }
    void setQuery(const QString& query);
    void setFilter(int filter);
    // Opens the payment's details; "Edit payment" there opens the receive payment dialog for it.
    QCoro::Task<> open(ReceivedPayment payment);

    PaymentsModel* model() const { return m_model; }
    const QList<CurrencyTotal>& totals() const;

    // The table from a card width of 720, else the cards.
    bool showsTable() const;
    QTableView* table() const { return m_table; }
    QListView* cards() const { return m_cards; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged();
    void render();
    void renderTotals();
    void arrangeList();

    QPointer<PracticeController> m_controller;
    ScrollPositions m_positions;
    PaymentsPageState m_state;
    PaymentsModel* m_model;
    bool m_loadAsked = false;

    QPushButton* m_receive;
    LoadingBar* m_loadingBar;
    InlineNotice* m_paymentsNotice;
    QPushButton* m_retry;
    InlineNotice* m_invoicesNotice;
    QPushButton* m_refreshInvoices;
    FlowRow* m_totalsRow;
    QList<QWidget*> m_totalCards;
    FilterPills* m_pills;
    SearchInput* m_search;
    CircleAction* m_refresh;
    SurfaceCard* m_listCard;
    QStackedWidget* m_listStack;
    QTableView* m_table;
    QListView* m_cards;
    EmptyState* m_empty;
    QLabel* m_count;
};

} // namespace app
