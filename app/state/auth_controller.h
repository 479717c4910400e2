#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include "models/practice/practice_session.h"

namespace app {

class ApiClient;
class SecureSessionStore;
struct AppServices;

// The observable sign-in state of one window: the active identity, the saved sessions, demo mode
// and the texts the sign-in form and the shell show about them. Emits changed() after changes.
class AuthController : public QObject {
    Q_OBJECT

public:
    // With the engine's services; the client's request limit becomes theirs.
    AuthController(std::shared_ptr<AppServices> services, std::unique_ptr<ApiClient> api,
                   std::unique_ptr<SecureSessionStore> store, QObject* parent = nullptr);
    // With services of its own (tests that need no shared ones).
    AuthController(std::unique_ptr<ApiClient> api, std::unique_ptr<SecureSessionStore> store,
                   QObject* parent = nullptr);
    ~AuthController() override;

    // The engine's clock, gate checks, gateway factory and time limits.
    AppServices& services() const { return *m_services; }
    const std::shared_ptr<AppServices>& sharedServices() const { return m_services; }
    ApiClient& apiClient() const { return *m_api; }
    SecureSessionStore& store() const { return *m_store; }

    const std::optional<PracticeSession>& session() const { return m_session; }
    // The active session's token; empty when signed out or in demo mode.
    QString token() const;
    QList<PracticeSession> savedSessions() const { return m_saved; }
    bool initializing() const { return m_initializing; }
    bool signingIn() const { return m_signingIn; }
    bool isDemo() const { return m_isDemo; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }
    bool isDisposed() const { return m_disposed; }

    // Restores saved sessions; the application root calls it once. Never fails.
    QCoro::Task<> initialize();
    // True when a session became active.
    QCoro::Task<bool> signIn(QString username, QString password, QString company, bool keepSignedIn);
    QCoro::Task<> switchSession(PracticeSession session);
    QCoro::Task<> signOut(bool expired = false);
    void enterDemo();
    void clearError();
    // Closes the service client and drops every listener.
    void dispose();

    static QString expiredSessionNotice();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> persist();
    QCoro::Task<> persistSafely();
    void removeSaved(const QString& key);
    void notify();

    std::shared_ptr<AppServices> m_services;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<SecureSessionStore> m_store;
    std::optional<PracticeSession> m_session;
    QList<PracticeSession> m_saved;
    bool m_initializing = true;
    bool m_signingIn = false;
    bool m_isDemo = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_disposed = false;
};

} // namespace app
