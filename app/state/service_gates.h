#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborValue>
#include <QString>

#include "core/api_client.h"

namespace app {

class AccountingArea;
class ControllerCore;
class PracticeBackend;

// The three raw request gates that the repositories of tax slips, e-mail and working papers send
// through: each tests its allow-list, refuses in demo mode and applies the two guards.
class ServiceGates {
public:
    ServiceGates(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend,
                 std::shared_ptr<AccountingArea> accounting);

    QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path,
                                            std::optional<QueryItems> query, std::optional<QCborValue> body,
                                            bool binary);
    QCoro::Task<QCborValue> emailRequest(QString method, QString path, std::optional<QueryItems> query,
                                         std::optional<QCborValue> body, bool binary);
    QCoro::Task<QCborValue> workingPapersRequest(QString method, QString path,
                                                 std::optional<QueryItems> query,
                                                 std::optional<QCborValue> body);

private:
    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
    std::shared_ptr<AccountingArea> m_accounting;
};

} // namespace app
