/*
 * Runs one accounting report for a client: dates and, for sales tax, a tax are chosen, the PDF is
 * generated and previewed, and the report can be exported. Control flows in a circle: a handler or
 * coroutine changes m_state, then render() sets the widgets from it. loadTaxes() and generate()
 * share the counter m_loads, so the newest one wins and an older answer is dropped. change()
 * raises the same counter, which voids a running load. An export only reads the counter, to learn
 * whether the report it began with is still the one on the page.
 */
#include "ui/workspace/accounting/accounting_report_page.h"

#include <algorithm>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "models/accounting/accounting_fields.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/empty_state.h"
#include "ui/components/flow_row.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_export_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/report_export.h"
#include "ui/workspace/accounting/report_pdf_preview.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Plain text keeps a service's message from being read as markup. The colour is written as
// #rrggbb, so the tone's alpha is lost.
QLabel* plainLabel(QWidget* parent, int pixelSize, QRgb tone) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(practiceFont(pixelSize));
    label->setStyleSheet(u"color: "_s + QColor::fromRgba(tone).name() + u';');
    return label;
}

} // namespace

AccountingReportPageState::AccountingReportPageState(AccountingReport report, QDate today)
    : report(report)
    , endDate(today) {}

// Worked out on the first read and then kept, so a later change of the end date does not move it.
// With an end date of May 17, 2024 a pd7a report starts on May 1, 2024, any other on January 1,
// 2024.
QDate AccountingReportPageState::startDate() const {
    if (!m_startDate) {
        m_startDate = report == AccountingReport::pd7a ? QDate(endDate.year(), endDate.month(), 1)
                                                       : QDate(endDate.year(), 1, 1);
    }
    return *m_startDate;
}

