#include <memory>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "models/accounting/general_ledger_csv_export.h"
#include "support/accounting_fixture.h"
#include "support/test_windows.h"
#include "ui/workspace/accounting/general_ledger_model.h"
#include "ui/workspace/accounting/general_ledger_page.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::paintFrame;
using bench::peakMemory;

namespace {

constexpr int heldRows = 50000;

} // namespace

// The general ledger page holding 50,000 rows of one account, loaded as 250 pages of 200 from
// the fake accounting service the way the page loads any ledger: its first frame, one more page
// appended, sorts by an amount and by a text, and the CSV of all of them.
class GeneralLedgerBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_fixture = std::make_unique<testing::AccountingFixture>();
        m_fixture->accounting.apiKeys.insert(u"key-1"_s, QString());
        m_fixture->link(u"c1"_s, u"key-1"_s);
        m_fixture->accounting.ledger.accounts = 1;
        m_fixture->accounting.ledger.rowsPerAccount = heldRows - 1;

        m_engine = testing::makeTestEngine();
        m_page = new GeneralLedgerPage(&m_fixture->controller(), u"c1"_s);
        m_engine->setContent(m_page);
        QWidget* root = m_engine->rootView();
        bench::showThemed(*root, {1200, 900});
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QVERIFY(QTest::qWaitFor(
            [this] {
                const auto* state = m_page->state();
                return state && !state->loadingAccounts && !state->loadingLedger;
            },
            120000));
        QCOMPARE(m_page->model()->rowCount(), heldRows);
        QVERIFY(!m_page->state()->error);
        qInfo("peak memory with %d rows held: %s", heldRows, qPrintable(peakMemory()));
    }

    void cleanupTestCase() {
        qInfo("peak memory at the end: %s", qPrintable(peakMemory()));
        m_engine.reset();
        m_fixture.reset();
    }

    // Shown again from hidden: everything laid out and painted afresh over the held rows.
    void showAndFirstPaint() {
        QWidget* root = m_engine->rootView();
        QBENCHMARK {
            root->hide();
            root->show();
            paintFrame(root);
        }
        QCOMPARE(m_page->table()->rowHeight(0), 60);
    }

    void sortByDebit() {
        QBENCHMARK {
            m_page->sort(LedgerColumn::debit);
        }
        paintFrame(m_engine->rootView());
    }

    void sortByDescription() {
        QBENCHMARK {
            m_page->sort(LedgerColumn::description);
        }
        paintFrame(m_engine->rootView());
    }

    void csvOfAllRows() {
        const QList<LedgerItem>& rows = m_page->model()->rows();
        QList<LedgerPage> pages;
        for (qsizetype start = 0; start < qsizetype(heldRows); start += 200) {
            LedgerPage page = *m_page->state()->firstPage;
            page.items = rows.mid(start, 200);
            pages.append(page);
        }
        qsizetype size = 0;
        QBENCHMARK {
            GeneralLedgerCsvExport csv(false);
            for (const LedgerPage& page : std::as_const(pages))
                csv.addPage(page);
            size = csv.bytes().size();
        }
        qInfo("CSV of %d rows: %lld bytes", heldRows, qlonglong(size));
    }

    // One more page of 200 rows on 50,000: rows inserted into the model under the shown view.
    void appendOnePage() {
        QList<LedgerItem> page = m_page->model()->rows().mid(1, 200);
        for (LedgerItem& item : page)
            item.key += u"-again"_s;
        QBENCHMARK_ONCE {
            m_page->model()->append(page);
            paintFrame(m_engine->rootView());
        }
    }

private:
    std::unique_ptr<testing::AccountingFixture> m_fixture;
    std::unique_ptr<engine::Engine> m_engine;
    GeneralLedgerPage* m_page = nullptr;
};

QP_BENCH_MAIN(GeneralLedgerBench)
#include "bench_general_ledger.moc"
