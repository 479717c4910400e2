#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>

#include "core/api_exception.h"
#include "core/settle.h"
#include "models/practice/payment_account.h"
#include "state/practice_held_state.h"

namespace app {

class AuthController;
struct AppServices;

// The part of a practice controller that every area shares: the identity it was built with, the
// held state, the closed state, pending keys, notification and the 401 rule. Owned by shared
// pointer, so a coroutine that keeps it (or its area) alive may resume after the controller has
// gone; it then finds the core closed and ends.
class ControllerCore : public std::enable_shared_from_this<ControllerCore> {
public:
    ControllerCore(AuthController& auth, std::function<void()> notifier);

    static QString closedMessage();

    AuthController* auth() const;
    AppServices& services() const { return *m_services; }
    bool builtInDemo() const { return m_builtInDemo; }
    const QString& token() const { return m_token; }
    const QString& username() const { return m_username; }

    PracticeHeldState held;
    // The deposit accounts of demo mode.
    QList<PaymentAccount> demoAccounts;

    bool isDisposed() const { return m_disposed; }
    // Final: later notifications are dropped and the guarded operations fail as closed.
    void close() { m_disposed = true; }
    // The controller itself has been deleted (it closed first); nothing may touch its state but the
    // coroutines still finishing on this core.
    void markGone() {
        m_disposed = true;
        m_gone = true;
    }
    bool isGone() const { return m_gone; }
    void throwIfClosed() const;
    void notify();

    // ---- Pending keys --------------------------------------------------------------------------

    bool isPending(const QString& key) const { return held.pending.contains(key); }
    void enterPending(const QString& key);
    void leavePending(const QString& key);

    // Holds a pending key until it goes out of scope (also when a coroutine's frame is destroyed),
    // then leaves it and notifies.
    class PendingKey {
    public:
        PendingKey(std::shared_ptr<ControllerCore> core, QString key);
        ~PendingKey();
        PendingKey(const PendingKey&) = delete;
        PendingKey& operator=(const PendingKey&) = delete;

    private:
        std::shared_ptr<ControllerCore> m_core;
        QString m_key;
    };
    // Refuses with busyMessage while the key is pending, else enters it and notifies.
    std::unique_ptr<PendingKey> claimPending(const QString& key, const QString& busyMessage);

    // ---- The 401 rule --------------------------------------------------------------------------

    // True while the identity this controller was built with is still the active one.
    bool unauthorizedRuleApplies() const;
    // When the failure is a 401 of the practice service (of the accounting service too when
    // accountingRefusalsSignOut), waits for the sign-out as expired. Never throws.
    QCoro::Task<> applyUnauthorizedRule(std::exception_ptr failure, bool accountingRefusalsSignOut = true);

    // ---- Guards --------------------------------------------------------------------------------

    // Awaits the operation; a failing 401 runs the rule before the failure passes on.
    template <class T>
    QCoro::Task<T> withUnauthorizedRule(std::function<QCoro::Task<T>()> operation,
                                        bool accountingRefusalsSignOut = true) {
        const std::shared_ptr<ControllerCore> self = shared_from_this();
        Settled<T> outcome = co_await settle(operation());
        if (outcome.failed())
            co_await self->applyUnauthorizedRule(outcome.error, accountingRefusalsSignOut);
        co_return outcome.take();
    }

    // The same, refused while closed and failing as closed when the workspace closed meanwhile.
    template <class T>
    QCoro::Task<T> openRequest(std::function<QCoro::Task<T>()> operation, bool accountingRefusalsSignOut) {
        throwIfClosed();
        const std::shared_ptr<ControllerCore> self = shared_from_this();
        if constexpr (std::is_void_v<T>) {
            co_await self->withUnauthorizedRule<void>(std::move(operation), accountingRefusalsSignOut);
            self->throwIfClosed();
        } else {
            T result =
                co_await self->withUnauthorizedRule<T>(std::move(operation), accountingRefusalsSignOut);
            self->throwIfClosed();
            co_return result;
        }
    }

    // For the payment operations and the e-mail and working papers requests: any 401 signs out.
    template <class T> QCoro::Task<T> paymentRequest(std::function<QCoro::Task<T>()> operation) {
        return openRequest<T>(std::move(operation), true);
    }

private:
    QPointer<AuthController> m_auth;
    std::shared_ptr<AppServices> m_services;
    std::function<void()> m_notifier;
    // The identity the controller was built with; every gate uses it, never a later session.
    bool m_builtInDemo = false;
    QString m_token;
    QString m_sessionKey;
    QString m_username;
    bool m_disposed = false;
    bool m_gone = false;
};

} // namespace app
