/*
 * Builds the what() text of PlatformError and NotImplemented once, at construction, so that what()
 * only returns a pointer, valid as long as the exception lives.
 */
#include "engine/platform_error.h"

using namespace Qt::StringLiterals;

namespace engine {

// m_what reads the members, since the parameters are already moved from; it must therefore stay
// declared after them. Code "a" with message "b" gives "a: b".
PlatformError::PlatformError(QString code, QString message, QCborValue details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what((m_message.isEmpty() ? m_code : m_code + u": "_s + m_message).toUtf8()) {}

PlatformError::~PlatformError() = default;

// A message wins over the method name in what(); with neither, the text is "Not implemented".
NotImplemented::NotImplemented(QString method, QString message)
    : m_method(std::move(method))
    , m_message(std::move(message))
    , m_what(!m_message.isEmpty() ? m_message.toUtf8()
             : m_method.isEmpty() ? QByteArray("Not implemented")
                                  : (u"Not implemented: "_s + m_method).toUtf8()) {}

NotImplemented::~NotImplemented() = default;

CodecError::CodecError(const QString& message)
    : std::logic_error(message.toStdString()) {}

CodecError::~CodecError() = default;

} // namespace engine
