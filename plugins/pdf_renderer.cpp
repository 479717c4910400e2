/*
 * Creates documents and views through a PDF library that the first such request loads and later
 * ones share. Documents are tracked by guarded pointers, so one deleted elsewhere drops out of the
 * open count.
 */
#include "plugins/pdf_renderer.h"

#include <stdexcept>

#include <QPdfDocument>
#include <QPdfView>

#include "plugins/engine_library.h"

using namespace Qt::StringLiterals;

namespace plugins {

PdfLibrary::~PdfLibrary() = default;

PdfRenderer::PdfRenderer(QString libraryPath)
    : m_libraryPath(std::move(libraryPath)) {}

PdfRenderer::~PdfRenderer() = default;

QString PdfRenderer::defaultLibraryPath() {
    return engineLibraryPath(u"pdf_engine"_s);
}

std::shared_ptr<PdfLibrary> PdfRenderer::library() {
    if (m_library)
        return m_library;
    // If loading throws or the factory gives null, m_library stays empty and the next call tries
    // again.
    m_library.reset(engineFactory<Factory>(m_libraryPath, factoryName, "PDF")());
    if (!m_library)
        throw std::runtime_error("The PDF library could not be created.");
    return m_library;
}

QPdfDocument* PdfRenderer::createDocument(QObject* parent) {
    QPdfDocument* document = library()->createDocument(parent);
    ++m_documentsCreated;
    // Clears the entries of destroyed documents, so the list does not grow with each one ever
    // made.
    m_documents.removeAll(nullptr);
    m_documents.append(document);
    return document;
}

QPdfView* PdfRenderer::createView(QWidget* parent) {
    QPdfView* view = library()->createView(parent);
    ++m_viewsCreated;
    return view;
}

int PdfRenderer::openDocuments() const {
    int open = 0;
    // A live entry implies that m_library is set, since createDocument() loads it first. With one
    // document destroyed, one closed and one ready, the result is 1.
    for (const QPointer<QObject>& document : m_documents)
        open += document && m_library->status(static_cast<QPdfDocument*>(document.data())) != PdfStatus::null;
    return open;
}

} // namespace plugins
