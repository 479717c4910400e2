#pragma once

// The gateway's shared state and its session steps, for the two files of the gateway only.

#include <memory>

#include <QHash>
#include <QPointer>

#include "core/kept_load.h"
#include "data/accounting/client_accounting_repository.h"

namespace app {

struct ClientAccountingRepository::State {
    std::unique_ptr<ApiClient> accounting;
    QPointer<ApiClient> practice;
    QString practiceToken;
    std::function<QDateTime()> now;
    // Client key to its link load and its authentication, pending or ended.
    QHash<QString, std::shared_ptr<KeptLoad<Connection>>> connections;
    QHash<QString, std::shared_ptr<KeptLoad<Session>>> sessions;
    bool closed = false;

    void forget(const QString& clientKey) {
        connections.remove(clientKey);
        sessions.remove(clientKey);
    }
};

namespace accounting_gateway {

using State = ClientAccountingRepository::State;
using StatePtr = std::shared_ptr<State>;

QString closedMessage();
QString authorizeMessage();
// AccountingApiException "This workspace has been closed." once the gateway is closed.
void throwIfClosed(const State& state);
// The accounting service's failure as the gateway raises it: 401 with the authorize message.
[[noreturn]] void throwMapped(const ApiException& error);

QCoro::Task<ClientAccountingRepository::Session> session(StatePtr state, QString clientKey);
// One call to the accounting service; failures mapped, closed checked before and after.
QCoro::Task<QCborValue> request(StatePtr state, ApiRequest call);
// An authenticated GET, sent again once after a 401 with a new link and session.
QCoro::Task<QCborValue> get(StatePtr state, QString clientKey, QString path, std::optional<QueryItems> query,
                            QString accept, bool binary = false);

} // namespace accounting_gateway

} // namespace app
