/*
 * Times how long the dashboard, calendar and settings pages take to rebuild and repaint over
 * 10,000 generated records of each kind. The setup prepares two pairs of snapshots: one pair built
 * separately from end to end, the other sharing all but one record per kind. The benchmarks apply
 * a pair by turns to one shared controller, which passes the change on to the page, or they call
 * the page directly. The clock is pinned, so the same records are due or overdue on every run.
 */
#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "core/json_text.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/workspace/calendar/calendar_page.h"
#include "ui/workspace/settings/settings_page.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::clientRef;
using bench::currency;

namespace {

constexpr int perKind = 10000;
const QDateTime pinnedNow(QDate(2026, 3, 9), QTime(10, 30));

// An offset of 159 is the pinned day, 2026-03-09. Offsets from 0 to 299 run from 2025-10-01 to
// 2026-07-27, so records fall on both sides of it.
QString dayText(int offset, const QString& time) {
    return QDate(2025, 10, 1).addDays(offset).toString(Qt::ISODate) + time;
}

// 10,000 records of each kind, due and issued over the months around the pinned day; `round`
// changes every title, so each snapshot replaces every held list.
QCborMap snapshotOf(PracticeController& controller, int round) {
    QCborArray clients;
    QCborArray works;
    QCborArray tasks;
    QCborArray invoices;
    const QStringList codes{u"CAD"_s, u"USD"_s, u"EUR"_s};
    const QString suffix = u" r"_s + QString::number(round);
    // Counting from 1 leaves no record with an Oid of 0.
    for (int i = 1; i <= perKind; ++i) {
        QCborMap client = clientRef(i);
        client.insert(u"Status"_s, i % 7 == 0 ? u"Inactive"_s : u"Active"_s);
        // The remainder is always a valid index into the three codes: record 1 gets USD, 2 gets
        // EUR and 3 gets CAD.
        client.insert(u"Currency"_s, currency(codes.at(i % 3)));
        clients.append(client);

        QCborMap work;
        work.insert(u"Oid"_s, i);
        work.insert(u"Title"_s, QString(u"Year end "_s + QString::number(i) + suffix));
        work.insert(u"Status"_s, i % 3 == 0 ? u"Completed"_s : u"InProgress"_s);
        work.insert(u"DueDate"_s, dayText(i % 300, u"T00:00:00Z"_s));
        work.insert(u"Client"_s, clientRef(i));
        works.append(work);

        QCborMap task;
        task.insert(u"Oid"_s, i);
        task.insert(u"Subject"_s, QString(u"Reconcile bank "_s + QString::number(i) + suffix));
        // A task's status is a number, here 0 to 3, where the other kinds hold text. savedOne()
        // keeps to the same split.
        task.insert(u"Status"_s, i % 4);
        task.insert(u"DueDate"_s, dayText(i % 300, u"T09:00:00Z"_s));
        task.insert(u"Client"_s, clientRef(i));
        tasks.append(task);

        QCborMap invoice;
        invoice.insert(u"Oid"_s, i);
        invoice.insert(u"InvoiceNo"_s, 1000 + i);
        // Spreads the invoices over the clients out of order: invoice 1 goes to client 8, invoice
        // 2 to client 15. As 7 and 10,000 have no common factor, each client gets exactly one, and
        // the added 1 keeps the number within 1 to 10,000.
        invoice.insert(u"Client"_s, clientRef(((i * 7) % perKind) + 1));
        invoice.insert(u"Status"_s, i % 5 == 0 ? u"Draft"_s : u"Sent"_s);
        invoice.insert(u"DueAmount"_s, double(i % 900) + 0.5);
        invoice.insert(u"GrandTotal"_s, double(i % 900) + 100.5);
        invoice.insert(u"ReceivedPayment"_s, double(i % 100));
        invoice.insert(u"Date"_s, dayText(i % 365, u"T00:00:00Z"_s));
        // The shift of 30 days puts due dates between 2025-10-31 and 2026-08-26.
        invoice.insert(u"DueDate"_s, dayText(i % 300 + 30, u"T00:00:00Z"_s));
        invoice.insert(u"Currency"_s, currency(codes.at(i % 3)));
        invoices.append(invoice);
    }
    return bench::heldSnapshot(controller, clients, works, tasks, invoices);
}

// The snapshot with one record of each kind changed, as a notification after a save hands it: every
// other record is still the very tree held before.
QCborMap savedOne(const QCborMap& snapshot) {
    // Qt's containers copy on write, so the edits below leave the given snapshot as it was and
    // untouched records stay shared with it.
    QCborMap records = snapshot.value(u"records"_s).toMap();
    for (RecordKind kind : allRecordKinds) {
        QCborArray list = records.value(name(kind)).toArray();
        // The middle of 10,000 records is index 5000, the same place initTestCase() checks with
        // perKind / 2.
        const qsizetype at = list.size() / 2;
        QCborMap record = list.at(at).toMap();
        record.insert(u"Status"_s, kind == RecordKind::task ? QCborValue(1) : QCborValue(u"Completed"_s));
        list[at] = record;
        records.insert(name(kind), list);
    }
    QCborMap saved = snapshot;
    saved.insert(u"records"_s, records);
    return saved;
}

// Handles the events queued by showing the page now, so that they don't fall into the timed loop
// that follows.
template <class Page> void show(Page& page) {
    bench::showThemed(page, {1280, 860});
    QCoreApplication::processEvents();
}

} // namespace

