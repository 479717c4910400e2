#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/api_client.h"
#include "models/email/email.h"

namespace app {

// The one client of the practice service's e-mail endpoints. It holds nothing but its request
// function, so any number of its operations may run at once. Every id that goes into a path is
// tested first: a refused call sends nothing.
class EmailRepository {
public:
    // Method, path, query, JSON body and whether the answer's raw bytes are wanted; answers the
    // decoded JSON value, or the bytes.
    using RequestFunction =
        std::function<QCoro::Task<QCborValue>(QString method, QString path, std::optional<QueryItems> query,
                                              std::optional<QCborValue> body, bool binary)>;

    explicit EmailRepository(RequestFunction request);

    // {"clientId": id} when a client is given (also an empty one), else empty.
    static QueryItems scope(const std::optional<QString>& clientId);
    // "/api/Email/Messages/{id}"; throws ApiException when the id is not a GUID.
    static QString messagePath(const QString& messageId);
    // Returns when the request is one of this repository's; throws ApiException
    // "This email operation is not available." otherwise.
    static void validateRequest(const QString& method, const QString& path);

    QCoro::Task<MailboxPage> mailbox(std::optional<QString> clientId, MailFolder folder, int offset,
                                     QString search);
    QCoro::Task<MailMessage> message(QString messageId, std::optional<QString> clientId = std::nullopt);
    QCoro::Task<QList<MailMessage>> conversation(QString messageId,
                                                 std::optional<QString> clientId = std::nullopt);
    QCoro::Task<QList<MailMessage>> refreshConversation(QString messageId,
                                                        std::optional<QString> clientId = std::nullopt);
    QCoro::Task<QCborMap> refresh();
    QCoro::Task<MailView> viewPreference();
    QCoro::Task<> saveViewPreference(MailView view);
    // An answer that is not an object reads as empty: the delivery is not confirmed.
    QCoro::Task<QCborMap> send(QCborMap payload);
    QCoro::Task<QCborMap> sendStatus(QString operationId);
    QCoro::Task<QByteArray> attachment(QString messageId, QString attachmentId);
    // Between 1 and 50 message ids, sent in the given order.
    QCoro::Task<QCborMap> trash(QStringList ids);
    QCoro::Task<MailMessage> saveDraft(QCborMap payload, std::optional<QString> draftId = std::nullopt);
    QCoro::Task<QCborMap> workflow(QString messageId, std::optional<QString> address = std::nullopt,
                                   std::optional<QString> clientId = std::nullopt);
    // Links to an existing task when attach, else creates a work when work, else a task.
    QCoro::Task<QCborMap> convert(QString messageId, QCborMap body, bool attach, bool work);
    QCoro::Task<QCborMap> addClient(QString messageId, QString address, QString name);
    QCoro::Task<QCborMap> settings();
    QCoro::Task<> saveSettings(QCborMap settings);

    static QString invalidIdMessage();
    static QString trashCountMessage();
    static QString invalidMailboxMessage();
    static QString attachmentMessage();
    static QString unavailableMessage();

private:
    // Ids are tested before the call: the request function is not even reached.
    QCoro::Task<QCborValue> call(QString method, QString path, std::optional<QueryItems> query = std::nullopt,
                                 std::optional<QCborValue> body = std::nullopt, bool binary = false);

    RequestFunction m_request;
};

} // namespace app
