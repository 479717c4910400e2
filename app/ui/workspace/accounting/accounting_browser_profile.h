#pragma once

#include <chrono>
#include <memory>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

class QLockFile;
class QWidget;

namespace plugins {
class WebProfile;
class WebViewPlugin;
} // namespace plugins

namespace app {

// A private browser profile of the accounting portal: a fresh owner-only folder in the temporary
// folder holding the web view's cookies, storage and cache, and the web view environment on it.
// The profile holds a lock in its folder for its whole life, so a folder left behind (by a crash,
// or when removal failed) is told apart from one another running instance still uses.
class AccountingBrowserProfile {
public:
    ~AccountingBrowserProfile();
    AccountingBrowserProfile(const AccountingBrowserProfile&) = delete;
    AccountingBrowserProfile& operator=(const AccountingBrowserProfile&) = delete;

    // Makes the folder, then, on a later turn of the event loop (so the screen can show progress
    // first), the environment with the web view plug-in of the host's engine. Without a host by
    // then the profile comes without an environment. When the environment cannot be made the
    // folder is removed again and the failure passed on.
    static QCoro::Task<std::unique_ptr<AccountingBrowserProfile>> create(QPointer<QWidget> host,
                                                                         QString temporaryFolder = {});
    // Releases the environment at once, then removes the folder with its contents: up to six
    // tries, each after a wait (the web view's processes may still hold files). Never fails; a
    // folder that could not be removed stays until removeLeftovers finds it.
    static QCoro::Task<> dispose(std::unique_ptr<AccountingBrowserProfile> profile);

    // Removes the profile folders earlier runs left in the temporary folder: real folders (never a
    // symbolic link, whose target would go with it) owned by this user and whose lock no running
    // process holds. Gives how many were removed. Creates no web view.
    static int removeLeftovers(const QString& temporaryFolder = {});

    plugins::WebProfile* environment() const { return m_environment.get(); }
    // The plug-in the environment came from; it lives as long as the host's engine.
    plugins::WebViewPlugin* plugin() const { return m_plugin; }
    const QString& directory() const { return m_directory; }

    static QString folderPrefix();
    static constexpr int removalTries = 6;
    static constexpr std::chrono::milliseconds removalWait{500};

private:
    AccountingBrowserProfile() = default;

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    plugins::WebViewPlugin* m_plugin = nullptr;
    std::unique_ptr<plugins::WebProfile> m_environment;
};

} // namespace app
