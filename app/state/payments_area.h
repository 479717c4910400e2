#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QString>

#include "core/shared_load.h"
#include "models/practice/received_payment.h"

namespace app {

class ControllerCore;
class PaymentAccount;
class PracticeBackend;
class PracticeRecord;
struct PracticeHeldState;
struct ReceivePaymentDraft;

// Received payments: the shared payment load, saving a payment (one at a time), deposit accounts,
// currencies and account types, and the local payment queries.
class PaymentsArea : public std::enable_shared_from_this<PaymentsArea> {
public:
    PaymentsArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend);

    // Joins a running payment load.
    QCoro::Task<QList<ReceivedPayment>> loadPayments();
    QCoro::Task<> savePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft);
    QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId);
    QCoro::Task<QList<PaymentAccount>> paymentAccounts();
    QCoro::Task<> savePaymentAccount(QCborMap values, std::optional<QString> accountId);
    QCoro::Task<QList<QCborMap>> paymentCurrencies();
    QCoro::Task<QList<QCborMap>> paymentAccountTypes();

    static bool canReceivePayment(const PracticeHeldState& held, const PracticeRecord& record);
    static QList<std::pair<QString, double>> clientOutstandingBalances(const PracticeHeldState& held,
                                                                       const QString& clientId);

private:
    QCoro::Task<QList<ReceivedPayment>> runPaymentLoad();
    // The steps of a save up to the stored payment.
    QCoro::Task<> storePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft);

    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeBackend> m_backend;
    SharedLoad<QList<ReceivedPayment>> m_paymentsLoad;
};

} // namespace app
