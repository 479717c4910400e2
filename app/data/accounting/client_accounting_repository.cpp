/*
 * Obtains and keeps the session under which a client's books are requested. A call asks for a
 * session; when none is kept, the client's link is read from the practice service and its API key
 * is exchanged for a token at the accounting service. Links and sessions are kept per client in a
 * state that the coroutines share, so it can outlive the repository. Closing sets a flag there,
 * which has to be checked again after an await before the state is used.
 */
#include "data/accounting/client_accounting_repository.h"

#include <cmath>

#include <QCborMap>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/json_text.h"
#include "data/accounting/client_accounting_state.h"
#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

using Connection = ClientAccountingRepository::Connection;
using Session = ClientAccountingRepository::Session;

namespace accounting_gateway {

namespace {

const QString notSetUpMessage =
    u"Quorvane is not set up for this client. Link a Quorvane account and API key to view the ledger and reports."_s;
const QString companyNotFoundMessage =
    u"The linked Quorvane company could not be found. Check this client’s Quorvane setup."_s;
const QString invalidSessionMessage =
    u"Quorvane did not return a valid session for this client. Check the linked account and try again."_s;

bool absent(const QCborValue& value) {
    return value.isUndefined() || value.isNull();
}

QString clientPath(const QString& clientKey) {
    return u"/api/odata/Client/"_s + PracticeRepository::encodeComponent(clientKey);
}

// The practice client, or closed when it is gone with its session.
ApiClient& practiceClient(const State& state) {
    if (!state.practice)
        throw AccountingApiException(closedMessage());
    return *state.practice;
}

// A service that echoes the API key in its error must not carry it into a message or field
// error that a screen shows.
template <class E>
[[noreturn]] void throwWithoutKey(const E& error, const QString& apiKey, const QString& cover) {
    const auto holdsKey = [&](const QString& text) {
        // Every text contains the empty string, so without the first test an empty key would mark
        // each error as a leak.
        return !apiKey.isEmpty() && text.contains(apiKey);
    };
    bool leaks = holdsKey(error.message());
    for (const auto& [field, messages] : error.errors()) {
        for (const QString& message : messages)
            leaks = leaks || holdsKey(message) || holdsKey(field);
    }
    // The replacement keeps the status code, which callers decide on, and drops all field errors.
    if (leaks)
        throw E(cover, error.statusCode());
    throw error;
}

QCoro::Task<Connection> loadConnection(StatePtr state, QString clientKey) {
    ApiClient& practice = practiceClient(*state);
    ApiRequest call{.path = clientPath(clientKey),
                    .token = state->practiceToken,
                    .query =
                        QueryItems{{u"$select"_s, u"Oid,CompanyName,ApiKey"_s},
                                   {u"$expand"_s, u"RegisterQuorvaneAccounts($select=Oid,CompanyName)"_s}}};
    const QCborValue answer = co_await practice.request(std::move(call));
    throwIfClosed(*state);
    if (!answer.isMap())
        throw ApiException(u"Unable to check this client’s Quorvane setup."_s);
    const QCborMap client = answer.toMap();
    const QCborValue registration = client.value(u"RegisterQuorvaneAccounts"_s);
    Connection link;
    // Being registered depends on the object being there, not on its name: a registration without
    // a company name still counts, and the client's own name is shown for it.
    link.registered = registration.isMap();
    if (link.registered)
        link.registeredCompanyName =
            accounting_fields::text(registration.toMap().value(u"CompanyName"_s)).trimmed();
    link.apiKey = accounting_fields::text(client.value(u"ApiKey"_s)).trimmed();
    link.companyName = !link.registeredCompanyName.isEmpty()
                           ? link.registeredCompanyName
                           : accounting_fields::text(client.value(u"CompanyName"_s));
    co_return link;
}

// Callers for the same client share one load, because it enters the map before it is awaited. A
// success stays there for later calls; a failure is removed, so the next call tries again.
QCoro::Task<Connection> connection(StatePtr state, QString clientKey, bool refresh) {
    throwIfClosed(*state);
    if (refresh)
        state->forget(clientKey);
    std::shared_ptr<KeptLoad<Connection>> load = state->connections.value(clientKey);
    if (!load) {
        load = KeptLoad<Connection>::start([state, clientKey] { return loadConnection(state, clientKey); });
        state->connections.insert(clientKey, load);
    }
    try {
        co_return co_await load->result();
    } catch (...) {
        // After the await the map may hold a newer load, started by a refresh, and that one has to
        // stay.
        if (state->connections.value(clientKey) == load)
            state->connections.remove(clientKey);
        throw;
    }
}

// The answer may be the bare id or an object holding it, with either spelling of the key. None
// means no id was found; the form of the id is left to isTenantId.
std::optional<QString> tenantOf(const QCborValue& answer) {
    if (answer.isString())
        return answer.toString().trimmed();
    if (!answer.isMap())
        return std::nullopt;
    QCborValue tenant = answer.toMap().value(u"TenantId"_s);
    if (absent(tenant))
        tenant = answer.toMap().value(u"tenantId"_s);
    if (absent(tenant))
        return std::nullopt;
    return accounting_fields::text(tenant);
}

bool isTenantId(const QString& text) {
    // The pattern is anchored, so nothing may stand around the id. The id made up of zeros has the
    // right form and is still refused.
    static const QRegularExpression guid(
        QRegularExpression::anchoredPattern(u"[0-9a-fA-F]{8}(?:-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}"_s));
    return guid.match(text).hasMatch() && text != u"00000000-0000-0000-0000-000000000000"_s;
}

std::optional<QString> tokenOf(const QCborValue& answer) {
    if (answer.isString())
        return answer.toString().trimmed();
    if (!answer.isMap())
        return std::nullopt;
    // The first key with a value decides, even if its text is blank; authenticate then refuses the
    // empty token.
    for (const QString& key : {u"Token"_s, u"token"_s, u"access_token"_s}) {
        const QCborValue token = answer.toMap().value(key);
        if (!absent(token))
            return accounting_fields::text(token).trimmed();
    }
    return std::nullopt;
}

QCoro::Task<Session> authenticate(StatePtr state, QString clientKey) {
    // Takes the kept link, so renewing a session does not ask the practice service again.
    const Connection link = co_await connection(state, clientKey, false);
    if (link.apiKey.isEmpty())
        throw AccountingApiException(notSetUpMessage);
    std::optional<QString> tenant;
    // Without a registered company name there is no lookup, and the key is sent without a tenant.
    if (!link.registeredCompanyName.isEmpty()) {
        ApiRequest lookup{.method = u"POST"_s,
                          .path = u"/api/MultiTenancy/GetTenantId"_s,
                          .body = QCborValue(link.registeredCompanyName)};
        const QCborValue answer = co_await request(state, std::move(lookup));
        tenant = tenantOf(answer);
        if (!tenant || !isTenantId(*tenant))
            throw AccountingApiException(companyNotFoundMessage);
    }
    QCborMap body{{u"ApiKey"_s, link.apiKey}};
    if (tenant)
        body.insert(u"TenantId"_s, *tenant);
    ApiRequest authentication{
        .method = u"POST"_s, .path = u"/api/Authentication/AuthenticateApiKey"_s, .body = QCborValue(body)};
    QCborValue answer;
    // This request carries the API key in its body, so its errors are searched for the key before
    // they go on.
    try {
        answer = co_await request(state, std::move(authentication));
    } catch (const AccountingApiException& error) {
        throwWithoutKey(error, link.apiKey, authorizeMessage());
    }
    const std::optional<QString> token = tokenOf(answer);
    // A JWT has three parts divided by dots: "a.b.c" passes, "a.b" does not.
    if (!token || token->isEmpty() || token->split(u'.').size() != 3)
        throw AccountingApiException(invalidSessionMessage);
    co_return Session{*token};
}

} // namespace

QString closedMessage() {
    return u"This workspace has been closed."_s;
}

QString authorizeMessage() {
    return u"Quorvane could not authorize this client. Check the linked account and API key, then try again."_s;
}

void throwIfClosed(const State& state) {
    if (state.closed)
        throw AccountingApiException(closedMessage());
}

void throwMapped(const ApiException& error) {
    // The service's own text for a 401 gives way to advice about the link, but the status stays,
    // because get and its retry depend on it.
    if (error.statusCode() == 401)
        throw AccountingApiException(authorizeMessage(), 401, error.errors());
    throw AccountingApiException(error.message(), error.statusCode(), error.errors());
}

// Gives the kept session, or joins an authentication already under way for the client, and renews
// it once when it is about to run out.
QCoro::Task<Session> session(StatePtr state, QString clientKey) {
    throwIfClosed(*state);
    const auto authentication = [state, clientKey] {
        std::shared_ptr<KeptLoad<Session>> load = state->sessions.value(clientKey);
        if (!load) {
            load = KeptLoad<Session>::start([state, clientKey] { return authenticate(state, clientKey); });
            state->sessions.insert(clientKey, load);
        }
        return load;
    };
    // Two callers can find the same expired session. The first removes it and starts a new
    // authentication; the second then finds a different load in the map, leaves it there and joins
    // it.
    const auto dropIfSame = [state, clientKey](const std::shared_ptr<KeptLoad<Session>>& load) {
        if (state->sessions.value(clientKey) == load)
            state->sessions.remove(clientKey);
    };

    // The local pointer keeps the load alive while it is awaited, even when dispose clears the
    // maps.
    std::shared_ptr<KeptLoad<Session>> first = authentication();
    Session current;
    try {
        current = co_await first->result();
    } catch (...) {
        dropIfSame(first);
        throw;
    }
    throwIfClosed(*state);
    if (!current.expired(state->now()))
        co_return current;
    // One new authentication, used as it comes: the link stays cached.
    dropIfSame(first);
    // The new session's expiry is not tested: with a local clock far ahead of the server's, each
    // token would look expired and the renewal would not end.
    std::shared_ptr<KeptLoad<Session>> second = authentication();
    try {
        co_return co_await second->result();
    } catch (...) {
        dropIfSame(second);
        throw;
    }
}

QCoro::Task<QCborValue> request(StatePtr state, ApiRequest call) {
    throwIfClosed(*state);
    std::optional<ApiException> failure;
    QCborValue answer;
    try {
        answer = co_await state->accounting->request(std::move(call));
    } catch (const ApiException& error) {
        failure = error;
    }
    // Comes before the failure is looked at, so a call cut short by closing reports the closed
    // workspace and not the broken connection.
    throwIfClosed(*state);
    if (failure)
        throwMapped(*failure);
    co_return answer;
}

QCoro::Task<QCborValue> get(StatePtr state, QString clientKey, QString path, std::optional<QueryItems> query,
                            QString accept, bool binary) {
    for (int attempt = 0;; ++attempt) {
        const Session current = co_await session(state, clientKey);
        // Built anew for each attempt, because sending moves it away and the second attempt needs
        // the new session's token.
        ApiRequest call{
            .path = path, .token = current.token, .query = query, .accept = accept, .binary = binary};
        try {
            co_return co_await request(state, std::move(call));
        } catch (const AccountingApiException& error) {
            // Only the request stands inside the try, so a 401 from the authentication itself goes
            // straight to the caller without another attempt.
            if (error.statusCode() != 401 || attempt > 0)
                throw;
        }
        state->forget(clientKey);
    }
}

} // namespace accounting_gateway

