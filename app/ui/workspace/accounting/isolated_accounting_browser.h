#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QString>
#include <QUrl>
#include <QWidget>

class QProgressBar;
class QStackedLayout;

namespace plugins {
class WebView;
struct WebLoad;
} // namespace plugins

namespace app {

class AccountingBrowserProfile;
class PortalError;
class ProgressSpinner;

struct IsolatedAccountingBrowserState {
    // None until created.
    std::unique_ptr<AccountingBrowserProfile> profile;
    // Final for this browser: a retry replaces the browser.
    std::optional<QString> error;
    bool loading = true;
};

// The accounting portal in a web view on a private profile of its own, made when the browser is
// first shown and removed after it goes. Follows only "https" addresses without user
// information and opens no other window.
class IsolatedAccountingBrowser : public QWidget {
    Q_OBJECT

public:
    IsolatedAccountingBrowser(QUrl url, std::function<void()> onRetry, QWidget* parent = nullptr);
    // Deletes the web view, then starts the profile's disposal without waiting for it.
    ~IsolatedAccountingBrowser() override;

    const IsolatedAccountingBrowserState& state() const { return m_state; }
    const QUrl& url() const { return m_url; }
    plugins::WebView* view() const { return m_view; }

    // The navigation rule: present, "https" and without user information.
    static bool allowsNavigation(const QUrl& target);

    static QString startFailedMessage();
    static QString loadFailedMessage();
    static QString sessionFailedMessage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> initialize();
    void handleLoad(const plugins::WebLoad& load);
    void render();

    QUrl m_url;
    std::function<void()> m_onRetry;
    IsolatedAccountingBrowserState m_state;
    bool m_started = false;

    QStackedLayout* m_stack;
    QWidget* m_progress;
    QWidget* m_viewBox;
    QProgressBar* m_loadingBar;
    PortalError* m_error;
    plugins::WebView* m_view = nullptr;
};

} // namespace app
