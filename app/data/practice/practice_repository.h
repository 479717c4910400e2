#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "core/api_client.h"
#include "data/practice/accounting_gateway.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/payment_allocation.h"
#include "models/practice/practice_record.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/received_payment.h"
#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"

namespace app {

// Named arguments of PracticeRepository::fetchCollection.
struct CollectionOptions {
    // A page address to start from instead of the entity set's collection.
    std::optional<QString> firstPage = std::nullopt;
    qint64 initialOffset = 0;
    // Empty: "The server returned an unexpected collection."
    QString invalidCollectionMessage = {};
};

// The practice service's OData gateway for one signed-in session. Holds no records: every call goes
// to the service. Never signs anybody out; the controller applies the 401 rule. Owned by shared
// pointer: a call in flight keeps the repository alive, and fails as a connection failure when the
// service client has gone meanwhile.
class PracticeRepository : public std::enable_shared_from_this<PracticeRepository> {
public:
    // The accounting origin is looked up (and tested) each time the accounting gateway is
    // about to be created; tests hand in their own.
    using OriginLookup = std::function<QUrl()>;
    // The factory builds the accounting gateway on first use (the engine's AppServices hold it).
    PracticeRepository(ApiClient& api, QString token, AccountingGateway::Factory accountingFactory = {},
                       OriginLookup accountingOrigin = {});
    ~PracticeRepository();
    PracticeRepository(const PracticeRepository&) = delete;
    PracticeRepository& operator=(const PracticeRepository&) = delete;

    // Throws the connection failure once the client has gone.
    ApiClient& api() const;
    const QString& token() const { return m_token; }

    // ---- OData conventions ---------------------------------------------------------------------

    static QString defaultInvalidCollectionMessage();

    // Every object of the whole collection, page by page (50 a page).
    QCoro::Task<QList<QCborMap>> fetchCollection(QString entitySet, QueryItems query,
                                                 CollectionOptions options = {});
    // Runs fetch once with the kind's $expand and, for tasks the service could not serve, once
    // more without the source e-mail and comment expansions.
    using ExpandFetch = std::function<QCoro::Task<QList<QCborMap>>(QString expand)>;
    static QCoro::Task<QList<QCborMap>> withTaskDetailsFallback(RecordKind kind, ExpandFetch fetch);

    // Same as a URI component in a browser: unreserved characters and !'()* stay.
    static QString encodeComponent(const QString& text);
    // "/api/odata/" followed by the set's name.
    static QString collectionPath(const QString& entitySet);
    // The collection followed by "/" and the percent-encoded id.
    static QString entityPath(const QString& entitySet, const QString& id);

    // Turn references of a body into "@odata.bind" links, in place and in key order.
    void bindReference(QCborMap& body, const QString& property, const QString& entitySet) const;
    void bindWorkReferences(const QString& entitySet, QCborMap& body) const;

    // POSTs asking for the entity back and reads its id from the answer or its headers. A failure
    // that leaves the creation uncertain runs onUncertainCreation and fails with the uncertainty text.
    QCoro::Task<std::optional<QString>> createEntity(QString entitySet, QCborMap body,
                                                     std::function<void()> onUncertainCreation = {});
    // The id of a created entity from its answer (body "Oid", else "odata-entityid"/"location").
    std::optional<QString> createdId(const QString& entitySet, const ApiResponse& response) const;
    static QString uncertainCreationMessage();

    // ---- Records -------------------------------------------------------------------------------

    QCoro::Task<QList<PracticeRecord>> fetch(RecordKind kind);
    // No id creates, an id updates.
    QCoro::Task<> save(RecordKind kind, QCborMap values, std::optional<QString> id);

    static QString selectFor(RecordKind kind);
    static QString expandFor(RecordKind kind);

    // ---- Accounting links ----------------------------------------------------------------------

    QCoro::Task<QByteArray> invoiceReport(QString invoiceId, AccountingExportFormat format);
    QCoro::Task<QUrl> accountingPortal(QString clientId);
    // The body is the registration request's map form.
    QCoro::Task<> registerQuorvane(QString clientId, QCborMap registration);
    // Created on first use; fails (not as an ApiException) while the accounting origin is invalid.
    AccountingGateway& accounting();
    bool hasAccounting() const { return m_accounting != nullptr; }

    // ---- Work plans, templates, lookups, comments, billing and payments -------------------------
    // (declared below by those features; bodies in their own practice_repository_*.cpp files)
    // Work plans: the parent, each task, the dependency of every draft, then the removed tasks.
    // Ids are written into the plan as they arrive; the caller keeps the plan alive meanwhile.
    QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate);
    QCoro::Task<> setWorkTemplateDefault(QString templateId);
    QCoro::Task<QList<WorkTemplate>> workTemplates();
    QCoro::Task<QList<QCborMap>> workTypes();
    QCoro::Task<QList<QCborMap>> users();
    QCoro::Task<QList<TaskComment>> taskComments(QString taskId);
    QCoro::Task<TaskComment> addTaskComment(QString taskId, QString text, QCborMap author,
                                            QDateTime commentedOn);
    QCoro::Task<QList<InvoiceTax>> invoiceTaxes();
    // The positive integer a task id reads as; throws ApiException otherwise.
    static qint64 taskId(const QString& taskId);

    QCoro::Task<QList<ReceivedPayment>> receivePayments();
    QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId);
    QCoro::Task<QList<PaymentAccount>> paymentAccounts();
    QCoro::Task<QList<QCborMap>> paymentCurrencies();
    QCoro::Task<QList<QCborMap>> paymentAccountTypes();
    QCoro::Task<> savePaymentAccount(QCborMap values, std::optional<QString> accountId);
    // Stored details keep their Oids; invoices taken off the payment are sent as zeroed details.
    QCoro::Task<> savePayment(ReceivePaymentDraft draft, std::optional<QString> paymentId,
                              QList<PaymentAllocation> earlierAllocations);

    void dispose();

private:
    // PATCHes the entity with an id, else POSTs to the set. The answer is not read: bytes are not
    // decoded, so any 2xx counts as saved.
    QCoro::Task<> writeEntity(QString entitySet, std::optional<QString> id, QCborMap body);
    // Every object of the collection read as a Model.
    template <class Model> QCoro::Task<QList<Model>> fetchModels(QString entitySet, QueryItems query) {
        const QList<QCborMap> objects = co_await fetchCollection(std::move(entitySet), std::move(query));
        QList<Model> models;
        models.reserve(objects.size());
        for (const QCborMap& object : objects)
            models.append(Model(object));
        co_return models;
    }
    // Updates with an id, else creates; none when a create gave no readable id.
    QCoro::Task<std::optional<QString>> saveWorkEntity(QString entitySet, QCborMap values,
                                                       std::optional<QString> id,
                                                       std::function<void()> onUncertainCreation = {});

    QPointer<ApiClient> m_api;
    QString m_token;
    AccountingGateway::Factory m_accountingFactory;
    OriginLookup m_accountingOrigin;
    std::unique_ptr<AccountingGateway> m_accounting;
};

} // namespace app