// Looks at the `exp` claim in the token's payload. A token that cannot be read counts as not
// expired: it is sent, and a 401 from the service then triggers the retry.
bool ClientAccountingRepository::Session::expired(const QDateTime& now) const {
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return false;
    QByteArray payload = parts.at(1).toLatin1();
    // Tokens leave out the Base64 padding; a payload of 10 characters gets two "=" to reach 12.
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return false;
    QCborValue claims;
    try {
        claims = json_text::parse(text);
    } catch (const FormatError&) {
        return false;
    }
    if (!claims.isMap())
        return false;
    bool ok = false;
    const double exp = accounting_fields::text(claims.toMap().value(u"exp"_s)).trimmed().toDouble(&ok);
    // Beyond a date's range (about 270,000 years) the instant is out of range.
    if (!ok || !std::isfinite(exp) || std::fabs(exp) > 8.64e12)
        return false;
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(exp)), Qt::UTC);
    // The margin keeps a token from running out on its way: at 12:00:00 one that ends at 12:00:20
    // is expired, one that ends at 12:00:30 is not.
    return expiry.isValid() && expiry < now.addSecs(30);
}

ClientAccountingRepository::ClientAccountingRepository(std::unique_ptr<ApiClient> accountingClient,
                                                       ApiClient& practiceClient, QString practiceToken,
                                                       std::function<QDateTime()> now)
    : m_state(std::make_shared<State>()) {
    m_state->accounting = std::move(accountingClient);
    // Borrowed from the caller, while the accounting client above is owned by the state.
    m_state->practice = &practiceClient;
    m_state->practiceToken = std::move(practiceToken);
    m_state->now = std::move(now);
}

