/*
 * Shows one invoice's report as a PDF and lets the user generate it again, export it or close it.
 * A run of generate() clears the old result, fetches PDF bytes from the controller and stores
 * either them or an error in the page state, and render() derives what the widgets show from that
 * state. Both coroutines can outlive the page, so they test a weak pointer after each wait before
 * touching members. The load number ties results, exports and the preview to one generation, so
 * late answers for a replaced one are dropped. The dialog function wraps the page in a frame and
 * waits for it to close.
 */
#include "ui/workspace/accounting/invoice_report_dialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/elided_label.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_export_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/report_export.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;

namespace app {

// The spinner, the failure and later the preview share m_body, and render() decides which of them
// is visible. The first generation starts from the constructor, after the widgets and layouts it
// updates are in place.
InvoiceReportPage::InvoiceReportPage(PracticeController* controller, PracticeRecord invoice,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_invoice(std::move(invoice))
    , m_onClose(std::move(onClose))
    , m_title(new ElidedLabel(u"Invoice Report · "_s + m_invoice.title(), this))
    , m_close(new CircleAction(
          PracticeIcon::Close, u"Close report"_s,
          [this] {
              // Called through a local copy, because closing may destroy the page and with it the
              // member while the callback is still running.
              if (const std::function<void()> close = m_onClose)
                  close();
          },
          false, false, 40, this))
    , m_generate(new QPushButton(u"Generate"_s, this))
    , m_export(new AccountingExportButton(
          [this](AccountingExportFormat format) { runDetached(exportReport(format)); }, false, false, this))
    , m_exportMessage(new QLabel(this))
    , m_spinner(new ProgressSpinner(28, 3, QColor::fromRgba(PracticeColors::seed), this))
    , m_failure(new AccountingFailure(
          QString(), [this] { runDetached(generate()); }, this))
    , m_body(new QWidget(this)) {
    setObjectName(u"invoice-report-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(12);
    m_title->setObjectName(u"invoice-report-title"_s);
    m_title->setFont(practiceFont(20, QFont::Bold));
    heading->addWidget(m_title, 1);
    m_close->setObjectName(u"close-invoice-report"_s);
    heading->addWidget(m_close);
    layout->addLayout(heading);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_generate->setObjectName(u"generate-invoice-report"_s);
    m_generate->setCursor(Qt::PointingHandCursor);
    connect(m_generate, &QPushButton::clicked, this, [this] { runDetached(generate()); });
    actions->addWidget(m_generate);
    actions->addWidget(m_export);
    actions->addStretch(1);
    layout->addLayout(actions);

    m_exportMessage->setObjectName(u"invoice-report-export-message"_s);
    m_exportMessage->setTextFormat(Qt::PlainText);
    m_exportMessage->setWordWrap(true);
    m_exportMessage->setFont(practiceFont(12));
    m_exportMessage->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::error).name() + u';');
    layout->addWidget(m_exportMessage);

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_spinner->setObjectName(u"invoice-report-spinner"_s);
    m_failure->setObjectName(u"invoice-report-failure"_s);
    body->addWidget(m_failure, 1);
    layout->addWidget(m_body, 1);

    render();
    runDetached(generate());
}

InvoiceReportPage::~InvoiceReportPage() {
    m_loads.raise();
    // The preview goes first: it closes its document while its viewer still exists.
    delete m_preview.take();
}

QString InvoiceReportPage::exportName() const {
    return m_invoice.title() + u"_Invoice Report"_s;
}

// Several runs can overlap, since a retry may start one while another waits. Each takes its own
// ticket, and only the run whose ticket is still current writes its result.
QCoro::Task<> InvoiceReportPage::generate() {
    const LoadNumber::Ticket ticket = m_loads.next();
    m_state.generating = true;
    m_state.error.reset();
    m_state.exportMessage.reset();
    // Dropping the old PDF at once makes the next render() remove its preview and disable the
    // export until new bytes arrive.
    m_state.pdf.reset();
    render();

    const QPointer<InvoiceReportPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    // Copied before the wait, so the request does not depend on the page still being there.
    const QString invoiceId = m_invoice.id();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        bytes = co_await controller->invoiceReport(invoiceId, AccountingExportFormat::pdf);
    } catch (...) {
        // Only kept here: whether it may be shown depends on the page and ticket checks that
        // follow.
        failure = std::current_exception();
    }
    // A replaced run leaves without resetting `generating`, because that flag now belongs to the
    // newer run. The page is tested first, before anything of it is used.
    if (!self || !ticket.isCurrent())
        co_return;
    if (failure)
        m_state.error = accountingError(failure);
    else
        m_state.pdf = bytes;
    m_state.generating = false;
    render();
}

