/*
 * Checks how the HTML and text versions of a mail become styled runs, links and plain text, and
 * how deeply nested markup is cut down before parsing. The expected runs are written in bracket
 * notation, and describe turns what parseEmailBody returns into the same notation. The nesting
 * tests go one level lower: they pass the output of capHtmlNesting to ParsedHtml and measure the
 * depth of the tree, or compare its runs with those of the same markup parsed uncut. Each test
 * function takes its rows from the function of the same name ending in _data, and the tests share
 * no state.
 */
#include <QTest>

#include "ui/workspace/email/email_body_content.h"
#include "ui/workspace/email/html_nesting_cap.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// The runs as "[text|flags]", flags among b, i, u, grey, accent and the link's address.
QString describe(const EmailBodyContent& content) {
    QString out;
    for (const BodyRun& run : content.runs) {
        // The flags are added in a fixed order, so an expected string must list them as b, i, u,
        // the tone and then the address, whatever the nesting in the markup.
        QStringList flags;
        if (run.style.bold)
            flags << u"b"_s;
        if (run.style.italic)
            flags << u"i"_s;
        if (run.style.underline)
            flags << u"u"_s;
        // The tone is a single value, so grey and accent cannot both appear on one run.
        if (run.style.tone == BodyTone::grey)
            flags << u"grey"_s;
        if (run.style.tone == BodyTone::accent)
            flags << u"accent"_s;
        // A negative index means no link. The address is looked up in the content's own list, so
        // two runs with the same address print alike even if they held different indexes. An index
        // past the end would print an empty address instead of crashing.
        if (run.link >= 0)
            flags << content.links.value(run.link).toString(QUrl::FullyEncoded);
        // The bar appears only when there are flags: plain text gives [a], bold text [a|b].
        // Brackets that belong to the text are not escaped, so an image's [Logo] prints as
        // [[Logo]|grey].
        out += u'[' + run.text + (flags.isEmpty() ? QString() : u'|' + flags.join(u',')) + u']';
    }
    return out;
}

// Neighbouring runs of one style and no link as one, as the view shows them.
QList<BodyRun> merged(const QList<BodyRun>& runs) {
    QList<BodyRun> out;
    for (const BodyRun& run : runs) {
        // The text is added to the last run only when both have no link and the styles are equal.
        // Plain "a", plain "b", bold "c" become "ab" and "c". Linked runs stay apart even when
        // they share an address, so a link cut in two would still show up as a difference.
        if (!out.isEmpty() && run.link < 0 && out.last().link < 0 && out.last().style == run.style)
            out.last().text += run.text;
        else
            out.append(run);
    }
    return out;
}

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray out;
    // Reserving the full size first avoids growing the array step by step; the largest count used
    // below is 100000 pieces.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once for each