// Builds the widgets once for the given report, shows the initial state, then starts the first
// load. Without a controller, today's date comes from a default Clock.
AccountingReportPage::AccountingReportPage(PracticeController* controller, QString clientId,
                                           AccountingReport report, QWidget* selector, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clientId(std::move(clientId))
    , m_state(report, controller ? controller->services().clock.today() : Clock().today())
    , m_scroll(new QScrollArea(this))
    , m_controls(new FlowRow(12))
    , m_selectorHolder(new QWidget)
    , m_to(nullptr)
    , m_generate(new QPushButton(u"Generate"_s))
    , m_export(new AccountingExportButton(
          [this](AccountingExportFormat format) { runDetached(exportReport(format)); }))
    , m_exportMessage(nullptr)
    , m_spinner(nullptr)
    , m_failure(nullptr)
    , m_hint(nullptr)
    , m_previewHolder(nullptr) {
    setObjectName(u"accounting-report-page-"_s + name(report));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(u"accounting-report-scroll"_s);
    m_scroll->setAccessibleName(title(report));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* holderLayout = new QVBoxLayout(m_selectorHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_controls->setObjectName(u"accounting-report-controls"_s);
    m_controls->addWidget(m_selectorHolder);
    setSelector(selector);

    // A ranged report asks for two dates; any other has the end date alone, labelled "As of".
    const bool isRanged = ranged(report);
    if (isRanged) {
        m_from = new AccountingDateButton(u"From"_s, m_state.startDate(), [this](QDate date) {
            change([date](AccountingReportPageState& s) { s.setStartDate(date); });
        });
        m_controls->addWidget(m_from);
    }
    m_to = new AccountingDateButton(isRanged ? u"To"_s : u"As of"_s, m_state.endDate, [this](QDate date) {
        change([date](AccountingReportPageState& s) { s.endDate = date; });
    });
    m_controls->addWidget(m_to);
    if (m_state.isSalesTax()) {
        m_tax = new ChoiceField(u"Sales tax"_s);
        m_tax->box()->setObjectName(u"report-sales-tax"_s);
        m_tax->setFixedWidth(240);
        connect(m_tax, &ChoiceField::chosen, this, [this](const QString& value) {
            const qint64 oid = value.toLongLong();
            // Choosing the current tax again must not go through change(), which would throw away
            // the report on screen.
            if (m_state.chosenTax != oid)
                change([oid](AccountingReportPageState& s) { s.chosenTax = oid; });
        });
        m_controls->addWidget(m_tax);
    }
    m_generate->setObjectName(u"generate-report"_s);
    m_generate->setCursor(Qt::PointingHandCursor);
    connect(m_generate, &QPushButton::clicked, this, [this] { runDetached(generate()); });
    m_controls->addWidget(m_generate);
    m_controls->addWidget(m_export);
    column->addWidget(m_controls);

    m_exportMessage = plainLabel(content, 12, PracticeColors::error);
    m_exportMessage->setObjectName(u"report-export-message"_s);
    column->addWidget(m_exportMessage);
    m_spinner = new ProgressSpinner(28, 3, QColor::fromRgba(PracticeColors::seed), content);
    m_spinner->setObjectName(u"report-spinner"_s);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // A sales tax report without taxes failed at loading them, so the retry starts there;
    // otherwise the report itself is generated again.
    m_failure = new AccountingFailure(QString(), [this] {
        runDetached(m_state.isSalesTax() && m_state.salesTaxes.isEmpty() ? loadTaxes() : generate());
    });
    m_failure->setObjectName(u"report-failure"_s);
    column->addWidget(m_failure);
    if (m_state.isSalesTax()) {
        auto* reload = new QPushButton(u"Reload taxes"_s);
        reload->setObjectName(u"reload-sales-taxes"_s);
        reload->setCursor(Qt::PointingHandCursor);
        connect(reload, &QPushButton::clicked, this, [this] { runDetached(loadTaxes()); });
        m_noTaxes = new EmptyState(u"No active sales taxes"_s,
                                   u"Set up an active sales tax in Quorvane to generate this report."_s,
                                   PracticeIcon::Receipt, reload, content);
        m_noTaxes->setObjectName(u"report-no-sales-taxes"_s);
        column->addWidget(m_noTaxes);
    }
    m_hint = plainLabel(content, 13, PracticeColors::muted);
    m_hint->setObjectName(u"report-hint"_s);
    m_hint->setText(u"Generate the report to view these dates."_s);
    column->addWidget(m_hint);
    m_previewHolder = new QWidget(content);
    m_previewHolder->setObjectName(u"report-preview-holder"_s);
    auto* previewLayout = new QVBoxLayout(m_previewHolder);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_previewHolder);
    column->addStretch(1);
    m_scroll->setWidget(content);

    // The widgets need a first state before a load starts. A sales tax report must know its taxes
    // first, and loadTaxes() goes on to generate().
    render();
    if (m_state.isSalesTax())
        runDetached(loadTaxes());
    else
        runDetached(generate());
}

AccountingReportPage::~AccountingReportPage() {
    // Makes the tickets of loads still waiting outdated.
    m_loads.raise();
}

// The page takes over the selector it is given and disposes of the one it replaces. Deletion waits
// for the event loop, so a selector may be replaced from within its own signal. Null leaves the
// holder empty.
void AccountingReportPage::setSelector(QWidget* selector) {
    if (m_selector) {
        QWidget* old = m_selector;
        m_selectorHolder->layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_selector = selector;
    if (selector)
        m_selectorHolder->layout()->addWidget(selector);
    fitSizes();
}

// Client id, title and dates joined by underscores: a ranged report has start and end, as in
// id_title_start_end, any other just the end date.
QString AccountingReportPage::exportName() const {
    const AccountingReport report = m_state.report;
    const QString dates = ranged(report)
                              ? accountingDate(m_state.startDate()) + u'_' + accountingDate(m_state.endDate)
                              : accountingDate(m_state.endDate);
    return m_clientId + u'_' + title(report) + u'_' + dates;
}

// ---- Loads ---------------------------------------------------------------------------------

QCoro::Task<> AccountingReportPage::loadTaxes() {
    // The newest load takes the ticket; a load begun earlier finds its own ticket no longer
    // current and leaves the state alone.
    const LoadNumber::Ticket ticket = m_loads.next();
    m_state.loadingTaxes = true;
    m_state.error.reset();
    m_state.pdf.reset();
    render();

    // Copies for use after the wait, when this page or the controller may no longer exist.
    const QPointer<AccountingReportPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    QList<AccountingSalesTax> taxes;
    std::exception_ptr failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        taxes = co_await controller->accountingSalesTaxes(clientId);
    } catch (...) {
        // Kept for later, because whether the failure is shown at all depends on the check that
        // follows.
        failure = std::current_exception();
    }
    // self is tested first: the ticket tells whether the load is the newest, not whether the page
    // still exists. A replaced load also leaves the flags to whoever replaced it.
    if (!self || !ticket.isCurrent())
        co_return;
    m_state.loadingTaxes = false;
    if (failure) {
        m_state.error = accountingError(failure);
        render();
        co_return;
    }
    m_state.salesTaxes = taxes;
    // The first tax is chosen in advance, so the report can be generated without asking. An empty
    // list clears the choice, and render() shows the empty state.
    m_state.chosenTax = taxes.isEmpty() ? std::nullopt : std::optional<qint64>(taxes.first().oid);
    render();
    // generate() takes a ticket of its own; nothing of the page is touched after this wait.
    if (!taxes.isEmpty())
        co_await generate();
}

QCoro::Task<> AccountingReportPage::generate() {
    // Replaces any load still running. The old PDF and messages go at once, so nothing on screen
    // belongs to other dates than those requested.
    const LoadNumber::Ticket ticket = m_loads.next();
    m_state.generating = true;
    m_state.error.reset();
    m_state.exportMessage.reset();
    m_state.pdf.reset();
    render();

    const QPointer<AccountingReportPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    // The request uses the values of this moment. A later edit goes through change(), which makes
    // this ticket outdated.
    const AccountingReport report = m_state.report;
    const QDate startDate = m_state.startDate();
    const QDate endDate = m_state.endDate;
    const std::optional<qint64> tax = m_state.chosenTax;
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        // The result is not used: the call stands here so that anything it throws becomes the
        // page's error before a request is sent.
        parameters(report, endDate, tax, startDate);
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        bytes = co_await controller->accountingReport(clientId, report, startDate, endDate, tax,
                                                      AccountingExportFormat::pdf);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !ticket.isCurrent())
        co_return;
    // Either the error or the PDF is set; both were cleared at the start.
    if (failure)
        m_state.error = accountingError(failure);
    else
        m_state.pdf = bytes;
    m_state.generating = false;
    render();
}

