// The payments page: its first paint over 100,000 payments, and a search keystroke and a filter
// change over 10,000.

#include <cstdio>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/memory_secure_storage.h"
#include "ui/components/filter_pills.h"
#include "ui/components/search_input.h"
#include "ui/workspace/billing/payments_model.h"
#include "ui/workspace/billing/payments_page.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::settle;

namespace {

// Shaped as the service sends a payment, with its client and bank expanded; a few without a date,
// spread over three currencies.
QCborMap payment(int i) {
    // Everything derives from i, so each run sees the same list. For i = 7: Oid 8, CHQ-100007, a
    // total of 107.0 with 25.0 unmatched, status 1, cleared, a cheque in USD.
    QCborMap row;
    row.insert(u"Oid"_s, i + 1);
    row.insert(u"ReferenceNo"_s, u"CHQ-%1"_s.arg(100000 + i));
    row.insert(u"TotalAmount"_s, 100.0 + i % 900);
    row.insert(u"UnmatchedAmount"_s, i % 7 == 0 ? 25.0 : 0.0);
    row.insert(u"Status"_s, i % 7 == 0 ? 1 : 0);
    row.insert(u"Cleared"_s, i % 3 != 0);
    row.insert(u"PaymentType"_s, i % 2 ? u"Cheque"_s : u"EFT"_s);
    // Payments 0, 101, 202 and so on have no date. The factor shares no divisor with 900, so
    // neighbours land far apart and the list arrives unsorted: i = 1 gives day 719, i = 2 day 538.
    // The product fits an int up to i of about 271,000.
    if (i % 101 != 0)
        row.insert(u"EventDate"_s, QString(QDate(2024, 1, 1).addDays((i * 7919) % 900).toString(Qt::ISODate) +
                                           u"T00:00:00Z"_s));
    const char* currencies[] = {"CAD", "USD", "EUR"};
    QCborMap currency;
    currency.insert(u"CurrencyName"_s, QString::fromLatin1(currencies[i % 3]));
    QCborMap client;
    client.insert(u"Oid"_s, 1 + i % 500);
    client.insert(u"CompanyName"_s, u"Client %1 Ltd."_s.arg(1 + i % 500));
    client.insert(u"Currency"_s, currency);
    row.insert(u"Client"_s, client);
    QCborMap bank;
    bank.insert(u"Oid"_s, 1 + i % 4);
    bank.insert(u"AccountName"_s, u"Operating %1"_s.arg(1 + i % 4));
    bank.insert(u"Currency"_s, currency);
    row.insert(u"Bank"_s, bank);
    return row;
}

// Starts from a copy of the base, so the rest of the controller's state survives and just the
// payments are replaced.
QCborMap snapshotWith(const QCborMap& base, int count) {
    QCborArray payments;
    for (int i = 0; i < count; ++i)
        payments.append(payment(i));
    QCborMap snapshot = base;
    snapshot.insert(u"payments"_s, payments);
    snapshot.insert(u"paymentsLoaded"_s, true);
    return snapshot;
}

} // namespace

// One controller and one window serve all cases; each case fills in its payments, opens a page and
// deletes it before it ends. The members are declared so that destruction runs backwards: the
// window goes before the controller its pages point to, then the auth controller, then the
// storage.
class PaymentsPageBench : public QObject {
    Q_OBJECT

private:
    testing::MemorySecureStorage m_storage;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PracticeController> m_controller;
    std::unique_ptr<QWidget> m_window;

    // The caller deletes the page, which also takes it out of the window's layout.
    PaymentsPage* openPage() {
        auto* page = new PaymentsPage(m_controller.get(), {}, m_window.get());
        m_window->layout()->addWidget(page);
        page->show();
        return page;
    }
    void hold(int count) {
        m_controller->applyWindowSnapshot(snapshotWith(m_controller->windowSnapshot(), count));
    }

private Q_SLOTS:
    void initTestCase() {
        m_auth = bench::demoAuth(m_storage);
        m_controller = std::make_unique<PracticeController>(*m_auth);
        m_window = std::make_unique<QWidget>();
        // The layout installs itself on the window; openPage relies on it being there.
        new QVBoxLayout(m_window.get());
        bench::showThemed(*m_window, {1280, 900});
        settle();
    }

