#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/workspace/email/email_body_content.h"

class QPushButton;
class QTextBrowser;
class QTextDocument;

namespace plugins {
class UrlOpener;
}

namespace app {

// The body of one message: formatted from its HTML version (styled text and links, drawn by our
// own document, never as HTML) or as plain text, with a toggle between the two when there is HTML.
// Links open through the URL opener; the view shows a link's address on hover and focus.
class EmailBody : public QWidget {
    Q_OBJECT

public:
    EmailBody(QString text, QString html, bool plain, plugins::UrlOpener* opener, QWidget* parent = nullptr);
    ~EmailBody() override;

    // The reader's inputs again: parses only when the text, the HTML or the plain input changed,
    // and takes the plain input only when it changed, so the user's choice of view survives.
    void setInputs(const QString& text, const QString& html, bool plain);

    bool isPlain() const { return m_plain; }
    const EmailBodyContent& content() const { return m_content; }
    QTextBrowser* view() const { return m_view; }
    QPushButton* toggle() const { return m_toggle; }

    static QString noTextMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void parse();
    void render();
    void openLink(const QUrl& anchor);
    void showAddress(const QUrl& anchor, bool atCursor);
    // The link's index behind an anchor of the document; -1 when it is none.
    int linkIndex(const QUrl& anchor) const;
    QTextDocument* formattedDocument();
    QTextDocument* plainDocument();
    // The view is as high as its text at its width: the reader's page scrolls, not the body.
    void fitHeight();

    QString m_text;
    QString m_html;
    bool m_plainInput;
    bool m_plain;
    EmailBodyContent m_content;
    plugins::UrlOpener* m_opener;
    QPushButton* m_toggle;
    QTextBrowser* m_view;
    // Built on first show after each parse and kept for the toggle.
    QPointer<QTextDocument> m_formatted;
    QPointer<QTextDocument> m_plainText;
    int m_shownLink = -1;
};

// The document the body shows for these runs (apart for the benchmark): text and character formats
// only, a link's anchor being its index.
QTextDocument* newBodyDocument(const QList<BodyRun>& runs, QObject* owner);

} // namespace app
