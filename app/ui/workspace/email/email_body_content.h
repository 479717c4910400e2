#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// What a message body shows, worked out without widgets: the formatted runs from the HTML version,
// the plain text, and the addresses of the links. The HTML goes through our own walk over the
// parsed document: nothing in it is run, fetched or read as markup by the view.
namespace app {

enum class BodyTone { plain, grey, accent };

struct BodyStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    BodyTone tone = BodyTone::plain;

    bool operator==(const BodyStyle&) const = default;
};

struct BodyRun {
    QString text;
    BodyStyle style = {};
    // The link's index into EmailBodyContent::links; -1 for text.
    int link = -1;

    bool operator==(const BodyRun&) const = default;
};

} // namespace app

// A long mail has tens of thousands of runs: the list grows by moving their bytes.
Q_DECLARE_TYPEINFO(app::BodyRun, Q_RELOCATABLE_TYPE);

namespace app {

struct EmailBodyContent {
    // Never empty.
    QList<BodyRun> runs;
    QString plainText;
    // Only mailto addresses, and http(s) addresses with a host and no user information.
    QList<QUrl> links;
    // Whether the message has an HTML version (one that is not blank).
    bool hasHtml = false;
};

// The formatted and plain contents of a message with these two versions.
EmailBodyContent parseEmailBody(const QString& text, const QString& html);

// Not empty once the reply filter's whitespace is trimmed from both ends.
bool isBlankText(const QString& text);

// ---- The steps of parseEmailBody, apart for the benchmark -------------------------------------

// A parsed HTML document, held in one arena that goes at once.
class ParsedHtml {
public:
    // The markup as it comes out of capHtmlNesting.
    explicit ParsedHtml(QByteArray cappedUtf8);
    ~ParsedHtml();
    ParsedHtml(const ParsedHtml&) = delete;
    ParsedHtml& operator=(const ParsedHtml&) = delete;

    struct Impl;
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

struct HtmlRuns {
    QList<BodyRun> runs;
    QList<QUrl> links;
    // Some quoted-history element was removed.
    bool removedQuotes = false;
};

// The runs of the document's body, the quoted-history elements left out.
HtmlRuns htmlRuns(const ParsedHtml& document);
// The deepest nesting of elements in the parsed document (html counts 1).
int htmlTreeDepth(const ParsedHtml& document);
// The line filter over the runs, and the plain text.
EmailBodyContent finishEmailBody(const QString& text, HtmlRuns runs);

} // namespace app
