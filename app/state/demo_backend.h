/*
 * Implements the PracticeBackend interface without a service, so that areas such as PaymentsArea
 * can run the same steps in demo mode. The members answered inline are the ones with nothing to do
 * here: they return a constant, drop their argument or finish at once. The others are defined out
 * of line and share one ControllerCore with the rest of the controller. The two static helpers
 * work only on the held state and values passed to them, so they need no backend object.
 */
#pragma once

#include <memory>

#include "state/practice_backend.h"

namespace app {

class ControllerCore;
struct PracticeHeldState;

// The demo backend: the sample practice and its local saves, on the held state. Nothing reaches a
// service; what needs a session refuses.
class DemoBackend : public PracticeBackend {
public:
    explicit DemoBackend(std::shared_ptr<ControllerCore> core);

    // A copy of the values whose references are filled in from held data.
    static QCborMap hydrate(const PracticeHeldState& held, const QCborMap& values);
    // Keeps the held records' embedded references, totals and flags consistent.
    static void syncRelations(PracticeHeldState& held);

    bool isDemo() const override { return true; }
    // Null here, so a caller must test the pointer before using it.
    PracticeRepository* repository() const override { return nullptr; }
    void dispose() override {}
    // The function is dropped, so this backend never calls back into the controller's shared
    // payment load.
    void setPaymentsReload(std::function<QCoro::Task<>()>) override {}

    QCoro::Task<> initialize() override;
    QCoro::Task<> refresh() override;
    // Completes without suspending. PaymentsArea::savePayment awaits it after storing a payment
    // and then goes straight on to loading the payments.
    QCoro::Task<> reload(RecordKind) override { co_return; }
    QCoro::Task<> saveRecord(RecordKind kind, QCborMap values, std::optional<QString> id) override;

    QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) override;
    QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh) override;
    QCoro::Task<QList<QCborMap>> loadWorkTypes() override;
    QCoro::Task<QList<QCborMap>> loadMembers() override;
    QCoro::Task<std::optional<QList<TaskComment>>> fetchTaskComments(QString taskId) override;
    QCoro::Task<QCborMap> postTaskComment(QString taskId, QString text) override;
    QCoro::Task<QList<InvoiceTax>> invoiceTaxes() override;

    QCoro::Task<QList<ReceivedPayment>> fetchPayments() override;
    // Nothing to bring up to date, so the checks that follow in PaymentsArea::storePayment see the
    // held records as they are.
    QCoro::Task<> prepareForPayment(bool) override { co_return; }
    QCoro::Task<> storePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                               QList<PaymentAllocation> earlier, QList<PaymentAccount> accounts) override;
    QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId) override;
    QCoro::Task<QList<PaymentAccount>> paymentAccounts() override;
    QCoro::Task<> savePaymentAccount(QCborMap values, std::optional<QString> accountId) override;
    QCoro::Task<QList<QCborMap>> paymentCurrencies() override;
    QCoro::Task<QList<QCborMap>> paymentAccountTypes() override;

    void requireSession(const QString& refusal) const override;
    void requireAccounting() const override;
    static QString accountingRefusal();
    AccountingGateway& accountingGateway() override;
    std::optional<ClientAccountingStatus> fixedAccountingStatus() const override;
    QCoro::Task<QUrl> accountingPortal(QString clientId) override;
    QCoro::Task<QByteArray> invoiceReport(QString invoiceId, AccountingExportFormat format) override;
    QCoro::Task<> registerQuorvane(QString clientId, QCborMap registration) override;
    QCoro::Task<ApiResponse> practiceRequest(ApiRequest request) override;
    QUrl practiceAddress(const QString& path) const override;

private:
    // Takes the plan by reference, so whatever is written into it shows in the caller's plan.
    void saveWorkPlanLocally(WorkPlan& plan, bool asTemplate);
    QCborMap hydrateInvoiceDetails(RecordKind kind, const QCborMap& values) const;

    std::shared_ptr<ControllerCore> m_core;
};

} // namespace app
