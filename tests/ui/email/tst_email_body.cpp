/*
 * Checks how an email body turns plain text or HTML into a styled document, shows it in a text
 * browser and opens its links. The message becomes runs of styled text, and the runs become the
 * blocks and fragments of a QTextDocument, in which a link is kept only as an index into the
 * body's own list of addresses. Most tests go through the whole widget. The last one hands runs
 * straight to the document builder, so that line breaks can be placed exactly within and between
 * them. Helpers write formats as short codes, which lets a whole document be compared as one
 * string.
 */
#include <memory>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolTip>

#include "support/accessibility.h"
#include "support/recording_url_opener.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/email/email_body.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Where the document shows the first character of the link with this index.
QPoint linkPoint(QTextBrowser* view, int index) {
    // Walks the fragments until one has the index as its anchor, then asks the view for the cursor
    // box in front of its first character. The result is in viewport coordinates, so events must
    // go to the viewport and not to the view.
    const QTextDocument* document = view->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() == QString::number(index)) {
                QTextCursor cursor(view->document());
                cursor.setPosition(fragment.position());
                // The cursor box sits on the left edge of the character, and two pixels to the
                // right the point falls inside it.
                return view->cursorRect(cursor).center() + QPoint(2, 0);
            }
        }
    }
    // A missing link gives the point 0, 0.
    return {};
}

bool hasImage(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // An image in a text document is a character with an image format, so looking at the
            // fragments is enough.
            if (it.fragment().charFormat().isImageFormat())
                return true;
        }
    }
    return false;
}

// A run in the styles its letters name: b bold, i italic, u underline, g grey, a accent.
BodyRun run(const QString& text, const QString& style = {}, int link = -1) {
    // Letters may be combined, as in "ua" for the look of a link. The look and the link are
    // separate: with "ua" and a link of -1 the text looks like a link but leads nowhere. Grey wins
    // if both "g" and "a" are given.
    BodyRun made{text};
    made.style.bold = style.contains(u'b');
    made.style.italic = style.contains(u'i');
    made.style.underline = style.contains(u'u');
    made.style.tone = style.contains(u'g')   ? BodyTone::grey
                      : style.contains(u'a') ? BodyTone::accent
                                             : BodyTone::plain;
    made.link = link;
    return made;
}

// A character format in those letters, "#n" for the link with index n, "-" for plain ink and
// nothing for a format with no properties at all.
QString formatCode(const QTextCharFormat& format) {
    // A format with no properties has to stay apart from plain ink. The first block of a document
    // has none, while a block made by a break in plain text carries the plain format and gives
    // "-".
    if (format.properties().isEmpty())
        return {};
    QString code;
    if (format.fontWeight() == QFont::Bold)
        code += u'b';
    if (format.fontItalic())
        code += u'i';
    if (format.fontUnderline())
        code += u'u';
    // Only an exact match with the muted or the seed colour gives a letter. The letters come in a
    // fixed order, so an underlined accent link with index 0 is written "ua#0".
    const QRgb colour = format.foreground().color().rgba();
    if (colour == PracticeColors::muted)
        code += u'g';
    else if (colour == PracticeColors::seed)
        code += u'a';
    if (format.isAnchor())
        code += u'#' + format.anchorHref();
    return code.isEmpty() ? u"-"_s : code;
}

// Each block as its own character format, then each fragment as "|text:format"; blocks apart by " / ".
QString documentShape(const QTextDocument* document) {
    // Two plain lines "a" and "b" give "|a:- / -|b:-". Nothing stands before the first bar because
    // the first block has no format of its own.
    QStringList blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString shape = formatCode(block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            shape += u'|' + it.fragment().text() + u':' + formatCode(it.fragment().charFormat());
        blocks << shape;
    }
    return blocks.join(u" / "_s);
}

// Two links, with index 0 and 1. The first has a Punycode host, an encoded space and an escaped
// ampersand, so a wrong decoding at any of these points changes the address.
const QString linkHtml = u"<p>See <a href=\"https://xn--e1awd7f.com/a%20b?q=1&amp;r=2\">the site</a> or "
                         u"<a href=\"mailto:ann@x.ca\">mail</a>.</p>"_s;

} // namespace

