/*
 * Holds what the areas of a practice controller share and keeps it consistent while coroutines
 * overlap: the closed check, the pending keys and the sign-out on a 401. The identity is copied
 * once, at construction, and the 401 rule later compares that copy with the active session. A
 * pending key is claimed through a guard object whose destructor releases it, so the caller must
 * hold the guard for as long as the operation runs.
 */
#include "state/controller_core.h"

#include <optional>

#include "data/practice/demo_data.h"
#include "models/accounting/accounting_api_exception.h"
#include "state/app_services.h"
#include "state/auth_controller.h"

using namespace Qt::StringLiterals;

namespace app {

ControllerCore::ControllerCore(AuthController& auth, std::function<void()> notifier)
    : demoAccounts{PaymentAccount(createDemoAccount())}
    , m_auth(&auth)
    , m_services(auth.sharedServices())
    , m_notifier(std::move(notifier))
    , m_builtInDemo(auth.isDemo()) {
    // In demo mode, or without a session, the token, key and username stay empty.
    if (!m_builtInDemo && auth.session()) {
        m_token = auth.session()->token();
        m_sessionKey = auth.session()->key();
        m_username = auth.session()->username();
    }
}

AuthController* ControllerCore::auth() const {
    return m_auth.data();
}

QString ControllerCore::closedMessage() {
    return u"This workspace has been closed."_s;
}

void ControllerCore::throwIfClosed() const {
    if (m_disposed)
        throw ApiException(closedMessage());
}

void ControllerCore::notify() {
    if (!m_disposed && m_notifier)
        m_notifier();
}

void ControllerCore::enterPending(const QString& key) {
    // A key is listed once at most, so entering it twice is still undone by a single leave.
    if (!held.pending.contains(key))
        held.pending.append(key);
}

void ControllerCore::leavePending(const QString& key) {
    held.pending.removeAll(key);
}

ControllerCore::PendingKey::PendingKey(std::shared_ptr<ControllerCore> core, QString key)
    : m_core(std::move(core))
    , m_key(std::move(key)) {}

ControllerCore::PendingKey::~PendingKey() {
    // The key leaves before the notification, so a listener that calls isPending already finds it
    // free.
    m_core->leavePending(m_key);
    m_core->notify();
}

std::unique_ptr<ControllerCore::PendingKey> ControllerCore::claimPending(const QString& key,
                                                                         const QString& busyMessage) {
    if (isPending(key))
        throw ApiException(busyMessage);
    enterPending(key);
    notify();
    return std::make_unique<PendingKey>(shared_from_this(), key);
}

bool ControllerCore::unauthorizedRuleApplies() const {
    if (m_disposed || !m_auth)
        return false;
    // Only the identity this controller was built with may be signed out by its late answers.
    if (m_builtInDemo)
        return m_auth->isDemo();
    const auto& session = m_auth->session();
    // The token must match as well as the key, so a late 401 for an older token cannot end a
    // session that now carries a different one.
    return session && session->key() == m_sessionKey && session->token() == m_token;
}

QCoro::Task<> ControllerCore::applyUnauthorizedRule(std::exception_ptr failure,
                                                    bool accountingRefusalsSignOut) {
    std::optional<int> status;
    try {
        // Rethrowing is how the type inside the pointer is reached. A failure with no status
        // leaves the optional empty, which compares unequal to 401.
        std::rethrow_exception(failure);
    } catch (const AccountingApiException& error) {
        if (accountingRefusalsSignOut)
            status = error.statusCode();
    } catch (const ApiException& error) {
        status = error.statusCode();
    } catch (...) {
    }
    if (status != 401 || !unauthorizedRuleApplies())
        co_return;
    // The local copy keeps the core alive while the sign-out is awaited, even if its other owners
    // let go meanwhile.
    const std::shared_ptr<ControllerCore> self = shared_from_this();
    co_await m_auth->signOut(true);
}

} // namespace app
