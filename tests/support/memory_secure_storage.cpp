/*
 * Each operation bumps its counter before it looks at its failure flag, so a refused call still
 * counts and leaves `entries` as it was.
 */
#include "support/memory_secure_storage.h"

#include <chrono>

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;

namespace testing {

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    ++reads;
    if (readDelayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(readDelayMs));
    // Looked at after the wait, as are the entries, so a test can change either one while a
    // delayed read is pending.
    if (failRead)
        throw plugins::SecureStorageError(u"read refused"_s);
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value) {
    ++writes;
    if (failWrite)
        throw plugins::SecureStorageError(u"write refused"_s);
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key) {
    ++removes;
    if (failRemove)
        throw plugins::SecureStorageError(u"delete refused"_s);
    entries.remove(key);
    co_return;
}

} // namespace testing
