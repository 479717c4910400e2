/*
 * Ties a channel name to a messenger it does not own. The QPointer turns null when the messenger
 * is destroyed, so a channel may outlive its engine: setting a handler then does nothing, and a
 * call fails.
 */
#include "engine/method_channel.h"

#include "engine/engine.h"
#include "engine/platform_error.h"

using namespace Qt::StringLiterals;

namespace engine {

MethodChannel::MethodChannel(Engine& engine, QString name)
    : MethodChannel(engine.messenger(), std::move(name)) {}

MethodChannel::MethodChannel(Messenger& messenger, QString name)
    : m_messenger(&messenger)
    , m_name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (m_messenger)
        m_messenger->setHandler(m_name, std::move(handler));
}

QCoro::Task<QCborValue> MethodChannel::invokeMethod(QString method, QCborValue arguments) const {
    // Encoding comes first, so in debug builds a non-standard argument gives CodecError even on a
    // closed channel.
    MethodCall call = StandardCodec::encodeMethodCall(std::move(method), std::move(arguments));
    if (!m_messenger)
        throw PlatformError(u"channel_closed"_s, u"The engine was closed."_s);
    co_return co_await m_messenger->send(m_name, std::move(call));
}

} // namespace engine
