#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/load_number.h"
#include "models/accounting/accounting_export_format.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class AccountingDateButton;
class AccountingExportButton;
class AccountingFailure;
class ChoiceField;
class EmptyState;
class FlowRow;
class PracticeController;
class ProgressSpinner;

// What one report page holds of its own.
struct AccountingReportPageState {
    AccountingReportPageState(AccountingReport report, QDate today);

    AccountingReport report;
    QDate endDate;
    QList<AccountingSalesTax> salesTaxes;
    // Oid of the sales tax the report is for.
    std::optional<qint64> chosenTax;
    bool loadingTaxes = false;
    bool generating = false;
    bool exporting = false;
    std::optional<QString> exportMessage;
    std::optional<QString> error;
    std::optional<QByteArray> pdf;

    // Worked out from the end date when first read: 1 January of its year, or for PD7A the first
    // of its month; kept from then on.
    QDate startDate() const;
    void setStartDate(QDate date) { m_startDate = date; }

    bool isSalesTax() const { return report == AccountingReport::salesTax; }
    bool canGenerate() const {
        return !generating && !exporting && !loadingTaxes && !(isSalesTax() && !chosenTax);
    }
    bool canExport() const { return !generating && !loadingTaxes && !(isSalesTax() && !chosenTax); }

private:
    mutable std::optional<QDate> m_startDate;
};

// One of the accounting service's reports for a linked client: its dates (or as-of date), for the
// sales tax report the tax, the report as a PDF in the preview, and its export as PDF, CSV or XLS.
// The sales tax report loads its taxes on creation and generates when there is one; every other
// report generates at once. Nothing regenerates after a change until "Generate".
class AccountingReportPage : public QWidget {
    Q_OBJECT

public:
    // The selector is shown first in the row of controls; the page takes it.
    AccountingReportPage(PracticeController* controller, QString clientId, AccountingReport report,
                         QWidget* selector, QWidget* parent = nullptr);
    ~AccountingReportPage() override;

    const AccountingReportPageState& state() const { return m_state; }
    AccountingReport report() const { return m_state.report; }
    ReportPdfPreview* preview() const { return m_preview.preview(); }
    // Replaces the selector; the old one is deleted once the event that led here is handled.
    void setSelector(QWidget* selector);
    QWidget* selector() const { return m_selector; }

    QCoro::Task<> loadTaxes();
    QCoro::Task<> generate();
    // Applies a change of the dates or the tax; drops the load under way; regenerates nothing.
    void change(const std::function<void(AccountingReportPageState&)>& apply);
    QCoro::Task<> exportReport(AccountingExportFormat format);

    // "<clientId>_<Title>_<start>_<end>", or "_<end>" alone for a report taken as of one date.
    QString exportName() const;

    // The preview's height for the height available to the page.
    static int previewHeight(int available) { return std::clamp(available - 170, 420, 1200); }
    static constexpr int selectorMaximumWidth = 320;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void fitSizes();

    QPointer<PracticeController> m_controller;
    QString m_clientId;
    AccountingReportPageState m_state;
    LoadNumber m_loads;

    QScrollArea* m_scroll;
    FlowRow* m_controls;
    QWidget* m_selectorHolder;
    QWidget* m_selector = nullptr;
    AccountingDateButton* m_from = nullptr;
    AccountingDateButton* m_to;
    ChoiceField* m_tax = nullptr;
    QPushButton* m_generate;
    AccountingExportButton* m_export;
    QLabel* m_exportMessage;
    ProgressSpinner* m_spinner;
    AccountingFailure* m_failure;
    EmptyState* m_noTaxes = nullptr;
    QLabel* m_hint;
    QWidget* m_previewHolder;
    HeldPdfPreview m_preview;
    QList<AccountingSalesTax> m_taxChoicesFor;
};

} // namespace app