// row it added. Column names and types must match the QFETCH lines exactly, because they are
// looked up by name at run time.
class TestEmailBodyContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formattedRuns_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");

        // The line end after a block is a run of its own, without the block's style, which is why
        // [\n] stands apart in these rows.
        QTest::newRow("paragraphs") << u"<p>a</p><p>b</p>"_s << u"[a][\n][b][\n]"_s;
        QTest::newRow("styles nest") << u"<b>x<i>y<u>z</u></i></b><em>e</em><strong>s</strong>"_s
                                     << u"[x|b][y|b,i][z|b,i,u][e|i][s|b]"_s;
        // h1 and h4 are bold and end their line; h5 gets neither, so "five" is a plain run with no
        // [\n] after it.
        QTest::newRow("headings are bold lines")
            << u"<h1>T</h1><h4>t</h4><h5>five</h5>"_s << u"[T|b][\n][t|b][\n][five]"_s;
        QTest::newRow("blockquote is grey") << u"<blockquote>q</blockquote>"_s << u"[q|grey][\n]"_s;
        // Blanks are not collapsed as a browser would do, neither in pre nor in a div, and text
        // made up only of blanks still gives a run.
        QTest::newRow("whitespace is kept")
            << u"<pre>a   b\n c</pre><div> \t </div>"_s << u"[a   b\n c][\n][ \t ][\n]"_s;
        QTest::newRow("line break") << u"a<br>b"_s << u"[a][\n][b]"_s;
        // The line break comes before the bullet, not after the item, and the end of the list adds
        // one more. A numbered list gets the same bullet, and an li without an end tag works like
        // a closed one.
        QTest::newRow("list items") << u"<ul><li>a</li><li>b</li></ul><ol><li>c</ol>"_s
                                    << u"[\n• ][a][\n• ][b][\n][\n• ][c][\n]"_s;
        // The bullet takes the bold from around the list, while the line end after the list stays
        // plain.
        QTest::newRow("bullet in the style around the item")
            << u"<b><ul><li>x</li></ul></b>"_s << u"[\n• |b][x|b][\n]"_s;
        // Each cell is followed by a run of three blanks, the last one in a row too, and each row
        // by a line end. The replace turns [b|] into [b], so a th is expected without bold.
        QTest::newRow("cells and rows")
            << u"<table><tr><td>a</td><th>b</th></tr><tr><td>c</td></tr></table>"_s
            << u"[a][   ][b|][   ][\n][c][   ][\n]"_s.replace(u"|]"_s, u"]"_s);
        QTest::newRow("section and article")
            << u"<section>s</section><article>a</article>"_s << u"[s][\n][a][\n]"_s;

        // The element goes with all its content and with the line end a div would otherwise add.
        QTest::newRow("gmail_quote removed") << u"new<div class=\"gmail_quote\">old</div>"_s << u"[new]"_s;
        // The class list is split at tabs as well as blanks, so the name is found between two
        // others.
        QTest::newRow("gmail_attr among classes")
            << u"new<p class=\"x\tgmail_attr y\">old</p>"_s << u"[new]"_s;
        QTest::newRow("yahoo_quoted removed") << u"new<div class=yahoo_quoted>old</div>"_s << u"[new]"_s;
        QTest::newRow("moz-cite-prefix removed")
            << u"new<div class=moz-cite-prefix>old</div>"_s << u"[new]"_s;
        QTest::newRow("cite blockquote removed")
            << u"new<blockquote type=\"cite\">old</blockquote>"_s << u"[new]"_s;
        // The value of type is compared with case, so "Cite" is no mark of quoted history and the
        // element is shown as an ordinary grey blockquote.
        QTest::newRow("Cite blockquote kept")
            << u"<blockquote type=\"Cite\">kept</blockquote>"_s << u"[kept|grey][\n]"_s;
        // One name differs in case and the other has an extra letter; neither a looser comparison
        // nor a search for part of a name would keep this text.
        QTest::newRow("classes compare exactly")
            << u"<div class=\"Gmail_quote gmail_quotes\">kept</div>"_s << u"[kept][\n]"_s;
        QTest::newRow("type cite on a div is kept") << u"<div type=cite>kept</div>"_s << u"[kept][\n]"_s;

        // The presence of the attribute hides the element, whatever its value says, as HTML
        // defines it for boolean attributes.
        QTest::newRow("hidden attribute") << u"<div hidden=\"false\">x</div>y"_s << u"[y]"_s;
        // Blanks around the colon and other declarations before it do not hide the match. A tab
        // does, as the row with the tab shows: that text stays visible.
        QTest::newRow("display none with blanks")
            << u"<span style=\"color: red; display : none\">x</span>y"_s << u"[y]"_s;
        QTest::newRow("DISPLAY:NONE") << u"<span style=\"DISPLAY:NONE\">x</span>y"_s << u"[y]"_s;
        QTest::newRow("visibility hidden") << u"<span style=\"visibility: hidden\">x</span>y"_s << u"[y]"_s;
        QTest::newRow("a tab is no blank") << u"<span style=\"display:\tnone\">x</span>"_s << u"[x]"_s;
        // Each of these elements is left out with its content, and the y after them shows that
        // reading goes on behind the last one.
        QTest::newRow("skipped elements")
            << u"<form>f</form><button>b</button><object>o</object><noscript>n</noscript>"
               u"<template>t</template><iframe>i</iframe><svg><text>s</text></svg><script>x</script>"
               u"<style>p{}</style>y"_s
            << u"[y]"_s;

        // The alternative text is trimmed and put in brackets. A blank or absent alt gives no run
        // at all, so three images leave one.
        QTest::newRow("image alt") << u"<img alt=\"  Logo \"><img alt=\" \"><img>"_s << u"[[Logo]|grey]"_s;
        QTest::newRow("image alt in a style") << u"<b><img alt=Logo></b>"_s << u"[[Logo]|b,grey]"_s;

        // The text of a link becomes a single run and styles inside it are dropped: "go " and the
        // bold "now" come out as "go now" without b.
        QTest::newRow("https link") << u"<a href=\"https://x.ca/a?b=1\">go <b>now</b></a>"_s
                                    << u"[go now|u,accent,https://x.ca/a?b=1]"_s;
        QTest::newRow("http link in bold")
            << u"<b><a href=\"HTTP://X.ca\">x</a></b>"_s << u"[x|b,u,accent,http://x.ca]"_s;
        QTest::newRow("mailto link") << u"<a href=\" mailto:ann@x.ca \">Ann</a>"_s
                                     << u"[Ann|u,accent,mailto:ann@x.ca]"_s;
        // An address with a user name in it gives no link, and the content is then read as
        // ordinary markup: two runs, the second one bold. Compare the https row, where the same
        // content is one run.
        QTest::newRow("user information")
            << u"<a href=\"https://u@h.ca\">go <b>now</b></a>"_s << u"[go ][now|b]"_s;
        QTest::newRow("javascript") << u"<a href=\"javascript:alert(1)\">x</a>"_s << u"[x]"_s;
        QTest::newRow("file") << u"<a href=\"file:///etc/passwd\">x</a>"_s << u"[x]"_s;
        QTest::newRow("no href") << u"<a name=top>x</a>"_s << u"[x]"_s;
        // The first address has a scheme but no host, the second a host but no scheme; a web link
        // needs both.
        QTest::newRow("no host") << u"<a href=\"https:///path\">x</a><a href=\"//x.ca\">y</a>"_s
                                 << u"[x][y]"_s;
        // A refused address must stay refused when it comes again, and a repeated good one must
        // still lead to its own address after another link in between.
        QTest::newRow("repeated addresses")
            << u"<a href=\"https://x.ca/1\">a</a><a href=\"https://x.ca/2\">b</a>"
               u"<a href=\"https://x.ca/1\">c</a><a href=\"file:///x\">d</a><a href=\"file:///x\">e</a>"_s
            << u"[a|u,accent,https://x.ca/1][b|u,accent,https://x.ca/2][c|u,accent,https://x.ca/1][d][e]"_s;
        // The quoted span is cut from the middle and the text on both sides still forms one linked
        // run.
        QTest::newRow("link text skips quoted history")
            << u"<a href=\"https://x.ca\">a<span class=gmail_quote>old</span>b</a>"_s
            << u"[ab|u,accent,https://x.ca]"_s;
    }
    void formattedRuns() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        // The text version is empty here, so the runs can come only from the HTML.
        QCOMPARE(describe(parseEmailBody(QString(), html)), expected);
    }

    void plainTextSources_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<bool>("hasHtml");

        // HTML made up only of blanks counts as none: the runs come from the filtered text and
        // hasHtml stays false.
        QTest::newRow("no HTML") << u"Hi\n> old"_s << u" \n "_s << u"[Hi]"_s << u"Hi"_s << false;
        // Without any content there is still one run, with empty text, which describe prints as
        // [].
        QTest::newRow("no HTML, no text") << QString() << QString() << u"[]"_s << QString() << false;
        // With nothing quoted removed from the HTML, the plain text is the mail's own text
        // version, itself filtered, while the runs show the HTML.
        QTest::newRow("HTML and a text version")
            << u"Plain\n> old"_s << u"<p><b>Rich</b></p>"_s << u"[Rich|b][\n]"_s << u"Plain"_s << true;
        // Once a quoted element has been removed, the plain text follows the HTML: "Rich", not
        // "Plain". The next two rows show that the element counts even where it would not be
        // displayed, in the head or inside a hidden div.
        QTest::newRow("quoted element: filtered HTML text")
            << u"Plain"_s << u"<p>Rich</p><div class=gmail_quote>old</div>"_s << u"[Rich][\n]"_s << u"Rich"_s
            << true;
        QTest::newRow("quoted element in the head")
            << u"Plain"_s << u"<head><title class=gmail_quote>t</title></head><p>Rich</p>"_s
            << u"[Rich][\n]"_s << u"Rich"_s << true;
        QTest::newRow("quoted element hidden")
            << u"Plain"_s << u"<div hidden><p class=gmail_quote>x</p></div>Rich"_s << u"[Rich]"_s << u"Rich"_s
            << true;
        // A text version of blanks is treated like a missing one, so the plain text is taken from
        // the HTML.
        QTest::newRow("blank text version")
            << u" \t"_s << u"<p>Rich</p>"_s << u"[Rich][\n]"_s << u"Rich"_s << true;
        // Here no element marks the history; the attribution is found in the text of the HTML. The
        // filtered text then replaces the formatted runs, so bold and link are gone.
        QTest::newRow("attribution in the HTML: one plain run")
            << QString()
            << u"<p><b>New</b> <a href=\"https://x.ca\">x</a></p><p>On Mon Ann wrote:</p><p>old</p>"_s
            << u"[New x]"_s << u"New x"_s << true;
        QTest::newRow("empty body") << QString() << u"<html><body></body></html>"_s << u"[]"_s << QString()
                                    << true;
    }
    void plainTextSources() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, runs);
        QFETCH(QString, plain);
        QFETCH(bool, hasHtml);
        const EmailBodyContent content = parseEmailBody(text, html);
        QCOMPARE(describe(content), runs);
        QCOMPARE(content.plainText, plain);
        QCOMPARE(content.hasHtml, hasHtml);
        // Runs without a link leave no address behind.
        if (!runs.contains(u"https"_s))
            QVERIFY(content.links.isEmpty());
    }

    // The parser is quadratic in depth: markup nested far beyond any mail still shows its text, and
    // the parser never sees more than the limit open.
    void deepNestingIsCapped_data() {
        QTest::addColumn<QByteArray>("html");
        // Markers such as "deep" stand after the nesting, so finding them proves that text behind
        // the cut-off tags survives.
        QTest::newRow("divs") << repeated("<div>", 100000) + "deep";
        QTest::newRow("tables") << repeated("<table><tr><td>", 10000) + "deep";
        QTest::newRow("lists") << repeated("<ul><li>", 20000) + "deep";
        QTest::newRow("bold") << repeated("<b>", 20000) + "deep";
        QTest::newRow("formatting reopened") << repeated("<p><b id=1><i id=2>x</p>", 20000) + "deep";
        // By the HTML standard </b> ends the bold but leaves the div inside it open, so one div
        // more is open after each round.
        QTest::newRow("formatting around blocks") << repeated("<b><div>x</b>", 20000) + "deep";
        QTest::newRow("anchors around blocks") << repeated("<a href=x><div>", 20000) + "deep";
        // The dd closes the dt before it, so a round adds two levels, dl and dd.
        QTest::newRow("definition lists") << repeated("<dl><dt><dd>", 20000) + "deep";
        // An end tag is ignored when a block stands between it and its start tag, so here span and
        // div both stay open, two levels a round.
        QTest::newRow("spans closed across blocks") << repeated("<span><div></span>", 20000) + "deep";
        QTest::newRow("captions") << repeated("<table><caption>", 20000) + "deep";
        QTest::newRow("MathML") << repeated("<math><mi>", 20000) + "deep";
        QTest::newRow("select") << "<div>" + repeated("<select><div>", 20000) + "deep";
        // 120 divs pass the limit of 100, so the tag inside "<<div>div>" has to go. Cutting out
        // just "<div>" would join the rest, "<" and "div>", into a new start tag, which the parser
        // would then open.
        QTest::newRow("a bare < before each dropped tag")
            << repeated("<div>", 120) + repeated("<<div>div>", 20000) + "deep";
        // The parser adds tbody and tr by itself, so one "<table><td>" opens four levels and 25 of
        // them already reach 100. The elements after them, among them the empty paragraph made by
        // a stray </p>, can then only be leaves.
        QTest::newRow("leaves at the limit")
            << repeated("<table><td>", 30) + "<script>x</script><xmp>a</xmp><math/></p><img><title>deep";
        // The text stands in front because the content of a template is not shown; the noscript
        // and nested form rows put it first as well.
        QTest::newRow("templates") << "<p>deep</p><div>" +
                                          repeated("<template><ul><li><b id=1><ul><li>", 5000);
        QTest::newRow("end tags of unknown names") << repeated("<x><y></x>", 20000) + "deep";
        // A heading start tag closes an open heading only if that is the innermost element. The b
        // reopened for "x" comes between them, so the h2 nests in the h4. The option row below
        // works the same way.
        QTest::newRow("headings after reopened formatting") << repeated("<p><b><h4>x<h2>", 20000) + "deep";
        QTest::newRow("options after reopened formatting") << repeated("<option><p><b></p>x", 20000) + "deep";
        QTest::newRow("a heading closing one over reopened formatting")
            << repeated("<p><em>e<h4>t</h4><em><h5>y<h2>T</h4>" + repeated("<div>", 10) + "</h2>", 2000) +
                   "deep";
        QTest::newRow("formatting closed across a heading")
            << repeated("<i><h4>t</i></h4>" + repeated("<span>", 20) + "</i>", 1000) + "deep";
        // Inside style, the </select> and the div tags are mere text up to </style>; counting them
        // as tags would put the count out of step with the parser.
        QTest::newRow("raw text hiding end tags")
            << repeated("<div>", 50) + repeated("<select><style></select><div><div></style>", 5000) + "deep";
        QTest::newRow("list items in noscript") << "<p>deep</p>" + repeated("<li><noscript>", 2000);
        QTest::newRow("noscript in the head after a menu item")
            << "<menuitem><noscript>" + repeated("<span>", 200) + "</noscript>" + repeated("<span>", 200) +
                   "deep";
        QTest::newRow("noscript in the head")
            << "<noscript>" + repeated("<span>", 200) + "</noscript>" + repeated("<span>", 200) + "deep";
        // The hr closes the paragraph, so the span is opened outside it, and the later </p> only
        // makes an empty paragraph. One span stays open per round.
        QTest::newRow("rule closing a paragraph") << repeated("<p><hr><span></p>", 2000) + "deep";
        QTest::newRow("search index closing a paragraph")
            << repeated("<p><isindex><span></p>", 2000) + "deep";
        QTest::newRow("search index at the limit") << repeated("<dl><dd>", 49) + "<li><isindex>deep";
        // The parser reads </br> as a line break, not as an end tag.
        QTest::newRow("line break end tag") << repeated("<p><b></p></br><h1>", 2000) + "deep";
        // A form start tag inside an open form is ignored, so it does not close the paragraph and
        // the spans around it add up.
        QTest::newRow("form inside a form")
            << "<p>deep</p><form><p>" + repeated("<span>", 100) + "<form>" + repeated("<span>", 100);
        QTest::newRow("form in a table")
            << "<table><p>" + repeated("<span>", 120) + "<form>" + repeated("<span>", 120) + "deep";
        QTest::newRow("form end over an option group")
            << repeated("<form><optgroup></form><span></optgroup>", 2000) + "deep";
        QTest::newRow("ruby text") << repeated("<rtc><ruby><li>", 2000) + "deep";
        // 49 pairs of dl and dd make 98 open elements, the li 99 and the table 100. A col brings a
        // colgroup of its own, which would be one too many.
        QTest::newRow("column at the limit") << repeated("<dl><dd>", 49) + "<li><table><col> deep";
        QTest::newRow("column group in a select in a table")
            << "<table><caption>" + repeated("<div><select><colgroup></select>", 2000) + "deep";
        QTest::newRow("object end over a marquee")
            << repeated("<object><marquee></object><span><span></marquee>", 2000) + "deep";
        QTest::newRow("formatting kept past a table's end")
            << repeated("<table><applet><i></table>t", 2000) + "deep";
        QTest::newRow("one marker cleared per end tag")
            << repeated("<applet><b><object></applet>t", 2000) + "deep";
        QTest::newRow("main is not special") << repeated("<dt><main><dd><section></dt>", 2000) + "deep";
        QTest::newRow("menu items are void") << repeated("<menuitem><span></menuitem>", 2000) + "deep";
        QTest::newRow("frameset in a body") << "t" + repeated("<frameset><q></frameset>", 2000) + "deep";
        QTest::newRow("nobr closing nobr") << repeated("<nobr><rt><ruby>", 2000) + "deep";
        QTest::newRow("nobr past a marker")
            << repeated("<nobr><applet><object></applet><span><nobr>", 2000) + "deep";
        // The standard stops moving misnested formatting after eight rounds, and the eight divs
        // between the links use them up.
        QTest::newRow("link start after eight rounds of adoption")
            << repeated("<a>x" + repeated("<div>", 8) + "<span><a>x</a>t<a>x", 500) + "deep";
        QTest::newRow("link start closing a link out of scope")
            << repeated("<a><table><a></a></table><span><span></a>", 2000) + "deep";
        // The standard keeps at most three formatting elements alike in name and attributes for
        // reopening; different ids make elements count apart.
        QTest::newRow("formatting past three under a block")
            << repeated("<nobr><big><u id=1><em><nextid><hgroup id=1></nobr></u><ins>", 2000) + "deep";
        QTest::newRow("end tag of formatting no longer listed")
            << repeated("<i>x<span><i>x<i>x<i>x</i></i></i></i>", 2000) + "deep";
        QTest::newRow("plain elements under formatting kept past three")
            << repeated(
                   "<strong id=1><ruby><u id=1><option class=a><main id=2><em><fieldset id=2></strong></em>t",
                   2000) +
                   "deep";
        QTest::newRow("blanks in a table beside what was put before it")
            << "<table><aside>" + repeated("<listing><font></listing> <main></font>", 2000) + "deep";
        QTest::newRow("plain elements between formatting and a block")
            << repeated("<font><main><hgroup><h2></font></main>", 2000) + "deep";
    }
    void deepNestingIsCapped() {
        QFETCH(QByteArray, html);
        // The cap works on the bytes before parsing, so the depth measured here is that of the
        // tree the parser really builds.
        const ParsedHtml document(capHtmlNesting(html));
        // html and body, at most 100 open inside them, and a leaf (a void element, or one that holds
        // only text) in the last.
        QVERIFY2(htmlTreeDepth(document) <= 103, QByteArray::number(htmlTreeDepth(document)).constData());
        // This call gets the uncut markup, so it also checks that parseEmailBody limits the
        // nesting itself.
        const EmailBodyContent content = parseEmailBody(QString(), QString::fromUtf8(html));
        QVERIFY(content.plainText.contains(u"deep"_s));
    }

    // Below the limit the pre-scan changes nothing a reader sees.
    void shallowMarkupShowsTheSame_data() {
        QTest::addColumn<QString>("html");
        // The tags in the style and in the comment are no tags, and the > inside the quoted title
        // does not end the link's tag. The list items have no end tags.
        QTest::newRow("layout") << u"<!DOCTYPE html><html><head><title>T</title><style>p { x: '<b>' }</style>"
                                   u"</head><body><table><tr><td><p>Hi <b>Ann</b>,<br>see <a "
                                   u"href='https://x.ca/?a=1&amp;b=2' title='a > b'>this</a></p></td><td>"
                                   u"<img alt=Logo src=cid:1></td></tr></table><!-- a <b>comment</b> -->"
                                   u"<ul><li>one<li>two</ul><p>end</body></html>"_s;
        // A tag inside these elements is text. In the script, the inner </script> belongs to a
        // script opened within a comment, so only the last one ends the element.
        QTest::newRow("raw text") << u"<title>a <b> c</title><textarea>x </textarea> y</textarea>"
                                     u"<xmp><i>as &amp; text</i></xmp><noembed><b>n</b></noembed>"
                                     u"<script><!-- <script> </script> --></script>after"_s;
        // Each letter stands behind a different way to open or end a comment, so a wrongly judged
        // end would swallow or add text.
        QTest::newRow("comments") << u"a<!-->b<!--->c<!-- x -- y --!>d<!----->e<?pi>f<!x>g</ x>h"_s;
        // A slash closes svg and math at once, unlike a div, so "d" and "e" stand outside them.
        QTest::newRow("foreign content") << u"<p>a<svg><text>s</text></svg>b<math><mi>x</mi></math>c</p>"
                                            u"<svg/>d<math/>e"_s;
        // The 7 stands directly in the table, where text is not allowed, and the parser moves it
        // in front of the table.
        QTest::newRow("misnested") << u"<b>1<i>2</b>3</i><p>4<div>5</p>6</div><table>7<tr><td>8</table>"_s;
        // Nothing ends plaintext, so even its own end tag is shown as text.
        QTest::newRow("plain text to the end") << u"<p>a<plaintext><b>x</b> &amp; </plaintext>"_s;
        QTest::newRow("xmp closes a paragraph") << u"<p>a<xmp><b>x</b></xmp>b</p>"_s;
        // Each end tag moves the formatting into the paragraph: nothing stays open for it.
        QTest::newRow("formatting closed in paragraphs")
            << u"<table><tr><td>"_s + QString::fromLatin1(repeated("<font><p>a</font></p>", 300));
    }
    void shallowMarkupShowsTheSame() {
        QFETCH(QString, html);
        const QByteArray raw = html.toUtf8();
        const ParsedHtml capped(capHtmlNesting(raw));
        const ParsedHtml plain(raw);
        // Both trees go through the same htmlRuns, so any difference comes from the cap alone.
        const HtmlRuns expected = htmlRuns(plain);
        const HtmlRuns actual = htmlRuns(capped);
        // Merging evens out places where the two trees split the same visible text into different
        // runs.
        QCOMPARE(merged(actual.runs), merged(expected.runs));
        QCOMPARE(actual.links, expected.links);
        QCOMPARE(actual.removedQuotes, expected.removedQuotes);
    }
};

// No window is needed, so this main creates only a core application. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestEmailBodyContent)
#include "tst_email_body_content.moc"
