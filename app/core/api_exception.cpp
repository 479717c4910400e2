/*
 * Builds the two exception types, which hold their message both as a QString and as UTF-8 bytes.
 * The bytes are made in the constructor because what() returns a pointer into them, valid while
 * the exception lives.
 */
#include "core/api_exception.h"

using namespace Qt::StringLiterals;

namespace app {

ApiException::ApiException(QString message, std::optional<int> statusCode, FieldErrors errors)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_errors(std::move(errors))
    , m_what(m_message.toUtf8()) {}

QString ApiException::missingApiUserMessage() {
    return u"No user with API access was found. Please contact your administrator to enable API access "
           u"for an administrative user."_s;
}

// Compares the text itself, since no separate flag is kept.
bool ApiException::isMissingApiUser() const {
    return m_message == missingApiUserMessage();
}

const char* ApiException::what() const noexcept {
    return m_what.constData();
}

FormatError::FormatError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8()) {}

const char* FormatError::what() const noexcept {
    return m_what.constData();
}

} // namespace app
