// The body parse over any input: the text version before the first NUL byte and the HTML version
// after it (no NUL: all of it is HTML). Whatever the markup, the parser never sees more than the
// cap open, the runs are never empty, every link is a mail address or a web address with a host
// and no user information, and the plain text keeps no quoted line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include "fuzz_checks.h"
#include "ui/workspace/email/email_body_content.h"
#include "ui/workspace/email/html_nesting_cap.h"

using namespace Qt::StringLiterals;

namespace {

bool isSafeLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return true;
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
}

// The deepest tree of the run, printed at its end.
struct Deepest {
    int depth = 0;
    void note(int d) { depth = std::max(depth, d); }
    ~Deepest() { std::fprintf(stderr, "deepest tree: %d\n", depth); }
} deepest;

void checkContent(const app::EmailBodyContent& content) {
    FUZZ_CHECK(!content.runs.isEmpty());
    for (const app::BodyRun& run : content.runs)
        FUZZ_CHECK(run.link >= -1 && run.link < content.links.size());
    for (const QUrl& link : content.links)
        FUZZ_CHECK(isSafeLink(link));
    FUZZ_CHECK(!fuzz::hasQuotedLine(content.plainText));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString text = split < 0 ? QString() : QString::fromUtf8(input.first(split));
    const QString html = QString::fromUtf8(split < 0 ? input : input.sliced(split + 1));

    if (app::isBlankText(html)) {
        checkContent(app::parseEmailBody(text, html));
        return 0;
    }
    // The steps of parseEmailBody one by one, to see the depth the parser was given. The pre-scan
    // never counts fewer open elements than the parser has, and keeps at most 100 open inside html
    // and body. The tree also keeps a form whose end tag came while elements were open inside it
    // (the parser takes only the form off its stack), at most one between two open elements, and
    // a leaf: 2 × 100 + 3. What must hold is that no input nests without bound, which 16 KB of
    // markup could (3,000 deep).
    const app::ParsedHtml document(app::capHtmlNesting(html.toUtf8()));
    const int depth = app::htmlTreeDepth(document);
    FUZZ_CHECK(depth <= 2 * 100 + 3);
    deepest.note(depth);
    const app::EmailBodyContent content = app::finishEmailBody(text, app::htmlRuns(document));
    FUZZ_CHECK(content.hasHtml);
    checkContent(content);
    // The whole call gives the same, checked on one input in 16: a second parse halves the runs.
    if (size % 16 == 0) {
        const app::EmailBodyContent again = app::parseEmailBody(text, html);
        FUZZ_CHECK(again.runs == content.runs && again.plainText == content.plainText);
    }
    return 0;
}
