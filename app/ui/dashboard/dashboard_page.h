/*
 * Declares the Overview page, the small state it keeps and the widths at which its form changes.
 * The owner supplies the controller, the actions and the scroll positions; from then on the page
 * redraws itself on change signals and rearranges itself on resize. The accessors hand out the
 * page's own child widgets, which stay owned by the page.
 */
#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/components/scroll_positions.h"
#include "ui/shell/page_actions.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class AuthController;
class BillingOverview;
class EmptyState;
class FilterPills;
class FocusPanel;
class InlineNotice;
class MetricCard;
class PracticeController;
class RecordTable;
class SurfaceCard;
class UpcomingTasks;
class WorkSummary;

// The screen state of the Overview; it lives while the Overview is the shell's page.
struct DashboardPageState {
    // 0 "Active work", 1 "Completed".
    int workTab = 0;
    // Empty until a currency is picked through setCurrency(); render() reads it but never writes
    // the resolved currency back.
    std::optional<QString> currency;
};

// The Overview page: the greeting and the summary of the whole practice. Every action hands over
// to the shell through the actions it is given.
class DashboardPage : public QWidget {
    Q_OBJECT

public:
    DashboardPage(PracticeController* controller, PageActions actions, ScrollPositions positions,
                  QWidget* parent = nullptr);

    // These widths are inclusive lower bounds, so 700 already counts as wide.
    static constexpr int headerWideFrom = 700;
    // Compared with the width of the summary row, not of the page.
    static constexpr int summaryRowFrom = 700;
    static constexpr int focusPanelFrom = 1150;

    const DashboardPageState& state() const { return m_state; }
    void setWorkTab(int tab);
    void setCurrency(const QString& currency);
    // Rewrites the whole page from the controller's present data; does nothing once the controller
    // is gone.
    void render();

    QString greeting() const;
    bool headerWide() const;
    // False until the row has been laid out for the first time, then updated each time it is
    // arranged.
    bool summaryInOneRow() const { return m_summaryOneRow; }
    bool showsFocusPanel() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* dateButton() const { return m_date; }
    QPushButton* createButton() const { return m_create; }
    InlineNotice* authNotice() const { return m_authNotice; }
    InlineNotice* errorNotice() const { return m_errorNotice; }
    SurfaceCard* loadingCard() const { return m_loading; }
    QWidget* mainColumn() const { return m_main; }
    QWidget* summaryRow() const { return m_summary; }
    WorkSummary* workSummary() const { return m_workSummary; }
    MetricCard* clientsCard() const { return m_clients; }
    MetricCard* outstandingCard() const { return m_outstanding; }
    FilterPills* workTabs() const { return m_workTabs; }
    QPushButton* viewAllButton() const { return m_viewAll; }
    RecordTable* worksTable() const { return m_works; }
    EmptyState* worksEmpty() const { return m_worksEmpty; }
    BillingOverview* billing() const { return m_billing; }
    UpcomingTasks* upcoming() const { return m_upcoming; }
    FocusPanel* focusPanel() const { return m_focus; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void arrangeSummary(int width);

    // Turns null by itself when the controller is destroyed, so the handlers that test it do not
    // reach a dead object.
    QPointer<PracticeController> m_controller;
    QPointer<AuthController> m_auth;
    PageActions m_actions;
    ScrollPositions m_positions;
    DashboardPageState m_state;
    // The widgets below are plain pointers because the Qt parent tree deletes them together with
    // the page.
    QScrollArea* m_scroll;
    QLabel* m_greeting;
    QLabel* m_lead;
    QPushButton* m_date;
    QPushButton* m_create;
    InlineNotice* m_authNotice;
    InlineNotice* m_errorNotice;
    SurfaceCard* m_loading;
    QWidget* m_content;
    QWidget* m_main;
    QWidget* m_summary;
    QGridLayout* m_summaryGrid;
    bool m_summaryOneRow = false;
    bool m_summaryArranged = false;
    WorkSummary* m_workSummary;
    MetricCard* m_clients;
    MetricCard* m_outstanding;
    FilterPills* m_workTabs;
    QPushButton* m_viewAll;
    SurfaceCard* m_worksCard;
    RecordTable* m_works;
    EmptyState* m_worksEmpty;
    BillingOverview* m_billing;
    UpcomingTasks* m_upcoming;
    FocusPanel* m_focus;
};

} // namespace app