// Each edit of the dates or the tax comes through here. The raised counter voids a running
// generate(), which then returns without clearing its flag, so generating is cleared here. The
// exporting flag stays, as exportReport() clears it itself.
void AccountingReportPage::change(const std::function<void(AccountingReportPageState&)>& apply) {
    apply(m_state);
    m_loads.raise();
    m_state.generating = false;
    m_state.pdf.reset();
    m_state.error.reset();
    m_state.exportMessage.reset();
    render();
}

QCoro::Task<> AccountingReportPage::exportReport(AccountingExportFormat format) {
    // One export at a time; render() also disables the button meanwhile.
    if (m_state.exporting)
        co_return;
    // Read, not raised: an export does not disturb a load, but a load or edit begun after this
    // point makes the number differ.
    const std::uint64_t loadNumber = m_loads.current();
    m_state.exporting = true;
    m_state.exportMessage.reset();
    render();

    const QPointer<AccountingReportPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    const AccountingReport report = m_state.report;
    const QDate startDate = m_state.startDate();
    const QDate endDate = m_state.endDate;
    const std::optional<qint64> tax = m_state.chosenTax;
    std::exception_ptr failure;
    std::optional<QString> formatMessage;
    try {
        // Called before any export work, with the format included; a FormatError from it is shown
        // in its own words.
        parameters(report, endDate, tax, startDate, format);
        // Nothing is saved for a replaced load.
        // Made before it is awaited: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<> exporting = exportShownReport(
            this, format, m_state.pdf,
            [controller, clientId, report, startDate, endDate, tax, format] {
                // Tested when the fetch runs, as the controller may have closed since the export
                // began. The function holds copies of the request's values and does not reach into
                // the page.
                if (!controller)
                    throw ApiException(PracticeController::closedMessage());
                return controller->accountingReport(clientId, report, startDate, endDate, tax, format);
            },
            exportName(), [this, loadNumber] { return m_loads.current() == loadNumber; });
        co_await std::move(exporting);
    } catch (const FormatError& error) {
        // Kept apart from other failures, whose sentence is made from the format and the
        // exception.
        formatMessage = error.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A message about an earlier report would mislead beside a newer one, so it is dropped.
    if (m_loads.current() == loadNumber) {
        if (formatMessage)
            m_state.exportMessage = formatMessage;
        else if (failure)
            m_state.exportMessage = exportFailureMessage(format, failure);
    }
    // Cleared even when the report was replaced; otherwise the dates and the export button would
    // stay disabled.
    m_state.exporting = false;
    render();
}

