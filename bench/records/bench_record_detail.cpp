// The detail of a work with 1,000 tasks: opening it, and bringing it up to date after a
// notification.

#include <cstdio>

#include <QApplication>
#include <QCborArray>
#include <QElapsedTimer>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/memory_secure_storage.h"
#include "ui/workspace/records/record_detail.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::settle;

namespace {

constexpr int taskCount = 1000;

// Every task of the given generation, or only the task at `only` of it and the others of the first.
QCborMap snapshotOf(const QCborMap& base, int generation, int only = -1) {
    QCborMap client;
    client.insert(u"Oid"_s, 1);
    client.insert(u"CompanyName"_s, u"Bloom Ltd."_s);
    QCborMap work;
    work.insert(u"Oid"_s, 1);
    work.insert(u"Title"_s, u"Year end"_s);
    work.insert(u"Status"_s, u"InProgress"_s);
    work.insert(u"Client"_s, client);
    QCborArray tasks;
    QCborArray listed;
    // The loop overwrites generation for each task, so the requested one is kept here. With
    // generation 1 and only at 500, task 500 gets generation 1 and the other 999 get 0; with only
    // at -1 they all get 1.
    const int all = generation;
    for (int i = 0; i < taskCount; ++i) {
        generation = only < 0 || i == only ? all : 0;
        QCborMap task;
        task.insert(u"Oid"_s, 100 + i);
        task.insert(u"Subject"_s, u"Task %1 of the year end, generation %2"_s.arg(i).arg(generation));
        // A new generation changes the subject, status and assignee name but no key: task 500 goes
        // from status 500 % 7 = 3 to 501 % 7 = 4 and from Member 0 to Member 1, still under Oid
        // 600 and assignee u-0.
        task.insert(u"Status"_s, (i + generation) % 7);
        // 37 shares no factor with 1,000, so each position from 0 to 999 occurs once, in an order
        // unlike the array's: task 27 is at 999 and task 28 at 36.
        task.insert(u"Position"_s, (i * 37) % taskCount);
        QCborMap workRef;
        workRef.insert(u"Oid"_s, 1);
        workRef.insert(u"Title"_s, u"Year end"_s);
        task.insert(u"Work"_s, workRef);
        QCborMap assignee;
        assignee.insert(u"Oid"_s, u"u-%1"_s.arg(i % 5));
        assignee.insert(u"FirstName"_s, u"Member %1"_s.arg((i + generation) % 5));
        task.insert(u"AssignedTo"_s, assignee);
        tasks.append(task);
        QCborMap ref;
        ref.insert(u"Oid"_s, 100 + i);
        listed.append(ref);
    }
    work.insert(u"Tasks"_s, listed);
    QCborMap records;
    records.insert(u"client"_s, QCborArray{client});
    records.insert(u"work"_s, QCborArray{work});
    records.insert(u"task"_s, tasks);
    records.insert(u"invoice"_s, QCborArray());
    QCborMap snapshot = base;
    snapshot.insert(u"records"_s, records);
    return snapshot;
}

} // namespace

class RecordDetailBench : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order of declaration: the window with any detail still in
    // it, then the controller, the auth controller it was built from, and last the storage given
    // to that.
    testing::MemorySecureStorage m_storage;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<PracticeController> m_controller;
    std::unique_ptr<QWidget> m_window;
    QCborMap m_snapshots[2];
    QCborMap m_oneChanged;

    // The result of find() is dereferenced at once, so a snapshot holding work 1 has to be applied
    // first, as initTestCase does. The window is the parent, but callers delete the detail
    // themselves so that it takes no part in later measurements.
    RecordDetail* openDetail() {
        RecordDetailOptions options;
        options.embedded = true;
        auto* detail = new RecordDetail(m_controller.get(), *m_controller->find(RecordKind::work, u"1"_s),
                                        options, m_window.get());
        detail->setGeometry(0, 0, 430, 880);
        detail->show();
        return detail;
    }

private Q_SLOTS:
    void initTestCase() {
        m_auth = bench::demoAuth(m_storage);
        m_controller = std::make_unique<PracticeController>(*m_auth);
        const QCborMap base = m_controller->windowSnapshot();
        m_snapshots[0] = snapshotOf(base, 0);
        m_snapshots[1] = snapshotOf(base, 1);
        m_oneChanged = snapshotOf(base, 1, taskCount / 2);
        m_controller->applyWindowSnapshot(m_snapshots[0]);
        m_window = std::make_unique<QWidget>();
        bench::showThemed(*m_window, {1280, 900});
        settle();
    }

    void openWith1000Tasks() {
        QElapsedTimer timer;
        for (int round = 0; round < 3; ++round) {
            timer.start();
            RecordDetail* detail = openDetail();
            const qint64 built = timer.nsecsElapsed();
            settle();
            detail->repaint();
            std::printf("open a work of 1,000 tasks: built %.1f ms, laid out and painted %.1f ms\n",
                        built / 1e6, (timer.nsecsElapsed() - built) / 1e6);
            delete detail;
            settle();
        }
    }

    void renderAfterANotification() {
        RecordDetail* detail = openDetail();
        settle();
        int generation = 0;
        QElapsedTimer timer;
        qint64 render = 0;
        qint64 withLayout = 0;
        constexpr int rounds = 20;
        for (int i = 0; i < rounds; ++i) {
            // Blocked signals keep what applying emits from reaching the detail, so its render
            // runs on the emit under the timer and the cost of applying stays out. Snapshot 0 is
            // held at the start and ++generation begins at 1, so each round brings in the other
            // snapshot.
            m_controller->blockSignals(true);
            m_controller->applyWindowSnapshot(m_snapshots[++generation % 2]);
            m_controller->blockSignals(false);
            timer.start();
            Q_EMIT m_controller->changed();
            render += timer.nsecsElapsed();
            settle();
            detail->repaint();
            withLayout += timer.nsecsElapsed();
        }
        std::printf("notification, 1,000 tasks: render %.2f ms, with layout and paint %.2f ms\n",
                    double(render) / rounds / 1e6, double(withLayout) / rounds / 1e6);
        // The usual notification: one task of the thousand changed.
        render = 0;
        withLayout = 0;
        for (int i = 0; i < rounds; ++i) {
            m_controller->blockSignals(true);
            // The 20 rounds above, an even number, left snapshot 0 applied, so m_oneChanged
            // differs from the held state in task 500 alone, and the odd rounds put that back.
            // After an odd number the first round would change the other 999 tasks instead.
            m_controller->applyWindowSnapshot(i % 2 ? m_snapshots[0] : m_oneChanged);
            m_controller->blockSignals(false);
            timer.start();
            Q_EMIT m_controller->changed();
            render += timer.nsecsElapsed();
            settle();
            detail->repaint();
            withLayout += timer.nsecsElapsed();
        }
        std::printf(
            "notification, one task of 1,000 changed: render %.2f ms, with layout and paint %.2f ms\n",
            double(render) / rounds / 1e6, double(withLayout) / rounds / 1e6);
        // Signals are live here and the detail is still open, so whatever it does directly on them
        // counts along with the applying. No event loop turn is taken, which leaves posted layouts
        // and paints out.
        QBENCHMARK {
            m_controller->applyWindowSnapshot(m_snapshots[++generation % 2]);
        }
        delete detail;
    }
};

QP_BENCH_MAIN(RecordDetailBench)
#include "bench_record_detail.moc"
