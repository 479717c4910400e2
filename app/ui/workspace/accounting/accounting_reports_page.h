#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "models/accounting/accounting_report.h"

class QStackedWidget;

namespace app {

class AccountingReportPage;
class ChoiceField;
class PracticeController;

struct AccountingReportsPageState {
    AccountingReport selected = AccountingReport::profitAndLoss;
    // In the order first visited.
    QList<AccountingReport> visited{AccountingReport::profitAndLoss};
};

// The reports section of a linked client's workspace: the twelve reports of the accounting
// service, one shown at a time. A report's page is built when the report is first chosen and
// then kept, with its dates, taxes, PDF and messages, while others are shown.
class AccountingReportsPage : public QWidget {
    Q_OBJECT

public:
    AccountingReportsPage(PracticeController* controller, QString clientId, QWidget* parent = nullptr);

    const AccountingReportsPageState& state() const { return m_state; }
    // The page of a visited report; none for one not visited.
    AccountingReportPage* page(AccountingReport report) const { return m_pages.value(report); }
    AccountingReportPage* currentPage() const { return page(m_state.selected); }

    void select(AccountingReport report);

    // The drop-down "Report" over the twelve titles, showing this report.
    ChoiceField* makeSelector(AccountingReport shown);

private:
    void render();

    QPointer<PracticeController> m_controller;
    QString m_clientId;
    AccountingReportsPageState m_state;
    QStackedWidget* m_stack;
    QMap<AccountingReport, AccountingReportPage*> m_pages;
};

} // namespace app
