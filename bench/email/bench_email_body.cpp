#include <algorithm>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "bench/support/bench_support.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/email/email_body.h"
#include "ui/workspace/email/email_body_content.h"
#include "ui/workspace/email/html_nesting_cap.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::paintFrame;

namespace {

constexpr int rounds = 5;

// A newsletter of about 1 MB as mail programs write them: layout tables, styled prose, links,
// images with alt texts, a list and a quoted reply at the end.
QString generatedMail() {
    QString html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>td { padding: 4px }"
                   u" .x { color: #333 }</style></head><body><table width=\"100%\" cellpadding=\"0\""
                   u" cellspacing=\"0\" border=\"0\"><tbody>"_s;
    for (int i = 0; html.size() < 1'000'000; ++i) {
        const QString n = QString::number(i);
        html += u"<tr><td class=\"x\" style=\"padding: 8px; font-family: Arial, sans-serif\">"
                u"<table width=\"600\" align=\"center\"><tr><td><h2 style=\"margin:0\">Update "_s +
                n +
                u"</h2><p style=\"font-size:14px;line-height:20px\">Dear client, the filing for period "_s +
                n +
                u" is <b>ready for review</b>. Please read the <a href=\"https://portal.example.com/"
                u"documents?id="_s +
                n +
                u"&amp;ref=mail\">summary of changes</a> and <i>reply by Friday</i> with any "
                u"questions about deductions, instalments or the notice of assessment.</p>"
                u"<ul><li>Receipts for <u>medical expenses</u></li><li>T4 and T5 slips</li>"
                u"<li>Questions: <a href=\"mailto:office@example.com\">office@example.com</a></li></ul>"
                u"</td><td width=\"120\"><img src=\"cid:logo"_s +
                n + u"\" alt=\" Logo \" width=\"120\"><span style=\"display: none\">tracking "_s + n +
                u"</span></td></tr></table></td></tr>"_s;
    }
    html += u"</tbody></table><div class=\"gmail_quote\"><div class=\"gmail_attr\">On Mon, Jan 6, 2025"
            u" Ann wrote:</div><blockquote type=\"cite\">Earlier message</blockquote></div></body></html>"_s;
    return html;
}

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

// The best of a few rounds, in milliseconds.
double bestOf(const std::function<void()>& step) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The best of a few rounds of a step that makes something, in milliseconds, into `result`. The
// previous round's result goes before the timer starts: freeing it (tens of thousands of strings
// for the mail) is no part of the step.
template <typename T> double bestInto(T& result, const std::function<T()>& step) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        result = T();
        QElapsedTimer timer;
        timer.start();
        result = step();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// A window of 800 by 600 whose scrolling page holds the body, as the reader holds it.
struct Reader {
    QWidget window;
    QVBoxLayout* page = nullptr;

    Reader() {
        window.resize(800, 600);
        applyPracticeTheme(&window);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        // The reader's page already scrolls: its width does not change under a long body.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        page = new QVBoxLayout(content);
        scroll->setWidget(content);
        (new QVBoxLayout(&window))->addWidget(scroll);
    }
};

} // namespace

// A 1 MB HTML mail through each step of the body: the nesting pre-scan, gumbo, our walk, the line
// filter, the document, and the first paint offscreen; then markup nested far past the cap.
class EmailBodyBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneMegabyteMail() {
        const QString html = generatedMail();
        QByteArray utf8;
        QByteArray capped;
        const double toUtf8 = bestInto<QByteArray>(utf8, [&] { return html.toUtf8(); });
        const double prescan = bestInto<QByteArray>(capped, [&] { return capHtmlNesting(utf8); });
        const double gumbo = bestOf([&] { const ParsedHtml document(capped); });
        const ParsedHtml document(capped);
        HtmlRuns runs;
        const double walk = bestInto<HtmlRuns>(runs, [&] { return htmlRuns(document); });
        EmailBodyContent content;
        const double filter =
            bestInto<EmailBodyContent>(content, [&] { return finishEmailBody(QString(), runs); });
        const double whole =
            bestInto<EmailBodyContent>(content, [&] { return parseEmailBody(QString(), html); });
        // The formatted document alone, as the body builds it when it renders.
        double documentTime = 1e300;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<QTextDocument> built(newBodyDocument(content.runs, nullptr));
            documentTime = std::min(documentTime, double(timer.nsecsElapsed()) / 1e6);
        }

        // The widget parses on creation and builds its formatted document when it renders.
        double created = 1e300;
        double painted = 1e300;
        for (int i = 0; i < rounds; ++i) {
            Reader reader;
            QElapsedTimer timer;
            timer.start();
            auto* body = new EmailBody(QString(), html, false, nullptr);
            const double made = double(timer.nsecsElapsed()) / 1e6;
            reader.page->addWidget(body);
            reader.window.show();
            paintFrame(&reader.window);
            created = std::min(created, made);
            painted = std::min(painted, double(timer.nsecsElapsed()) / 1e6 - made);
        }
        const double ours = toUtf8 + prescan + walk + filter + documentTime;

        qInfo("mail: %lld characters, %lld bytes of UTF-8, %lld after the pre-scan; %lld runs, %lld links",
              qlonglong(html.size()), qlonglong(utf8.size()), qlonglong(capped.size()),
              qlonglong(content.runs.size()), qlonglong(content.links.size()));
        qInfo("best of %d, ms: UTF-8 %.1f, pre-scan %.1f, gumbo %.1f, walk %.1f, filter %.1f,"
              " document %.1f (parse total %.1f)",
              rounds, toUtf8, prescan, gumbo, walk, filter, documentTime, whole);
        qInfo("gumbo %.1f ms; ours %.1f ms (UTF-8, pre-scan, walk, filter, document); body made %.1f ms;"
              " shown, laid out and first painted %.1f ms more",
              gumbo, ours, created, painted);
        QVERIFY(!content.runs.isEmpty());
        QVERIFY(content.plainText.contains(u"ready for review"_s));
        QVERIFY(!content.plainText.contains(u"Earlier message"_s));
    }

    void deepInputs_data() {
        QTest::addColumn<QByteArray>("html");
        QTest::newRow("100,000 nested div") << repeated("<div>", 100000) + "deep";
        QTest::newRow("10,000 nested table tr td") << repeated("<table><tr><td>", 10000) + "deep";
        QTest::newRow("20,000 nested ul li") << repeated("<ul><li>", 20000) + "deep";
        QTest::newRow("20,000 nested b") << repeated("<b>", 20000) + "deep";
    }
    void deepInputs() {
        QFETCH(QByteArray, html);
        const QString text = QString::fromUtf8(html);
        EmailBodyContent content;
        const double parse = bestOf([&] { content = parseEmailBody(QString(), text); });
        QVERIFY(content.plainText.contains(u"deep"_s));
        Reader reader;
        QElapsedTimer timer;
        timer.start();
        reader.page->addWidget(new EmailBody(QString(), text, false, nullptr));
        reader.window.show();
        paintFrame(&reader.window);
        qInfo("%s: %lld bytes, parsed in %.1f ms (best of %d); parsed, shown and painted in %.1f ms",
              QTest::currentDataTag(), qlonglong(html.size()), parse, rounds,
              double(timer.nsecsElapsed()) / 1e6);
    }
};

QP_BENCH_MAIN(EmailBodyBench)
#include "bench_email_body.moc"
