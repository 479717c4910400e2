// The receive payment dialog of a client with 1,000 outstanding invoices among 10,000: its first
// paint, a keystroke in "Amount received", "Allocate oldest first" and a controller notification
// that lists the invoices again.

#include <cstdio>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/memory_secure_storage.h"
#include "ui/workspace/billing/allocation_section.h"
#include "ui/workspace/billing/receive_payment_dialog.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::settle;

namespace {

// A tenth of these are the paying client's, which is the 1,000 that the cases below compare with;
// changing the count means changing those checks too.
constexpr int invoiceCount = 10000;
// Shared by invoice() and snapshotOf(), so each invoice refers to a client that is in the
// snapshot.
constexpr int clientCount = 500;
constexpr int payingClient = 1;

// Shaped as the practice service sends an invoice: its selected members, then the expanded client,
// currency and lines. Every tenth belongs to the paying client and is outstanding; of the others
// about one in five is.
QCborMap invoice(int i, int generation) {
    const bool paying = i % 10 == 0;
    // The others run from 2 to 500 and so never hit the paying client: i = 498 gives 500, i = 499
    // starts again at 2.
    const int client = paying ? payingClient : 2 + i % (clientCount - 1);
    // The second test picks numbers ending in 1 or 6, none of which are the paying client's: 2,000
    // of the other 9,000.
    const bool outstanding = paying || i % 5 == 1;
    QCborMap row;
    row.insert(u"Oid"_s, i + 1);
    row.insert(u"InvoiceNo"_s, 1000 + i);
    row.insert(u"Description"_s, u"Year-end accounts and returns, part %1"_s.arg(i));
    row.insert(u"Status"_s, outstanding ? u"Sent"_s : u"Paid"_s);
    row.insert(u"Date"_s, u"2024-12-01T00:00:00Z"_s);
    // Due dates spread so that sorting has work to do; a few without one.
    if (i % 97 != 0)
        row.insert(u"DueDate"_s, QString(QDate(2025, 1, 1).addDays((i * 7919) % 700).toString(Qt::ISODate) +
                                         u"T00:00:00"_s));
    row.insert(u"GrandTotal"_s, 1250.75);
    // The generation moves each outstanding amount by a cent, 100.00 to 100.01 for i = 0, so the
    // two snapshots really differ while listing the same invoices. For the paying client i % 50 is
    // 0, 10, 20, 30 or 40, which averages 120 and makes 120,000 over its 1,000 invoices in
    // generation 0.
    row.insert(u"DueAmount"_s, outstanding ? 100.0 + (i % 50) + generation * 0.01 : 0.0);
    row.insert(u"ReceivedPayment"_s, outstanding ? 0.0 : 1250.75);
    row.insert(u"TotalAmount"_s, 1100.0);
    row.insert(u"TotalTax"_s, 150.75);
    QCborMap clientRef;
    clientRef.insert(u"Oid"_s, client);
    clientRef.insert(u"CompanyName"_s, u"Client %1 Ltd."_s.arg(client));
    row.insert(u"Client"_s, clientRef);
    QCborMap currency;
    currency.insert(u"CurrencyName"_s, u"CAD"_s);
    row.insert(u"Currency"_s, currency);
    QCborArray details;
    QCborMap detail;
    detail.insert(u"Oid"_s, i + 1);
    detail.insert(u"Amount"_s, 1100.0);
    detail.insert(u"TaxAmount"_s, 150.75);
    detail.insert(u"TotalAmount"_s, 1250.75);
    details.append(detail);
    row.insert(u"Details"_s, details);
    return row;
}

// A complete controller snapshot, with empty lists for the kinds the dialog's cases do not fill
// and both loading flags off, so it reads as a finished load.
QCborMap snapshotOf(int generation) {
    QCborArray clients;
    for (int c = 1; c <= clientCount; ++c) {
        QCborMap client;
        client.insert(u"Oid"_s, c);
        client.insert(u"CompanyName"_s, u"Client %1 Ltd."_s.arg(c));
        QCborMap currency;
        currency.insert(u"CurrencyName"_s, u"CAD"_s);
        client.insert(u"Currency"_s, currency);
        clients.append(client);
    }
    QCborArray invoices;
    for (int i = 0; i < invoiceCount; ++i)
        invoices.append(invoice(i, generation));
    QCborMap records;
    records.insert(u"client"_s, clients);
    records.insert(u"work"_s, QCborArray());
    records.insert(u"task"_s, QCborArray());
    records.insert(u"invoice"_s, invoices);
    QCborMap snapshot;
    snapshot.insert(u"records"_s, records);
    snapshot.insert(u"members"_s, QCborArray());
    snapshot.insert(u"errors"_s, QCborMap());
    snapshot.insert(u"pending"_s, QCborArray());
    snapshot.insert(u"loading"_s, false);
    snapshot.insert(u"refreshing"_s, false);
    return snapshot;
}

} // namespace

