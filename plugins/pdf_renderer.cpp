#include "plugins/pdf_renderer.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPdfDocument>
#include <QPdfView>

using namespace Qt::StringLiterals;

namespace plugins {

PdfLibrary::~PdfLibrary() = default;

PdfRenderer::PdfRenderer(QString libraryPath)
    : m_libraryPath(std::move(libraryPath)) {}

PdfRenderer::~PdfRenderer() = default;

QString PdfRenderer::defaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/pdf_engine"_s);
}

std::shared_ptr<PdfLibrary> PdfRenderer::library() {
    if (m_library)
        return m_library;
    // Never unloaded: the documents and views it made may outlive this renderer.
    QLibrary library(m_libraryPath);
    if (!library.load())
        throw std::runtime_error("The PDF library could not be loaded: " +
                                 library.errorString().toStdString());
    const auto factory = reinterpret_cast<Factory>(library.resolve(factoryName));
    if (!factory)
        throw std::runtime_error("The PDF library has no factory.");
    m_library.reset(factory());
    if (!m_library)
        throw std::runtime_error("The PDF library could not be created.");
    return m_library;
}

QPdfDocument* PdfRenderer::createDocument(QObject* parent) {
    QPdfDocument* document = library()->createDocument(parent);
    ++m_documentsCreated;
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
    for (const QPointer<QObject>& document : m_documents)
        open += document && m_library->status(static_cast<QPdfDocument*>(document.data())) != PdfStatus::null;
    return open;
}

} // namespace plugins