ClientAccountingRepository::~ClientAccountingRepository() {
    dispose();
}

void ClientAccountingRepository::dispose() {
    // Set before the client is closed, so a coroutine that resumes because of it finds the flag.
    // The destructor runs all of this again after an explicit call, so each step has to bear
    // repetition.
    m_state->closed = true;
    m_state->connections.clear();
    m_state->sessions.clear();
    m_state->accounting->close();
}

QCoro::Task<ClientAccountingStatus> ClientAccountingRepository::status(QString clientId) {
    // Refreshed, so the status shows the setup as the practice service holds it now and not the
    // kept link.
    const Connection link = co_await accounting_gateway::connection(m_state, clientId, true);
    co_return ClientAccountingStatus{
        .linked = !link.apiKey.isEmpty(), .registered = link.registered, .companyName = link.companyName};
}

QCoro::Task<> ClientAccountingRepository::saveApiKey(QString clientId, QString apiKey) {
    using namespace accounting_gateway;
    const StatePtr state = m_state;
    throwIfClosed(*state);
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        throw ApiException(u"Enter a Quorvane API key."_s);
    ApiRequest store{.method = u"PATCH"_s,
                     .path = clientPath(clientId),
                     .body = QCborValue(QCborMap{{u"ApiKey"_s, key}}),
                     .token = state->practiceToken};
    try {
        co_await practiceClient(*state).request(std::move(store));
    } catch (const ApiException& error) {
        throwWithoutKey(error, key, u"Unable to save the Quorvane API key. Please try again."_s);
    }
    throwIfClosed(*state);
    // The kept link still holds the old key. It is dropped only after the save has succeeded, so a
    // failed save leaves the current session in use.
    state->forget(clientId);
}

} // namespace app
