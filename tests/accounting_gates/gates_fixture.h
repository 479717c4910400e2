#pragma once

#include <functional>
#include <memory>

#include <QCborArray>
#include <QStringList>

#include "core/api_client.h"
#include "data/practice/accounting_gateway.h"
#include "data/secure_session_store.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/accounting/accounting_fields.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/practice/practice_session.h"
#include "models/working_papers/trial_balance_draft.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

namespace testing {

// A signed-in (or demo) workspace against the fake practice service.
struct AccountingWorkspace {
    explicit AccountingWorkspace(bool demo = false, std::shared_ptr<app::AppServices> services = nullptr) {
        using namespace Qt::StringLiterals;
        auth = std::make_unique<app::AuthController>(std::move(services),
                                                     std::make_unique<app::ApiClient>(fake.origin()),
                                                     std::make_unique<app::SecureSessionStore>(storage));
        // The demo needs no session. Otherwise run() completes the switch here, so the sign-in is
        // finished before the controller below is created.
        if (demo)
            auth->enterDemo();
        else
            run(auth->switchSession(app::PracticeSession(u"token-a"_s, u"id-ann"_s, u"ann"_s, u"Ann"_s,
                                                         u"Lee"_s, u"Practice"_s, u"Admin"_s, std::nullopt)));
        controller = std::make_unique<app::PracticeController>(*auth);
    }
    ~AccountingWorkspace() {
        // The controller was given a reference to the auth controller, so it has to go first.
        // Spelling this out keeps the order right even if the two pointers are declared the other
        // way round.
        controller.reset();
        auth.reset();
    }

    // The service and the storage are declared before the controllers that are built on them: they
    // exist when the constructor body runs and are destroyed last.
    FakeService fake;
    MemorySecureStorage storage;
    std::unique_ptr<app::AuthController> auth;
    std::unique_ptr<app::PracticeController> controller;
};

// Records each call as "operation arguments"; before answering runs beforeAnswer, then fails with
// failure when one is set.
class TestGateway : public app::AccountingGateway {
public:
    // Static, so a test can read the calls and set the failure without holding the gateway object.
    static inline QStringList calls;
    // Stays in force for every later call until it is cleared or reset() is called.
    static inline std::exception_ptr failure;
    static inline std::function<void()> beforeAnswer;
    static void reset() {
        calls.clear();
        failure = nullptr;
        beforeAnswer = nullptr;
    }

    // The arguments are not recorded, and the answer is a CBOR null. As in the other coroutines
    // here, the call is noted as soon as it is made, since a QCoro task starts at once, but a
    // failure reaches the caller only when the task is awaited.
    QCoro::Task<QCborValue> taxSlipsRequest(QString, QString, QString, bool, std::optional<QCborValue>,
                                            std::optional<app::QueryItems>) override {
        answer(QStringLiteral("taxSlips"));
        co_return QCborValue(nullptr);
    }
    // Leaves no entry in calls. The flag belongs to the instance, so reset() doesn't clear it.
    void dispose() override { disposed = true; }
    // The page carries the account that was asked for, so a test can tell which query it answers.
    QCoro::Task<app::LedgerPage> ledger(QString clientId, app::LedgerQuery query) override {
        answer(QStringLiteral("ledger ") + clientId + u' ' + QString::number(query.accountOid));
        app::LedgerPage page;
        page.account.oid = query.accountOid;
        co_return page;
    }
    QCoro::Task<QList<app::LedgerAccount>> accounts(QString clientId) override {
        answer(QStringLiteral("accounts ") + clientId);
        co_return QList<app::LedgerAccount>{app::LedgerAccount{.oid = 1, .code = QStringLiteral("1000")}};
    }
    QCoro::Task<QList<app::AccountingSalesTax>> salesTaxes(QString clientId) override {
        answer(QStringLiteral("salesTaxes ") + clientId);
        co_return QList<app::AccountingSalesTax>{{.oid = 3, .salesTaxName = QStringLiteral("GST")}};
    }
    // The record keeps the order of the parameters, with the end date before the start date, and
    // writes "none" when no sales tax is chosen. The bytes are the start of a PDF whatever format
    // was requested.
    QCoro::Task<QByteArray> report(QString clientId, app::AccountingReport report, QDate endDate,
                                   QDate startDate, std::optional<qint64> salesTaxOid,
                                   app::AccountingExportFormat format) override {
        answer(QStringLiteral("report ") + clientId + u' ' + app::name(report) + u" end " +
               app::accountingDate(endDate) + u" start " + app::accountingDate(startDate) + u" tax " +
               (salesTaxOid ? QString::number(*salesTaxOid) : QStringLiteral("none")) + u' ' +
               app::name(format));
        co_return QByteArray("%PDF-1.4");
    }
    QCoro::Task<> saveApiKey(QString clientId, QString apiKey) override {
        answer(QStringLiteral("saveApiKey ") + clientId + u' ' + apiKey);
        co_return;
    }
    QCoro::Task<app::ClientAccountingStatus> status(QString clientId) override {
        answer(QStringLiteral("status ") + clientId);
        co_return app::ClientAccountingStatus{
            .linked = true, .registered = true, .companyName = QStringLiteral("Acme")};
    }
    // The draft is built through fromJson(), so it has been through the model's own parsing, with
    // the amounts given as text.
    QCoro::Task<app::TrialBalanceDraft> trialBalance(QString clientId, QDate date) override {
        answer(QStringLiteral("trialBalance ") + clientId + u' ' + app::accountingDate(date));
        co_return app::TrialBalanceDraft::fromJson(
            QCborMap{{QStringLiteral("Rows"),
                      QCborArray{QCborMap{{QStringLiteral("AccountCode"), QStringLiteral("1000")},
                                          {QStringLiteral("AccountName"), QStringLiteral("Cash")},
                                          {QStringLiteral("Debit"), QStringLiteral("1.00")},
                                          {QStringLiteral("Credit"), QStringLiteral("0.00")}}}}},
            date);
    }

    bool disposed = false;

private:
    // The order matters: the call is recorded even when it fails, and the hook runs before the
    // failure is looked at, so it can set or clear the failure for the very call it interrupts.
    static void answer(const QString& call) {
        calls.append(call);
        if (beforeAnswer)
            beforeAnswer();
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace testing
