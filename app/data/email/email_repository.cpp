/*
 * Turns mailbox operations into single requests under "/api/Email/" and their answers into mail
 * models, maps or bytes. An operation checks the ids that go into its path, builds the query or
 * body, and sends all of it through call to the injected request function. It then awaits the task
 * and converts the answer. A malformed id throws before anything is sent. Paths are spelled out
 * both in the operations and in the patterns of validateRequest, so the two have to change
 * together.
 */
#include "data/email/email_repository.h"

#include <cmath>

#include <QCborArray>
#include <QRegularExpression>

#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Matched against the whole text: a "$" alone would let a trailing line break by.
QRegularExpression wholeText(const QString& expression) {
    // The added anchors enclose the whole expression as a group, so an alternation inside it
    // cannot match just part of the text.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

// Plain text rather than a compiled pattern, because the path patterns embed it as well. It takes
// either letter case but no braces, and has no anchors of its own.
const QString guid = u"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"_s;

// Hands the id back unchanged so that it can be used inside a path expression. As only hex digits
// and hyphens pass, an id cannot add a "/" or "?" to the path.
QString checkedId(const QString& id) {
    static const QRegularExpression pattern = wholeText(guid);
    if (!pattern.match(id).hasMatch())
        throw ApiException(EmailRepository::invalidIdMessage());
    return id;
}

QList<MailMessage> messagesOf(const QCborValue& answer) {
    QList<MailMessage> messages;
    for (const QCborMap& row : emailRows(answer))
        messages.append(MailMessage(row));
    return messages;
}

// A whole number from 0 to 255, whichever way the JSON wrote it.
std::optional<char> byteOf(const QCborValue& value) {
    if (value.isInteger()) {
        // The range is tested on the 64-bit value, before narrowing; otherwise 256 would turn into
        // 0.
        const qint64 n = value.toInteger();
        if (n >= 0 && n <= 255)
            return char(quint8(n));
        return std::nullopt;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 65.0 passes and 65.5 does not; NaN fails the comparisons. The range test has to come
        // before the cast, since converting an out-of-range double to an integer is undefined.
        if (d >= 0 && d <= 255 && std::floor(d) == d)
            return char(quint8(d));
    }
    return std::nullopt;
}

} // namespace

EmailRepository::EmailRepository(RequestFunction request)
    : m_request(std::move(request)) {}

QString EmailRepository::invalidIdMessage() {
    return u"Refresh the mailbox and select a saved message."_s;
}
QString EmailRepository::trashCountMessage() {
    return u"Select between 1 and 50 messages to move."_s;
}
QString EmailRepository::invalidMailboxMessage() {
    return u"The server returned an invalid mailbox."_s;
}
QString EmailRepository::attachmentMessage() {
    return u"The attachment could not be downloaded."_s;
}
QString EmailRepository::unavailableMessage() {
    return u"This email operation is not available."_s;
}

// Without a client the query is empty. Only nullopt leaves the client out: an empty string is
// still sent as a clientId.
QueryItems EmailRepository::scope(const std::optional<QString>& clientId) {
    QueryItems query;
    if (clientId)
        query.append({u"clientId"_s, *clientId});
    return query;
}

// Throws on a malformed id, so the operations build their path with it before they create the
// request.
QString EmailRepository::messagePath(const QString& messageId) {
    return u"/api/Email/Messages/"_s + checkedId(messageId);
}

// Tests method and path together: "/Workflow" after a message id passes for GET but not for POST.
// The path must come without its query string, since the patterns leave no room for one. call does
// not run this check itself.
void EmailRepository::validateRequest(const QString& method, const QString& path) {
    // The last group is optional, so a message can be fetched by itself or with one of the three
    // suffixes; an attachment needs a second id.
    static const QRegularExpression get =
        wholeText(u"^/api/Email/(Mailbox|Preferences|Settings|Send/"_s + guid + u"|Messages/"_s + guid +
                  u"(/Conversation|/Workflow|/Attachments/"_s + guid + u")?)$"_s);
    static const QRegularExpression post =
        wholeText(u"^/api/Email/(Refresh|Send|Drafts|Trash|Messages/"_s + guid +
                  u"/(RefreshConversation|Tasks|Work|LinkTask|Client))$"_s);
    static const QRegularExpression put =
        wholeText(u"^/api/Email/(Preferences|Settings|Drafts/"_s + guid + u")$"_s);
    // Stays null for any other method, including lower-case "get", and that is refused like an
    // unknown path.
    const QRegularExpression* pattern = nullptr;
    if (method == u"GET"_s)
        pattern = &get;
    else if (method == u"POST"_s)
        pattern = &post;
    else if (method == u"PUT"_s)
        pattern = &put;
    if (!pattern || !pattern->match(path).hasMatch())
        throw ApiException(unavailableMessage());
}

