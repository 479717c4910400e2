#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QBuffer>
#include <QByteArray>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfPageNavigator;
class QPdfView;
class QToolButton;

namespace plugins {
class PdfLibrary;
}

namespace app {

class AccountingFailure;
class ProgressSpinner;

struct ReportPdfPreviewState {
    // The viewer's page navigator, none until the document is open.
    QPdfPageNavigator* navigator = nullptr;
    // None until open.
    QPdfDocument* document = nullptr;
    // From 1.
    int currentPage = 1;
    int pageCount = 0;
    bool failed = false;
};

// A PDF held in memory shown one page at a time, with the previous and next page buttons and the
// position "x / n". The document opens after one yield; until then a spinner shows, and a
// document that cannot be opened shows "Unable to preview this PDF. Please generate it again."
// whose "Try again" runs the owner's retry. Owners make a new preview for each new PDF.
class ReportPdfPreview : public QWidget {
    Q_OBJECT

public:
    ReportPdfPreview(QByteArray bytes, std::function<void()> onRetry, QWidget* parent = nullptr);
    ~ReportPdfPreview() override;

    const ReportPdfPreviewState& state() const { return m_state; }
    QPdfView* view() const { return m_view; }

    void previousPage();
    void nextPage();
    // Releases the viewer and closes the document; later reports change nothing. The owner calls
    // it when it takes the preview out (its destructor does too).
    void release();
    // Releases, takes the preview out of its parent's layout at once and deletes it after the
    // event that led here (it may be its own retry).
    void discard();

    static QString failureMessage();

private:
    QCoro::Task<> open();
    void jumpTo(int page);
    void fail();
    void render();

    // Declared before everything that reads it: the document reads the buffer until closed.
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::function<void()> m_onRetry;
    ReportPdfPreviewState m_state;
    bool m_released = false;

    ProgressSpinner* m_spinner;
    AccountingFailure* m_failure;
    QWidget* m_shown;
    QToolButton* m_previous;
    QLabel* m_position;
    QToolButton* m_next;
    QWidget* m_viewFrame;
    QPdfView* m_view = nullptr;
    // What opened the document, kept to close it.
    std::shared_ptr<plugins::PdfLibrary> m_pdf;
};

// The preview of the PDF a page holds, made afresh for each load that brings one.
class HeldPdfPreview {
public:
    ReportPdfPreview* preview() const { return m_preview; }

    // Takes the preview out unless it shows the PDF of `load`, or where there is no PDF to show;
    // then makes one for `pdf` in `holder`'s layout whose "Try again" runs `onRetry`. True when it
    // made one.
    bool show(const std::optional<QByteArray>& pdf, std::uint64_t load, QWidget* holder,
              std::function<void()> onRetry);
    // Takes the preview out, if there is one.
    void drop();
    // The preview, no longer held.
    ReportPdfPreview* take();

private:
    ReportPdfPreview* m_preview = nullptr;
    // The load the preview shows.
    std::uint64_t m_load = 0;
};

} // namespace app
