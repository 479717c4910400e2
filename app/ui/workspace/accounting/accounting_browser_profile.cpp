#include "ui/workspace/accounting/accounting_browser_profile.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QWidget>

#include "core/sleep_for.h"
#include "engine/engine.h"
#include "plugins/web_view.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace app {

namespace {

const QString lockName = u"practice.lock"_s;

QString temporaryRoot(const QString& folder) {
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// A lock file that counts as stale only when the process that took it has ended.
std::unique_ptr<QLockFile> folderLock(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockName));
    lock->setStaleLockTime(0);
    return lock;
}

// Removes a leftover folder whose lock this process holds: its contents first, then the lock (so
// the lock file is its own to remove), then the folder itself.
bool removeLockedFolder(const QString& folder, QLockFile& lock) {
    const QDir dir(folder);
    bool removed = true;
    const QFileInfoList items =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& item : items) {
        if (item.fileName() == lockName)
            continue;
        if (item.isDir() && !item.isSymLink())
            removed = QDir(item.absoluteFilePath()).removeRecursively() && removed;
        else
            removed = QFile::remove(item.absoluteFilePath()) && removed;
    }
    lock.unlock();
    return removed && QDir().rmdir(folder);
}

bool ownedByThisUser(const QFileInfo& info) {
#ifdef Q_OS_UNIX
    return info.ownerId() == ::geteuid();
#else
    // The temporary folder is the user's own.
    Q_UNUSED(info);
    return true;
#endif
}

} // namespace

AccountingBrowserProfile::~AccountingBrowserProfile() {
    // The environment before the lock: the web view lets go of the folder first.
    m_environment.reset();
    m_lock.reset();
}

QString AccountingBrowserProfile::folderPrefix() {
    return u"practice-accounting-"_s;
}

QCoro::Task<std::unique_ptr<AccountingBrowserProfile>>
AccountingBrowserProfile::create(QPointer<QWidget> host, QString temporaryFolder) {
    std::unique_ptr<AccountingBrowserProfile> profile(new AccountingBrowserProfile);
    // Owner-only, with a name the system makes unique.
    QTemporaryDir folder(QDir(temporaryRoot(temporaryFolder)).filePath(folderPrefix() + u"XXXXXX"_s));
    if (!folder.isValid())
        throw std::runtime_error("The profile folder could not be created.");
    folder.setAutoRemove(false);
    profile->m_directory = folder.path();
    profile->m_lock = folderLock(profile->m_directory);
    if (!profile->m_lock->tryLock(0)) {
        QDir(profile->m_directory).removeRecursively();
        throw std::runtime_error("The profile folder could not be locked.");
    }

    co_await sleepFor(0ms);
    if (!host)
        co_return std::move(profile);
    engine::Engine* engine = engine::Engine::of(host);
    plugins::WebViewPlugin* plugin = engine ? engine->plugin<plugins::WebViewPlugin>() : nullptr;
    try {
        if (!plugin)
            throw std::runtime_error("No web view is available.");
        profile->m_environment = plugin->createProfile(profile->m_directory);
        profile->m_plugin = plugin;
    } catch (...) {
        const QString directory = profile->m_directory;
        profile.reset();
        QDir(directory).removeRecursively();
        throw;
    }
    co_return std::move(profile);
}

QCoro::Task<> AccountingBrowserProfile::dispose(std::unique_ptr<AccountingBrowserProfile> profile) {
    if (!profile)
        co_return;
    const QString directory = profile->m_directory;
    profile.reset();
    for (int attempt = 0; attempt < removalTries; ++attempt) {
        co_await sleepFor(removalWait);
        if (!QFileInfo::exists(directory) || QDir(directory).removeRecursively())
            co_return;
    }
}

int AccountingBrowserProfile::removeLeftovers(const QString& temporaryFolder) {
    const QDir root(temporaryRoot(temporaryFolder));
    int removed = 0;
    const QFileInfoList entries =
        root.entryInfoList({folderPrefix() + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || entry.isJunction() || !entry.isDir() || !ownedByThisUser(entry))
            continue;
        // Held while removing, so no instance takes the folder meanwhile; a lock a running
        // instance holds keeps its folder.
        const std::unique_ptr<QLockFile> lock = folderLock(entry.absoluteFilePath());
        if (!lock->tryLock(0))
            continue;
        if (removeLockedFolder(entry.absoluteFilePath(), *lock))
            ++removed;
    }
    return removed;
}

} // namespace app
