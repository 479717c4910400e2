/*
 * Checks that emailReplyText cuts quoted history out of a plain text mail and leaves the writer's
 * own words. The rows pair a mail with the text that should remain: attribution lines, separators,
 * header blocks and lines starting with >, each next to near misses that must stay. A last test
 * compares the two kinds of line ends on one mail.
 */
#include <QTest>

#include "ui/workspace/email/email_reply_text.h"

using namespace Qt::StringLiterals;
using app::emailReplyText;

class TestEmailReplyText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filtersQuotedHistory_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("attribution then a quoted line")
            << u"New text\n\nOn Mon, Jan 6, 2025 at 9:00 AM Ann <a@x.ca> wrote:\n> old"_s << u"New text"_s;
        // With no > line after it, the attribution cuts off everything to the end. In the next row
        // quoted lines follow, so only those go and "answer" stays.
        QTest::newRow("attribution without quoted lines after it")
            << u"New text\n\nOn Mon, Jan 6, 2025 at 9:00 AM Ann <a@x.ca> wrote:\nold"_s << u"New text"_s;
        QTest::newRow("answer between quoted lines")
            << u"On Mon Ann wrote:\n> question\nanswer\n> more"_s << u"answer"_s;
        // The attribution may spread over five lines, with "wrote:" in any case and blanks behind
        // it. With six lines it is ordinary text, and only the > line goes.
        QTest::newRow("attribution over five lines")
            << u"On Monday,\nJanuary 6,\n2025,\nAnn Lee\n<a@x.ca> WROTE:  \n> old"_s << QString();
        QTest::newRow("attribution whose wrote: is the sixth line")
            << u"On Monday,\nl2\nl3\nl4\nl5\nAnn wrote:\n> old"_s
            << u"On Monday,\nl2\nl3\nl4\nl5\nAnn wrote:"_s;
        QTest::newRow("On needs a blank after it") << u"Onwards wrote:\n> old"_s << u"Onwards wrote:"_s;

        QTest::newRow("separator") << u"Hi\n-----Original Message-----\nFrom: Ann"_s << u"Hi"_s;
        // Case, indentation and blanks around the words do not matter, and underscores serve as
        // well as hyphens, but two of them are needed and nothing may follow.
        QTest::newRow("separator in lower case") << u"Hi\n  ----- original message -----  \nold"_s << u"Hi"_s;
        QTest::newRow("separator of underscores") << u"Hi\n__Original Message__\nold"_s << u"Hi"_s;
        QTest::newRow("separator with words after it") << u"Hi\n-----Original Message----- from Ann\nold"_s
                                                       << u"Hi\n-----Original Message----- from Ann\nold"_s;
        QTest::newRow("one hyphen is no separator")
            << u"Hi\n-Original Message--\nold"_s << u"Hi\n-Original Message--\nold"_s;

        QTest::newRow("header block")
            << u"Hi\nFrom: Ann\nSent: Monday\nTo: Bob\nSubject: Plans\n\nold"_s << u"Hi"_s;
        QTest::newRow("header block with Date and blanks")
            << u"Hi\n from: Ann\n  Subject: Plans\n\tDate: Monday\n TO: Bob"_s << u"Hi"_s;
        // A quoted header line does not count towards the block; it is just removed as a quoted
        // line, and the rest stays.
        QTest::newRow("header block with quoted header lines")
            << u"Hi\nFrom: Ann\n> Sent: Monday\n> To: Bob\nSubject: Plans"_s
            << u"Hi\nFrom: Ann\nSubject: Plans"_s;
        QTest::newRow("header block without To") << u"Hi\nFrom: Ann\nSent: Monday\nSubject: Plans"_s
                                                 << u"Hi\nFrom: Ann\nSent: Monday\nSubject: Plans"_s;
        // Counting From as 0, Sent is 1, To is 2, "4" is 3 and "13" is 12, so Subject is 13 and
        // too far away. One line less brings it within reach.
        QTest::newRow("Subject thirteen lines below From")
            << u"Hi\nFrom: Ann\nSent: Monday\nTo: Bob\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\nSubject: Plans"_s
            << u"Hi\nFrom: Ann\nSent: Monday\nTo: Bob\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\nSubject: Plans"_s;
        QTest::newRow("Subject twelve lines below From")
            << u"Hi\nFrom: Ann\nSent: Monday\nTo: Bob\n4\n5\n6\n7\n8\n9\n10\n11\n12\nSubject: Plans"_s
            << u"Hi"_s;

        QTest::newRow("quoted lines after blanks") << u"Hi\n   > old\n\t>> older"_s << u"Hi"_s;
        QTest::newRow("only quoted lines") << u"> a\n> b\n>"_s << QString();
        QTest::newRow("CR LF line ends")
            << u"New text\r\n\r\nOn Mon Ann wrote:\r\n> old\r\n"_s << u"New text"_s;
        // Trimming also takes no-break and ideographic spaces, the byte order mark and the line
        // separator, but only at the two ends: "  indented" keeps its blanks.
        QTest::newRow("trimmed with the filter's whitespace")
            << u"\u00a0\ufeff \n Hi\n  indented\u3000\n\u2028"_s << u"Hi\n  indented"_s;
        QTest::newRow("a lone CR stays inside its line") << u"Hi\rthere"_s << u"Hi\rthere"_s;
    }
    void filtersQuotedHistory() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(emailReplyText(text), expected);
    }

    void lineEndsGiveTheSameResult() {
        const QString lf = u"Thanks!\n\nOn Tue Bob wrote:\n> question\nreply\n> more\nBye"_s;
        QString crlf = lf;
        crlf.replace(u"\n"_s, u"\r\n"_s);
        // Comparing the results with each other shows that no CR is left behind in the CR LF mail.
        QCOMPARE(emailReplyText(crlf), emailReplyText(lf));
        QCOMPARE(emailReplyText(lf), u"Thanks!\n\nreply\nBye"_s);
    }
};

QTEST_GUILESS_MAIN(TestEmailReplyText)
#include "tst_email_reply_text.moc"
