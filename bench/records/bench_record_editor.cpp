#include <QApplication>
#include <QCborArray>
#include <QLineEdit>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "support/cbor_builders.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::clientRef;
using testing::map;

namespace {

constexpr int perKind = 10000;
// Work 1 of client 1 is complete, with this many unbilled tasks.
constexpr int unbilledTasks = 300;

// Ten thousand records of each kind, shaped like the service's; every invoice bills one task that
// is not on work 1, so the billing queries have a full history to search.
QCborMap records() {
    QCborArray clients, works, tasks, invoices;
    for (int i = 1; i <= perKind; ++i) {
        const QString n = QString::number(i);
        clients.append(map({{u"Oid"_s, i},
                            {u"CompanyName"_s, u"Client %1 Ltd."_s.arg(n)},
                            {u"Email"_s, u"office%1@example.com"_s.arg(n)},
                            {u"Status"_s, u"Active"_s},
                            {u"Currency"_s, map({{u"CurrencyName"_s, u"CAD"_s}})}}));
        const int client = i == 1 ? 1 : (i % perKind) + 1;
        works.append(map({{u"Oid"_s, i},
                          {u"Title"_s, u"Year end %1"_s.arg(n)},
                          {u"Status"_s, QString(i == 1 ? u"Completed"_s : u"InProgress"_s)},
                          {u"DueDate"_s, u"2026-06-30T00:00:00Z"_s},
                          {u"Client"_s, clientRef(client)}}));
        const bool onFirstWork = i <= unbilledTasks;
        const int work = onFirstWork ? 1 : (i % (perKind - 1)) + 2;
        tasks.append(
            map({{u"Oid"_s, i},
                 {u"Subject"_s, u"Reconcile bank %1"_s.arg(n)},
                 {u"Status"_s, qint64(onFirstWork ? 5 : 2)},
                 {u"Priority"_s, 1},
                 {u"AllocatedBudget"_s, qint64(100 + i)},
                 {u"DueDate"_s, u"2026-05-15T00:00:00Z"_s},
                 {u"Work"_s,
                  map({{u"Oid"_s, work}, {u"Title"_s, u"Year end"_s}, {u"Client"_s, clientRef(client)}})},
                 {u"AssignedTo"_s, map({{u"Oid"_s, u"u1"_s}, {u"UserName"_s, u"ann"_s}})}}));
        const int billed = unbilledTasks + 1 + (i % (perKind - unbilledTasks));
        invoices.append(map({{u"Oid"_s, i},
                             {u"InvoiceNo"_s, i},
                             {u"Status"_s, u"Sent"_s},
                             {u"Client"_s, clientRef(client)},
                             {u"Details"_s, QCborArray{map({{u"Oid"_s, i},
                                                            {u"Amount"_s, 1100.0},
                                                            {u"Task"_s, map({{u"Oid"_s, billed}})}})}}}));
    }
    return map({{u"client"_s, clients}, {u"work"_s, works}, {u"task"_s, tasks}, {u"invoice"_s, invoices}});
}

} // namespace

