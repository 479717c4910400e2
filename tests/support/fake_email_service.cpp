/*
 * Answers requests under /api/Email/ from folders of messages held in memory, so that tests can
 * play a mail client against them. The constructor installs a handler on the fake service; it
 * passes a request to answer(), which picks the endpoint from path and method and wraps the result
 * as JSON. Tests shape the replies beforehand through the public fields and setters, and read back
 * afterwards what arrived from the service's own record. Requests also change the state: a draft
 * saved, a message trashed or an operation sent shows in later answers.
 */
#include "support/fake_email_service.h"

#include <QRegularExpression>

#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace testing {

namespace {

const QString prefix = u"/api/Email/"_s;
// The folders that are counted and searched by Trash. Messages added under another name are still
// listed and found by id, but take no part in either.
const QStringList folderNames{u"Inbox"_s, u"Sent"_s, u"Draft"_s, u"Trash"_s};

FakeAnswer json(int status, const QCborValue& value) {
    return FakeAnswer::json(status, app::json_text::write(value));
}

FakeAnswer error(int status, const QString& message) {
    QCborMap body;
    body.insert(u"message"_s, message);
    return json(status, body);
}

// Tells whether the text occurs, in any case, in one of the five fields below. A missing field
// reads as an empty string and so matches nothing.
bool mentions(const QCborMap& message, const QString& search) {
    if (search.isEmpty())
        return true;
    for (const QString& key : {u"subject"_s, u"from"_s, u"to"_s, u"preview"_s, u"textBody"_s}) {
        if (message.value(key).toString().contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The list form of a message: what the mailbox sends for one row.
QCborMap summary(const QCborMap& message) {
    QCborMap row = message;
    row.remove(u"textBody"_s);
    row.remove(u"htmlBody"_s);
    return row;
}

} // namespace

FakeEmailService::FakeEmailService(FakeService& http)
    : m_http(http) {
    // The handler keeps this object's address, so the object must stay alive and in place while
    // the service can receive requests. It is the service-wide handler: queued answers and route
    // handlers still come first, which is what failNext relies on.
    m_http.setHandler([this](const RecordedRequest& request) {
        if (!request.path.startsWith(prefix))
            return FakeAnswer{.status = 404};
        FakeAnswer reply = answer(request);
        // A delay set on the answer itself wins; the general one fills in where there is none. It
        // is read per request, so a test can change it between two requests.
        if (reply.delay.count() == 0)
            reply.delay = delay;
        return reply;
    });
}

QString FakeEmailService::guid(int number) {
    // The number is padded to twelve decimal digits: 7 gives 00000000-0000-4000-8000-000000000007.
    return u"00000000-0000-4000-8000-"_s + QString::number(number).rightJustified(12, u'0');
}

QList<QCborMap> FakeEmailService::fill(const QString& folderName, int count, const QString& subject) {
    QList<QCborMap> added;
    for (int i = 0; i < count; ++i) {
        QCborMap message;
        message.insert(u"subject"_s, QString(subject + u' ' + QString::number(i + 1)));
        message.insert(u"from"_s, u"\"Ann Lee\" <ann@x.ca>"_s);
        message.insert(u"to"_s, u"office@practice.ca"_s);
        message.insert(u"date"_s, u"2025-03-07T14:30:00Z"_s);
        message.insert(u"preview"_s, QString(u"Preview "_s + QString::number(i + 1)));
        message.insert(u"textBody"_s, QString(u"Text of "_s + subject + u' ' + QString::number(i + 1)));
        // Keeps the message as add() returns it, so that the caller gets the ids given there.
        added.append(add(folderName, message));
    }
    return added;
}

QCborMap FakeEmailService::add(const QString& folderName, QCborMap message) {
    // A given id is kept and does not advance the counter, so tests that mix given and generated
    // ids must keep them distinct. A given "folder" is kept too, even where it differs from the
    // folder the message is stored in.
    if (!message.contains(u"id"_s))
        message.insert(u"id"_s, guid(m_nextId++));
    if (!message.contains(u"folder"_s))
        message.insert(u"folder"_s, folderName);
    m_folders[folderName].append(message);
    return message;
}

QList<QCborMap> FakeEmailService::folder(const QString& folderName) const {
    return m_folders.value(folderName);
}

void FakeEmailService::setConversation(const QString& messageId, const QStringList& ids) {
    m_conversations.insert(messageId, ids);
}

void FakeEmailService::setAttachment(const QString& messageId, const QString& attachmentId,
                                     QByteArray bytes) {
    setAttachmentAnswer(
        messageId, attachmentId,
        FakeAnswer{.headers = {{"Content-Type", "application/octet-stream"}}, .body = std::move(bytes)});
}

void FakeEmailService::setAttachmentAnswer(const QString& messageId, const QString& attachmentId,
                                           FakeAnswer reply) {
    // Both ids are put in lower case here and again on lookup, so the spelling of the request does
    // not matter. A second answer for the same pair replaces the first.
    m_attachments.insert(messageId.toLower() + u'/' + attachmentId.toLower(), std::move(reply));
}

void FakeEmailService::setSendStatus(const QString& operationId, QCborMap reply) {
    m_sendStatuses.insert(operationId.toLower(), std::move(reply));
}

void FakeEmailService::failNext(const QByteArray& method, const QString& path, int status,
                                const QString& message) {
    // Without a message the answer has an empty body; with one it is a JSON object holding
    // "message".
    FakeAnswer reply = message.isEmpty() ? FakeAnswer{.status = status} : error(status, message);
    // Queued answers bypass the handler that applies the delay, so it is copied here, with the
    // value it has at this call.
    reply.delay = delay;
    m_http.enqueue(method, path, std::move(reply));
}

QStringList FakeEmailService::log() const {
    QStringList lines;
    for (const RecordedRequest& request : m_http.requests()) {
        if (request.path.startsWith(prefix))
            lines.append(QString::fromLatin1(request.method) + u' ' + request.path +
                         (request.query.isEmpty() ? QString() : u'?' + QString::fromLatin1(request.query)));
    }
    return lines;
}

QCborValue FakeEmailService::body(qsizetype index) const {
    qsizetype seen = 0;
    for (const RecordedRequest& request : m_http.requests()) {
        // The counter moves on just for e-mail requests, because the prefix is tested first. The
        // index therefore matches the lines of log(): with requests e-mail, other, e-mail, index 1
        // is the third one. An empty body and an index out of range both give an undefined value.
        if (request.path.startsWith(prefix) && seen++ == index)
            return request.body.isEmpty() ? QCborValue() : app::json_text::parse(request.body);
    }
    return {};
}

// Looks through all folders without regard to case and returns a copy, so changing the result
// leaves the stored message alone. Ids should be unique across folders, as the order in which a
// hash is walked is not defined.
std::optional<QCborMap> FakeEmailService::find(const QString& id) const {
    for (const QList<QCborMap>& messages : m_folders) {
        for (const QCborMap& message : messages) {
            if (message.value(u"id"_s).toString().compare(id, Qt::CaseInsensitive) == 0)
                return message;
        }
    }
    return std::nullopt;
}

QCborMap FakeEmailService::counts() const {
    QCborMap counts;
    // Counts whole folders, whatever the search or client filter, and gives 0 for a folder that
    // was never filled.
    for (const QString& name : folderNames)
        counts.insert(name, m_folders.value(name).size());
    return counts;
}

// The query as a form reads it: "+" is a blank, a name alone has the empty value.
static QHash<QString, QString> formQuery(const QByteArray& query) {
    QHash<QString, QString> items;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray part) {
            // Plus signs are replaced before percent-decoding, so that an encoded plus survives:
            // "a+b%2Bc" becomes "a b+c".
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        // Splits at the first "=", leaving later ones in the value. When a name is repeated, the
        // last value stays.
        items.insert(decode(pair.left(equals < 0 ? pair.size() : equals)),
                     equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return items;
}

FakeAnswer FakeEmailService::mailbox(const RecordedRequest& request) {
    const QHash<QString, QString> query = formQuery(request.query);
    const QString folderName = query.value(u"folder"_s);
    const QString search = query.value(u"search"_s);
    const QString clientId = query.value(u"clientId"_s);
    // Presence counts, not the value: an empty "clientId" selects the messages without a client,
    // while leaving it out selects all.
    const bool scoped = query.contains(u"clientId"_s);
    const int offset = query.value(u"offset"_s).toInt();
    const int limit = query.value(u"limit"_s).toInt();

    QList<QCborMap> matching;
    for (const QCborMap& message : m_folders.value(folderName)) {
        if (mentions(message, search) && (!scoped || message.value(u"clientId"_s).toString() == clientId))
            matching.append(message);
    }
    // With repeated ids a later page starts one row early but ends at the same place. For offset 2
    // and limit 2 it holds rows 1, 2 and 3 instead of 2 and 3, so a client that does not drop
    // duplicates shows row 1 twice.
    const int start = repeatIdsAcrossPages && offset > 0 ? offset - 1 : offset;
    QCborArray page;
    for (int i = std::max(0, start); i < matching.size() && i < offset + limit; ++i)
        page.append(summary(matching[i]));
    QCborMap reply;
    reply.insert(u"messages"_s, page);
    // Based on the requested offset, so the repeated row does not affect it. This and "total"
    // cover the filtered messages, unlike "counts".
    reply.insert(u"hasMore"_s, offset + limit < matching.size());
    reply.insert(u"connected"_s, connected);
    reply.insert(u"counts"_s, counts());
    reply.insert(u"total"_s, matching.size());
    reply.insert(u"lastSynced"_s, lastSynced);
    reply.insert(u"mailboxAddress"_s, u"office@practice.ca"_s);
    reply.insert(u"nextRefreshAt"_s, u"2025-03-07T14:35:00Z"_s);
    return json(200, reply);
}

FakeAnswer FakeEmailService::answer(const RecordedRequest& request) {
    // Captures the message id, an optional action and an optional further id:
    // /api/Email/Messages/7/Attachments/a1 gives "7", "Attachments" and "a1".
    static const QRegularExpression messagePath(
        QRegularExpression::anchoredPattern(u"/api/Email/Messages/([^/]+)(?:/(\\w+)(?:/([^/]+))?)?"_s));
    const QString path = request.path;
    const QByteArray& method = request.method;
    // Without a body this is undefined, which toMap() turns into an empty map, so the branches
    // below can read keys without checking.
    const QCborValue sent = request.body.isEmpty() ? QCborValue() : app::json_text::parse(request.body);

    if (path == u"/api/Email/Mailbox"_s && method == "GET")
        return mailbox(request);
    if (path == u"/api/Email/Refresh"_s && method == "POST") {
        QCborMap reply;
        if (!refreshWarning.isEmpty())
            reply.insert(u"warning"_s, refreshWarning);
        if (refreshThrottled)
            reply.insert(u"throttled"_s, true);
        return json(200, reply);
    }
    if (path == u"/api/Email/Preferences"_s) {
        if (method == "PUT")
            view = sent.toMap().value(u"view"_s).toString();
        QCborMap reply;
        reply.insert(u"view"_s, view);
        return json(200, reply);
    }
    if (path == u"/api/Email/Settings"_s) {
        if (method == "PUT") {
            // The stored settings are replaced as a whole, not merged: keys missing from the
            // request are gone afterwards.
            QCborMap stored = sent.toMap();
            const bool password = stored.contains(u"password"_s);
            stored.remove(u"password"_s);
            // The password itself is not kept, just the fact that there is one. Once true it stays
            // true when later settings arrive without a password, and a "hasPassword" sent by the
            // client is overwritten.
            stored.insert(u"hasPassword"_s, password || settings.value(u"hasPassword"_s).isTrue());
            settings = stored;
            return FakeAnswer{.status = 204};
        }
        return json(200, settings);
    }
    if (path == u"/api/Email/Send"_s && method == "POST") {
        const QString operation = sent.toMap().value(u"operationId"_s).toString().toLower();
        QCborMap reply;
        switch (sendAnswer) {
        case Send::sent:
            // Remembered so that a later status request for this operation answers "sent" true.
            // The other outcomes leave no trace, and no message is added to the Sent folder.
            m_sentOperations.append(operation);
            reply.insert(u"sent"_s, true);
            if (!sendWarning.isEmpty())
                reply.insert(u"warning"_s, sendWarning);
            return json(200, reply);
        case Send::notSent:
            reply.insert(u"sent"_s, false);
            return json(200, reply);
        case Send::unconfirmed:
            return json(200, reply);
        case Send::conflict:
            return error(409, u"This message is already being sent."_s);
        case Send::unavailable:
            return error(503, u"The mail server is unavailable."_s);
        case Send::noAnswer:
            return FakeAnswer{.never = true};
        }
    }
    if (path.startsWith(u"/api/Email/Send/"_s) && method == "GET") {
        // The prefix with its final slash is 16 characters long; what follows is the operation id.
        // A status set by the test comes before the remembered sends.
        const QString operation = path.mid(16).toLower();
        if (m_sendStatuses.contains(operation))
            return json(200, m_sendStatuses.value(operation));
        QCborMap reply;
        if (m_sentOperations.contains(operation)) {
            reply.insert(u"sent"_s, true);
        } else {
            reply.insert(u"sent"_s, false);
            reply.insert(u"status"_s, u"notStarted"_s);
        }
        return json(200, reply);
    }
    if (path == u"/api/Email/Trash"_s && method == "POST") {
        QCborArray moved;
        for (const QCborValue& id : sent.toMap().value(u"ids"_s).toArray()) {
            for (const QString& name : folderNames) {
                QList<QCborMap>& messages = m_folders[name];
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    if (messages[i].value(u"id"_s).toString().compare(id.toString(), Qt::CaseInsensitive) !=
                        0)
                        continue;
                    QCborMap message = messages.takeAt(i);
                    message.insert(u"folder"_s, u"Trash"_s);
                    m_folders[u"Trash"_s].append(message);
                    moved.append(id);
                    // Leaves the loop before the list is used again: the access to the Trash
                    // folder may have inserted into the hash, after which the reference is no
                    // longer valid.
                    break;
                }
            }
        }
        QCborMap reply;
        // An id that matches no message is left out of the list, and the answer is still 200.
        if (trashReportsMoved)
            reply.insert(u"movedIds"_s, moved);
        if (!trashWarning.isEmpty())
            reply.insert(u"warning"_s, trashWarning);
        return json(200, reply);
    }
    if (path == u"/api/Email/Drafts"_s || path.startsWith(u"/api/Email/Drafts/"_s)) {
        QCborMap draft = sent.toMap();
        // The path with its final slash is 18 characters long. A longer one names the draft to
        // save; otherwise a new id is drawn from the counter that add() uses. Either way it
        // overrides an "id" in the body.
        const QString id = path.size() > 18 ? path.mid(18) : guid(m_nextId++);
        QList<QCborMap>& drafts = m_folders[u"Draft"_s];
        // Removing the old version before the insert keeps one draft per id and moves a saved
        // draft to the front.
        drafts.removeIf([&id](const QCborMap& m) { return m.value(u"id"_s).toString() == id; });
        draft.insert(u"id"_s, id);
        draft.insert(u"folder"_s, u"Draft"_s);
        drafts.prepend(draft);
        return json(200, draft);
    }

    const QRegularExpressionMatch match = messagePath.match(path);
    if (!match.hasMatch())
        return FakeAnswer{.status = 404};
    const QString id = match.captured(1);
    const QString action = match.captured(2);
    const std::optional<QCborMap> message = find(id);
    // Comes before the check for the message, so an attachment can be served without a stored
    // message.
    if (action == u"Attachments"_s) {
        const QString key = id.toLower() + u'/' + match.captured(3).toLower();
        return m_attachments.contains(key) ? m_attachments.value(key)
                                           : error(404, u"Attachment not found."_s);
    }
    if (!message)
        return error(404, u"This message no longer exists."_s);
    if (action.isEmpty())
        return json(200, *message);
    if (action == u"Conversation"_s || action == u"RefreshConversation"_s) {
        QCborArray thread;
        // The conversation is looked up by the id as spelled in the path, with the message alone
        // as the default. Members no longer in any folder are skipped, and the rest are sent with
        // their full text.
        for (const QString& member : m_conversations.value(id, {id})) {
            if (const std::optional<QCborMap> found = find(member))
                thread.append(*found);
        }
        return json(200, thread);
    }
    if (action == u"Workflow"_s)
        return json(200, workflowAnswer);
    if (action == u"Tasks"_s || action == u"Work"_s || action == u"LinkTask"_s)
        return json(200, convertAnswer);
    if (action == u"Client"_s) {
        QCborMap reply;
        reply.insert(u"id"_s, u"client-new"_s);
        return json(200, reply);
    }
    return FakeAnswer{.status = 404};
}

} // namespace testing
