#pragma once

#include <stdexcept>

#include "data/practice/accounting_gateway.h"

namespace testing {

// A gateway for tests that reach only some of its operations; the others fail loudly.
class StubAccountingGateway : public app::AccountingGateway {
public:
    QCoro::Task<app::LedgerPage> ledger(QString, app::LedgerQuery) override { unused(); }
    QCoro::Task<QList<app::LedgerAccount>> accounts(QString) override { unused(); }
    QCoro::Task<QList<app::AccountingSalesTax>> salesTaxes(QString) override { unused(); }
    QCoro::Task<QByteArray> report(QString, app::AccountingReport, QDate, QDate, std::optional<qint64>,
                                   app::AccountingExportFormat) override {
        unused();
    }
    QCoro::Task<> saveApiKey(QString, QString) override { unused(); }
    QCoro::Task<app::ClientAccountingStatus> status(QString) override { unused(); }
    QCoro::Task<app::TrialBalanceDraft> trialBalance(QString, QDate) override { unused(); }

private:
    [[noreturn]] static void unused() { throw std::logic_error("This test does not use this operation."); }
};

} // namespace testing
