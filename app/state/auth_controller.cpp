/*
 * Holds who is signed in, the list of saved sessions, the demo state and the messages shown about
 * them, and copies the saved part to the secure store. initialize() fills this state from the
 * store; afterwards sign-in, switching and sign-out change memory first, then write it out, then
 * emit changed(). The controller can be destroyed during a wait, so its coroutines check a
 * QPointer before they touch a member again. A failed write becomes a notice and does not undo the
 * change in memory.
 */
#include "state/auth_controller.h"

#include <QCborMap>
#include <QPointer>

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/settle.h"
#include "data/secure_session_store.h"
#include "state/app_services.h"

using namespace Qt::StringLiterals;

namespace app {

// Null services are replaced by a fresh set, but the client must be real, since it is used at once
// to set the time limit.
AuthController::AuthController(std::shared_ptr<AppServices> services, std::unique_ptr<ApiClient> api,
                               std::unique_ptr<SecureSessionStore> store, QObject* parent)
    : QObject(parent)
    , m_services(services ? std::move(services) : std::make_shared<AppServices>())
    , m_api(std::move(api))
    , m_store(std::move(store)) {
    m_api->setRequestTimeout(m_services->timeLimits.request);
}

AuthController::AuthController(std::unique_ptr<ApiClient> api, std::unique_ptr<SecureSessionStore> store,
                               QObject* parent)
    : AuthController(std::make_shared<AppServices>(), std::move(api), std::move(store), parent) {}

// Defined here, where the client and the store are complete types, as unique_ptr needs in order to
// delete them.
AuthController::~AuthController() = default;

QString AuthController::expiredSessionNotice() {
    return u"Your session has expired. Please sign in again."_s;
}

// Null text when nobody is signed in, which includes the demo, since enterDemo() clears the
// session.
QString AuthController::token() const {
    return m_session ? m_session->token() : QString();
}

void AuthController::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

// Changes memory only; the store follows at the next persist().
void AuthController::removeSaved(const QString& key) {
    m_saved.removeIf([&](const PracticeSession& s) { return s.key() == key; });
}

QCoro::Task<> AuthController::persist() {
    StoredSessions stored;
    stored.sessions = m_saved;
    if (m_session) {
        const QString key = m_session->key();
        // The active key is written only for a session that is in the saved list. One signed in
        // without being kept leaves no key, so the next start does not restore it.
        for (const PracticeSession& s : std::as_const(m_saved)) {
            if (s.key() == key) {
                stored.activeKey = key;
                break;
            }
        }
    }
    co_await m_store->write(std::move(stored));
}

// For callers that must carry on when the write fails. The failure notice replaces the one the
// caller set, and the caller still has to notify.
QCoro::Task<> AuthController::persistSafely() {
    const QPointer<AuthController> self(this);
    const Settled<void> persisted = co_await settle(persist());
    if (self && persisted.failed())
        m_notice = u"The device couldn’t update saved sessions."_s;
}

QCoro::Task<> AuthController::initialize() {
    const QPointer<AuthController> self(this);
    // Kept outside the try so the handler can put the list back as it was read when the later
    // write fails. If the read itself fails, it is empty.
    QList<PracticeSession> read;
    try {
        const StoredSessions stored = co_await m_store->read();
        if (!self)
            co_return;
        read = stored.sessions;
        m_saved = stored.sessions;
        std::optional<PracticeSession> candidate;
        if (stored.activeKey) {
            for (const PracticeSession& s : std::as_const(m_saved)) {
                if (s.key() == *stored.activeKey) {
                    candidate = s;
                    break;
                }
            }
        }
        // Only the active session is tested here; other saved ones are tested when switchSession()
        // picks them.
        if (candidate && candidate->isExpired(m_services->clock.now())) {
            removeSaved(candidate->key());
            m_notice = expiredSessionNotice();
            m_session.reset();
            // Not persistSafely(): a failure has to reach the handler below.
            co_await persist();
        } else {
            // Empty when no active key was stored or no saved session has that key, which means
            // signed out.
            m_session = candidate;
        }
    } catch (...) {
        if (!self)
            co_return;
        m_notice = u"Saved sessions are unavailable. You can still sign in for this session."_s;
        m_saved = read;
        m_session.reset();
    }
    if (!self)
        co_return;
    // Reached after a failure too, so the start-up state ends in either case.
    m_initializing = false;
    notify();
}

QCoro::Task<bool> AuthController::signIn(QString username, QString password, QString company,
                                         bool keepSignedIn) {
    // A second attempt during the first returns false and leaves the first one's state alone.
    if (m_signingIn)
        co_return false;
    m_signingIn = true;
    m_error.reset();
    m_notice.reset();
    notify();

    const QString user = username.trimmed();
    const QString practice = company.trimmed();
    // The window may close while the service answers: nothing is touched once it has gone.
    const QPointer<AuthController> self(this);
    // However the attempt ends (a failure that passes on too), it is over for the screen.
    ScopeExit attemptOver([self] {
        // Runs as the body is left, after the session, error or notice is set, so this one signal
        // shows the outcome and the paths below need none of their own.
        if (self) {
            self->m_signingIn = false;
            self->notify();
        }
    });
    // Filled only once the answer has been parsed and found unexpired, so a failed attempt leaves
    // the current session in place.
    std::optional<PracticeSession> created;
    try {
        QCborMap body;
        body.insert(u"UserName"_s, user);
        // Sent exactly as typed, unlike the trimmed user name and company, because spaces can
        // belong to a password.
        body.insert(u"Password"_s, password);
        if (!practice.isEmpty())
            body.insert(u"CompanyName"_s, practice);
        // A named request: g++ 12 mishandles brace-built temporaries inside a co_await expression.
        ApiRequest request;
        request.method = u"POST"_s;
        request.path = u"/api/Authentication/AuthenticateWithUserId"_s;
        request.body = QCborValue(body);
        const QCborValue answer = co_await m_api->request(std::move(request));
        if (!self)
            co_return false;
        PracticeSession session = PracticeSession::fromAuthentication(answer, practice, user);
        if (session.isExpired(m_services->clock.now()))
            throw ApiException(u"The server returned an expired session. Please try again."_s);
        created = std::move(session);
    } catch (const ApiException& e) {
        if (!self)
            co_return false;
        // A 401 about a missing API user is not a wrong password, so it keeps its own message.
        if (e.statusCode() == 401 && !e.isMissingApiUser())
            m_error = u"The username, password, or company is incorrect. Please try again."_s;
        else
            m_error = e.message();
    } catch (const FormatError&) {
        if (!self)
            co_return false;
        m_error = u"The server returned an unexpected sign-in response. Please contact your administrator."_s;
    }
    if (!created)
        co_return false;

    // Memory must be set before persist(), which builds what it writes from m_session and m_saved.
    m_session = *created;
    m_isDemo = false;
    // Removing first prevents a duplicate key. It also drops an earlier saved copy when the user
    // now chooses not to stay signed in.
    removeSaved(created->key());
    if (keepSignedIn)
        m_saved.append(*created);
    const Settled<void> persisted = co_await settle(persist());
    // Still true, because the sign-in itself succeeded even if the window has gone.
    if (!self)
        co_return true;
    if (persisted.failed())
        m_notice = u"You’re signed in. This device couldn’t save your session."_s;
    co_return true;
}

// Choosing an expired session also ends the current one, whichever that was, and takes the expired
// one off the saved list.
QCoro::Task<> AuthController::switchSession(PracticeSession session) {
    if (session.isExpired(m_services->clock.now())) {
        m_notice = u"Please sign in again to "_s + session.company() + u"."_s;
        m_session.reset();
        m_isDemo = false;
        removeSaved(session.key());
    } else {
        m_session = session;
        m_isDemo = false;
    }
    m_error.reset();
    const QPointer<AuthController> self(this);
    co_await persistSafely();
    if (self)
        notify();
}

QCoro::Task<> AuthController::signOut(bool expired) {
    // Copied before the reset because its key is needed to remove the saved entry. In the demo
    // there is none, and the saved list stays as it is.
    const std::optional<PracticeSession> previous = m_session;
    m_session.reset();
    m_isDemo = false;
    if (previous)
        removeSaved(previous->key());
    m_error.reset();
    if (expired)
        m_notice = expiredSessionNotice();
    else
        m_notice.reset();
    const QPointer<AuthController> self(this);
    co_await persistSafely();
    if (self)
        notify();
}

// Writes nothing to the store, so the saved sessions and the stored active key are still there for
// a later start.
void AuthController::enterDemo() {
    m_isDemo = true;
    m_session.reset();
    m_error.reset();
    m_notice.reset();
    notify();
}

void AuthController::clearError() {
    m_error.reset();
    notify();
}

void AuthController::dispose() {
    if (m_disposed)
        return;
    // Set before the client closes, so whatever the closing sets off finds notify() already
    // silent. The object itself lives on; its listeners are cut off below.
    m_disposed = true;
    m_api->close();
    disconnect(this, &AuthController::changed, nullptr, nullptr);
}

} // namespace app
