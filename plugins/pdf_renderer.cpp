#include "plugins/pdf_renderer.h"

#include <QPdfDocument>
#include <QPdfView>

namespace plugins {

PdfRenderer::PdfRenderer() = default;

PdfRenderer::~PdfRenderer() = default;

QPdfDocument* PdfRenderer::createDocument(QObject* parent) {
    auto* document = new QPdfDocument(parent);
    ++m_documentsCreated;
    m_documents.removeAll(nullptr);
    m_documents.append(document);
    return document;
}

QPdfView* PdfRenderer::createView(QWidget* parent) {
    ++m_viewsCreated;
    return new QPdfView(parent);
}

int PdfRenderer::openDocuments() const {
    int open = 0;
    for (const QPointer<QPdfDocument>& document : m_documents)
        open += document && document->status() != QPdfDocument::Status::Null;
    return open;
}

} // namespace plugins