// One export runs at a time, and a second call returns at once. The load number is read but not
// advanced, so an export belongs to the report on show without replacing it.
QCoro::Task<> InvoiceReportPage::exportReport(AccountingExportFormat format) {
    if (m_state.exporting)
        co_return;
    const std::uint64_t loadNumber = m_loads.current();
    m_state.exporting = true;
    m_state.exportMessage.reset();
    render();

    const QPointer<InvoiceReportPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString invoiceId = m_invoice.id();
    std::exception_ptr failure;
    try {
        // Made before it is awaited: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<> exporting = exportShownReport(
            this, format, m_state.pdf,
            [controller, invoiceId, format] {
                if (!controller)
                    throw ApiException(PracticeController::closedMessage());
                return controller->invoiceReport(invoiceId, format);
            },
            exportName(), [this, loadNumber] { return m_loads.current() == loadNumber; });
        co_await std::move(exporting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The preview's retry can start a new generation during an export even though the Generate
    // button is disabled. A failure of the older export is then not reported against the new
    // report.
    if (failure && m_loads.current() == loadNumber)
        m_state.exportMessage = exportFailureMessage(format, failure);
    // Cleared even when the load was replaced, otherwise the guard at the top would refuse later
    // exports.
    m_state.exporting = false;
    render();
}

void InvoiceReportPage::render() {
    const InvoiceReportPageState& s = m_state;
    m_generate->setEnabled(!s.generating && !s.exporting);
    // CSV and XLS also wait for a PDF on show, although they are fetched by a request of their
    // own.
    m_export->setAvailable(!s.generating && s.pdf.has_value());
    m_export->setExporting(s.exporting);
    m_exportMessage->setVisible(s.exportMessage.has_value());
    m_exportMessage->setText(s.exportMessage.value_or(QString()));

    m_spinner->setVisible(s.generating);
    m_failure->setVisible(!s.generating && s.error.has_value());
    if (s.error && m_failure->message() != *s.error)
        m_failure->setMessage(*s.error);
    // The preview is rebuilt only when the load number changes or the PDF goes. Renders caused by
    // an export pass the same number and so keep the open page and scroll position.
    const bool showPdf = !s.generating && !s.error && s.pdf;
    m_preview.show(showPdf ? s.pdf : std::nullopt, m_loads.current(), m_body,
                   [this] { runDetached(generate()); });
}

QCoro::Task<> showInvoiceReport(QWidget* context, PracticeController* controller, PracticeRecord invoice) {
    DialogFrame::Options options;
    // The width stops at 1000, while the height has no limit of its own here and follows the share
    // of the window.
    options.maximumSize = QSize(1000, QWIDGETSIZE_MAX);
    options.maximumHeightShare = 0.9;
    options.margin = 20;
    options.fillHeight = true;
    options.header = false;
    QPointer<DialogFrame> dialog = new DialogFrame(context, options);
    dialog->setObjectName(u"invoice-report-dialog"_s);
    // Read before the invoice is moved into the page below.
    const QString title = u"Invoice Report · "_s + invoice.title();
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    // The close callback holds the dialog weakly, so it does nothing once the dialog is gone.
    auto* page = new InvoiceReportPage(
        controller, std::move(invoice),
        [dialog] {
            if (dialog)
                dialog->reject();
        },
        dialog);
    dialog->body()->addWidget(page, 1);
    co_await openDialog(dialog);
    // The dialog may have been destroyed while it was open, for example along with its parent
    // window.
    if (dialog)
        dialog->deleteLater();
}

} // namespace app