class RecordEditorBench : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::PracticeFixture> m_practice;
    std::optional<testing::ClockPin> m_pin;
    QWidget m_window;
    QCborMap m_snapshot;

    PracticeController* controller() { return m_practice->controller.get(); }

    // Opens an editor as showRecordEditor does and paints it once: what the user waits for.
    RecordEditor* open(RecordKind kind, RecordEditorArguments arguments) {
        auto* editor = new RecordEditor(&m_window, controller(), kind, std::move(arguments));
        editor->open();
        editor->repaint();
        return editor;
    }

    // Editors opened inside a benchmark go when it is over, so their removal is not measured.
    static void dropLater(RecordEditor* editor) { editor->deleteLater(); }
    static void drop() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Hands the event loop what a notification or keystroke left: layouts and the repaint of what
    // changed.
    static void settle() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    void initTestCase() {
        m_practice = std::make_unique<testing::PracticeFixture>(testing::PracticeFixture::Mode::demo);
        m_pin.emplace(controller()->services().clock, QDateTime(QDate(2025, 3, 5), QTime(14, 20)));
        m_snapshot = controller()->windowSnapshot();
        m_snapshot.insert(u"records"_s, records());
        m_snapshot.insert(u"loading"_s, false);
        m_snapshot.insert(u"members"_s, QCborArray{map({{u"Oid"_s, u"u1"_s}, {u"UserName"_s, u"ann"_s}})});
        controller()->applyWindowSnapshot(m_snapshot);
        QCOMPARE(controller()->tasks().size(), perKind);
        QVERIFY(controller()->billingAvailable());
        bench::showThemed(m_window, {1200, 900});
    }

    void newTaskFirstPaint() {
        // The first editor of the process also loads fonts and styles; measure the ones after it.
        delete open(RecordKind::task, {});
        QBENCHMARK {
            dropLater(open(RecordKind::task, {}));
        }
        drop();
    }

    // A notification that changed none of the lists (a save entering its pending key, say).
    void newTaskRenderAfterNotification() {
        RecordEditor* editor = open(RecordKind::task, {});
        QBENCHMARK {
            Q_EMIT controller()->changed();
            settle();
        }
        delete editor;
    }

    // A notification after the records were reloaded: every list is new. The reload's own cost
    // (applying the held state) is measured alone in the next benchmark.
    void newTaskRenderAfterReload() {
        RecordEditor* editor = open(RecordKind::task, {});
        QBENCHMARK {
            controller()->applyWindowSnapshot(m_snapshot);
            settle();
        }
        delete editor;
    }

    void reloadAlone() {
        QBENCHMARK {
            controller()->blockSignals(true);
            controller()->applyWindowSnapshot(m_snapshot);
            controller()->blockSignals(false);
        }
    }

    void newInvoiceFromWorkOpen() {
        RecordEditorArguments fromWork{.client = *controller()->find(RecordKind::client, u"1"_s),
                                       .work = *controller()->find(RecordKind::work, u"1"_s)};
        delete open(RecordKind::invoice, fromWork);
        QBENCHMARK {
            RecordEditor* editor = open(RecordKind::invoice, fromWork);
            QCOMPARE(editor->state().lines.size(), unbilledTasks);
            dropLater(editor);
        }
        drop();
    }

    void keystrokeInLineAmount() {
        RecordEditorArguments fromWork{.client = *controller()->find(RecordKind::client, u"1"_s),
                                       .work = *controller()->find(RecordKind::work, u"1"_s)};
        RecordEditor* editor = open(RecordKind::invoice, fromWork);
        QCoreApplication::processEvents();
        // Every line's card is there before the typing starts.
        QTRY_COMPARE_WITH_TIMEOUT(editor->findChildren<QLineEdit*>().size(), qsizetype(unbilledTasks), 10000);
        // And laid out and painted.
        QTest::qWait(200);
        QLineEdit* amount = nullptr;
        for (QLineEdit* edit : editor->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == u"Amount"_s) {
                amount = edit;
                break;
            }
        }
        QVERIFY(amount);
        amount->setFocus();
        bool add = true;
        QBENCHMARK {
            QTest::keyClick(amount, add ? Qt::Key_5 : Qt::Key_Backspace);
            add = !add;
            settle();
        }
        delete editor;
    }

    // The same invoice in a practice that holds only that work, its client and its tasks: the
    // billing queries then read 300 tasks, not ten thousand of each kind.
    void newInvoiceFromWorkOpenSmallPractice() {
        QCborMap small = m_snapshot;
        QCborMap held = small.value(u"records"_s).toMap();
        const auto firstOf = [&held](const QString& kind, qsizetype count) {
            const QCborArray all = held.value(kind).toArray();
            QCborArray kept;
            for (qsizetype i = 0; i < count; ++i)
                kept.append(all.at(i));
            held.insert(kind, kept);
        };
        firstOf(u"client"_s, 1);
        firstOf(u"work"_s, 1);
        firstOf(u"task"_s, unbilledTasks);
        firstOf(u"invoice"_s, 0);
        small.insert(u"records"_s, held);
        controller()->applyWindowSnapshot(small);
        RecordEditorArguments fromWork{.client = *controller()->find(RecordKind::client, u"1"_s),
                                       .work = *controller()->find(RecordKind::work, u"1"_s)};
        delete open(RecordKind::invoice, fromWork);
        QBENCHMARK {
            RecordEditor* editor = open(RecordKind::invoice, fromWork);
            QCOMPARE(editor->state().lines.size(), unbilledTasks);
            dropLater(editor);
        }
        drop();
        controller()->applyWindowSnapshot(m_snapshot);
    }

    void cleanupTestCase() {
        m_pin.reset();
        m_practice.reset();
    }
};

QP_BENCH_MAIN(RecordEditorBench)
#include "bench_record_editor.moc"
