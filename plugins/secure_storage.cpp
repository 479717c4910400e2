/*
 * Reads, writes and removes secrets through QtKeychain. Each operation starts one job for the
 * service and key, suspends its coroutine until the job finishes, and turns the job's error into a
 * result or a SecureStorageError.
 */
#include "plugins/secure_storage.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace plugins {
namespace {

// Runs a keychain job to its end and schedules its deletion.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job, QString* errorText) {
    // With auto-deletion the job would schedule its own end on finishing; here the error is read
    // first and deleteLater() below is the one deletion.
    job->setAutoDelete(false);
    // Without a secure backend the job fails instead of storing the secret in plain text.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    if (errorText)
        *errorText = job->errorString();
    job->deleteLater();
    co_return error;
}

[[noreturn]] void fail(const QString& operation, const QString& detail) {
    throw SecureStorageError(operation + (detail.isEmpty() ? QString() : u": "_s + detail));
}

} // namespace

SecureStorageError::SecureStorageError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8()) {}

SecureStorage::~SecureStorage() = default;

KeychainSecureStorage::KeychainSecureStorage(QString service)
    : m_service(std::move(service)) {}

QString KeychainSecureStorage::defaultService() {
    // Stored entries are found by this name, so changing it puts those saved under the old one out
    // of reach.
    return u"Quennifold Practice"_s;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QString detail;
    // Not through run(): the text must be taken before the job goes.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    detail = job->errorString();
    const QString text = job->textData();
    job->deleteLater();
    // A missing entry is an ordinary answer, kept apart from an entry holding an empty text.
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        fail(u"Unable to read from the secure store"_s, detail);
    co_return text;
}

// Key and value are taken by value, so the coroutine holds its own copies while it is suspended.
QCoro::Task<> KeychainSecureStorage::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    QString detail;
    // The address of detail stays valid across the wait because the local lives in this
    // coroutine's frame.
    const QKeychain::Error error = co_await run(job, &detail);
    if (error != QKeychain::NoError)
        fail(u"Unable to write to the secure store"_s, detail);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QString detail;
    const QKeychain::Error error = co_await run(job, &detail);
    // Removing a key that is not stored counts as success, so the call can be repeated.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail(u"Unable to delete from the secure store"_s, detail);
}

} // namespace plugins
