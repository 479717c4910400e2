#pragma once

#include <exception>
#include <stdexcept>

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include "engine/engine_export.h"

namespace engine {

// An error reply of a channel or a window message: a code, a message and details.
class ENGINE_EXPORT PlatformError : public std::exception {
public:
    explicit PlatformError(QString code, QString message = {},
                           QCborValue details = QCborValue(QCborValue::Null));
    ~PlatformError() override;

    const QString& code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const QCborValue& details() const noexcept { return m_details; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QCborValue m_details;
    QByteArray m_what;
};

// No handler answers the channel or the window, or the handler does not know the method.
class ENGINE_EXPORT NotImplemented : public std::exception {
public:
    // The message says why, for the sender (such as "Unknown window action: x").
    explicit NotImplemented(QString method = {}, QString message = {});
    ~NotImplemented() override;

    const QString& method() const noexcept { return m_method; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_method;
    QString m_message;
    QByteArray m_what;
};

// A value outside the standard codec's kinds: a programming error, caught in debug builds.
class ENGINE_EXPORT CodecError : public std::logic_error {
public:
    explicit CodecError(const QString& message);
    ~CodecError() override;
};

} // namespace engine
