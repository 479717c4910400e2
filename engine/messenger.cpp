/*
 * Carries a call from send() to its channel's handler and the outcome back, with a turn of the
 * event loop on each leg. send() queues the delivery and waits on a PendingReply, which m_open
 * tracks only weakly. deliver() looks up the handler, and runHandler() turns its value or
 * exception into a MethodReply. finish() stores that reply and later signals it, which resumes the
 * sender in result(), where it is decoded.
 */
#include "engine/messenger.h"

#include <QCoro/QCoroSignal>

#include <QTimer>

#include "engine/platform_error.h"

using namespace Qt::StringLiterals;

namespace engine {
namespace {

QCoro::Task<> runHandler(MethodCallHandler handler, MethodCall call, std::shared_ptr<PendingReply> pending) {
    // Copied before the call is moved into the handler, because the last catch still needs the
    // name.
    const QString method = call.method;
    try {
        QCborValue value = co_await handler(std::move(call));
        pending->finish(MethodReply::success(std::move(value)));
    } catch (const PlatformError& error) {
        pending->finish(MethodReply::error(error.code(), error.message(), error.details()));
    } catch (const NotImplemented& error) {
        pending->finish(MethodReply::notImplemented(error.message()));
    } catch (const std::exception& error) {
        pending->finish(MethodReply::error(u"error"_s, QString::fromUtf8(error.what())));
    } catch (...) {
        pending->finish(MethodReply::error(u"error"_s, u"Unknown failure in "_s + method));
    }
}

} // namespace

PendingReply::PendingReply() = default;
PendingReply::~PendingReply() = default;

void PendingReply::finish(MethodReply reply) {
    // A handler may still be running when the messenger's destructor answers its call; its own
    // later outcome is dropped here.
    if (m_finished)
        return;
    m_finished = true;
    m_reply = std::move(reply);
    // The waiting caller resumes on a later turn, not inside the code that answered.
    QTimer::singleShot(0, this, [this] {
        // Set before the signal, so a wait that starts afterwards does not wait for a signal
        // already sent.
        m_signalled = true;
        Q_EMIT finished();
    });
}

QCoro::Task<QCborValue> PendingReply::result(std::shared_ptr<PendingReply> pending) {
    // Tests m_signalled, not m_finished: a caller arriving between finish() and its timer still
    // resumes on the later turn.
    if (!pending->m_signalled)
        co_await qCoro(pending.get(), &PendingReply::finished);
    co_return StandardCodec::decodeReply(pending->reply());
}

void PendingReply::answer(MethodCallHandler handler, MethodCall call, std::shared_ptr<PendingReply> pending) {
    // Detached: the coroutine frame keeps the handler, the call and the reply alive.
    runHandler(std::move(handler), std::move(call), std::move(pending));
}

Messenger::Messenger(QObject* parent)
    : QObject(parent) {}

Messenger::~Messenger() {
    // Queued deliveries have the messenger as their context and are dropped with it, so without
    // this their senders would wait for ever. For replies already finished the call changes
    // nothing.
    for (const auto& weak : std::as_const(m_open)) {
        if (auto pending = weak.lock())
            pending->finish(MethodReply::error(u"channel_closed"_s, u"The engine was closed."_s));
    }
}

void Messenger::setHandler(const QString& channel, MethodCallHandler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString& channel) const {
    return m_handlers.contains(channel);
}

QCoro::Task<QCborValue> Messenger::send(QString channel, MethodCall call) {
    StandardCodec::check(call.arguments);
    auto pending = std::make_shared<PendingReply>();
    // Pruning on each send keeps the list from growing with every call ever made.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [](const std::weak_ptr<PendingReply>& p) { return p.expired(); }),
                 m_open.end());
    m_open.append(pending);
    // The handler is looked up on the later turn, so one set after send() but before delivery
    // still gets the call.
    QTimer::singleShot(0, this, [this, channel, call, weak = std::weak_ptr(pending)] {
        if (auto alive = weak.lock())
            deliver(channel, call, alive);
    });
    // Nothing after this wait touches the messenger, so the sender can still receive
    // "channel_closed" once the messenger is gone.
    co_return co_await PendingReply::result(std::move(pending));
}

void Messenger::deliver(const QString& channel, const MethodCall& call,
                        const std::shared_ptr<PendingReply>& pending) {
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        pending->finish(MethodReply::notImplemented());
        return;
    }
    // The handler is passed as a copy, so it may replace or remove itself on the channel while it
    // runs.
    PendingReply::answer(*it, call, pending);
}

} // namespace engine