class TestEmailBody : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toggleFlipsTheViewWithoutParsing() {
        testing::RecordingUrlOpener opener;
        // The two versions differ in their words, so the visible text tells which one is shown.
        EmailBody body(u"Plain version"_s, u"<p><b>Rich</b> version</p>"_s, false, &opener);
        body.resize(400, 300);
        body.show();
        QPushButton* toggle = testing::findAccessible<QPushButton>(&body, u"Show plain text"_s);
        QVERIFY(toggle && toggle->isVisible());
        // The formatted text ends with a line break that the plain version does not have.
        QCOMPARE(body.view()->toPlainText(), u"Rich version\n"_s);
        // Kept to compare the pointer later. Getting the same document back after two clicks shows
        // that the HTML was not parsed again.
        QTextDocument* formatted = body.view()->document();

        toggle->click();
        QVERIFY(body.isPlain());
        QCOMPARE(toggle->text(), u"Show formatted message"_s);
        QCOMPARE(body.view()->toPlainText(), u"Plain version"_s);
        toggle->click();
        QCOMPARE(body.view()->document(), formatted);

        // The user's choice survives a rebuild with the same inputs.
        toggle->click();
        body.setInputs(u"Plain version"_s, u"<p><b>Rich</b> version</p>"_s, false);
        QVERIFY(body.isPlain());
        // A new plain input wins; a new text parses again.
        body.setInputs(u"Plain version"_s, u"<p><b>Rich</b> version</p>"_s, true);
        QVERIFY(body.isPlain());
        // These are the arguments that left the user's choice alone a moment ago. This time they
        // differ from the last inputs, as plain goes from true to false, so the formatted view
        // returns.
        body.setInputs(u"Plain version"_s, u"<p><b>Rich</b> version</p>"_s, false);
        QVERIFY(!body.isPlain());
        body.setInputs(u"Other"_s, u"<p>New</p>"_s, false);
        QCOMPARE(body.view()->toPlainText(), u"New\n"_s);
        QVERIFY(testing::unnamedControls(&body).isEmpty());
    }

    // The toggle is offered only where there is HTML, even if that HTML holds just a space. The
    // message for an empty text belongs to the plain view; a formatted start without HTML shows
    // nothing. A text made only of quoted lines counts as empty too.
    void emptyBodies_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no HTML, formatted start") << QString() << QString() << false << false << QString();
        QTest::newRow("no HTML, plain start")
            << QString() << QString() << true << false << EmailBody::noTextMessage();
        QTest::newRow("empty HTML body, plain")
            << QString() << u"<body> </body>"_s << true << true << EmailBody::noTextMessage();
        QTest::newRow("only quoted lines")
            << u"> a\n> b"_s << QString() << true << false << EmailBody::noTextMessage();
    }
    void emptyBodies() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(bool, plain);
        QFETCH(bool, toggle);
        QFETCH(QString, shown);
        EmailBody body(text, html, plain, nullptr);
        // The body is never shown in this test, so isVisible would be false for the button in
        // every row. isVisibleTo tells whether it would appear along with the body.
        QCOMPARE(body.toggle()->isVisibleTo(&body), toggle);
        QCOMPARE(body.view()->toPlainText().trimmed(), shown);
    }

    void linksOpenTheirAddress() {
        testing::RecordingUrlOpener opener;
        EmailBody body(QString(), linkHtml, false, &opener);
        body.resize(500, 200);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QTextBrowser* view = testing::findAccessible<QTextBrowser>(&body, u"Message body"_s);
        QVERIFY(view);
        // The document keeps only the index; the address stays with us.
        QVERIFY(!view->toHtml().contains(u"xn--"_s));

        // A scroll area takes mouse events on its viewport, and linkPoint answers in the same
        // coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkPoint(view, 0));
        QCOMPARE(opener.opened, QList<QUrl>{body.content().links[0]});
        // The fully encoded form keeps %20 and the Punycode host as they were, and &amp; from the
        // HTML has become a plain ampersand.
        QCOMPARE(opener.opened[0].toString(QUrl::FullyEncoded), u"https://xn--e1awd7f.com/a%20b?q=1&r=2"_s);

        // Enter on the link that has keyboard focus; a failure to open does nothing.
        opener.succeeds = false;
        view->setFocus();
        // Tab looks for the next link from the cursor, so it starts at the top: the first Tab
        // reaches link 0 and the second the mail link.
        view->moveCursor(QTextCursor::Start);
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Return);
        // The opener records the request even when it reports failure, so the count goes from one
        // to two.
        QCOMPARE(opener.opened.size(), 2);
        QCOMPARE(opener.opened[1], QUrl(u"mailto:ann@x.ca"_s));
    }

    void focusAndHoverShowTheEncodedAddress() {
        // The host contains the Cyrillic letter U+0430 where a Latin "a" would look the same, and
        // the path contains angle brackets. The address must be shown with the host in Punycode
        // and the brackets as %3C and %3E.
        EmailBody body(QString(), u"<a href=\"https://ex\u0430mple.com/<b>\">x</a>"_s, false, nullptr);
        body.resize(400, 100);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        body.view()->setFocus();
        QTest::keyClick(body.view(), Qt::Key_Tab);
        const QString address = u"https://xn--exmple-4nf.com/%3Cb%3E"_s;
        QCOMPARE(body.view()->accessibleDescription(), address);
        QTRY_VERIFY(QToolTip::isVisible());
        // The paragraph tags make the tip rich text, which Qt wraps when it is long.
        QCOMPARE(QToolTip::text(), u"<p>"_s + address + u"</p>"_s);
        // Moving the cursor with an arrow key takes the focus off the link, which has to clear the
        // description as well as the tip.
        QTest::keyClick(body.view(), Qt::Key_Right);
        QCOMPARE(body.view()->accessibleDescription(), QString());
        // A tooltip may take a moment to appear or to go, so both are polled for.
        QTRY_VERIFY(!QToolTip::isVisible());

        const QPoint over = linkPoint(body.view(), 0);
        // The move is built by hand and sent straight to the viewport, so hovering does not depend
        // on where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, over, body.view()->viewport()->mapToGlobal(over), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(body.view()->viewport(), &move);
        QCOMPARE(body.view()->accessibleDescription(), address);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), u"<p>"_s + address + u"</p>"_s);
    }

    // The picture is a real, readable file in solid red. If anything loaded it, red pixels would
    // show up in the grab.
    void imagesLoadNothing() {
        QTemporaryDir dir;
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString file = dir.filePath(u"red.png"_s);
        QVERIFY(red.save(file));
        const QString url = QUrl::fromLocalFile(file).toString();
        // Three cases: an image without alternative text, one with it, and an escaped tag that is
        // only text and has to stay readable as such.
        EmailBody body(QString(),
                       u"<p><img src=\""_s + url + u"\"><img src=\""_s + url + u"\" alt=\"Logo\"></p>"_s +
                           u"<p>&lt;img src=\""_s + url + u"\"&gt;</p>"_s,
                       false, nullptr);
        body.resize(300, 200);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QVERIFY(!hasImage(body.view()->document()));
        // Asks the view directly as well, since a document fetches its pictures through this
        // method. A null variant means nothing was read, although the file exists.
        QVERIFY(body.view()->loadResource(QTextDocument::ImageResource, QUrl(url)).isNull());
        const QImage shot = body.grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY(shot.pixelColor(x, y) != QColor(Qt::red));
        }
        // The alternative text takes the place of the image, in square brackets.
        QVERIFY(body.view()->toPlainText().contains(u"[Logo]"_s));
        QVERIFY(body.view()->toPlainText().contains(u"<img src="_s));
    }

    void growsWithItsText() {
        EmailBody body(QString(), u"<p>one</p><p>two</p><p>three</p>"_s, false, nullptr);
        body.resize(300, 50);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        // The body itself is only 50 pixels high. The view's height follows the text, so replacing
        // three paragraphs by one has to make it smaller.
        const int threeLines = body.view()->height();
        body.setInputs(QString(), u"<p>one</p>"_s, false);
        QVERIFY(body.view()->height() < threeLines);
        // Document heights are fractional. Rounding up keeps the last line from being cut.
        QVERIFY(body.view()->height() >=
                qCeil(body.view()->document()->documentLayout()->documentSize().height()));
    }

    // What the body is given while hidden is laid out once it shows, at the view's width: first
    // shown, toggled, and shown again after new inputs.
    void laysOutWhatItWasGivenHidden() {
        // True when the document has a height, the view is exactly that height rounded up, and the
        // text is wrapped at the viewport's width. The width matters because text laid out at
        // another width can have the right height only by chance.
        const auto fits = [](const EmailBody& body) {
            const QTextDocument* document = body.view()->document();
            const qreal height = document->documentLayout()->documentSize().height();
            return height > 0 && body.view()->height() == qCeil(height) &&
                   qFuzzyCompare(document->textWidth(), qreal(body.view()->viewport()->width()));
        };
        EmailBody body(u"Plain one\nPlain two"_s, u"<p>one</p>"_s, false, nullptr);
        // Replaces the inputs before the body has ever been shown, so the first layout has to use
        // the three paragraphs and not the one given at construction.
        body.setInputs(u"Plain one\nPlain two"_s, u"<p>one</p><p>two</p><p>three</p>"_s, false);
        body.resize(300, 50);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QVERIFY(fits(body));
        const int threeLines = body.view()->height();
        body.toggle()->click();
        QVERIFY(fits(body));
        // From here the body gets its inputs while hidden, after it has already been laid out
        // once.
        body.hide();
        body.setInputs(QString(), u"<p>one</p>"_s, false);
        body.show();
        // Checked without waiting for events, so the layout must be finished by the time show
        // returns.
        QVERIFY(fits(body));
        QVERIFY(body.view()->height() < threeLines);
    }

    // Each style keeps its own format in the document, whatever came before it; every block keeps
    // the body's line height.
    void documentKeepsEachRunsFormat_data() {
        // Each row gives HTML for the middle paragraph, the text to look for and the format it
        // should have. The anchor is the link's index as text, empty outside a link. Several rows
        // put another style just before the word, to show that it does not leak into it.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("anchor");
        const QRgb ink = PracticeColors::ink;
        const QRgb grey = PracticeColors::muted;
        const QRgb accent = PracticeColors::seed;
        const QString link = u"<a href=\"https://x.ca/\">one</a> "_s;
        QTest::newRow("plain") << u"<b>x</b> word"_s << u"word"_s << int(QFont::Normal) << false << false
                               << ink << QString();
        QTest::newRow("bold") << u"<b>word</b>"_s << u"word"_s << int(QFont::Bold) << false << false << ink
                              << QString();
        QTest::newRow("italic") << u"<i>word</i>"_s << u"word"_s << int(QFont::Normal) << true << false << ink
                                << QString();
        QTest::newRow("underline") << u"<u>word</u>"_s << u"word"_s << int(QFont::Normal) << false << true
                                   << ink << QString();
        // A quotation turns the text grey and leaves bold, italic and underline as they are.
        QTest::newRow("all three, quoted")
            << u"<blockquote><u><i><b>word</b></i></u></blockquote>"_s << u"word"_s << int(QFont::Bold)
            << true << true << grey << QString();
        QTest::newRow("alt text") << u"<i><img alt=\"word\"></i>"_s << u"[word]"_s << int(QFont::Normal)
                                  << true << false << grey << QString();
        // The HTML asks for no styling here. The link itself brings the underline and the accent
        // colour.
        QTest::newRow("link") << u"<a href=\"https://x.ca/\">word</a>"_s << u"word"_s << int(QFont::Normal)
                              << false << true << accent << u"0"_s;
        // The word belongs to the second address in the body, so its index is 1. Bold from outside
        // the link still applies to it.
        QTest::newRow("second link, bold")
            << link + u"<b><a href=\"mailto:a@x.ca\">word</a></b>"_s << u"word"_s << int(QFont::Bold) << false
            << true << accent << u"1"_s;
        QTest::newRow("text after a link")
            << link + u"word"_s << u"word"_s << int(QFont::Normal) << false << false << ink << QString();
        // Bold spans the link and the word. Once the link ends, its underline and colour must go
        // while bold stays.
        QTest::newRow("bold after a bold link")
            << u"<b><a href=\"https://x.ca/\">one</a> word</b>"_s << u"word"_s << int(QFont::Bold) << false
            << false << ink << QString();
    }
    void documentKeepsEachRunsFormat() {
        QFETCH(QString, html);
        QFETCH(QString, word);
        // Paragraphs before and after the tested one put it in the middle of the document, so the
        // format is also checked away from its start and end.
        EmailBody body(QString(), u"<p>first</p><p>"_s + html + u"</p><p>last</p>"_s, false, nullptr);
        const QTextDocument* document = body.view()->document();
        QCOMPARE(document->defaultFont().pixelSize(), 13);
        QVERIFY(document->blockCount() >= 3);
        std::optional<QTextCharFormat> found;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // 165 with the proportional type means 165 percent of the normal line height. It is
            // checked for every block, the surrounding paragraphs included.
            QCOMPARE(block.blockFormat().lineHeight(), 165.0);
            QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().text().contains(word)) {
                    // The word has to be found once only. Otherwise the checks below would
                    // describe just one of several matches.
                    QVERIFY2(!found, "the word is in one fragment");
                    found = it.fragment().charFormat();
                }
            }
        }
        // Has to pass before the optional is read. It fails if the word was split over several
        // fragments or lost.
        QVERIFY(found);
        QTEST(found->fontWeight(), "weight");
        QTEST(found->fontItalic(), "italic");
        QTEST(found->fontUnderline(), "underline");
        QTEST(found->foreground().color().rgba(), "colour");
        QFETCH(QString, anchor);
        QCOMPARE(found->isAnchor(), !anchor.isEmpty());
        QCOMPARE(found->anchorHref(), anchor);
    }

    // Every character the text turns into a block break does so, a CR LF pair once, wherever it
    // falls among the runs; a break's block takes the format of the text the break was in.
    void documentBreaksLinesWhereTheTextDoes_data() {
        // In the expected shapes " / " stands for a break, and the code right after it is the
        // format of the run that held the break, not of the text that follows.
        QTest::addColumn<QList<BodyRun>>("runs");
        QTest::addColumn<QString>("shape");
        // The break after "c" is bold and the one before "d" is italic. So an empty bold block
        // comes first and then an italic block, which holds "d" and also the plain "e".
        QTest::newRow("breaks in and between styles")
            << QList<BodyRun>{run(u"a\nb"_s), run(u"c\n"_s, u"b"_s), run(u"\nd"_s, u"i"_s), run(u"e"_s)}
            << u"|a:- / -|b:-|c:b / b / i|d:i|e:-"_s;
        // CR LF counts once, the lone CR once, and LF followed by CR twice because that order is
        // no pair: four breaks and five blocks.
        QTest::newRow("CR LF once, a lone CR or LF each once")
            << QList<BodyRun>{run(u"a\r\nb\rc\n\rd"_s, u"u"_s)} << u"|a:u / u|b:u / u|c:u / u / u|d:u"_s;
        // The first pair is split between two plain runs and still makes one break. The second is
        // split between a bold and a plain run and makes two, one block in each format.
        QTest::newRow("CR LF split between runs: once in one style, twice across styles")
            << QList<BodyRun>{run(u"a\r"_s), run(u"\nb"_s), run(u"c\r"_s, u"b"_s), run(u"\nd"_s)}
            << u"|a:- / -|b:-|c:b / b / -|d:-"_s;
        // U+FDD0 and U+FDD1 are the characters Qt uses inside a document for the start and end of
        // a frame. With the paragraph separator they make three breaks, while U+2028 stays in the
        // text of the last block.
        QTest::newRow("paragraph separator and frame marks break, a line separator does not")
            << QList<BodyRun>{run(u"a\u2029b\ufdd0c\ufdd1d\u2028e"_s, u"g"_s)}
            << u"|a:g / g|b:g / g|c:g / g|d\u2028e:g"_s;
        // Both halves of the broken link keep index 0, so either line can be clicked. The block of
        // "y" is plain because the break before it came from a plain run.
        QTest::newRow("a link broken over two lines")
            << QList<BodyRun>{run(u"x"_s), run(u"l1\nl2"_s, u"ua"_s, 0), run(u"\n"_s),
                              run(u"y"_s, u"ua"_s, 1)}
            << u"|x:-|l1:ua#0 / ua#0|l2:ua#0 / -|y:ua#1"_s;
        // The three texts look the same but have different links or none. They must stay separate
        // fragments, or a click would open the wrong address.
        QTest::newRow("neighbouring links in one style")
            << QList<BodyRun>{run(u"p"_s, u"ua"_s, 0), run(u"q\n"_s, u"ua"_s, 1), run(u"r"_s, u"ua"_s)}
            << u"|p:ua#0|q:ua#1 / ua#1|r:ua"_s;
        // Three breaks make four empty blocks, and the empty italic run leaves no trace.
        QTest::newRow("only breaks, and an empty run")
            << QList<BodyRun>{run(u"\n\n"_s, u"b"_s), run(QString(), u"i"_s), run(u"\n"_s)}
            << u" / b / b / -"_s;
        // A break at the start leaves an empty first block without a format, and one at the end
        // leaves an empty last block in the run's format.
        QTest::newRow("breaks first and last")
            << QList<BodyRun>{run(u"\nab\n"_s, u"bi"_s)} << u" / bi|ab:bi / bi"_s;
    }
    void documentBreaksLinesWhereTheTextDoes() {
        QFETCH(QList<BodyRun>, runs);
        // The caller owns the new document, and the unique_ptr deletes it when the row ends.
        const std::unique_ptr<QTextDocument> document(newBodyDocument(runs, nullptr));
        QTEST(documentShape(document.get()), "shape");
        // Blocks without any text are included, so an empty line is as high as a written one.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().lineHeight(), 165.0);
    }
};

// Runs the slots in the order they are declared, with each _data slot feeding the test of the same
// name.
QTEST_MAIN(TestEmailBody)
#include "tst_email_body.moc"