// What one rebuild costs over 10,000 records of each kind: render() from held lists, and a
// controller notification with new lists (the derived index rebuilt first).
class OverviewBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fixture comes first: the pin is made on its clock and the snapshots need its controller.
    void initTestCase() {
        m_practice = std::make_unique<testing::PracticeFixture>(testing::PracticeFixture::Mode::demo);
        m_clock = std::make_unique<testing::ClockPin>(m_practice->auth->services().clock, pinnedNow);
        for (int round = 0; round < 2; ++round)
            m_snapshots << snapshotOf(*m_practice->controller, round);
        // The first entry is the full snapshot itself and the second is derived from it, which is
        // what lets the two share their records.
        m_saved = {m_snapshots.first(), savedOne(m_snapshots.first())};
        PracticeController& controller = *m_practice->controller;
        controller.applyWindowSnapshot(m_saved.first());
        // Holding this list keeps its memory in use, so the new list can't land at the same
        // address and the pointer comparison below means something.
        const QList<PracticeRecord> before = controller.records(RecordKind::work);
        controller.applyWindowSnapshot(m_saved.last());
        const QList<PracticeRecord> after = controller.records(RecordKind::work);
        // What the save case measures: new lists over the trees held before.
        QVERIFY(before.constData() != after.constData());
        // Record 0 was left alone and must be the same tree; the middle one was written again and
        // must not be.
        QVERIFY(json_text::sharesTree(before.first().json(), after.first().json()));
        QVERIFY(!json_text::sharesTree(before.at(perKind / 2).json(), after.at(perKind / 2).json()));
        controller.applyWindowSnapshot(m_snapshots.first());
    }
    // Undone in reverse order, since the pin was made on the fixture's clock.
    void cleanupTestCase() {
        m_clock.reset();
        m_practice.reset();
    }

    // The lists stay the same throughout, so this is the cost of render() and painting alone.
    void dashboardRender() {
        DashboardPage page(m_practice->controller.get(), PageActions{}, ScrollPositions());
        show(page);
        QBENCHMARK {
            page.render();
            bench::repaintNow(page);
        }
    }

    void dashboardAfterNewLists() {
        DashboardPage page(m_practice->controller.get(), PageActions{}, ScrollPositions());
        show(page);
        // Kept outside the timed block so that it counts on from pass to pass. The index goes 1,
        // 0, 1, 0, so no pass applies the snapshot that the pass before it applied.
        int round = 0;
        QBENCHMARK {
            m_practice->controller->applyWindowSnapshot(m_snapshots.at(++round % 2));
            bench::repaintNow(page);
        }
    }

    // A save's notification: new lists, but all records except one per kind on the trees held.
    void dashboardAfterSave() {
        DashboardPage page(m_practice->controller.get(), PageActions{}, ScrollPositions());
        show(page);
        int round = 0;
        QBENCHMARK {
            m_practice->controller->applyWindowSnapshot(m_saved.at(++round % 2));
            bench::repaintNow(page);
        }
    }

    // Even steps go forward and odd steps go back, so the page switches between two neighbouring
    // months however many passes Qt Test asks for.
    void calendarMonthMove() {
        CalendarPage page(m_practice->controller.get(), {}, {}, pinnedNow);
        show(page);
        int step = 0;
        QBENCHMARK {
            if (step++ % 2 == 0)
                page.showNextMonth();
            else
                page.showPreviousMonth();
            bench::repaintNow(page);
        }
    }

    void calendarAfterNewLists() {
        CalendarPage page(m_practice->controller.get(), {}, {}, pinnedNow);
        show(page);
        int round = 0;
        QBENCHMARK {
            m_practice->controller->applyWindowSnapshot(m_snapshots.at(++round % 2));
            bench::repaintNow(page);
        }
    }

    // Compare with calendarAfterNewLists(): the difference is what the page and controller gain
    // when nearly all records are the ones already held.
    void calendarAfterSave() {
        CalendarPage page(m_practice->controller.get(), {}, {}, pinnedNow);
        show(page);
        int round = 0;
        QBENCHMARK {
            m_practice->controller->applyWindowSnapshot(m_saved.at(++round % 2));
            bench::repaintNow(page);
        }
    }

    void settingsRender() {
        SettingsPage page(m_practice->controller.get(), m_practice->auth.get());
        show(page);
        QBENCHMARK {
            page.render();
            bench::repaintNow(page);
        }
    }

private:
    std::unique_ptr<testing::PracticeFixture> m_practice;
    // Declared after the fixture, so it is also destroyed first if cleanupTestCase() never ran.
    std::unique_ptr<testing::ClockPin> m_clock;
    QList<QCborMap> m_snapshots;
    QList<QCborMap> m_saved;
};

QP_BENCH_MAIN(OverviewBench)
#include "overview_bench.moc"
