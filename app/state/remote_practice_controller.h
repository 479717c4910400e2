#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QPointer>
#include <QString>

#include "state/practice_controller.h"

namespace engine {
class Engine;
}

namespace app {

class FrameRelease;

// The controller of a client window: its held state comes only from the main window's snapshots,
// and every server operation is a window message to the main window, which runs it on its own
// controller. Built on the window's own AuthController in demo mode, so it holds no session.
class RemotePracticeController : public PracticeController {
    Q_OBJECT

public:
    // The engine is this window's: messages go from its window to the parent window.
    RemotePracticeController(AuthController& auth, engine::Engine* engine, QString parentWindow,
                             QString workspaceId, QObject* parent = nullptr);
    ~RemotePracticeController() override;

    const QString& parentWindow() const { return m_parentWindow; }
    int revision() const { return m_revision; }

    // Sends one message ("workspaceId" first) and answers the main window's answer; an error map
    // becomes its ApiException, a failure of the window layer the unavailable main workspace.
    QCoro::Task<QCborValue> request(QString name, QCborMap arguments = {});
    // Applies a snapshot newer than the last one; false when it was dropped as older. The state it
    // replaces is freed after the window's next frame.
    bool receiveSnapshot(const QCborValue& value);
    FrameRelease& frameRelease() const { return *m_release; }

    static QString unavailableMessage();
    static QString unconfirmedSaveMessage();

    bool isDemo() const override;
    QString workingPapersIdentity() const override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> refresh() override;
    QCoro::Task<> save(RecordKind kind, QCborMap values, std::optional<QString> id = std::nullopt) override;

    QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path,
                                            std::optional<QueryItems> query = std::nullopt,
                                            std::optional<QCborValue> body = std::nullopt,
                                            bool binary = false) override;
    QCoro::Task<QCborValue> emailRequest(QString method, QString path,
                                         std::optional<QueryItems> query = std::nullopt,
                                         std::optional<QCborValue> body = std::nullopt,
                                         bool binary = false) override;
    QCoro::Task<QCborValue> workingPapersRequest(QString method, QString path,
                                                 std::optional<QueryItems> query = std::nullopt,
                                                 std::optional<QCborValue> body = std::nullopt) override;

    QCoro::Task<QUrl> accountingPortal(QString clientId) override;
    QCoro::Task<QByteArray>
    invoiceReport(QString invoiceId, AccountingExportFormat format = AccountingExportFormat::pdf) override;
    QCoro::Task<LedgerPage> generalLedger(QString clientId, LedgerQuery query) override;
    QCoro::Task<QList<LedgerAccount>> ledgerAccounts(QString clientId) override;
    QCoro::Task<QList<AccountingSalesTax>> accountingSalesTaxes(QString clientId) override;
    QCoro::Task<QByteArray>
    accountingReport(QString clientId, AccountingReport report, QDate startDate, QDate endDate,
                     std::optional<qint64> salesTaxOid = std::nullopt,
                     AccountingExportFormat format = AccountingExportFormat::pdf) override;
    QCoro::Task<> saveQuorvaneApiKey(QString clientId, QString apiKey) override;
    QCoro::Task<ClientAccountingStatus> accountingStatus(QString clientId) override;
    QCoro::Task<TrialBalanceDraft> trialBalance(QString clientId, QDate date) override;

    QCoro::Task<> saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate = false) override;
    QCoro::Task<QList<WorkTemplate>> loadWorkTemplates(bool refresh = false) override;
    QCoro::Task<QList<QCborMap>> loadWorkTypes() override;
    QCoro::Task<QList<QCborMap>> loadMembers() override;
    QCoro::Task<QList<TaskComment>> loadTaskComments(QString taskId) override;
    QCoro::Task<> addTaskComment(QString taskId, QString text) override;
    QCoro::Task<QList<InvoiceTax>> invoiceTaxes() override;

    QCoro::Task<QList<ReceivedPayment>> loadPayments() override;
    QCoro::Task<> receivePayment(ReceivePaymentDraft draft) override;
    QCoro::Task<> updatePayment(QString paymentId, ReceivePaymentDraft draft) override;
    QCoro::Task<QList<QCborMap>> receivePaymentDetails(QString paymentId) override;
    QCoro::Task<QList<PaymentAccount>> paymentAccounts() override;
    QCoro::Task<> savePaymentAccount(QCborMap values,
                                     std::optional<QString> accountId = std::nullopt) override;
    QCoro::Task<QList<QCborMap>> paymentCurrencies() override;
    QCoro::Task<QList<QCborMap>> paymentAccountTypes() override;

private:
    // request, then the answer applied as a snapshot; throws closed when this controller went.
    QCoro::Task<> requestSnapshot(QString name, QCborMap arguments = {});

    QPointer<engine::Engine> m_engine;
    FrameRelease* m_release;
    QString m_parentWindow;
    QString m_workspaceId;
    int m_revision = -1;
    bool m_isDemo = true;
    QString m_workingPapersIdentity;
};

} // namespace app
