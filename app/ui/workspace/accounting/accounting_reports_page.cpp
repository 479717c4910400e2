/*
 * Keeps a stack in which each report owns the slot at its position in accountingReports(), filled
 * at first with a blank widget and later with the report's page. A choice in a selector reaches
 * select, which records the report as selected and visited; render then builds the page if there
 * is none and raises it. Once built, a page stays in both the stack and m_pages, so going back to
 * it loads nothing here. Positions in the stack have to keep matching the list, because render
 * finds slots by index alone.
 */
#include "ui/workspace/accounting/accounting_reports_page.h"

#include <QAbstractItemView>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/workspace/accounting/accounting_report_page.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int menuHeight = 400;

} // namespace

// The closing render builds the first page, since the state starts with one report already
// visited.
AccountingReportsPage::AccountingReportsPage(PracticeController* controller, QString clientId,
                                             QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clientId(std::move(clientId))
    , m_stack(new QStackedWidget(this)) {
    setObjectName(u"accounting-reports-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // One blank widget per report gives every slot its final index before any page exists.
    for (qsizetype slot = 0; slot < accountingReports().size(); ++slot) {
        auto* placeholder = new QWidget;
        placeholder->setObjectName(u"report-placeholder"_s);
        m_stack->addWidget(placeholder);
    }
    render();
}

// Returns a field without a parent; the page given it takes it over. The handler is connected
// after setValue, so setting the starting value cannot reach select.
ChoiceField* AccountingReportsPage::makeSelector(AccountingReport shown) {
    auto* selector = new ChoiceField(u"Report"_s);
    selector->setObjectName(u"accounting-report-selector-field"_s);
    ChoiceBox* box = selector->box();
    box->setObjectName(u"accounting-report-selector"_s);
    box->view()->setTextElideMode(Qt::ElideRight);
    // The popup's frame is the view's parent; a menu taller than this scrolls.
    if (QWidget* popup = box->view()->parentWidget())
        popup->setMaximumHeight(menuHeight);
    QList<Choice> choices;
    for (AccountingReport report : accountingReports())
        choices.append({name(report), title(report)});
    selector->setChoices(choices);
    selector->setValue(name(shown));
    const QPointer<AccountingReportsPage> self(this);
    connect(selector, &ChoiceField::chosen, this, [self](const QString& value) {
        const std::optional<AccountingReport> report = accountingReportFromName(value);
        // After the choice's own handling: choosing rebuilds the selector that reported it.
        if (report)
            QTimer::singleShot(0, self, [self, report] {
                if (self)
                    self->select(*report);
            });
    });
    return selector;
}

// Choosing the report already shown changes nothing. Otherwise every built page gets a new
// selector, because the one just used now shows the newly chosen report while its page still
// belongs to the old one.
void AccountingReportsPage::select(AccountingReport report) {
    if (m_state.selected == report)
        return;
    m_state.selected = report;
    if (!m_state.visited.contains(report))
        m_state.visited.append(report);
    render();
    // Afresh, each showing its own page's report.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        it.value()->setSelector(makeSelector(it.key()));
}

// Can be called repeatedly: a report not yet visited, or with a page already, is skipped.
void AccountingReportsPage::render() {
    const QList<AccountingReport>& reports = accountingReports();
    for (qsizetype index = 0; index < reports.size(); ++index) {
        const AccountingReport report = reports.at(index);
        if (!m_state.visited.contains(report) || m_pages.contains(report))
            continue;
        auto* page = new AccountingReportPage(m_controller, m_clientId, report, makeSelector(report));
        QWidget* placeholder = m_stack->widget(int(index));
        // Removing slot 3 shifts slot 4 down to 3, and inserting the page at 3 pushes it back, so
        // the other indexes hold. The stack only lets go of the placeholder, hence the
        // deleteLater.
        m_stack->removeWidget(placeholder);
        placeholder->deleteLater();
        m_stack->insertWidget(int(index), page);
        m_pages.insert(report, page);
    }
    // Set last, since swapping widgets above can change the stack's current index.
    m_stack->setCurrentIndex(int(reports.indexOf(m_state.selected)));
}

} // namespace app