// Not a coroutine: it passes on the request function's own task. The operations keep that task in
// a local variable, so it lives in their frame until the answer has arrived.
QCoro::Task<QCborValue> EmailRepository::call(QString method, QString path, std::optional<QueryItems> query,
                                              std::optional<QCborValue> body, bool binary) {
    return m_request(std::move(method), std::move(path), std::move(query), std::move(body), binary);
}

QCoro::Task<MailboxPage> EmailRepository::mailbox(std::optional<QString> clientId, MailFolder folder,
                                                  int offset, QString search) {
    QueryItems query = scope(clientId);
    query.append({u"folder"_s, apiValue(folder)});
    query.append({u"search"_s, search.trimmed()});
    // The offset counts messages, not pages. With the fixed limit of 50, the third page starts at
    // offset 100.
    query.append({u"offset"_s, QString::number(offset)});
    query.append({u"limit"_s, u"50"_s});
    QCoro::Task<QCborValue> request = call(u"GET"_s, u"/api/Email/Mailbox"_s, std::move(query));
    const QCborValue answer = co_await request;
    // Checked on the raw answer, before conversion. An empty "messages" array is a valid empty
    // page, while a missing or null one is an error.
    if (!answer.isMap() || !answer.toMap().value(u"messages"_s).isArray())
        throw ApiException(invalidMailboxMessage());
    co_return MailboxPage(emailMap(answer));
}

QCoro::Task<MailMessage> EmailRepository::message(QString messageId, std::optional<QString> clientId) {
    const QString path = messagePath(messageId);
    QCoro::Task<QCborValue> request = call(u"GET"_s, path, scope(clientId));
    const QCborValue answer = co_await request;
    co_return MailMessage(emailMap(answer));
}

QCoro::Task<QList<MailMessage>> EmailRepository::conversation(QString messageId,
                                                              std::optional<QString> clientId) {
    const QString path = messagePath(messageId) + u"/Conversation"_s;
    QCoro::Task<QCborValue> request = call(u"GET"_s, path, scope(clientId));
    const QCborValue answer = co_await request;
    co_return messagesOf(answer);
}

QCoro::Task<QList<MailMessage>> EmailRepository::refreshConversation(QString messageId,
                                                                     std::optional<QString> clientId) {
    const QString path = messagePath(messageId) + u"/RefreshConversation"_s;
    QCoro::Task<QCborValue> request = call(u"POST"_s, path, scope(clientId), QCborValue(QCborMap()));
    const QCborValue answer = co_await request;
    co_return messagesOf(answer);
}

