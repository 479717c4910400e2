#pragma once

#include <QCborValue>
#include <QString>

#include "engine/engine_export.h"

namespace engine {

// A call on a channel or to a window: a method name and one argument value.
struct MethodCall {
    QString method;
    QCborValue arguments = QCborValue(QCborValue::Null);
};

// The answer to a call: success with a value, an error, or not implemented.
class ENGINE_EXPORT MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented };

    MethodReply() = default;
    static MethodReply success(QCborValue value);
    static MethodReply error(QString code, QString message = {},
                             QCborValue details = QCborValue(QCborValue::Null));
    // The message, when given, says why (it reaches the caller's NotImplemented).
    static MethodReply notImplemented(QString message = {});

    Kind kind() const noexcept { return m_kind; }
    const QCborValue& value() const noexcept { return m_value; }
    const QString& errorCode() const noexcept { return m_code; }
    const QString& errorMessage() const noexcept { return m_message; }
    const QCborValue& errorDetails() const noexcept { return m_details; }

private:
    Kind m_kind = Kind::NotImplemented;
    QCborValue m_value = QCborValue(QCborValue::Null);
    QString m_code;
    QString m_message;
    QCborValue m_details = QCborValue(QCborValue::Null);
};

// The values that may cross a channel or a window: null, booleans, integers, doubles, exact
// decimals (CBOR decimal fractions of two integers), texts, byte strings, arrays and maps with
// text keys. Values travel by value (implicitly shared, copied on
// write), never serialised, so a receiver cannot change what the sender holds.
class ENGINE_EXPORT StandardCodec {
public:
#ifndef NDEBUG
    static constexpr bool checksValues = true;
#else
    static constexpr bool checksValues = false;
#endif

    // Whether the value and everything inside it is of the standard kinds. Iterative, so any
    // nesting depth is fine.
    static bool isStandard(const QCborValue& value);
    // Where and why the value is not standard; empty when it is.
    static QString fault(const QCborValue& value);

    // In debug builds throws CodecError for a value that is not standard; release builds trust
    // the values our own code built.
    static void check(const QCborValue& value) {
        if constexpr (checksValues)
            throwIfNotStandard(value);
        else
            (void)value;
    }

    static MethodCall encodeMethodCall(QString method, QCborValue arguments);
    static MethodReply encodeSuccess(QCborValue value);
    static MethodReply encodeError(QString code, QString message = {},
                                   QCborValue details = QCborValue(QCborValue::Null));

    // The success value, or the reply as a thrown PlatformError or NotImplemented.
    static QCborValue decodeReply(const MethodReply& reply);

private:
    static void throwIfNotStandard(const QCborValue& value);
};

} // namespace engine
