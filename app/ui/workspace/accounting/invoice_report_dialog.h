#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/load_number.h"
#include "models/accounting/accounting_export_format.h"
#include "models/practice/practice_record.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

class QLabel;
class QPushButton;

namespace app {

class AccountingExportButton;
class AccountingFailure;
class CircleAction;
class PracticeController;
class ProgressSpinner;

struct InvoiceReportPageState {
    std::optional<QByteArray> pdf;
    std::optional<QString> error;
    std::optional<QString> exportMessage;
    bool generating = false;
    bool exporting = false;
};

// The practice service's "Invoice Report" of one invoice: generated as PDF when the page is made,
// shown in the PDF preview, generated again on "Generate", and exported as PDF (the bytes held,
// without a request), CSV or XLS.
class InvoiceReportPage : public QWidget {
    Q_OBJECT

public:
    // onClose runs when the user asks to close the report.
    InvoiceReportPage(PracticeController* controller, PracticeRecord invoice,
                      std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~InvoiceReportPage() override;

    const InvoiceReportPageState& state() const { return m_state; }
    // The preview of the PDF held, none otherwise.
    ReportPdfPreview* preview() const { return m_preview.preview(); }

    QCoro::Task<> generate();
    QCoro::Task<> exportReport(AccountingExportFormat format);

    // "<title>_Invoice Report", before the file's extension.
    QString exportName() const;

private:
    void render();

    QPointer<PracticeController> m_controller;
    PracticeRecord m_invoice;
    std::function<void()> m_onClose;
    InvoiceReportPageState m_state;
    LoadNumber m_loads;

    QLabel* m_title;
    CircleAction* m_close;
    QPushButton* m_generate;
    AccountingExportButton* m_export;
    QLabel* m_exportMessage;
    ProgressSpinner* m_spinner;
    AccountingFailure* m_failure;
    QWidget* m_body;
    HeldPdfPreview m_preview;
};

// Opens the invoice report of the invoice in a window-modal dialog over the context's window, 20
// in from its edges, in a box 1000 wide and 90 % of the window's height; completes when it closes.
QCoro::Task<> showInvoiceReport(QWidget* context, PracticeController* controller, PracticeRecord invoice);

} // namespace app
