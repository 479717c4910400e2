#pragma once

#include <QCoro/QCoroTask>

#include <QCborValue>
#include <QPointer>
#include <QString>

#include "engine/engine_export.h"
#include "engine/messenger.h"

namespace engine {

class Engine;

// A named channel on one engine's messenger. Cheap to copy; every copy is the same channel.
class ENGINE_EXPORT MethodChannel {
public:
    MethodChannel(Engine& engine, QString name);
    MethodChannel(Messenger& messenger, QString name);

    const QString& name() const noexcept { return m_name; }

    // Replaces the channel's handler; an empty one removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // The handler's answer; an error reply arrives as PlatformError, a missing handler or method
    // as NotImplemented. Fails with PlatformError "channel_closed" when the engine is gone.
    QCoro::Task<QCborValue> invokeMethod(QString method,
                                         QCborValue arguments = QCborValue(QCborValue::Null)) const;

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
};

} // namespace engine
