// The PDF renderer's library: QtPdf, loaded by the renderer on first use.
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

#include "plugins/pdf_renderer.h"

namespace {

// Keeps no state of its own: each method works on the document, view or navigator it is handed, so
// one instance serves them all.
class QtPdfLibrary final : public plugins::PdfLibrary {
public:
    QPdfDocument* createDocument(QObject* parent) override { return new QPdfDocument(parent); }

    QPdfView* createView(QWidget* parent) override { return new QPdfView(parent); }

    void load(QPdfDocument* document, QIODevice* device) override { document->load(device); }

    plugins::PdfStatus status(const QPdfDocument* document) const override {
        // There is no default case, so a compiler can warn about an enumerator that is not
        // handled. Error and any unlisted value leave the switch and answer error.
        switch (document->status()) {
        case QPdfDocument::Status::Null:
            return plugins::PdfStatus::null;
        case QPdfDocument::Status::Loading:
            return plugins::PdfStatus::loading;
        case QPdfDocument::Status::Ready:
            return plugins::PdfStatus::ready;
        case QPdfDocument::Status::Unloading:
            return plugins::PdfStatus::unloading;
        case QPdfDocument::Status::Error:
            break;
        }
        return plugins::PdfStatus::error;
    }

    int pageCount(const QPdfDocument* document) const override { return document->pageCount(); }

    void close(QPdfDocument* document) override { document->close(); }

    QMetaObject::Connection onStatusChanged(QPdfDocument* document, const QObject* context,
                                            std::function<void(plugins::PdfStatus)> slot) override {
        // The signal's own argument is dropped and the status read again through the mapping
        // above, so the slot sees the state at the moment it runs. The lambda uses this object,
        // which must therefore outlive the connection; the connection ends with the document or
        // the context.
        return QObject::connect(document, &QPdfDocument::statusChanged, context,
                                [this, document, slot = std::move(slot)] { slot(status(document)); });
    }

    QMetaObject::Connection onPageCountChanged(QPdfDocument* document, const QObject* context,
                                               std::function<void(int)> slot) override {
        return QObject::connect(document, &QPdfDocument::pageCountChanged, context, std::move(slot));
    }

    void showSinglePages(QPdfView* view, QPdfDocument* document) override {
        // The modes are set before the document so that it is first laid out as a single fitted
        // page. Detaching with null leaves them as they are.
        if (document) {
            view->setPageMode(QPdfView::PageMode::SinglePage);
            view->setZoomMode(QPdfView::ZoomMode::FitInView);
        }
        view->setDocument(document);
    }

    QPdfPageNavigator* navigator(QPdfView* view) override { return view->pageNavigator(); }

    int currentPage(const QPdfPageNavigator* navigator) const override { return navigator->currentPage(); }

    void jump(QPdfPageNavigator* navigator, int page) override {
        // The empty point is the page's origin; handing the current zoom back in leaves it
        // unchanged.
        navigator->jump(page, QPointF(), navigator->currentZoom());
    }

    QMetaObject::Connection onCurrentPageChanged(QPdfPageNavigator* navigator, const QObject* context,
                                                 std::function<void(int)> slot) override {
        return QObject::connect(navigator, &QPdfPageNavigator::currentPageChanged, context, std::move(slot));
    }
};

} // namespace

// The exported name must match PdfRenderer::factoryName, and the assertion keeps the signature
// equal to the type the renderer casts the resolved symbol to.
extern "C" Q_DECL_EXPORT plugins::PdfLibrary* qp_create_pdf_library() {
    static_assert(std::is_same_v<decltype(&qp_create_pdf_library), plugins::PdfRenderer::Factory>);
    return new QtPdfLibrary;
}
