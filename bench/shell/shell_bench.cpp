/*
 * Measures what search keystrokes, filter and sort changes, a search without a match and a very
 * long table cost over one practice of 40,000 records. initTestCase applies the snapshot and times
 * the index before the benchmarks run, and no later slot applies another, so they share the same
 * held lists. The page benchmarks each open a window of their own; a measured round changes the
 * page's input and then paints through settle(), so it covers the work up to the painted window.
 */
#include <QApplication>
#include <QCborArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "support/practice_fixture.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/practice_search.h"
#include "ui/workspace/collections/collection_page.h"
#include "ui/workspace/collections/record_table.h"

using namespace Qt::StringLiterals;
using namespace app;
using bench::clientRef;
using bench::currency;

namespace {

constexpr int perKind = 10000;

// A practice of 10,000 records of each kind, shaped like the service's, with references.
QCborMap snapshotOf(PracticeController& controller) {
    QCborArray clients;
    QCborArray works;
    QCborArray tasks;
    QCborArray invoices;
    const QStringList codes{u"CAD"_s, u"USD"_s, u"EUR"_s};
    for (int i = 1; i <= perKind; ++i) {
        QCborMap client = clientRef(i);
        client.insert(u"Email"_s, QString(u"office"_s + QString::number(i) + u"@example.com"_s));
        client.insert(u"Status"_s, i % 7 == 0 ? u"Inactive"_s : u"Active"_s);
        client.insert(u"Code"_s, QString(u"C"_s + QString::number(i)));
        client.insert(u"Currency"_s, currency(codes.at(i % 3)));
        clients.append(client);

        QCborMap work;
        work.insert(u"Oid"_s, i);
        work.insert(u"Title"_s, QString(u"Year end "_s + QString::number(i)));
        work.insert(u"Status"_s, i % 3 == 0 ? u"Completed"_s : u"InProgress"_s);
        work.insert(u"DueDate"_s,
                    QString(QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate) + u"T00:00:00Z"_s));
        work.insert(u"Client"_s, clientRef((i % perKind) + 1));
        works.append(work);

        QCborMap task;
        task.insert(u"Oid"_s, i);
        task.insert(u"Subject"_s, QString(u"Reconcile bank "_s + QString::number(i)));
        task.insert(u"Status"_s, i % 4);
        task.insert(u"DueDate"_s,
                    QString(QDate(2026, 1, 1).addDays(i % 200).toString(Qt::ISODate) + u"T09:00:00Z"_s));
        QCborMap workRef;
        workRef.insert(u"Oid"_s, i);
        workRef.insert(u"Title"_s, QString(u"Year end "_s + QString::number(i)));
        workRef.insert(u"Client"_s, clientRef(i));
        task.insert(u"Work"_s, workRef);
        QCborMap person;
        person.insert(u"FirstName"_s, u"Avery"_s);
        person.insert(u"LastName"_s, u"Chen"_s);
        task.insert(u"AssignedTo"_s, person);
        tasks.append(task);

        QCborMap invoice;
        invoice.insert(u"Oid"_s, i);
        invoice.insert(u"InvoiceNo"_s, 1000 + i);
        // 7 shares no factor with 10,000, so every client gets exactly one invoice. The currency
        // follows i and not the client: invoice 1 is in USD for client 8, whose own currency is
        // EUR.
        invoice.insert(u"Client"_s, clientRef(((i * 7) % perKind) + 1));
        invoice.insert(u"Status"_s, i % 5 == 0 ? u"Draft"_s : u"Sent"_s);
        // The half keeps the due amount above zero where i % 900 is 0, and the total is 100 more:
        // invoice 900 has 0.5 due of 100.5.
        invoice.insert(u"DueAmount"_s, double(i % 900) + 0.5);
        invoice.insert(u"GrandTotal"_s, double(i % 900) + 100.5);
        invoice.insert(u"Currency"_s, currency(codes.at(i % 3)));
        invoices.append(invoice);
    }
    return bench::heldSnapshot(controller, clients, works, tasks, invoices);
}

// A page in a shown window, the size of a laptop screen.
struct PageWindow {
    // Turning the event loop once at the end gets the events of showing the window out of the way
    // before a benchmark starts. The window is the page's Qt parent and deletes it, so the raw
    // page pointer is valid as long as this struct.
    PageWindow(PracticeController& controller, RecordKind kind) {
        applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        page = new CollectionPage(kind, &controller, CollectionPageActions{}, u"all"_s, {}, &window);
        layout->addWidget(page);
        window.resize(1280, 860);
        window.show();
        QCoreApplication::processEvents();
    }
    // What a keystroke or a pill costs until the window shows it.
    void settle() { bench::repaintNow(window); }
    QWidget window;
    CollectionPage* page;
};