    void firstPaintOf100000() {
        QElapsedTimer timer;
        // What the arrival of the list costs, before any page shows it.
        const QCborMap arriving = snapshotWith(m_controller->windowSnapshot(), 100000);
        // Started after the snapshot is built, so just applying it is measured.
        timer.start();
        m_controller->applyWindowSnapshot(arriving);
        std::printf("100,000 payments arrive (a snapshot applied): %.1f ms\n", timer.nsecsElapsed() / 1e6);
        // The page asks for the payments after its first frame; demo mode answers at once.
        qint64 best = -1;
        for (int round = 0; round < 5; ++round) {
            timer.start();
            PaymentsPage* page = openPage();
            // Both readings count from the same start, so "painted" includes "built".
            const qint64 built = timer.nsecsElapsed();
            // repaint() paints before it returns, unlike update(), so the next reading covers the
            // whole frame.
            m_window->repaint();
            const qint64 painted = timer.nsecsElapsed();
            if (best < 0 || painted < best)
                best = painted;
            std::printf("first paint, 100,000 payments: built %.1f ms, painted %.1f ms (table: %s)\n",
                        built / 1e6, painted / 1e6, page->showsTable() ? "yes" : "no");
            delete page;
            settle();
            // Puts the large list back for the next round, outside the timed part, in case the
            // page's own request replaced it.
            hold(100000);
        }
        std::printf("first paint, best of 5: %.1f ms\n", best / 1e6);
    }

    void searchKeystrokeOver10000() {
        hold(10000);
        PaymentsPage* page = openPage();
        settle();
        auto* search = page->findChild<SearchInput*>();
        search->setFocus();
        // The reference numbers of 10,000 payments run from CHQ-100000 to CHQ-109999, so they all
        // share this prefix; 1,000 of them go on with a 5.
        QTest::keyClicks(search, u"chq-10"_s);
        settle();
        int stroke = 0;
        QElapsedTimer timer;
        qint64 total = 0;
        constexpr int rounds = 40;
        for (int i = 0; i < rounds; ++i) {
            timer.start();
            // Even strokes type the 5 and odd ones remove it, so the text never grows. The count
            // carries on into the benchmark below, which keeps the turns in step and leaves out
            // the repaint.
            QTest::keyClick(search, stroke++ % 2 ? Qt::Key_Backspace : Qt::Key_5);
            m_window->repaint();
            total += timer.nsecsElapsed();
        }
        std::printf("search keystroke over 10,000 (with repaint): %.2f ms\n", double(total) / rounds / 1e6);
        QBENCHMARK {
            QTest::keyClick(search, stroke++ % 2 ? Qt::Key_Backspace : Qt::Key_5);
        }
        delete page;
        settle();
    }

    void filterChangeOver10000() {
        hold(10000);
        PaymentsPage* page = openPage();
        settle();
        int filter = 0;
        QElapsedTimer timer;
        qint64 total = 0;
        constexpr int rounds = 40;
        for (int i = 0; i < rounds; ++i) {
            timer.start();
            // Runs through 1, 2, 3, 0, so no two calls in a row ask for the same filter. The
            // benchmark below goes on from the same count.
            page->setFilter(++filter % 4);
            m_window->repaint();
            total += timer.nsecsElapsed();
        }
        std::printf("filter change over 10,000 (with repaint): %.2f ms\n", double(total) / rounds / 1e6);
        QBENCHMARK {
            page->setFilter(++filter % 4);
        }
        delete page;
        settle();
    }
};

QP_BENCH_MAIN(PaymentsPageBench)
#include "bench_payments_page.moc"
