/*
 * Declares the backend that works through a PracticeRepository and shares its ControllerCore with
 * the code around it. Public methods are coroutines that take their arguments by value, so the
 * values stay valid after the caller moves on. Two private paths do the common work: reloadAll
 * fetches every record kind, and loadHeldList fills a list once and then answers from it. Create
 * it through a shared_ptr, since several methods call shared_from_this.
 */
#pragma once

#include <functional>
#include <memory>

#include "core/shared_load.h"
#include "state/practice_backend.h"

namespace app {

// Forward declarations are enough, as the header uses these types only through pointers and
// pointers to members.
class ControllerCore;
struct PracticeHeldState;

// The signed-in backend: every step goes to the practice service through the repository, and the
// answers replace the held state.
class ServiceBackend : public PracticeBackend, public std::enable_shared_from_this<ServiceBackend> {
public:
    ServiceBackend(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeRepository> repository);
    ~ServiceBackend() override;

    bool isDemo() const override { return false; }
    // Lends the pointer without ownership; it is good only while the repository is still held
    // somewhere.
    PracticeRepository* repository() const override { return m_repository.get(); }
    void dispose() override;
    // Until this is called the callback is empty, and both refresh and prepareForPayment leave the
    // payment reload out.
    void setPaymentsReload(std::function<QCoro::Task<>()> reload) override {
        m_reloadPayments = std::move(reload);
    }

    QCoro::Task<> initialize() override;
    QCoro::Task<> refresh() override;
    QCoro::Task<> reload(RecordKind kind) override;
    QCoro::Task<> saveRecord(RecordKind kind, QCborMap values, std::optional<QString> id) override;

    QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) override;
    QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh) override;
    QCoro::Task<QList<QCborMap>> loadWorkTypes() override;
    QCoro::Task<QList<QCborMap>> loadMembers() override;
    QCoro::Task<std::optional<QList<TaskComment>>> fetchTaskComments(QString taskId) override;
    QCoro::Task<QCborMap> postTaskComment(QString taskId, QString text) override;
    QCoro::Task<QList<InvoiceTax>> invoiceTaxes() override;

    QCoro::Task<QList<ReceivedPayment>> fetchPayments() override;
    QCoro::Task<> prepareForPayment(bool editing) override;
    QCoro::Task<> storePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                               QList<PaymentAllocation> earlier, QList<PaymentAccount> accounts) override;
    QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId) override;
    QCoro::Task<QList<PaymentAccount>> paymentAccounts() override;
    QCoro::Task<> savePaymentAccount(QCborMap values, std::optional<QString> accountId) override;
    QCoro::Task<QList<QCborMap>> paymentCurrencies() override;
    QCoro::Task<QList<QCborMap>> paymentAccountTypes() override;

    // ServiceGates calls this on whatever backend it has, before email and working papers
    // requests. This one never refuses, so the request goes on to the service.
    void requireSession(const QString&) const override {}
    void requireAccounting() const override {}
    AccountingGateway& accountingGateway() override;
    // An empty optional means this backend has no preset status to offer.
    std::optional<ClientAccountingStatus> fixedAccountingStatus() const override { return std::nullopt; }
    QCoro::Task<QUrl> accountingPortal(QString clientId) override;
    QCoro::Task<QByteArray> invoiceReport(QString invoiceId, AccountingExportFormat format) override;
    QCoro::Task<> registerQuorvane(QString clientId, QCborMap registration) override;
    QCoro::Task<ApiResponse> practiceRequest(ApiRequest request) override;
    QUrl practiceAddress(const QString& path) const override;

private:
    QCoro::Task<> reloadAll();
    QCoro::Task<> reloadPayments();
    // One shared request whose answer becomes the held list, with its flag set.
    template <class T>
    QCoro::Task<QList<T>> loadHeldList(SharedLoad<QList<T>> ServiceBackend::*shared,
                                       QList<T> PracticeHeldState::*list, bool PracticeHeldState::*loaded,
                                       bool refresh, std::function<QCoro::Task<QList<T>>()> request);

    // Shared, so that running coroutines can hold their own copy and finish after this object is
    // gone.
    std::shared_ptr<ControllerCore> m_core;
    std::shared_ptr<PracticeRepository> m_repository;
    // Supplied from outside through setPaymentsReload; test it before calling, since calling an
    // empty std::function throws.
    std::function<QCoro::Task<>()> m_reloadPayments;
    // One for each list, so a load of templates and a load of work types do not wait for each
    // other.
    SharedLoad<QList<WorkTemplate>> m_templatesLoad;
    SharedLoad<QList<QCborMap>> m_workTypesLoad;
};

} // namespace app
