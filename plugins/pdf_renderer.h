#pragma once

#include <QList>
#include <QPointer>

#include "plugins/plugins_export.h"

class QObject;
class QPdfDocument;
class QPdfView;
class QWidget;

namespace plugins {

// The platform's PDF renderer (QtPdf): documents opened from bytes in memory and a viewer that
// renders only the page in view. Nothing of it is created until a screen first asks, and it
// keeps track of what it created so a test can see that nothing was made at start-up.
class PLUGINS_EXPORT PdfRenderer {
public:
    PdfRenderer();
    virtual ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    virtual QPdfDocument* createDocument(QObject* parent);
    virtual QPdfView* createView(QWidget* parent);

    // How many documents and views were created so far, and how many documents still exist
    // holding an open file.
    int documentsCreated() const { return m_documentsCreated; }
    int viewsCreated() const { return m_viewsCreated; }
    int openDocuments() const;

private:
    QList<QPointer<QPdfDocument>> m_documents;
    int m_documentsCreated = 0;
    int m_viewsCreated = 0;
};

} // namespace plugins
