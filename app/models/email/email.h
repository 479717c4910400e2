#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QString>

// The values the e-mail screens and the e-mail repository exchange with the practice service.
// Nothing here fails on an answer of the wrong shape: a wrong shape reads as empty.
namespace app {

// A copy of the value's entries when it is an object (string keys); otherwise an empty map.
QCborMap emailMap(const QCborValue& value);
// The object elements of a list, each through emailMap; anything else gives an empty list.
QList<QCborMap> emailRows(const QCborValue& value);

// The mail folders, in the order screens list them and parseMailFolder tries them.
enum class MailFolder { inbox, sent, draft, trash };
inline constexpr std::array<MailFolder, 4> allMailFolders{MailFolder::inbox, MailFolder::sent,
                                                          MailFolder::draft, MailFolder::trash};
// What the service sends and receives ("Draft").
QString apiValue(MailFolder folder);
// What screens show ("Drafts").
QString label(MailFolder folder);
// The first folder whose API value equals the value's text without regard to case; inbox when
// none does. Null reads as the text "null".
MailFolder parseMailFolder(const QCborValue& value);

// The two ways the reader shows a message; the name is the stored preference.
enum class MailView { email, chat };
QString name(MailView view);

class MailAttachment {
public:
    explicit MailAttachment(const QCborMap& json);

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }

private:
    QString m_id;
    QString m_name;
};

// One message object, read-only; every reader reads the map again.
class MailMessage {
public:
    explicit MailMessage(const QCborMap& json = {});

    const QCborMap& json() const { return m_json; }
    // The value's text: empty when missing or null; numbers and truth values in their usual form.
    QString text(const QString& key) const;

    QString id() const;
    QString from() const;
    QString to() const;
    QString cc() const;
    QString bcc() const;
    QString preview() const;
    QString textBody() const;
    QString htmlBody() const;
    // "(No subject)" when empty; never trimmed.
    QString subject() const;
    // Local time; none when missing or unreadable.
    std::optional<QDateTime> date() const;
    MailFolder folder() const;
    QList<MailAttachment> attachments() const;
    QList<QCborMap> linkedTasks() const;
    bool outgoing() const;
    bool canConvert() const;

private:
    QCborMap m_json;
};

// A file picked for sending, not sent yet.
class MailUpload {
public:
    MailUpload(QString name, QByteArray bytes);

    const QString& name() const { return m_name; }
    const QByteArray& bytes() const { return m_bytes; }
    // {"name", "contentBase64"}, in that order.
    QCborMap toJson() const;

private:
    QString m_name;
    QByteArray m_bytes;
};

// One page of a folder listing.
class MailboxPage {
public:
    explicit MailboxPage(const QCborMap& json = {});

    QList<MailMessage> messages;
    bool hasMore = false;
    bool connected = false;
    // A number per folder, keyed by the folder's API value.
    QCborMap counts;
    std::optional<QDateTime> lastSynced;
};

// A new random version-4 UUID in lower-case text, from the system's secure random source.
QString mailOperationId();
// The display name of "Name <address>" (quotes and surrounding blanks removed); otherwise the
// text unchanged.
QString mailDisplayName(const QString& address);

} // namespace app