// Neighbouring entries differ, also from the last back to the first, so each round hands setQuery
// a changed text.
const QStringList typing{u"y"_s,          u"ye"_s,          u"yea"_s,        u"year"_s,
                         u"year "_s,      u"year e"_s,      u"year en"_s,    u"year end"_s,
                         u"year end 1"_s, u"year end 12"_s, u"year end 1"_s, u"year end"_s};

} // namespace

class ShellBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_practice = std::make_unique<testing::PracticeFixture>(testing::PracticeFixture::Mode::demo);
        m_practice->controller->applyWindowSnapshot(snapshotOf(*m_practice->controller));
        // The derived index is built once per change of the held lists, not per keystroke.
        QElapsedTimer timer;
        timer.start();
        // The result of currencies() is dropped: the call is there for the time it takes, reported
        // together with that of of(). It has to follow applyWindowSnapshot, or the index would be
        // that of the fixture's own records.
        PracticeIndex& index = PracticeIndex::of(*m_practice->controller);
        index.currencies();
        qInfo("index of 4 x %d records built in %lld ms", perKind, timer.elapsed());
    }

    void keystrokeInTheWorkSearchBox() {
        PageWindow shown(*m_practice->controller, RecordKind::work);
        shown.page->setCardView(false);
        // The counter stays outside QBENCHMARK, which can run its body many times, so the typing
        // goes on from round to round instead of starting over.
        int step = 0;
        QBENCHMARK {
            shown.page->setQuery(typing.at(step++ % typing.size()));
            shown.settle();
        }
    }

    void keystrokeInTheClientSearchBox() {
        PageWindow shown(*m_practice->controller, RecordKind::client);
        int step = 0;
        const QStringList clientTyping{u"c"_s,        u"cl"_s,        u"cli"_s,      u"clie"_s,
                                       u"client 1"_s, u"client 12"_s, u"client 1"_s, u"client"_s};
        QBENCHMARK {
            shown.page->setQuery(clientTyping.at(step++ % clientTyping.size()));
            shown.settle();
        }
    }

    void pillChangeOnTheTasksPage() {
        PageWindow shown(*m_practice->controller, RecordKind::task);
        int pill = 0;
        QBENCHMARK {
            shown.page->setFilter(pill++ % 4);
            shown.settle();
        }
    }

    void clientsByHighestOwingWithOutstanding() {
        PageWindow shown(*m_practice->controller, RecordKind::client);
        shown.page->setCardView(false);
        int step = 0;
        const QStringList codes{u"USD"_s, u"CAD"_s, u"EUR"_s};
        // The currency repeats after three rounds and the filter after two, so both change every
        // round and all six pairs come up: USD with 3, CAD with 0, EUR with 3, USD with 0, CAD
        // with 3, EUR with 0.
        QBENCHMARK {
            shown.page->setSortCurrency(codes.at(step % 3));
            shown.page->setFilter(step % 2 == 0 ? 3 : 0);
            ++step;
            shown.settle();
        }
    }

    void practiceSearchWithNoMatch() {
        PracticeController& controller = *m_practice->controller;
        // No text written by snapshotOf contains "zebra", so an empty record list is the right
        // answer. No window is involved; only the search itself is timed.
        QBENCHMARK {
            const PracticeSearch::Results found = PracticeSearch::results(controller, u"zebra crossing"_s);
            QVERIFY(found.records.isEmpty());
        }
    }

    void hundredThousandRowTableToFirstPaint() {
        QList<PracticeRecord> rows;
        const QList<PracticeRecord> works = m_practice->controller->works();
        rows.reserve(100000);
        // The 10,000 works are repeated ten times to make 100,000 rows, so each Oid occurs ten
        // times. This is done before the benchmark, which then measures the table alone.
        for (int i = 0; i < 10; ++i)
            rows += works;
        // The scroll area is local to the round and owns the column, and with it the table, so
        // tearing down the rows is measured too. The layout is set on the column before
        // setWidget(), as QScrollArea requires, and the posted events go out before repaint() so
        // that pending layouts are done when it paints.
        QBENCHMARK {
            QScrollArea area;
            area.setWidgetResizable(true);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            auto* table =
                new RecordTable(RecordKind::work, m_practice->controller.get(), RecordTableActions{});
            layout->addWidget(table);
            area.setWidget(column);
            table->setRecords(rows);
            area.resize(1200, 800);
            area.show();
            QCoreApplication::sendPostedEvents();
            area.repaint();
        }
    }

    // Releases the fixture after the last benchmark; the pages built on its controller are gone by
    // then, being locals of their slots.
    void cleanupTestCase() { m_practice.reset(); }

private:
    std::unique_ptr<testing::PracticeFixture> m_practice;
};

QP_BENCH_MAIN(ShellBench)

#include "shell_bench.moc"