QCoro::Task<QCborMap> EmailRepository::refresh() {
    QCoro::Task<QCborValue> request =
        call(u"POST"_s, u"/api/Email/Refresh"_s, std::nullopt, QCborValue(QCborMap()));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<MailView> EmailRepository::viewPreference() {
    QCoro::Task<QCborValue> request = call(u"GET"_s, u"/api/Email/Preferences"_s);
    const QCborValue answer = co_await request;
    const QCborValue view = emailMap(answer).value(u"view"_s);
    // Anything but the exact string "chat" means the email view, including a missing key, null or
    // "Chat".
    co_return view.isString() && view.toString() == u"chat"_s ? MailView::chat : MailView::email;
}

QCoro::Task<> EmailRepository::saveViewPreference(MailView view) {
    QCborMap body;
    body.insert(u"view"_s, name(view));
    QCoro::Task<QCborValue> request =
        call(u"PUT"_s, u"/api/Email/Preferences"_s, std::nullopt, QCborValue(body));
    // The answer carries nothing needed here, but awaiting it is what brings a failed save to the
    // caller.
    co_await request;
}

QCoro::Task<QCborMap> EmailRepository::send(QCborMap payload) {
    QCoro::Task<QCborValue> request =
        call(u"POST"_s, u"/api/Email/Send"_s, std::nullopt, QCborValue(payload));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<QCborMap> EmailRepository::sendStatus(QString operationId) {
    // An operation id must have the same form as a message id, and a malformed one raises the same
    // message about refreshing the mailbox.
    const QString path = u"/api/Email/Send/"_s + checkedId(operationId);
    QCoro::Task<QCborValue> request = call(u"GET"_s, path);
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

// Accepts the content in two forms: a byte string, returned as it is, or an array with one number
// per byte, so [72, 105] becomes "Hi". Any other answer, null included, throws.
QCoro::Task<QByteArray> EmailRepository::attachment(QString messageId, QString attachmentId) {
    const QString attachmentPart = u"/Attachments/"_s + checkedId(attachmentId);
    const QString path = messagePath(messageId) + attachmentPart;
    QCoro::Task<QCborValue> request = call(u"GET"_s, path, std::nullopt, std::nullopt, true);
    const QCborValue answer = co_await request;
    if (answer.isByteArray())
        co_return answer.toByteArray();
    if (!answer.isArray())
        throw ApiException(attachmentMessage());
    const QCborArray numbers = answer.toArray();
    QByteArray bytes;
    bytes.reserve(numbers.size());
    for (const QCborValue& number : numbers) {
        const std::optional<char> byte = byteOf(number);
        // One bad element fails the whole download, so the caller never receives a file with bytes
        // left out. An empty array gives an empty file.
        if (!byte)
            throw ApiException(attachmentMessage());
        bytes.append(*byte);
    }
    co_return bytes;
}

QCoro::Task<QCborMap> EmailRepository::trash(QStringList ids) {
    const QStringList copy = ids;
    // The count is tested before the ids, so 51 malformed ids raise the count message. Duplicates
    // count separately and are sent as given.
    if (copy.size() < 1 || copy.size() > 50)
        throw ApiException(trashCountMessage());
    QCborArray list;
    // All ids are checked before the request is created, so one malformed id means that no message
    // is moved.
    for (const QString& id : copy)
        list.append(checkedId(id));
    QCborMap body;
    body.insert(u"ids"_s, list);
    QCoro::Task<QCborValue> request = call(u"POST"_s, u"/api/Email/Trash"_s, std::nullopt, QCborValue(body));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<MailMessage> EmailRepository::saveDraft(QCborMap payload, std::optional<QString> draftId) {
    // The presence of an id decides between updating with PUT and creating with POST. An empty
    // string counts as present and fails the id check instead of creating a second draft.
    const bool update = draftId.has_value();
    const QString path = update ? u"/api/Email/Drafts/"_s + checkedId(*draftId) : u"/api/Email/Drafts"_s;
    QCoro::Task<QCborValue> request =
        call(update ? u"PUT"_s : u"POST"_s, path, std::nullopt, QCborValue(payload));
    const QCborValue answer = co_await request;
    co_return MailMessage(emailMap(answer));
}

QCoro::Task<QCborMap> EmailRepository::workflow(QString messageId, std::optional<QString> address,
                                                std::optional<QString> clientId) {
    const QString path = messagePath(messageId) + u"/Workflow"_s;
    // Each filter is sent only when given; with neither, the query is present but empty.
    QueryItems query;
    if (address)
        query.append({u"address"_s, *address});
    if (clientId)
        query.append({u"clientId"_s, *clientId});
    QCoro::Task<QCborValue> request = call(u"GET"_s, path, std::move(query));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<QCborMap> EmailRepository::convert(QString messageId, QCborMap body, bool attach, bool work) {
    // attach takes precedence: with both flags set the path ends in "/LinkTask", and work matters
    // only without attach. With neither it ends in "/Tasks".
    const QString action = attach ? u"/LinkTask"_s : work ? u"/Work"_s : u"/Tasks"_s;
    const QString path = messagePath(messageId) + action;
    QCoro::Task<QCborValue> request = call(u"POST"_s, path, std::nullopt, QCborValue(body));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<QCborMap> EmailRepository::addClient(QString messageId, QString address, QString name) {
    const QString path = messagePath(messageId) + u"/Client"_s;
    // Only the message id is checked here; address and name are sent exactly as the caller gave
    // them, without trimming.
    QCborMap body;
    body.insert(u"address"_s, address);
    body.insert(u"name"_s, name);
    QCoro::Task<QCborValue> request = call(u"POST"_s, path, std::nullopt, QCborValue(body));
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<QCborMap> EmailRepository::settings() {
    QCoro::Task<QCborValue> request = call(u"GET"_s, u"/api/Email/Settings"_s);
    const QCborValue answer = co_await request;
    co_return emailMap(answer);
}

QCoro::Task<> EmailRepository::saveSettings(QCborMap settings) {
    QCoro::Task<QCborValue> request =
        call(u"PUT"_s, u"/api/Email/Settings"_s, std::nullopt, QCborValue(settings));
    // As with the view preference, the await is there to surface a failure; the service's answer
    // is dropped, so a caller that wants the stored settings has to call settings again.
    co_await request;
}

} // namespace app
