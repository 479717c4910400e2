/*
 * Reads mail answers into typed values without failing on a wrong shape, and prepares what goes
 * out with a message. A page turns its rows into messages; each message keeps its map and works
 * out texts, dates, folder and attachments from it when asked. The map and row helpers replace a
 * wrong shape with an empty one, so the classes built on them need no checks of their own.
 * Uploads, operation ids and display names stand apart from that path.
 */
#include "models/email/email.h"

#include <QCborArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Gives none for empty or unreadable text. A text with an offset is converted, so 12:00 with a Z
// shows as 14:00 where local time is two hours ahead of UTC; one without an offset is taken as
// local already.
std::optional<QDateTime> instant(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

} // namespace

QCborMap emailMap(const QCborValue& value) {
    // Implicitly shared: a later change to either side copies, so the two never see each other.
    return value.isMap() ? value.toMap() : QCborMap();
}

QList<QCborMap> emailRows(const QCborValue& value) {
    QList<QCborMap> rows;
    if (!value.isArray())
        return rows;
    const QCborArray list = value.toArray();
    rows.reserve(list.size());
    for (const QCborValue& item : list) {
        // Elements of another kind are dropped, so the result can be shorter than the list and its
        // positions need not match.
        if (item.isMap())
            rows.append(emailMap(item));
    }
    return rows;
}

QString apiValue(MailFolder folder) {
    switch (folder) {
    case MailFolder::inbox:
        return u"Inbox"_s;
    case MailFolder::sent:
        return u"Sent"_s;
    case MailFolder::draft:
        return u"Draft"_s;
    case MailFolder::trash:
        return u"Trash"_s;
    }
    // Reached just for a value outside the enumeration, since the switch returns for the four
    // folders.
    return u"Inbox"_s;
}

QString label(MailFolder folder) {
    // Draft alone differs between screen and service, so the label must not be sent in place of
    // the API value.
    return folder == MailFolder::draft ? u"Drafts"_s : apiValue(folder);
}

MailFolder parseMailFolder(const QCborValue& value) {
    // Both sides of the comparison are lowered: "DRAFT" finds the draft folder. The screen label
    // "Drafts" matches no API value and ends as inbox.
    const QString text = (value.isNull() ? u"null"_s : jsonValueText(value)).toLower();
    for (MailFolder folder : allMailFolders) {
        if (apiValue(folder).toLower() == text)
            return folder;
    }
    return MailFolder::inbox;
}

QString name(MailView view) {
    return view == MailView::chat ? u"chat"_s : u"email"_s;
}

MailAttachment::MailAttachment(const QCborMap& json)
    : m_id(jsonValueText(json.value(u"id"_s))) {
    const QCborValue name = json.value(u"name"_s);
    m_name = name.isNull() || name.isUndefined() ? u"Attachment"_s : jsonValueText(name);
}

MailMessage::MailMessage(const QCborMap& json)
    : m_json(json) {}

QString MailMessage::text(const QString& key) const {
    return jsonValueText(m_json.value(key));
}

QString MailMessage::id() const {
    return text(u"id"_s);
}
QString MailMessage::from() const {
    return text(u"from"_s);
}
QString MailMessage::to() const {
    return text(u"to"_s);
}
QString MailMessage::cc() const {
    return text(u"cc"_s);
}
QString MailMessage::bcc() const {
    return text(u"bcc"_s);
}
QString MailMessage::preview() const {
    return text(u"preview"_s);
}
QString MailMessage::textBody() const {
    return text(u"textBody"_s);
}
QString MailMessage::htmlBody() const {
    return text(u"htmlBody"_s);
}

QString MailMessage::subject() const {
    const QString subject = text(u"subject"_s);
    return subject.isEmpty() ? u"(No subject)"_s : subject;
}

std::optional<QDateTime> MailMessage::date() const {
    return instant(text(u"date"_s));
}

MailFolder MailMessage::folder() const {
    return parseMailFolder(m_json.value(u"folder"_s));
}

QList<MailAttachment> MailMessage::attachments() const {
    QList<MailAttachment> attachments;
    for (const QCborMap& row : emailRows(m_json.value(u"attachments"_s)))
        attachments.append(MailAttachment(row));
    return attachments;
}

QList<QCborMap> MailMessage::linkedTasks() const {
    return emailRows(m_json.value(u"linkedTasks"_s));
}

bool MailMessage::outgoing() const {
    return folder() == MailFolder::sent;
}

bool MailMessage::canConvert() const {
    const MailFolder f = folder();
    // A message whose folder is missing or unknown reads as inbox, so it counts as convertible
    // too.
    return f == MailFolder::inbox || f == MailFolder::sent;
}

MailUpload::MailUpload(QString name, QByteArray bytes)
    : m_name(std::move(name))
    , m_bytes(std::move(bytes)) {}

QCborMap MailUpload::toJson() const {
    QCborMap json;
    json.insert(u"name"_s, m_name);
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing. The text is about a third
    // longer than the bytes: 3 bytes become 4 characters.
    json.insert(u"contentBase64"_s, QString::fromLatin1(m_bytes.toBase64()));
    return json;
}

MailboxPage::MailboxPage(const QCborMap& json) {
    for (const QCborMap& row : emailRows(json.value(u"messages"_s)))
        messages.append(MailMessage(row));
    // Needs a real true; a missing entry or the text "true" leaves the flag false.
    hasMore = json.value(u"hasMore"_s).isTrue();
    connected = json.value(u"connected"_s).isTrue();
    counts = emailMap(json.value(u"counts"_s));
    lastSynced = instant(jsonValueText(json.value(u"lastSynced"_s)));
}

QString mailOperationId() {
    // Four 32-bit words supply the 16 bytes of the id.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    // The high half of byte 6 becomes the version, 4, and the low half stays random: 0xab turns
    // into 0x4b.
    bytes[6] = char((quint8(bytes[6]) & 0x0f) | 0x40);
    // The top two bits of byte 8 become binary 10, the standard variant: 0xff turns into 0xbf, so
    // this group starts with 8, 9, a or b.
    bytes[8] = char((quint8(bytes[8]) & 0x3f) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // Splits the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20, 12);
}

QString mailDisplayName(const QString& address) {
    // Anchored at the start only: whatever follows the closing bracket is ignored.
    static const QRegularExpression nameAndAddress(u"^\\s*\"?([^\"<>]+?)\"?\\s*<[^>]+>"_s,
                                                   QRegularExpression::UseUnicodePropertiesOption);
    // The name part needs at least one character, so a text that starts with the bracket does not
    // match and comes back whole. Trimming removes blanks left inside the quotes.
    const QRegularExpressionMatch match = nameAndAddress.match(address);
    return match.hasMatch() ? match.captured(1).trimmed() : address;
}

} // namespace app
