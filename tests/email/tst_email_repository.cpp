/*
 * Tests the email repository from the check of a request to the reading of its answer. A request
 * is first held against a list of allowed methods and paths, and ids and counts are checked, so
 * that a refused call sends nothing. Most tests then go through EmailFixture, where a fake service
 * answers and logs each request in order; a few give the repository a request function of their
 * own. Failures reach the tests as exceptions, which failureMessage() and failure() turn into
 * values to compare. The last tests cover demo mode, closing, signing out and timing out.
 */
#include <QCborArray>
#include <QTest>

#include "core/json_text.h"
#include "support/cbor_builders.h"
#include "support/email_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::EmailFixture;
using testing::failureMessage;
using testing::FakeAnswer;
using testing::FakeEmailService;
using testing::map;
using testing::run;

namespace {

// Two well-formed ids. The second is in upper case, so each test that uses it also shows that such
// an id is accepted.
const QString good = FakeEmailService::guid(7);
const QString otherGood = u"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"_s;

// An empty result means that the request is allowed. Exceptions of other types are not caught and
// fail the test.
QString refusalOf(const QString& method, const QString& path) {
    try {
        EmailRepository::validateRequest(method, path);
        return {};
    } catch (const ApiException& error) {
        return error.message();
    }
}

// The ids are distinct and run upwards from number 100, so the order in which they are sent can be
// checked.
QStringList guids(int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(FakeEmailService::guid(100 + i));
    return ids;
}

// A repository over a request function that answers with this value, for answers that only a
// client window's forwarding can give.
EmailRepository answering(QCborValue value) {
    // The coroutine reads the value from the lambda object, because captures do not move into the
    // coroutine's own frame. The repository that holds the lambda therefore has to outlive the
    // task, and callers keep it in a local variable.
    return EmailRepository([value](QString, QString, std::optional<QueryItems>, std::optional<QCborValue>,
                                   bool) -> QCoro::Task<QCborValue> { co_return value; });
}

} // namespace

class TestEmailRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first three loops list requests that must pass. The single rows after them are refused,
    // and most differ from an allowed request in one detail, such as the letter case, an extra
    // character or the method.
    void allowList_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        const QString m = u"/api/Email/Messages/"_s + good;
        const QString id = u"/"_s + otherGood;
        // The row name is built from the method and the path, so a failure shows at once which
        // request was judged wrongly.
        for (const QString& path :
             QStringList{u"/api/Email/Mailbox"_s, u"/api/Email/Preferences"_s, u"/api/Email/Settings"_s,
                         u"/api/Email/Send"_s + id, m, m + u"/Conversation"_s, m + u"/Workflow"_s,
                         m + u"/Attachments"_s + id})
            QTest::newRow(qPrintable(u"GET "_s + path)) << u"GET"_s << path << true;
        for (const QString& path :
             QStringList{u"/api/Email/Refresh"_s, u"/api/Email/Send"_s, u"/api/Email/Drafts"_s,
                         u"/api/Email/Trash"_s, m + u"/RefreshConversation"_s, m + u"/Tasks"_s,
                         m + u"/Work"_s, m + u"/LinkTask"_s, m + u"/Client"_s})
            QTest::newRow(qPrintable(u"POST "_s + path)) << u"POST"_s << path << true;
        for (const QString& path :
             QStringList{u"/api/Email/Preferences"_s, u"/api/Email/Settings"_s, u"/api/Email/Drafts"_s + id})
            QTest::newRow(qPrintable(u"PUT "_s + path)) << u"PUT"_s << path << true;

        QTest::newRow("method in lower case") << u"get"_s << u"/api/Email/Mailbox"_s << false;
        QTest::newRow("slash at the end") << u"GET"_s << u"/api/Email/Mailbox/"_s << false;
        // In many regular expressions "$" also matches just before a final line break. This row
        // fails if the list is matched that way.
        QTest::newRow("line break at the end") << u"GET"_s << u"/api/Email/Mailbox\n"_s << false;
        QTest::newRow("DELETE of a draft") << u"DELETE"_s << u"/api/Email/Drafts"_s + id << false;
        QTest::newRow("PATCH of the settings") << u"PATCH"_s << u"/api/Email/Settings"_s << false;
        QTest::newRow("path in another case") << u"GET"_s << u"/api/email/Mailbox"_s << false;
        // Method and path are judged as a pair: this path is fine for POST and still refused for
        // GET.
        QTest::newRow("GET of a POST path") << u"GET"_s << m + u"/Work"_s << false;
        QTest::newRow("id that is no GUID") << u"GET"_s << u"/api/Email/Messages/12"_s << false;
        // The id has to end where the path part ends; one digit more must not pass as a good id
        // with something after it.
        QTest::newRow("GUID one digit long") << u"GET"_s << m + u"0"_s << false;
        QTest::newRow("attachment without id") << u"GET"_s << m + u"/Attachments"_s << false;
        QTest::newRow("attachments with an id of its own")
            << u"POST"_s << m + u"/Attachments"_s + id << false;
        QTest::newRow("another endpoint") << u"GET"_s << u"/api/odata/Client"_s << false;
    }
    void allowList() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(refusalOf(method, path), allowed ? QString() : u"This email operation is not available."_s);
    }

    // The controller's gate applies the list to every request, before anything is sent.
    void theGateAppliesTheList() {
        EmailFixture f;
        // The id itself is good, so the refusal comes from the method alone.
        QCOMPARE(failureMessage(f.controller->emailRequest(u"DELETE"_s, u"/api/Email/Drafts/"_s + good)),
                 u"This email operation is not available."_s);
        QCOMPARE(
            failureMessage(f.controller->emailRequest(u"GET"_s, u"/api/Email/Messages/"_s + good + u"/x"_s)),
            u"This email operation is not available."_s);
        QCOMPARE(f.email.count(), 0);
        // The fixture hands out the controller's own repository, so the tests that use
        // f.repository() pass through this same gate.
        QCOMPARE(&f.controller->email(), &f.repository());
    }

    void refusalsSendNothing_data() {
        // The calls return tasks of different types and take different arguments, so a row holds a
        // number that picks the call in the switch below.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        const QString id = u"Refresh the mailbox and select a saved message."_s;
        const QString count = u"Select between 1 and 50 messages to move."_s;
        QTest::newRow("message id that is a number") << 0 << id;
        QTest::newRow("bad attachment id beside a good message id") << 1 << id;
        QTest::newRow("good attachment id beside a bad message id") << 2 << id;
        QTest::newRow("trash of no ids") << 3 << count;
        // The limit includes 50: this row is one above it, and trashSendsUpToFiftyInOrder() sends
        // exactly 50.
        QTest::newRow("trash of 51 ids") << 4 << count;
        QTest::newRow("trash of 49 good ids and a bad one") << 5 << id;
        QTest::newRow("send status of a bad operation id") << 6 << id;
        QTest::newRow("draft id with a line break") << 7 << id;
        QTest::newRow("conversion of a bad message id") << 8 << id;
    }
    void refusalsSendNothing() {
        QFETCH(int, operation);
        QFETCH(QString, message);
        EmailFixture f;
        EmailRepository& repository = f.repository();
        QString refusal;
        switch (operation) {
        case 0:
            refusal = failureMessage(repository.message(u"12"_s));
            break;
        case 1:
            refusal = failureMessage(repository.attachment(good, u"a1"_s));
            break;
        case 2:
            refusal = failureMessage(repository.attachment(u"m1"_s, otherGood));
            break;
        case 3:
            refusal = failureMessage(repository.trash({}));
            break;
        case 4:
            refusal = failureMessage(repository.trash(guids(51)));
            break;
        case 5:
            // 49 good ids and a bad one make 50, which passes the check of the count. The refusal
            // can then come from the bad id alone, and one bad id stops the whole move.
            refusal = failureMessage(repository.trash(guids(49) << u"not-a-guid"_s));
            break;
        case 6:
            refusal = failureMessage(repository.sendStatus(good + u"x"_s));
            break;
        case 7:
            refusal = failureMessage(repository.saveDraft({}, good + u"\n"_s));
            break;
        case 8:
            // A GUID in braces is a common way to write one, but the id goes into the path as it
            // is and is refused in this form.
            refusal = failureMessage(repository.convert(u"{"_s + good + u"}"_s, {}, true, false));
            break;
        }
        QCOMPARE(refusal, message);
        // The message alone would not show whether the request had gone out first.
        QCOMPARE(f.email.count(), 0);
    }

    void trashSendsUpToFiftyInOrder() {
        EmailFixture f;
        const QStringList ids = guids(50);
        f.email.trashWarning = u"Two messages stay on the server."_s;
        const QCborMap answer = run(f.repository().trash(ids));
        // All fifty ids travel in one request and are not split up.
        QCOMPARE(f.email.log(), QStringList{u"POST /api/Email/Trash"_s});
        QCOMPARE(f.email.body(0).toMap().value(u"ids"_s).toArray(), QCborArray::fromStringList(ids));
        QCOMPARE(answer.value(u"warning"_s).toString(), u"Two messages stay on the server."_s);
        QVERIFY(answer.value(u"movedIds"_s).isArray());
        // When the service does not report the moved ids, the key stays absent from the answer.
        // Callers have to check for it and must not read its absence as an empty list.
        f.email.trashReportsMoved = false;
        QVERIFY(!run(f.repository().trash({ids[0]})).contains(u"movedIds"_s));
    }

    // The query goes in the protocol's order, "search" trimmed and sent even when empty; the client
    // writes an empty value as the name alone.
    void mailboxQueryOrder_data() {
        QTest::addColumn<std::optional<QString>>("client");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("query");
        QTest::newRow("first page, blank search")
            << std::optional<QString>() << 0 << u"   "_s << u"folder=Inbox&search=&offset=0&limit=50"_s
            << u"folder=Inbox&search&offset=0&limit=50"_s;
        QTest::newRow("scoped, trimmed search")
            << std::optional(u"c-1"_s) << 50 << u"  acme & co "_s
            << u"clientId=c-1&folder=Inbox&search=acme & co&offset=50&limit=50"_s
            << u"clientId=c-1&folder=Inbox&search=acme+%26+co&offset=50&limit=50"_s;
        // An empty client id is still a scope and is sent. It takes std::nullopt to leave the key
        // out, as in the first row.
        QTest::newRow("scoped to an empty key") << std::optional(QString()) << 0 << QString()
                                                << u"clientId=&folder=Inbox&search=&offset=0&limit=50"_s
                                                << u"clientId&folder=Inbox&search&offset=0&limit=50"_s;
    }
    void mailboxQueryOrder() {
        QFETCH(std::optional<QString>, client);
        QFETCH(int, offset);
        QFETCH(QString, search);
        QFETCH(QString, items);
        QFETCH(QString, query);
        QStringList sent;
        // This repository shows the items as they reach the request function, before the client
        // has encoded them. The search text "  acme & co " must arrive here trimmed but with its
        // "&" as typed.
        EmailRepository recording([&sent](QString, QString, std::optional<QueryItems> query,
                                          std::optional<QCborValue>, bool) -> QCoro::Task<QCborValue> {
            for (const auto& [name, value] : query.value_or(QueryItems()))
                sent.append(name + u'=' + value);
            // The answer needs a "messages" list, or mailbox() would reject it and the test would
            // stop there.
            co_return QCborValue(QCborMap{{u"messages"_s, QCborArray()}});
        });
        run(recording.mailbox(client, MailFolder::inbox, offset, search));
        QCOMPARE(sent.join(u'&'), items);

        // The second half sends the same call through the real client and checks the written
        // address, where a blank becomes "+" and "&" becomes "%26".
        EmailFixture f;
        run(f.repository().mailbox(client, MailFolder::inbox, offset, search));
        QCOMPARE(f.email.log(), QStringList{u"GET /api/Email/Mailbox?"_s + query});
    }

    void mailboxPages() {
        EmailFixture f;
        f.email.fill(u"Inbox"_s, 120);
        f.email.fill(u"Sent"_s, 3);
        // Pages hold 50 messages. Of 120, the page at offset 0 is full and has more after it,
        // while the one at offset 100 holds the remaining 20 and is the last.
        MailboxPage first = run(f.repository().mailbox(std::nullopt, MailFolder::inbox, 0, QString()));
        QCOMPARE(first.messages.size(), 50);
        QVERIFY(first.hasMore);
        QVERIFY(first.connected);
        // The counts cover whole folders, not the page, and include folders other than the one
        // asked for.
        QCOMPARE(first.counts.value(u"Inbox"_s).toInteger(), 120);
        QCOMPARE(first.counts.value(u"Sent"_s).toInteger(), 3);
        QVERIFY(first.lastSynced);
        const MailboxPage last = run(f.repository().mailbox(std::nullopt, MailFolder::inbox, 100, QString()));
        QCOMPARE(last.messages.size(), 20);
        QVERIFY(!last.hasMore);
        QCOMPARE(last.messages.first().subject(), u"Message 101"_s);
        // The search ignores letter case and outer blanks. Among the numbers 1 to 120 just 13
        // itself starts with those digits, so one message is found; with 130 messages or more this
        // could change.
        const MailboxPage found =
            run(f.repository().mailbox(std::nullopt, MailFolder::inbox, 0, u" message 13 "_s));
        QCOMPARE(found.messages.size(), 1);
        QCOMPARE(found.messages.first().id(), f.email.folder(u"Inbox"_s)[12].value(u"id"_s).toString());

        // Makes the second page begin with the message that ended the first, as can happen when
        // mail arrives between two requests. The repository passes the repeat on, so whoever joins
        // pages has to drop it.
        f.email.repeatIdsAcrossPages = true;
        const MailboxPage second =
            run(f.repository().mailbox(std::nullopt, MailFolder::inbox, 50, QString()));
        QCOMPARE(second.messages.first().id(), first.messages.last().id());
    }

    // An answer without a list of messages is an error and not an empty mailbox, so a broken
    // answer cannot look like a folder without mail. An empty list is a good answer, and its row
    // expects no failure.
    void invalidMailboxes_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        const QString invalid = u"The server returned an invalid mailbox."_s;
        QTest::newRow("a list") << QByteArray("[]") << invalid;
        QTest::newRow("no messages") << QByteArray(R"({"hasMore":true})") << invalid;
        QTest::newRow("messages as an object") << QByteArray(R"({"messages":{}})") << invalid;
        QTest::newRow("null") << QByteArray("null") << invalid;
        QTest::newRow("empty messages") << QByteArray(R"({"messages":[]})") << QString();
    }
    void invalidMailboxes() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        EmailFixture f;
        // The queued answer takes the place of what the fake service would say to this request.
        f.fake.enqueue("GET", u"/api/Email/Mailbox"_s, FakeAnswer::json(200, answer));
        QCOMPARE(failureMessage(f.repository().mailbox(std::nullopt, MailFolder::sent, 0, QString())),
                 failure);
    }

    void messagesAndConversations() {
        EmailFixture f;
        const QList<QCborMap> inbox = f.email.fill(u"Inbox"_s, 3);
        const QString id = inbox[1].value(u"id"_s).toString();
        // The conversation has two messages, the one asked for and the one before it, so a size of
        // 2 shows that the whole list is read.
        f.email.setConversation(id, {inbox[0].value(u"id"_s).toString(), id});
        // Upper-case GUIDs pass; the scope travels as the query.
        const MailMessage message = run(f.repository().message(id.toUpper(), u"c-1"_s));
        QCOMPARE(message.textBody(), u"Text of Message 2"_s);
        const QList<MailMessage> thread = run(f.repository().conversation(id));
        QCOMPARE(thread.size(), 2);
        QCOMPARE(run(f.repository().refreshConversation(id, u"c-1"_s)).size(), 2);
        // The path carries the id as the caller wrote it, still in upper case. Without a client id
        // no query is added at all.
        QCOMPARE(f.email.log(),
                 (QStringList{u"GET /api/Email/Messages/"_s + id.toUpper() + u"?clientId=c-1"_s,
                              u"GET /api/Email/Messages/"_s + id + u"/Conversation"_s,
                              u"POST /api/Email/Messages/"_s + id + u"/RefreshConversation?clientId=c-1"_s}));
        // A POST with nothing to say still sends an empty object as its body.
        QCOMPARE(f.email.body(2), QCborValue(QCborMap()));
        // The id is well formed, so the request goes out and the text shown is the service's own
        // answer, not the refusal of a bad id.
        QCOMPARE(failureMessage(f.repository().message(otherGood)), u"This message no longer exists."_s);
    }

    // Attachment bytes are accepted as a byte string or as a list of whole numbers from 0 to 255,
    // where 104.0 counts as whole. A single entry outside that range, with a fraction or of
    // another type fails the whole download, so a damaged file is not handed on. An empty list is
    // a valid empty file.
    void attachments_data() {
        QTest::addColumn<QCborValue>("answer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        const QString failed = u"The attachment could not be downloaded."_s;
        // The size is given because a zero byte would otherwise end the data early.
        QTest::newRow("bytes") << QCborValue(QByteArray("\x00\xffhi", 4)) << QByteArray("\x00\xffhi", 4)
                               << QString();
        QTest::newRow("numbers") << QCborValue(QCborArray{104, 105}) << QByteArray("hi") << QString();
        QTest::newRow("whole decimals")
            << QCborValue(QCborArray{104.0, 0}) << QByteArray("h\0", 2) << QString();
        QTest::newRow("no numbers") << QCborValue(QCborArray{}) << QByteArray() << QString();
        QTest::newRow("256") << QCborValue(QCborArray{256}) << QByteArray() << failed;
        QTest::newRow("-1") << QCborValue(QCborArray{104, -1}) << QByteArray() << failed;
        QTest::newRow("1.5") << QCborValue(QCborArray{1.5}) << QByteArray() << failed;
        QTest::newRow("text") << QCborValue(QCborArray{u"104"_s}) << QByteArray() << failed;
        QTest::newRow("an object") << QCborValue(QCborMap()) << QByteArray() << failed;
        QTest::newRow("null") << QCborValue(nullptr) << QByteArray() << failed;
    }
    void attachments() {
        QFETCH(QCborValue, answer);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        EmailRepository repository = answering(answer);
        QCOMPARE(failureMessage(repository.attachment(good, otherGood)), failure);
        // The first call was used up to look for a failure, so the bytes need a second one. It is
        // skipped for the failing rows, where it would throw.
        if (failure.isEmpty())
            QCOMPARE(run(repository.attachment(good, otherGood)), bytes);
    }

    void attachmentBytesOverHttp() {
        EmailFixture f;
        // The nine bytes of text are followed by 0, 1 and 2, twelve in all. The zero byte would
        // show if the content were treated as text on its way.
        const QByteArray pdf("%PDF-1.7\n\x00\x01\x02", 12);
        f.email.setAttachment(good, otherGood, pdf);
        QCOMPARE(run(f.repository().attachment(good, otherGood)), pdf);
        QCOMPARE(f.email.log(),
                 QStringList{u"GET /api/Email/Messages/"_s + good + u"/Attachments/"_s + otherGood});
        // An error of the service keeps its own wording and is not replaced by the general message
        // for unreadable bytes.
        QCOMPARE(failureMessage(f.repository().attachment(good, FakeEmailService::guid(99))),
                 u"Attachment not found."_s);
    }

    // Only the exact text "chat" selects the chat view. Everything else here reads as the email
    // view, even a list in place of an object: a lost preference is no reason to fail, unlike a
    // broken mailbox.
    void viewPreference_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<MailView>("view");
        QTest::newRow("chat") << QByteArray(R"({"view":"chat"})") << MailView::chat;
        QTest::newRow("Chat") << QByteArray(R"({"view":"Chat"})") << MailView::email;
        QTest::newRow("email") << QByteArray(R"({"view":"email"})") << MailView::email;
        QTest::newRow("missing") << QByteArray("{}") << MailView::email;
        QTest::newRow("a list") << QByteArray(R"(["chat"])") << MailView::email;
    }
    void viewPreference() {
        QFETCH(QByteArray, answer);
        QFETCH(MailView, view);
        EmailFixture f;
        f.fake.enqueue("GET", u"/api/Email/Preferences"_s, FakeAnswer::json(200, answer));
        QCOMPARE(run(f.repository().viewPreference()), view);
    }

    // Makes one write after another and then checks the log and the bodies. The log and body()
    // count in the same order, so adding or moving a call here shifts the numbers used below.
    void writesSendTheirBodies() {
        EmailFixture f;
        const QString id = f.email.fill(u"Inbox"_s, 1)[0].value(u"id"_s).toString();
        run(f.repository().saveViewPreference(MailView::chat));
        const QCborMap payload =
            map({{u"operationId"_s, otherGood}, {u"to"_s, u"b@x.ca"_s}, {u"subject"_s, u"Hi"_s}});
        run(f.repository().send(payload));
        const MailMessage draft = run(f.repository().saveDraft(payload));
        // With an id the draft is replaced by PUT at its own path; the call before it had none and
        // created the draft by POST.
        run(f.repository().saveDraft(payload, draft.id()));
        // The two flags choose the endpoint: both true gives LinkTask, false and true gives Work,
        // and both false gives Tasks.
        run(f.repository().convert(id, map({{u"taskId"_s, 5}}), true, true));
        run(f.repository().convert(id, {}, false, true));
        run(f.repository().convert(id, {}, false, false));
        run(f.repository().addClient(id, u"ann@x.ca"_s, u"Ann"_s));
        // The one read in this list. It has its own place in the log at index 8, which is why the
        // refresh after it is body 9.
        run(f.repository().workflow(id, u"ann@x.ca"_s, u"c-1"_s));
        run(f.repository().refresh());
        QCOMPARE(
            f.email.log(),
            (QStringList{u"PUT /api/Email/Preferences"_s, u"POST /api/Email/Send"_s,
                         u"POST /api/Email/Drafts"_s, u"PUT /api/Email/Drafts/"_s + draft.id(),
                         u"POST /api/Email/Messages/"_s + id + u"/LinkTask"_s,
                         u"POST /api/Email/Messages/"_s + id + u"/Work"_s,
                         u"POST /api/Email/Messages/"_s + id + u"/Tasks"_s,
                         u"POST /api/Email/Messages/"_s + id + u"/Client"_s,
                         u"GET /api/Email/Messages/"_s + id + u"/Workflow?address=ann%40x.ca&clientId=c-1"_s,
                         u"POST /api/Email/Refresh"_s}));
        QCOMPARE(json_text::write(f.email.body(0)), QByteArray(R"({"view":"chat"})"));
        // The payload goes out unchanged, the same for sending and for saving a draft.
        QCOMPARE(f.email.body(1), QCborValue(payload));
        QCOMPARE(f.email.body(2), QCborValue(payload));
        QCOMPARE(json_text::write(f.email.body(7)), QByteArray(R"({"address":"ann@x.ca","name":"Ann"})"));
        QCOMPARE(f.email.body(9), QCborValue(QCborMap()));
        QCOMPARE(f.email.view, u"chat"_s);
    }

    // A successful status with an unusable body gives an empty result instead of an exception. In
    // the row with a list, the conversation drops the number because it is no object.
    void answersOfTheWrongShapeReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("a list") << QByteArray("[1]");
        QTest::newRow("nothing") << QByteArray();
    }
    void answersOfTheWrongShapeReadAsEmpty() {
        QFETCH(QByteArray, answer);
        EmailFixture f;
        f.fake.enqueue("POST", u"/api/Email/Send"_s, FakeAnswer::json(200, answer));
        QCOMPARE(run(f.repository().send({})), QCborMap());
        f.fake.enqueue("GET", u"/api/Email/Messages/"_s + good + u"/Conversation"_s,
                       FakeAnswer::json(200, answer));
        QVERIFY(run(f.repository().conversation(good)).isEmpty());
    }

    void sendAnswers() {
        EmailFixture f;
        const QCborMap payload = map({{u"operationId"_s, otherGood}});
        // A warning does not make the send a failure: it comes back beside "sent" for the caller
        // to show.
        f.email.sendWarning = u"Sent with a delay."_s;
        QCOMPARE(json_text::write(run(f.repository().send(payload))),
                 QByteArray(R"({"sent":true,"warning":"Sent with a delay."})"));
        // The status is looked up by the operation id of the earlier send. An id that was not used
        // reports "notStarted", so a caller who lost an answer can find out what became of the
        // message.
        QVERIFY(run(f.repository().sendStatus(otherGood)).value(u"sent"_s).isTrue());
        QCOMPARE(run(f.repository().sendStatus(good)).value(u"status"_s).toString(), u"notStarted"_s);
        // This answer raises no exception and is simply empty. A caller therefore has to look for
        // "sent" and must not take a normal return as proof that the message went out.
        f.email.sendAnswer = FakeEmailService::Send::unconfirmed;
        QVERIFY(run(f.repository().send(payload)).isEmpty());
        f.email.sendAnswer = FakeEmailService::Send::conflict;
        // Refusals do raise an exception, and the status code on it lets callers tell a conflict,
        // 409, from a service that is unavailable, 503.
        const auto conflict = testing::failure<ApiException>(f.repository().send(payload));
        QCOMPARE(conflict->statusCode(), std::optional(409));
        f.email.sendAnswer = FakeEmailService::Send::unavailable;
        QCOMPARE(testing::failure<ApiException>(f.repository().send(payload))->statusCode(),
                 std::optional(503));
    }

    void demoSendsNothing() {
        EmailFixture f(EmailFixture::Mode::demo);
        QCOMPARE(failureMessage(f.repository().mailbox(std::nullopt, MailFolder::inbox, 0, QString())),
                 u"Sign in to use your email manager."_s);
        QCOMPARE(failureMessage(f.repository().settings()), u"Sign in to use your email manager."_s);
        // Counts all requests of the fake and not just those for email, so nothing at all may go
        // out.
        QCOMPARE(f.fake.requests().size(), 0);
    }

    void anAnswerAfterCloseFails() {
        EmailFixture f;
        // Holds the answer back long enough for the workspace to be closed while the request is
        // under way.
        f.email.delay = std::chrono::milliseconds(300);
        auto pending = f.repository().refresh();
        // Waits until the request has arrived. If the workspace were closed earlier, the test
        // would cover just the second case below, a call made after closing.
        QTRY_COMPARE(f.email.count(), 1);
        f.controller->dispose();
        // The task can be moved but not copied. Although the service does answer, the late answer
        // has to end in a failure and not be handed to a closed workspace.
        QCOMPARE(failureMessage(std::move(pending)), u"This workspace has been closed."_s);
        QCOMPARE(failureMessage(f.repository().refresh()), u"This workspace has been closed."_s);
        // The call made after closing did not reach the service, so the count is still 1.
        QCOMPARE(f.email.count(), 1);
    }

    void anUnauthorizedAnswerSignsOut() {
        EmailFixture f;
        // Applies to the next request for this path, so the 401 comes from an ordinary read and
        // not from signing in.
        f.email.failNext("GET", u"/api/Email/Settings"_s, 401, u"Your session has expired."_s);
        const auto failure = testing::failure<ApiException>(f.repository().settings());
        QCOMPARE(failure->statusCode(), std::optional(401));
        // The caller still gets the exception, but the session is gone by the time it does.
        QVERIFY(!f.auth->session());
    }

    void noAnswerTimesOut() {
        // The shorter limit goes into the services before the fixture is built with them.
        // PracticeFixture is used directly to pass them in, so the fake email service has to be
        // added by hand.
        auto services = EmailFixture::services();
        services->timeLimits.email = std::chrono::milliseconds(200);
        testing::PracticeFixture f(testing::PracticeFixture::Mode::signedIn, services);
        FakeEmailService email(f.fake);
        email.sendAnswer = FakeEmailService::Send::noAnswer;
        const auto failure = testing::failure<ApiException>(f.controller->email().send({}));
        // Checked before the next line looks inside it. A timeout has no status code, which tells
        // it apart from an error that the service sent.
        QVERIFY(failure);
        QVERIFY(!failure->statusCode());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The include that follows brings
// in the generated code for the Q_OBJECT class above, which has to be compiled here because the
// class is declared in a source file.
QTEST_GUILESS_MAIN(TestEmailRepository)
#include "tst_email_repository.moc"