// ---- Rendering -----------------------------------------------------------------------------

void AccountingReportPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSizes();
}

void AccountingReportPage::fitSizes() {
    // The 40 is the content's left and right margins of 20 each: a page 300 wide leaves at most
    // 260 for the selector. Pages narrower than 40 give 0 instead of a negative width.
    m_selectorHolder->setFixedWidth(std::clamp(width() - 40, 0, selectorMaximumWidth));
    // The preview sits inside the scroll area, so its height has to be set from the visible part
    // and followed on each resize.
    if (ReportPdfPreview* preview = m_preview.preview())
        preview->setFixedHeight(previewHeight(m_scroll->viewport()->height()));
}

// Sets the widgets from m_state and may be called at any time. Setting a date button's date does
// not run its callback, so this does not lead back into change().
void AccountingReportPage::render() {
    const AccountingReportPageState& s = m_state;
    // An edit while the taxes load would void that load through change(), and loadingTaxes is
    // cleared only when its answer is accepted.
    const bool datesEnabled = !s.loadingTaxes && !s.exporting;
    if (m_from) {
        m_from->setDate(s.startDate());
        m_from->setEnabled(datesEnabled);
    }
    m_to->setDate(s.endDate);
    m_to->setEnabled(datesEnabled);
    if (m_tax) {
        m_tax->setVisible(!s.salesTaxes.isEmpty());
        // The choices are rebuilt only when the list differs, as render() runs on each change of
        // state. They must be in place before the value is set.
        if (m_taxChoicesFor != s.salesTaxes) {
            m_taxChoicesFor = s.salesTaxes;
            QList<Choice> choices;
            for (const AccountingSalesTax& tax : s.salesTaxes)
                choices.append({QString::number(tax.oid), tax.salesTaxName});
            m_tax->setChoices(choices);
        }
        // The value is the oid in decimal, the same text the choices carry: oid 7 is "7", which
        // the chosen handler reads back as 7.
        m_tax->setValue(s.chosenTax ? std::optional<QString>(QString::number(*s.chosenTax)) : std::nullopt);
        m_tax->setChoosable(!s.exporting);
    }
    m_generate->setEnabled(s.canGenerate());
    m_export->setAvailable(s.canExport());
    m_export->setExporting(s.exporting);
    // Texts and visible controls may have changed, so the row's size has to be worked out again.
    m_controls->updateGeometry();

    m_exportMessage->setVisible(s.exportMessage.has_value());
    m_exportMessage->setText(s.exportMessage.value_or(QString()));
    // From here one of five faces shows: spinner, failure, no taxes, hint or preview, in that
    // order of precedence. The export message is independent of them.
    const bool busy = s.generating || s.loadingTaxes;
    m_spinner->setVisible(busy);
    m_failure->setVisible(!busy && s.error.has_value());
    if (s.error && m_failure->message() != *s.error)
        m_failure->setMessage(*s.error);
    const bool noTaxes = s.isSalesTax() && s.salesTaxes.isEmpty();
    if (m_noTaxes)
        m_noTaxes->setVisible(!busy && !s.error && noTaxes);
    // Left for a report that could be generated but has no PDF, as after an edit of the dates.
    m_hint->setVisible(!busy && !s.error && !noTaxes && !s.pdf);

    // Bytes are passed on only when no other face takes precedence; otherwise the preview is given
    // none.
    const bool showPdf = !busy && !s.error && !noTaxes && s.pdf;
    if (m_preview.show(showPdf ? s.pdf : std::nullopt, m_loads.current(), m_previewHolder,
                       [this] { runDetached(generate()); }))
        fitSizes();
}

} // namespace app
