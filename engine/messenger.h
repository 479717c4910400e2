#pragma once

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include <QCborValue>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "engine/engine_export.h"
#include "engine/standard_codec.h"

namespace engine {

// Answers one call. Throws PlatformError for an error reply, NotImplemented for an unknown
// method; any other exception becomes an error reply with the code "error".
using MethodCallHandler = std::function<QCoro::Task<QCborValue>(MethodCall call)>;

// The outcome of a call on its way back to the caller. The caller hears of it on a later turn of
// the event loop, never from inside the code that answered.
class ENGINE_EXPORT PendingReply : public QObject {
    Q_OBJECT

public:
    PendingReply();
    ~PendingReply() override;

    bool isFinished() const noexcept { return m_finished; }
    const MethodReply& reply() const noexcept { return m_reply; }
    // Keeps the first reply only.
    void finish(MethodReply reply);

    // Waits for the reply and decodes it (StandardCodec::decodeReply).
    static QCoro::Task<QCborValue> result(std::shared_ptr<PendingReply> pending);

    // Runs the handler for the call and finishes the reply with its outcome.
    static void answer(MethodCallHandler handler, MethodCall call, std::shared_ptr<PendingReply> pending);

Q_SIGNALS:
    void finished();

private:
    MethodReply m_reply;
    bool m_finished = false;
    bool m_signalled = false;
};

// The named channels of one engine. A call is delivered on a later turn of the event loop, never
// re-entrantly; calls still open when the messenger goes fail with PlatformError "channel_closed".
class ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT

public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // An empty handler removes the channel's handler.
    void setHandler(const QString& channel, MethodCallHandler handler);
    bool hasHandler(const QString& channel) const;

    // Checks the arguments, delivers the call and awaits the decoded reply. NotImplemented when
    // the channel has no handler at delivery.
    QCoro::Task<QCborValue> send(QString channel, MethodCall call);

private:
    void deliver(const QString& channel, const MethodCall& call,
                 const std::shared_ptr<PendingReply>& pending);

    QHash<QString, MethodCallHandler> m_handlers;
    QList<std::weak_ptr<PendingReply>> m_open;
};

} // namespace engine
