#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCborArray>
#include <QCborMap>
#include <QStringList>

#include "data/practice/accounting_gateway.h"
#include "models/accounting/accounting_fields.h"

namespace testing {

// What a test tells the stub gateways of one factory and reads back from them.
struct GatewayScript {
    // Each call as "operation arguments", in order.
    QStringList calls;
    // Runs before each answer (after the call is recorded).
    std::function<void()> beforeAnswer;
    // Thrown by every operation once set.
    std::exception_ptr failure;
    // What a tax slips request answers.
    QCborValue taxSlipsAnswer = QCborValue(nullptr);
};

// An accounting gateway for tests. Without a script every operation fails loudly, so a test that
// overrides the ones it reaches sees any other use; with a script each operation records itself
// there and answers a small fixed value.
class StubAccountingGateway : public app::AccountingGateway {
public:
    explicit StubAccountingGateway(std::shared_ptr<GatewayScript> script = nullptr)
        : m_script(std::move(script)) {}

    // A factory whose gateways share the script.
    static app::AccountingGateway::Factory factory(std::shared_ptr<GatewayScript> script) {
        return [script](std::unique_ptr<app::ApiClient>, app::ApiClient&, const QString&) {
            return std::make_unique<StubAccountingGateway>(script);
        };
    }

    QCoro::Task<QCborValue> taxSlipsRequest(QString clientId, QString method, QString path, bool,
                                            std::optional<QCborValue>,
                                            std::optional<app::QueryItems>) override {
        answer(QStringLiteral("taxSlips ") + clientId + u' ' + method + u' ' + path);
        co_return m_script->taxSlipsAnswer;
    }
    void dispose() override { disposed = true; }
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
    // Records the call, or fails when there is no script: the test did not mean to reach it.
    void answer(const QString& call) const {
        if (!m_script)
            throw std::logic_error("This test does not use this operation.");
        m_script->calls.append(call);
        if (m_script->beforeAnswer)
            m_script->beforeAnswer();
        if (m_script->failure)
            std::rethrow_exception(m_script->failure);
    }

    std::shared_ptr<GatewayScript> m_script;
};

} // namespace testing
