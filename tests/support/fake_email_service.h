#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "support/fake_service.h"

namespace testing {

// The practice service's e-mail endpoints ("/api/Email/...") on a fake service, answering from a
// scenario: folders of messages (keyed by the folder's API value), their conversations and
// attachments, the stored settings and view. What an endpoint answers beyond that is set per
// test below. Every request is recorded by the fake service.
class FakeEmailService {
public:
    explicit FakeEmailService(FakeService& http);

    // ---- Scenario --------------------------------------------------------------------------------

    // Adds count messages to the folder ("Inbox", "Sent", "Draft", "Trash") and returns them.
    QList<QCborMap> fill(const QString& folder, int count,
                         const QString& subject = QStringLiteral("Message"));
    // Adds one message as given (its "id" and "folder" filled in when missing); returns it.
    QCborMap add(const QString& folder, QCborMap message);
    // The messages of a folder, newest first, as the list shows them.
    QList<QCborMap> folder(const QString& folder) const;
    // The conversation of a message: these message ids in order (by default the message alone).
    void setConversation(const QString& messageId, const QStringList& ids);
    // An attachment's contents, sent as bytes.
    void setAttachment(const QString& messageId, const QString& attachmentId, QByteArray bytes);
    // An attachment's answer exactly as given (for answers of the wrong shape).
    void setAttachmentAnswer(const QString& messageId, const QString& attachmentId, FakeAnswer answer);

    QCborMap settings;
    QString view = QStringLiteral("email");
    bool connected = true;
    QString lastSynced = QStringLiteral("2025-03-07T14:30:00Z");
    // Each page after the first starts again with the last message of the page before.
    bool repeatIdsAcrossPages = false;
    // The answer of the workflow and conversion endpoints.
    QCborMap workflowAnswer;
    QCborMap convertAnswer;

    // ---- On demand -------------------------------------------------------------------------------

    enum class Send { sent, notSent, unconfirmed, conflict, unavailable, noAnswer };
    // How Send answers: "sent" true, false or missing; 409; 503; no answer at all.
    Send sendAnswer = Send::sent;
    // Shown after a confirmed send.
    QString sendWarning;
    // What Send/{operationId} answers for one operation; otherwise "sent" true after a confirmed
    // send of it, else "status" "notStarted".
    void setSendStatus(const QString& operationId, QCborMap answer);
    // Trash answers "movedIds" (the ids it moved) unless told not to, and the warning when set.
    bool trashReportsMoved = true;
    QString trashWarning;
    QString refreshWarning;
    bool refreshThrottled = false;
    // Every answer of the e-mail endpoints waits this long.
    std::chrono::milliseconds delay = std::chrono::milliseconds(0);

    // The next request to the endpoint (method and path as sent, without the query) gets this.
    void failNext(const QByteArray& method, const QString& path, int status, const QString& message = {});

    // ---- What arrived ----------------------------------------------------------------------------

    // The e-mail requests received, as "METHOD /path?query" with the query still encoded.
    QStringList log() const;
    // The JSON body of the e-mail request at this index among them.
    QCborValue body(qsizetype index) const;
    qsizetype count() const { return log().size(); }

    static QString guid(int number);

private:
    FakeAnswer answer(const RecordedRequest& request);
    FakeAnswer mailbox(const RecordedRequest& request);
    std::optional<QCborMap> find(const QString& id) const;
    QCborMap counts() const;

    FakeService& m_http;
    // Folder API value to its messages, newest first.
    QHash<QString, QList<QCborMap>> m_folders;
    QHash<QString, QStringList> m_conversations;
    QHash<QString, FakeAnswer> m_attachments;
    QHash<QString, QCborMap> m_sendStatuses;
    QStringList m_sentOperations;
    int m_nextId = 1;
};

} // namespace testing
