#pragma once

#include <functional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QStackedLayout;

namespace app {

class IsolatedAccountingBrowser;
class PortalError;
class PracticeController;

struct AccountingPortalPageState {
    enum class Link { loading, loaded, failed };

    Link link = Link::loading;
    // The portal link once loaded; the failure's message once failed.
    QUrl url;
    QString error;
    // Raised by each retry; every attempt gets a browser, and so a profile, of its own.
    int attempt = 0;
};

// A client's Accounting section: asks the practice service for the client's portal link and shows
// the accounting service's portal in a private browser, or why it cannot. onLinkLoaded runs once
// for each link that arrives while the page lives (the workspace re-reads the client's status).
class AccountingPortalPage : public QWidget {
    Q_OBJECT

public:
    AccountingPortalPage(PracticeController* controller, QString clientId, std::function<void()> onLinkLoaded,
                         QWidget* parent = nullptr);
    ~AccountingPortalPage() override;

    const AccountingPortalPageState& state() const { return m_state; }
    // The browser of the current attempt, or null while the link loads or after it failed.
    IsolatedAccountingBrowser* browser() const { return m_browser; }

    // A new link, a new browser and a new profile.
    void retry();

    static QString fallbackMessage();

private:
    QCoro::Task<> load();
    void render();

    QPointer<PracticeController> m_controller;
    QString m_clientId;
    std::function<void()> m_onLinkLoaded;
    AccountingPortalPageState m_state;
    // Raised by every load and on closing: an answer is applied only while it is unchanged.
    int m_loadNumber = 0;

    QStackedLayout* m_stack;
    QWidget* m_progress;
    PortalError* m_error;
    IsolatedAccountingBrowser* m_browser = nullptr;
    int m_browserAttempt = -1;
};

} // namespace app
