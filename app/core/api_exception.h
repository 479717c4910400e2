#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace app {

// Field errors keep the order in which the service sent them.
using FieldErrors = QList<std::pair<QString, QStringList>>;

// The one error type that screens explain: its message is already worded for the user.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt,
                          FieldErrors errors = {});

    const QString& message() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    const FieldErrors& errors() const noexcept { return m_errors; }

    bool isMissingApiUser() const;
    const char* what() const noexcept override;

    static QString missingApiUserMessage();

private:
    QString m_message;
    std::optional<int> m_statusCode;
    FieldErrors m_errors;
    QByteArray m_what;
};

// A value that does not have the documented shape (a malformed snapshot, stored text, model map).
class FormatError : public std::exception {
public:
    explicit FormatError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace app
