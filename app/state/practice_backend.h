#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QUrl>

#include "core/api_client.h"
#include "models/accounting/accounting_export_format.h"
#include "models/accounting/client_accounting_status.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/payment_allocation.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/received_payment.h"
#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"

namespace app {

class AccountingGateway;
class PracticeRepository;

// Where a controller's data comes from and goes to, chosen once when the controller is built: the
// practice service (ServiceBackend, over the repository) or the sample practice of demo mode
// (DemoBackend, over the held state). The areas keep the rules both share (closed state, pending
// keys, validation, guards); a backend does only what differs. A client window's controller will
// replace this one object.
class PracticeBackend {
public:
    virtual ~PracticeBackend();

    // True for the sample practice.
    virtual bool isDemo() const = 0;
    // Tests and the gates reach the repository through this; none in demo mode.
    virtual PracticeRepository* repository() const = 0;
    virtual void dispose() = 0;
    // How a refresh (and a payment edit) reloads the payments: through the controller's shared load.
    // The sample practice derives its payments from the invoices and needs none.
    virtual void setPaymentsReload(std::function<QCoro::Task<>()> reload) = 0;

    // ---- Records -------------------------------------------------------------------------------

    // The first load: a refresh, or the sample practice.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> refresh() = 0;
    // Loads one kind again (nothing in demo mode); never fails.
    virtual QCoro::Task<> reload(RecordKind kind) = 0;
    // Stores a record (and reloads what the store changed).
    virtual QCoro::Task<> saveRecord(RecordKind kind, QCborMap values, std::optional<QString> id) = 0;

    // ---- Work plans and lookups ----------------------------------------------------------------

    // Ids and flags are written into the plan as the save reaches them.
    virtual QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) = 0;
    // A held list once loaded, else one shared request whose answer is held.
    virtual QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh) = 0;
    virtual QCoro::Task<QList<QCborMap>> loadWorkTypes() = 0;
    virtual QCoro::Task<QList<QCborMap>> loadMembers() = 0;
    // None: the comments of the held task.
    virtual QCoro::Task<std::optional<QList<TaskComment>>> fetchTaskComments(QString taskId) = 0;
    // The stored comment's map.
    virtual QCoro::Task<QCborMap> postTaskComment(QString taskId, QString text) = 0;
    virtual QCoro::Task<QList<InvoiceTax>> invoiceTaxes() = 0;

    // ---- Payments ------------------------------------------------------------------------------

    virtual QCoro::Task<QList<ReceivedPayment>> fetchPayments() = 0;
    // Before a payment is validated: brings invoices (and, when editing, payments) up to date.
    virtual QCoro::Task<> prepareForPayment(bool editing) = 0;
    virtual QCoro::Task<> storePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                                       QList<PaymentAllocation> earlier, QList<PaymentAccount> accounts) = 0;
    virtual QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId) = 0;
    virtual QCoro::Task<QList<PaymentAccount>> paymentAccounts() = 0;
    virtual QCoro::Task<> savePaymentAccount(QCborMap values, std::optional<QString> accountId) = 0;
    virtual QCoro::Task<QList<QCborMap>> paymentCurrencies() = 0;
    virtual QCoro::Task<QList<QCborMap>> paymentAccountTypes() = 0;

    // ---- Accounting and the raw requests -------------------------------------------------------

    // Throws the refusal (an ApiException) when this backend has no session (demo mode).
    virtual void requireSession(const QString& refusal) const = 0;
    // Throws the accounting refusal of demo mode; nothing when signed in.
    virtual void requireAccounting() const = 0;
    // The accounting gateway, created on first use; refuses in demo mode.
    virtual AccountingGateway& accountingGateway() = 0;
    // The answer given at once, whatever the controller's state (demo mode); none to ask.
    virtual std::optional<ClientAccountingStatus> fixedAccountingStatus() const = 0;
    virtual QCoro::Task<QUrl> accountingPortal(QString clientId) = 0;
    virtual QCoro::Task<QByteArray> invoiceReport(QString invoiceId, AccountingExportFormat format) = 0;
    virtual QCoro::Task<> registerQuorvane(QString clientId, QCborMap registration) = 0;
    // A request to the practice service with the controller's own token.
    virtual QCoro::Task<ApiResponse> practiceRequest(ApiRequest request) = 0;
    // The address of a path on the practice origin.
    virtual QUrl practiceAddress(const QString& path) const = 0;
};

} // namespace app
