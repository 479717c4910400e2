#pragma once

#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QString>

namespace app {

// One signed-in identity on the practice service. Never changes once built.
class PracticeSession {
public:
    PracticeSession() = default;
    PracticeSession(QString token, QString userId, QString username, QString firstName, QString lastName,
                    QString company, QString role, std::optional<QDateTime> expiresAt);

    // Builds the session from the decoded sign-in answer; company and username are what the user
    // typed, trimmed. Throws FormatError when the answer holds no usable token.
    static PracticeSession fromAuthentication(const QCborValue& answer, const QString& company,
                                              const QString& username);
    // Reads a stored session object. Throws FormatError when a member has the wrong type.
    static PracticeSession fromJson(const QCborMap& map);
    QCborMap toJson() const;

    const QString& token() const { return m_token; }
    const QString& userId() const { return m_userId; }
    const QString& username() const { return m_username; }
    const QString& firstName() const { return m_firstName; }
    const QString& lastName() const { return m_lastName; }
    const QString& company() const { return m_company; }
    const QString& role() const { return m_role; }
    const std::optional<QDateTime>& expiresAt() const { return m_expiresAt; }

    // Company, U+0000 and username: identifies a saved session and the shell built for it.
    QString key() const;
    // Counts as expired from 30 s before the expiry; without a known expiry never.
    bool isExpired(const QDateTime& now) const;
    QString greetingName() const;
    QString displayName() const;

    static QString defaultCompany();
    static QString invalidSessionMessage();

private:
    QString m_token;
    QString m_userId;
    QString m_username;
    QString m_firstName;
    QString m_lastName;
    QString m_company;
    QString m_role;
    std::optional<QDateTime> m_expiresAt;
};

} // namespace app
