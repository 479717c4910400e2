#pragma once

#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include "plugins/plugins_export.h"

namespace plugins {

// A failure reported by the platform's secure store.
class PLUGINS_EXPORT SecureStorageError : public std::exception {
public:
    explicit SecureStorageError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The platform's secure key-value store. Every operation may fail with SecureStorageError.
class PLUGINS_EXPORT SecureStorage {
public:
    virtual ~SecureStorage();

    // The text under the key, or none when there is no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an entry that does not exist is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keychain through QtKeychain: Secret Service on Linux, Credential Manager on Windows.
// Never falls back to storing secrets in the clear.
class PLUGINS_EXPORT KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = defaultService());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    static QString defaultService();

private:
    QString m_service;
};

} // namespace plugins
