#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "plugins/plugins_export.h"

class QIODevice;
class QLibrary;
class QObject;
class QPdfDocument;
class QPdfPageNavigator;
class QPdfView;
class QWidget;

namespace plugins {

// A document's state, as QPdfDocument::Status.
enum class PdfStatus { null, loading, ready, unloading, error };

// What the PDF library (QtPdf) does for a screen. It lives in a library of its own that the renderer
// loads on first use, so that nothing outside it calls QtPdf and the program does not load QtPdf
// before its first frame.
class PLUGINS_EXPORT PdfLibrary {
public:
    virtual ~PdfLibrary();

    virtual QPdfDocument* createDocument(QObject* parent) = 0;
    virtual QPdfView* createView(QWidget* parent) = 0;

    // Reads the document from the device, which stays open while the document reads it.
    virtual void load(QPdfDocument* document, QIODevice* device) = 0;
    virtual PdfStatus status(const QPdfDocument* document) const = 0;
    virtual int pageCount(const QPdfDocument* document) const = 0;
    virtual void close(QPdfDocument* document) = 0;
    virtual QMetaObject::Connection onStatusChanged(QPdfDocument* document, const QObject* context,
                                                    std::function<void(PdfStatus)> slot) = 0;
    virtual QMetaObject::Connection onPageCountChanged(QPdfDocument* document, const QObject* context,
                                                       std::function<void(int)> slot) = 0;

    // The view shows the document one page at a time, fitted in view; none detaches it.
    virtual void showSinglePages(QPdfView* view, QPdfDocument* document) = 0;
    virtual QPdfPageNavigator* navigator(QPdfView* view) = 0;
    // Pages from 0.
    virtual int currentPage(const QPdfPageNavigator* navigator) const = 0;
    // Keeps the zoom.
    virtual void jump(QPdfPageNavigator* navigator, int page) = 0;
    virtual QMetaObject::Connection onCurrentPageChanged(QPdfPageNavigator* navigator, const QObject* context,
                                                         std::function<void(int)> slot) = 0;
};

// The platform's PDF renderer (QtPdf): documents opened from bytes in memory and a viewer that
// renders only the page in view. Nothing of it is loaded or created until a screen first asks, and
// it keeps track of what it created so a test can see that nothing was made at start-up.
class PLUGINS_EXPORT PdfRenderer {
public:
    explicit PdfRenderer(QString libraryPath = defaultLibraryPath());
    virtual ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    // Throw std::exception when the PDF library cannot be loaded.
    virtual QPdfDocument* createDocument(QObject* parent);
    virtual QPdfView* createView(QWidget* parent);
    // Shared, so what it created can still be closed once the renderer is gone.
    std::shared_ptr<PdfLibrary> library();

    // How many documents and views were created so far, and how many documents still exist
    // holding an open file.
    int documentsCreated() const { return m_documentsCreated; }
    int viewsCreated() const { return m_viewsCreated; }
    int openDocuments() const;

    // "pdf_engine" in the data folder beside the program.
    static QString defaultLibraryPath();
    // The factory the library exports.
    static constexpr const char* factoryName = "qp_create_pdf_library";
    using Factory = PdfLibrary* (*)();

private:
    QString m_libraryPath;
    std::shared_ptr<PdfLibrary> m_library;
    QList<QPointer<QObject>> m_documents;
    int m_documentsCreated = 0;
    int m_viewsCreated = 0;
};

} // namespace plugins
