/*
 * Previews a PDF held in memory, one page at a time, with buttons to move between pages. The
 * constructor only builds widgets; a coroutine then makes the document, loads it from the buffer
 * and attaches a view, while the library's callbacks update the state that render() shows.
 * Teardown runs once, through release(), and the callbacks test its flag so that late signals do
 * nothing. A small holder keeps at most one preview and decides from a load number whether to keep
 * or replace it.
 */
#include "ui/workspace/accounting/report_pdf_preview.h"

#include <chrono>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/sleep_for.h"
#include "engine/engine.h"
#include "plugins/pdf_renderer.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/accounting/accounting_failure.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace app {

namespace {

// The button shows only an icon, so the name serves both as its tooltip and for screen readers.
QToolButton* pageButton(QWidget* parent, PracticeIcon icon, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setIcon(practiceIcon(icon, QColor::fromRgba(PracticeColors::ink), 20));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString ReportPdfPreview::failureMessage() {
    return u"Unable to preview this PDF. Please generate it again."_s;
}

ReportPdfPreview::ReportPdfPreview(QByteArray bytes, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_bytes(std::move(bytes))
    , m_onRetry(std::move(onRetry))
    , m_spinner(new ProgressSpinner(28, 3, QColor::fromRgba(PracticeColors::seed), this))
    , m_failure(new AccountingFailure(failureMessage(), {}, this))
    , m_shown(new QWidget(this))
    , m_previous(pageButton(m_shown, PracticeIcon::ChevronLeft, u"Previous PDF page"_s))
    , m_position(new QLabel(m_shown))
    , m_next(pageButton(m_shown, PracticeIcon::ChevronRight, u"Next PDF page"_s))
    , m_viewFrame(new QWidget(m_shown)) {
    setObjectName(u"report-pdf-preview"_s);
    // The buffer is filled here but opened only when the document is about to read it.
    m_buffer.setData(m_bytes);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_failure->setObjectName(u"pdf-preview-failure"_s);
    // A copy of the retry: it may replace this preview.
    m_failure->setOnRetry([this] {
        if (const std::function<void()> retry = m_onRetry)
            retry();
    });
    layout->addWidget(m_failure, 1);
    layout->addWidget(m_shown, 1);

    auto* column = new QVBoxLayout(m_shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_previous->setObjectName(u"pdf-previous-page"_s);
    connect(m_previous, &QToolButton::clicked, this, &ReportPdfPreview::previousPage);
    row->addWidget(m_previous);
    m_position->setObjectName(u"pdf-page-position"_s);
    m_position->setTextFormat(Qt::PlainText);
    m_position->setFont(practiceFont(12));
    m_position->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    m_position->setMinimumWidth(48);
    m_position->setAlignment(Qt::AlignCenter);
    row->addWidget(m_position);
    m_next->setObjectName(u"pdf-next-page"_s);
    connect(m_next, &QToolButton::clicked, this, &ReportPdfPreview::nextPage);
    row->addWidget(m_next);
    row->addStretch(1);
    column->addLayout(row);

    m_viewFrame->setObjectName(u"pdf-view-frame"_s);
    m_viewFrame->setAttribute(Qt::WA_StyledBackground);
    m_viewFrame->setStyleSheet(u"QWidget#pdf-view-frame { background: "_s +
                               QColor::fromRgba(PracticeColors::track).name() +
                               u"; border-radius: 16px; }"_s);
    auto* frameLayout = new QVBoxLayout(m_viewFrame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_viewFrame, 1);

    // With no document yet, this shows the spinner alone.
    render();
    runDetached(open());
}

// Runs before QWidget deletes the children, so the view and document go in the order release()
// needs.
ReportPdfPreview::~ReportPdfPreview() {
    release();
}

// Meant for a preview that may be running its own retry: the document and view go at once, but the
// widget itself is deleted from the event loop, after the click handler has returned. It leaves
// the layout and its parent first, so a successor can take its place.
void ReportPdfPreview::discard() {
    release();
    if (QWidget* parent = parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(this);
    hide();
    setParent(nullptr);
    deleteLater();
}

void ReportPdfPreview::release() {
    if (m_released)
        return;
    // Set before anything is torn down, so signals sent by the steps below find it and return.
    m_released = true;
    if (m_view) {
        // The view lets go of the document and is deleted first, so it never paints from a closed
        // one.
        m_pdf->showSinglePages(m_view, nullptr);
        delete m_view;
        m_view = nullptr;
    }
    m_state.navigator = nullptr;
    if (m_state.document) {
        QPdfDocument* document = m_state.document;
        m_state.document = nullptr;
        // Cut before closing, which may change the status and page count.
        document->disconnect(this);
        m_pdf->close(document);
        delete document;
    }
    // Closed last, because the document reads from it until it is gone.
    m_buffer.close();
}

// Each failure leads to fail() and leaves the preview in place with its message. Whatever was made
// by then is freed by release().
QCoro::Task<> ReportPdfPreview::open() {
    const QPointer<ReportPdfPreview> self(this);
    // Lets the constructor return and the owner place the widget before the PDF work starts. A
    // preview dropped in that time loads nothing.
    co_await sleepFor(0ms);
    if (!self || m_released)
        co_return;
    engine::Engine* engine = engine::Engine::of(this);
    plugins::PdfRenderer* renderer = engine ? engine->plugin<plugins::PdfRenderer>() : nullptr;
    if (!renderer) {
        fail();
        co_return;
    }
    QPdfDocument* document = nullptr;
    try {
        document = renderer->createDocument(this);
        m_pdf = renderer->library();
    } catch (const std::exception&) {
        // The PDF library could not be loaded.
        fail();
        co_return;
    }
    // Handlers are connected before the load, which may report while it is still being called.
    // They ignore a document that is not the current one.
    m_pdf->onStatusChanged(document, this, [this, document](plugins::PdfStatus status) {
        if (m_released || document != m_state.document)
            return;
        if (status == plugins::PdfStatus::error) {
            fail();
        } else if (status == plugins::PdfStatus::ready) {
            m_state.pageCount = m_pdf->pageCount(document);
            render();
        }
    });
    m_pdf->onPageCountChanged(document, this, [this, document](int count) {
        if (m_released || document != m_state.document)
            return;
        m_state.pageCount = count;
        render();
    });
    // Must come before the load: the handlers compare against this field and would discard an
    // early report.
    m_state.document = document;
    m_buffer.open(QIODevice::ReadOnly);
    m_pdf->load(document, &m_buffer);
    // The handler may have recorded an error during the load, or the status may show one without
    // it. No view is made in either case.
    if (m_state.failed || m_pdf->status(document) == plugins::PdfStatus::error) {
        fail();
        co_return;
    }

    QPdfView* view = renderer->createView(m_viewFrame);
    view->setObjectName(u"pdf-view"_s);
    view->setAccessibleName(u"PDF page"_s);
    view->setFrameShape(QFrame::NoFrame);
    QPalette palette = view->palette();
    // QPdfView paints the area around the page with the Dark role, so this blends it into the
    // frame.
    palette.setColor(QPalette::Dark, QColor::fromRgba(PracticeColors::track));
    view->setPalette(palette);
    m_pdf->showSinglePages(view, document);
    m_viewFrame->layout()->addWidget(view);
    m_view = view;
    m_state.navigator = m_pdf->navigator(view);
    m_pdf->onCurrentPageChanged(m_state.navigator, this, [this](int page) {
        if (m_released)
            return;
        // The navigator counts pages from 0 and the state from 1, so index 0 is shown as page 1.
        m_state.currentPage = page + 1;
        render();
    });
    // Covers a document that became ready before the view existed, so the first render with the
    // view already has its page count.
    if (m_pdf->status(document) == plugins::PdfStatus::ready)
        m_state.pageCount = m_pdf->pageCount(document);
    m_state.currentPage = m_pdf->currentPage(m_state.navigator) + 1;
    render();
}

// Reports only the first failure, and nothing resets the flag; a new attempt needs a new preview.
void ReportPdfPreview::fail() {
    if (m_released || m_state.failed)
        return;
    m_state.failed = true;
    render();
}

// Takes a page counted from 1. With 5 pages, 5 jumps to index 4, while 0 and 6 are ignored; before
// the page count is known it is 0, so every page is refused. The state is not changed here but
// follows when the navigator reports the new page.
void ReportPdfPreview::jumpTo(int page) {
    if (m_released || !m_state.navigator || page < 1 || page > m_state.pageCount)
        return;
    m_pdf->jump(m_state.navigator, page - 1);
}

void ReportPdfPreview::previousPage() {
    if (m_state.currentPage > 1)
        jumpTo(m_state.currentPage - 1);
}

void ReportPdfPreview::nextPage() {
    if (!m_state.failed && m_state.currentPage < m_state.pageCount)
        jumpTo(m_state.currentPage + 1);
}

void ReportPdfPreview::render() {
    const ReportPdfPreviewState& s = m_state;
    // The navigator is set only after the view is made, so the spinner stays until there is
    // something to show.
    const bool open = s.document && s.navigator && !s.failed;
    m_spinner->setVisible(!s.failed && !open);
    m_failure->setVisible(s.failed);
    m_shown->setVisible(open);
    // On the first of 5 pages this reads "1 / 5", with the previous button disabled and the next
    // one enabled.
    m_position->setText(s.pageCount == 0
                            ? u"Opening PDF…"_s
                            : QString::number(s.currentPage) + u" / "_s + QString::number(s.pageCount));
    m_position->setAccessibleName(m_position->text());
    m_previous->setEnabled(s.currentPage > 1);
    m_next->setEnabled(!s.failed && s.currentPage < s.pageCount);
}

// Returns true only when it made a new preview. For example, a PDF with load 3 creates one, the
// same call again keeps it, no PDF with load 4 drops it, and a PDF with load 4 creates the next.
// The bytes are not compared, so new content needs a new load number. The holder must have a
// layout.
bool HeldPdfPreview::show(const std::optional<QByteArray>& pdf, std::uint64_t load, QWidget* holder,
                          std::function<void()> onRetry) {
    if (m_preview && (!pdf || m_load != load))
        drop();
    if (!pdf || m_preview)
        return false;
    m_load = load;
    m_preview = new ReportPdfPreview(*pdf, std::move(onRetry), holder);
    holder->layout()->addWidget(m_preview);
    return true;
}

void HeldPdfPreview::drop() {
    if (!m_preview)
        return;
    // Forgotten before it is discarded, so the holder does not point at a preview on its way out.
    std::exchange(m_preview, nullptr)->discard();
}

// Hands the preview over without discarding it, for an owner that must delete it at once. The
// caller then owns it, and gets null when there is none.
ReportPdfPreview* HeldPdfPreview::take() {
    return std::exchange(m_preview, nullptr);
}

} // namespace app
