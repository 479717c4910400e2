/*
 * Checks how the email models turn decoded JSON into typed values, above all when a key is absent,
 * null or of the wrong type. Most tests put a single value under a single key with messageWith()
 * and compare what the matching getter returns. The rest cover lists, mailbox pages, upload JSON,
 * operation ids and display names. The models are built directly from maps, so no test needs a
 * controller or a request.
 */
#include <QCborArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include "core/json_text.h"
#include "models/email/email.h"
#include "support/cbor_builders.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::map;

// Lets the enum be the type of a test data column. The macro has to stand outside any namespace,
// which is why the name is written in full.
Q_DECLARE_METATYPE(app::MailFolder)

namespace {

// In a data row this means that the key is left out. It differs from QCborValue(nullptr), where
// the key is there and holds null; most tables try both.
const QCborValue missing = QCborValue(QCborValue::Undefined);

// A message with one key set, or none when the value is undefined.
MailMessage messageWith(const QString& key, const QCborValue& value) {
    QCborMap json;
    if (!value.isUndefined())
        json.insert(key, value);
    return MailMessage(json);
}

} // namespace

class TestEmailModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The placeholder replaces a subject that is absent, null or empty. Blanks count as text, so a
    // subject of two blanks is returned as it is and a caller that shows it has to cope with that.
    void subjectIsNeverTrimmed_data() {
        QTest::addColumn<QCborValue>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << missing << u"(No subject)"_s;
        QTest::newRow("null") << QCborValue(nullptr) << u"(No subject)"_s;
        QTest::newRow("empty") << QCborValue(u""_s) << u"(No subject)"_s;
        QTest::newRow("two blanks") << QCborValue(u"  "_s) << u"  "_s;
        QTest::newRow("padded") << QCborValue(u" Re: hi "_s) << u" Re: hi "_s;
        QTest::newRow("number") << QCborValue(12) << u"12"_s;
    }
    void subjectIsNeverTrimmed() {
        QFETCH(QCborValue, subject);
        QFETCH(QString, expected);
        QCOMPARE(messageWith(u"subject"_s, subject).subject(), expected);
    }

    // Uses the sender as an example of a plain text getter. Null and absent both read as empty; a
    // null QString equals an empty one, so the test does not tell which of the two comes back.
    void textReadsScalarsInTheirUsualForm_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << QCborValue(12) << u"12"_s;
        QTest::newRow("decimal") << QCborValue(1.5) << u"1.5"_s;
        QTest::newRow("true") << QCborValue(true) << u"true"_s;
        QTest::newRow("false") << QCborValue(false) << u"false"_s;
        QTest::newRow("null") << QCborValue(nullptr) << QString();
        QTest::newRow("missing") << missing << QString();
    }
    void textReadsScalarsInTheirUsualForm() {
        QFETCH(QCborValue, value);
        QFETCH(QString, expected);
        QCOMPARE(messageWith(u"from"_s, value).from(), expected);
    }

    // Folder names match in any letter case, and whatever is not recognised counts as the inbox.
    // The label "Drafts" is not a value of the service, which says "Draft", so it falls back too.
    // Mail can be converted from the inbox and the sent folder, and just the sent folder is
    // outgoing.
    void folderParse_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<MailFolder>("expected");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("canConvert");
        QTest::newRow("Inbox") << QCborValue(u"Inbox"_s) << MailFolder::inbox << false << true;
        QTest::newRow("sent lower case") << QCborValue(u"sent"_s) << MailFolder::sent << true << true;
        QTest::newRow("Draft") << QCborValue(u"Draft"_s) << MailFolder::draft << false << false;
        QTest::newRow("TRASH") << QCborValue(u"TRASH"_s) << MailFolder::trash << false << false;
        QTest::newRow("trash") << QCborValue(u"trash"_s) << MailFolder::trash << false << false;
        QTest::newRow("the label Drafts") << QCborValue(u"Drafts"_s) << MailFolder::inbox << false << true;
        QTest::newRow("number") << QCborValue(2) << MailFolder::inbox << false << true;
        QTest::newRow("null") << QCborValue(nullptr) << MailFolder::inbox << false << true;
        QTest::newRow("missing") << missing << MailFolder::inbox << false << true;
    }
    void folderParse() {
        QFETCH(QCborValue, value);
        QFETCH(MailFolder, expected);
        QFETCH(bool, outgoing);
        QFETCH(bool, canConvert);
        // The free function and the message getter have to agree, so both are checked with each
        // value.
        QCOMPARE(parseMailFolder(value), expected);
        const MailMessage message = messageWith(u"folder"_s, value);
        QCOMPARE(message.folder(), expected);
        QCOMPARE(message.outgoing(), outgoing);
        QCOMPARE(message.canConvert(), canConvert);
    }

    // The order of allMailFolders is part of the check. Value and label differ for drafts alone,
    // so mixing up the two functions would show in that entry.
    void folderNamesAndLabels() {
        QStringList values, labels;
        for (MailFolder folder : allMailFolders) {
            values.append(apiValue(folder));
            labels.append(label(folder));
        }
        QCOMPARE(values, (QStringList{u"Inbox"_s, u"Sent"_s, u"Draft"_s, u"Trash"_s}));
        QCOMPARE(labels, (QStringList{u"Inbox"_s, u"Sent"_s, u"Drafts"_s, u"Trash"_s}));
        QCOMPARE(name(MailView::email), u"email"_s);
        QCOMPARE(name(MailView::chat), u"chat"_s);
    }

    void dateIsAnInstantInLocalTime() {
        const auto date = messageWith(u"date"_s, QCborValue(u"2025-03-07T14:30:00Z"_s)).date();
        QVERIFY(date);
        QCOMPARE(date->timeSpec(), Qt::LocalTime);
        // QDateTime compares instants whatever zone each side is in, so this holds in every time
        // zone the test may run in.
        QCOMPARE(*date, QDateTime(QDate(2025, 3, 7), QTime(14, 30), QTimeZone::utc()));
        // 09:30 at five hours behind UTC is 14:30 UTC, and the 250 milliseconds have to survive
        // the conversion.
        const auto offset = messageWith(u"date"_s, QCborValue(u"2025-03-07T09:30:00.250-05:00"_s)).date();
        QVERIFY(offset);
        QCOMPARE(offset->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(14, 30, 0, 250), QTimeZone::utc()));
        // Text that is no date gives an empty optional, not an invalid QDateTime, so callers need
        // a single check.
        QVERIFY(!messageWith(u"date"_s, QCborValue(u"March 7"_s)).date());
        QVERIFY(!messageWith(u"date"_s, QCborValue(u""_s)).date());
        QVERIFY(!messageWith(u"date"_s, missing).date());
    }

    void attachmentsTakeObjectsOnly() {
        QVERIFY(messageWith(u"attachments"_s, QCborValue(u"a.pdf"_s)).attachments().isEmpty());
        // A lone object is not taken as a list of one.
        QVERIFY(messageWith(u"attachments"_s, QCborValue(map({{u"id"_s, u"x"_s}}))).attachments().isEmpty());
        // Five entries, of which the text and the number are dropped and the three objects stay in
        // their order.
        const QCborArray mixed{map({{u"id"_s, u"a1"_s}, {u"name"_s, u"a.pdf"_s}}), u"b.pdf"_s, 3,
                               map({{u"id"_s, u"a2"_s}, {u"name"_s, QCborValue(nullptr)}}),
                               map({{u"name"_s, u""_s}, {u"size"_s, 10}})};
        const QList<MailAttachment> attachments = messageWith(u"attachments"_s, mixed).attachments();
        QCOMPARE(attachments.size(), 3);
        QCOMPARE(attachments[0].id(), u"a1"_s);
        QCOMPARE(attachments[0].name(), u"a.pdf"_s);
        // A null or absent name gets the placeholder, but an empty one stays empty. This is unlike
        // the subject, where empty text is replaced as well.
        QCOMPARE(attachments[1].name(), u"Attachment"_s);
        QCOMPARE(attachments[2].id(), QString());
        QCOMPARE(attachments[2].name(), QString());
        QCOMPARE(MailAttachment(QCborMap()).name(), u"Attachment"_s);
    }

    void jsonHelpersReadWrongShapesAsEmpty() {
        QVERIFY(emailMap(QCborArray{1}).isEmpty());
        QVERIFY(emailMap(QCborValue(u"text"_s)).isEmpty());
        QVERIFY(emailMap(QCborValue(nullptr)).isEmpty());
        QVERIFY(emailRows(QCborValue(map({{u"a"_s, 1}}))).isEmpty());
        QVERIFY(emailRows(QCborValue(nullptr)).isEmpty());
        // Of the four entries two are objects. The empty object counts as a row; the text and the
        // inner list do not.
        const QList<QCborMap> rows = emailRows(QCborArray{map({{u"a"_s, 1}}), u"x"_s, QCborArray{}, map({})});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(u"a"_s).toInteger(), 1);
        QCOMPARE(
            MailMessage(map({{u"linkedTasks"_s, QCborArray{map({{u"id"_s, 7}}), 8}}})).linkedTasks().size(),
            1);
    }

    // Text, numbers and null all read as false, so a mailbox is not taken for connected, nor
    // another page asked for, on a value that merely looks like true.
    void mailboxFlagsOnlyWhenExactlyTrue_data() {
        QTest::addColumn<QCborValue>("flag");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QCborValue(true) << true;
        QTest::newRow("text true") << QCborValue(u"true"_s) << false;
        QTest::newRow("number 1") << QCborValue(1) << false;
        QTest::newRow("null") << QCborValue(nullptr) << false;
        QTest::newRow("missing") << missing << false;
    }
    void mailboxFlagsOnlyWhenExactlyTrue() {
        QFETCH(QCborValue, flag);
        QFETCH(bool, expected);
        QCborMap json;
        // The same value goes under both keys, so one row checks both flags.
        if (!flag.isUndefined()) {
            json.insert(u"hasMore"_s, flag);
            json.insert(u"connected"_s, flag);
        }
        const MailboxPage page(json);
        QCOMPARE(page.hasMore, expected);
        QCOMPARE(page.connected, expected);
    }

    void mailboxPageReadsItsParts() {
        // The text between the two messages is skipped, so m2 becomes the second message. The
        // unrelated "total" key must do no harm.
        const MailboxPage page(
            map({{u"messages"_s, QCborArray{map({{u"id"_s, u"m1"_s}}), u"x"_s, map({{u"id"_s, u"m2"_s}})}},
                 {u"counts"_s, map({{u"Inbox"_s, 3}})},
                 {u"lastSynced"_s, u"2025-01-02T03:04:05Z"_s},
                 {u"total"_s, 99}}));
        QCOMPARE(page.messages.size(), 2);
        QCOMPARE(page.messages[1].id(), u"m2"_s);
        QCOMPARE(page.counts.value(u"Inbox"_s).toInteger(), 3);
        QVERIFY(page.lastSynced);
        QCOMPARE(page.lastSynced->toUTC(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
        // An unreadable time or a count that is no object leaves that part empty and does not
        // reject the page.
        QVERIFY(!MailboxPage(map({{u"lastSynced"_s, u"soon"_s}, {u"counts"_s, 3}})).lastSynced);
        QVERIFY(MailboxPage(map({{u"counts"_s, 3}})).counts.isEmpty());
    }

    // Compares the written bytes, so the name has to come before the content.
    void uploadJsonKeepsItsKeyOrder() {
        QCOMPARE(json_text::write(MailUpload(u"a"_s, "ab").toJson()),
                 QByteArray(R"({"name":"a","contentBase64":"YWI="})"));
        // The size is given because the data starts with a zero byte; read as a C string it would
        // be empty.
        QCOMPARE(json_text::write(MailUpload(u"z.bin"_s, QByteArray("\x00\xff", 2)).toJson()),
                 QByteArray(R"({"name":"z.bin","contentBase64":"AP8="})"));
    }

    // The pattern wants the digit 4 at the start of the third group and one of 8, 9, a or b at the
    // start of the fourth, which mark a random UUID. It also asks for lower case and no braces.
    void operationIdsAreRandomVersion4() {
        static const QRegularExpression shape(QRegularExpression::anchoredPattern(
            u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"_s));
        QSet<QString> seen;
        for (int i = 0; i < 1000; ++i) {
            const QString id = mailOperationId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set drops repeats, so 1000 entries mean that no id came twice.
        QCOMPARE(seen.size(), 1000);
    }

    // A name is taken when it stands before an address in angle brackets, with its quotes and
    // outer blanks removed; text after the brackets is dropped. When there is no such name, as
    // with a bare address or empty brackets, the whole text is returned unchanged. A quoted name
    // of blanks is the exception, as it gives an empty result.
    void displayName_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quoted name") << uR"("Ann Lee" <ann@x.ca>)"_s << u"Ann Lee"_s;
        QTest::newRow("bare address") << u"ann@x.ca"_s << u"ann@x.ca"_s;
        QTest::newRow("blank quoted name") << uR"("  " <a@x.ca>)"_s << QString();
        QTest::newRow("text after the address") << u"Ann <a@x.ca> more"_s << u"Ann"_s;
        QTest::newRow("leading blanks") << u"  Ann Lee<a@x.ca>"_s << u"Ann Lee"_s;
        QTest::newRow("empty brackets") << u"Ann <>"_s << u"Ann <>"_s;
        QTest::newRow("address in brackets only") << u"<a@x.ca>"_s << u"<a@x.ca>"_s;
        // The quotes start after other text, so this is not read as a quoted name and comes back
        // whole.
        QTest::newRow("not at the start") << u"x \"Ann\" <a@x.ca>"_s << u"x \"Ann\" <a@x.ca>"_s;
    }
    void displayName() {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(mailDisplayName(address), expected);
    }
};

QTEST_GUILESS_MAIN(TestEmailModels)
#include "tst_email_models.moc"