// Each case opens its own dialog over the shared window and controller and deletes it at the end.
// The cases that measure notifications swap between two snapshots prepared in advance, so that
// each swap brings changed invoices.
class ReceivePaymentBench : public QObject {
    Q_OBJECT

private:
    testing::MemorySecureStorage m_storage;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PracticeController> m_controller;
    std::unique_ptr<QWidget> m_window;
    QCborMap m_snapshots[2];
    std::optional<PracticeRecord> m_invoice;

    // Returns with the dialog open, for the case to drive and delete. It needs m_invoice, which
    // initTestCase sets.
    ReceivePaymentDialog* openDialog() {
        ReceivePaymentArguments arguments;
        arguments.invoice = m_invoice;
        auto* dialog = new ReceivePaymentDialog(m_window.get(), m_controller.get(), arguments);
        dialog->open();
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() {
        m_auth = bench::demoAuth(m_storage);
        m_controller = std::make_unique<PracticeController>(*m_auth);
        // Built once here, so the loops below pay for applying a snapshot and not for making it.
        m_snapshots[0] = snapshotOf(0);
        m_snapshots[1] = snapshotOf(1);
        m_controller->applyWindowSnapshot(m_snapshots[0]);
        // Oid 1 is the invoice of i = 0, which belongs to the paying client. It can be found just
        // after the snapshot has been applied.
        m_invoice = m_controller->find(RecordKind::invoice, u"1"_s);
        QVERIFY(m_invoice);
        m_window = std::make_unique<QWidget>();
        bench::showThemed(*m_window, {1280, 900});
        settle();
    }

    void firstPaint() {
        QBENCHMARK {
            ReceivePaymentDialog* dialog = openDialog();
            settle();
            dialog->repaint();
            delete dialog;
        }
        // The benchmark above gives one figure that includes deleting the dialog; this single pass
        // splits the opening into its stages.
        QElapsedTimer timer;
        timer.start();
        ReceivePaymentDialog* dialog = openDialog();
        const qint64 built = timer.nsecsElapsed();
        settle();
        const qint64 laidOut = timer.nsecsElapsed();
        dialog->repaint();
        std::printf("first paint: built and loaded %.1f ms, laid out %.1f ms, painted %.1f ms\n", built / 1e6,
                    (laidOut - built) / 1e6, (timer.nsecsElapsed() - laidOut) / 1e6);
        QCOMPARE(dialog->state().invoices().size(), 1000);
        QVERIFY(!dialog->state().loading);
        // Shows how many of the listed invoices got a row, to compare with the 1,000 listed.
        std::printf("rows built for 1,000 listed invoices: %d\n",
                    int(dialog->allocationSection()->rows()->builtRows().size()));
        delete dialog;
    }

    void keystrokeInAmountReceived() {
        ReceivePaymentDialog* dialog = openDialog();
        settle();
        auto* amount = dialog->findChild<QLineEdit*>(u"payment-amount"_s);
        amount->setFocus();
        // Moves the cursor to the end without selecting, so the 5 is appended and Backspace
        // removes just that digit.
        amount->end(false);
        int stroke = 0;
        QBENCHMARK {
            // Typed and taken back in turn, so the text stays short.
            QTest::keyClick(amount, stroke++ % 2 ? Qt::Key_Backspace : Qt::Key_5);
            settle();
        }
        delete dialog;
    }

    void allocateOldestFirst() {
        ReceivePaymentDialog* dialog = openDialog();
        settle();
        auto* amount = dialog->findChild<QLineEdit*>(u"payment-amount"_s);
        QPushButton* allocate = dialog->allocationSection()->allocateButton();
        // Round 0 enters 1,000,000, far more than the 120,000 outstanding; round 1 enters 60,000,
        // half of it. Switching between them makes the allocation change each time.
        int round = 0;
        QBENCHMARK {
            // All thousand invoices, then about half of them, in turn.
            amount->setFocus();
            amount->selectAll();
            QTest::keyClicks(amount, round++ % 2 ? u"60000"_s : u"1000000"_s);
            QTest::mouseClick(allocate, Qt::LeftButton);
            settle();
        }
        delete dialog;
    }

    // The baseline for the next case: the same swap with no dialog listening, so the difference
    // between the two is the dialog's share.
    void notificationAlone() {
        int generation = 0;
        QBENCHMARK {
            m_controller->applyWindowSnapshot(m_snapshots[++generation % 2]);
            settle();
        }
    }

    void notificationWithTheDialogOpen() {
        ReceivePaymentDialog* dialog = openDialog();
        settle();
        int generation = 0;
        QBENCHMARK {
            m_controller->applyWindowSnapshot(m_snapshots[++generation % 2]);
            settle();
        }
        // Still 1,000, as the generations differ in amounts and not in which invoices are
        // outstanding.
        QCOMPARE(dialog->state().invoices().size(), 1000);
        delete dialog;
    }

    void relistingInTheDialog() {
        // The dialog's part of a notification alone: the invoices change, the controller notifies.
        ReceivePaymentDialog* dialog = openDialog();
        settle();
        QCborMap snapshots[2] = {m_snapshots[0], m_snapshots[1]};
        int generation = 0;
        QElapsedTimer timer;
        qint64 total = 0;
        constexpr int rounds = 30;
        for (int i = 0; i < rounds; ++i) {
            // With signals blocked the dialog does not hear of the new snapshot while it is
            // applied. They must be unblocked before changed() is emitted by hand, or that signal
            // would be lost too.
            m_controller->blockSignals(true);
            m_controller->applyWindowSnapshot(snapshots[++generation % 2]);
            m_controller->blockSignals(false);
            // Started after the snapshot is applied, so the controller's own work stays out of the
            // figure.
            timer.start();
            Q_EMIT m_controller->changed();
            settle();
            total += timer.nsecsElapsed();
        }
        std::printf("re-listing on a notification (dialog only): %.2f ms\n", double(total) / rounds / 1e6);
        qint64 listing = 0;
        for (int i = 0; i < rounds; ++i) {
            m_controller->blockSignals(true);
            m_controller->applyWindowSnapshot(snapshots[++generation % 2]);
            m_controller->blockSignals(false);
            timer.start();
            // Called directly, to time the listing without the rest of the dialog's reaction.
            dialog->state().sync();
            listing += timer.nsecsElapsed();
            // Outside the timed part: lets the dialog catch up, so the next round starts from a
            // settled state.
            Q_EMIT m_controller->changed();
            settle();
        }
        std::printf("of which listing and sorting: %.2f ms\n", double(listing) / rounds / 1e6);
        QCOMPARE(dialog->state().invoices().size(), 1000);
        delete dialog;
    }

    // The window goes first, with whatever it still holds, while the controller is alive. The
    // controller is disposed of before it is destroyed, and the auth controller it was built on
    // goes last.
    void cleanupTestCase() {
        m_window.reset();
        m_controller->dispose();
        m_controller.reset();
        m_auth.reset();
    }
};

QP_BENCH_MAIN(ReceivePaymentBench)
#include "bench_receive_payment.moc"
