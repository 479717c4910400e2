#pragma once

#include <QMap>
#include <QString>

#include "plugins/secure_storage.h"

namespace testing {

// The secure store in memory, for tests: holds entries, counts operations and can be told to fail.
class MemorySecureStorage final : public plugins::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> entries;
    // Reads wait this long first (to hold a window on its splash).
    int readDelayMs = 0;
    bool failRead = false;
    bool failWrite = false;
    bool failRemove = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
};

} // namespace testing
