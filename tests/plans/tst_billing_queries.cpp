/*
 * Checks the billing queries against small in-memory records, with no service or controller
 * involved. The helpers build records in the shape the queries read and reduce results to ids for
 * comparison. The main test fills one BillingState with six works and runs its checks twice, with
 * and without a prebuilt index, so both paths must give the same answers. A further test covers
 * how task types from tasks and templates are merged.
 */
#include <QCborArray>
#include <QTest>

#include "models/practice/billing_queries.h"
#include "support/cbor_builders.h"

using namespace Qt::StringLiterals;
using testing::map;
using namespace app;
using namespace app::billing;

namespace {

// The fixed keys are inserted last and replace entries of the same name in extra. The id is a
// QCborValue, so a case can give it as a number or as text.
PracticeRecord task(const QCborValue& oid, const QString& workId, int status, QCborMap extra = {}) {
    extra.insert(u"Oid"_s, oid);
    extra.insert(u"Work"_s, map({{u"Oid"_s, workId}}));
    extra.insert(u"Status"_s, status);
    return PracticeRecord(RecordKind::task, extra);
}

// An undefined client leaves the Client key out altogether, which is how a work without a client
// is made.
PracticeRecord work(const QString& oid, const QCborValue& client, QCborArray listed) {
    QCborMap json = map({{u"Oid"_s, oid}, {u"Tasks"_s, listed}});
    if (!client.isUndefined())
        json.insert(u"Client"_s, map({{u"Oid"_s, client}}));
    return PracticeRecord(RecordKind::work, json);
}

QStringList ids(const QList<PracticeRecord>& records) {
    QStringList result;
    for (const PracticeRecord& record : records)
        result.append(record.id());
    return result;
}

} // namespace

class BillingQueriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Either flag alone blocks billing. Among load failures, one for invoices blocks it, while one
    // for clients does not.
    void availability() {
        QVERIFY(billingAvailable(false, false, {}));
        QVERIFY(!billingAvailable(true, false, {}));
        QVERIFY(!billingAvailable(false, true, {}));
        QVERIFY(!billingAvailable(false, false, {{RecordKind::invoice, u"Unable to load invoices."_s}}));
        QVERIFY(billingAvailable(false, false, {{RecordKind::client, u"Unable to load clients."_s}}));
    }

    void completionAndBilledTasks_data() {
        QTest::addColumn<bool>("indexed");
        QTest::newRow("gathered per call") << false;
        QTest::newRow("from the index") << true;
    }
    void completionAndBilledTasks() {
        QFETCH(bool, indexed);
        // Lists tasks 1, 2 and 3 while the state holds just 1 and 2, so the work stays incomplete
        // although both held tasks have status 5.
        const PracticeRecord listedButNotHeld = work(
            u"w1"_s, u"c1"_s, QCborArray{map({{u"Oid"_s, 1}}), map({{u"Oid"_s, 2}}), map({{u"Oid"_s, 3}})});
        const PracticeRecord billedWork =
            work(u"w2"_s, u"c1"_s, QCborArray{map({{u"Oid"_s, u"4"_s}}), map({{u"Oid"_s, 5}})});
        const PracticeRecord openWork = work(u"w3"_s, u"c1"_s, {});
        const PracticeRecord emptyWork = work(u"w4"_s, u"c1"_s, {});
        const PracticeRecord unbilledWork = work(u"w5"_s, u"c1"_s, {});
        const PracticeRecord clientless = work(u"w6"_s, QCborValue(), {});
        BillingState state;
        state.available = true;
        state.works = {listedButNotHeld, billedWork, openWork, emptyWork, unbilledWork, clientless};
        // Order matters, since later checks pick tasks by place: at(2) is task 4, billed by its
        // own Invoiced flag, and at(3) is task 5, billed by the invoice line.
        state.tasks = {task(1, u"w1"_s, 5),
                       task(2, u"w1"_s, 5),
                       task(4, u"w2"_s, 5, map({{u"Invoiced"_s, true}})),
                       task(5, u"w2"_s, 6, map({{u"IsCompleted"_s, true}})),
                       task(6, u"w3"_s, 5),
                       task(7, u"w3"_s, 2),
                       task(8, u"w5"_s, 5),
                       task(9, u"w6"_s, 5),
                       PracticeRecord(RecordKind::task, map({{u"Oid"_s, 10}}))};
        // The invoice line names task 5 by number.
        state.invoices = {
            PracticeRecord(RecordKind::invoice,
                           map({{u"Oid"_s, 1},
                                {u"Details"_s, QCborArray{u"skip"_s, map({{u"Amount"_s, 1}}),
                                                          map({{u"Task"_s, map({{u"Oid"_s, 5}})}})}}}))};
        if (indexed) {
            state.index =
                std::make_shared<const BillingIndex>(billingIndex(state.works, state.tasks, state.invoices));
            QCOMPARE(ids(state.index->tasksByWork.value(u"w1"_s)), (QStringList{u"1"_s, u"2"_s}));
            // The index gathers billed ids from invoice lines; task 4 carries its flag on the task
            // itself and is not in the set.
            QCOMPARE(state.index->billedTaskIds, QSet<QString>{u"5"_s});
        }

        QCOMPARE(ids(tasksForWork(state.tasks, u"w1"_s)), (QStringList{u"1"_s, u"2"_s}));
        QVERIFY(!allWorkTasksComplete(state, listedButNotHeld));
        // Tasks 1 and 2 are finished and unbilled, yet nothing is offered while the work as a
        // whole is incomplete.
        QVERIFY(unbilledWorkTasks(state, listedButNotHeld).isEmpty());
        QVERIFY(allWorkTasksComplete(state, billedWork));
        QVERIFY(taskIsBilled(state.invoices, state.tasks.at(2)));
        QVERIFY(taskIsBilled(state.invoices, state.tasks.at(3)));
        QVERIFY(!taskIsBilled(state.invoices, state.tasks.at(0)));
        QVERIFY(unbilledWorkTasks(state, billedWork).isEmpty());
        QVERIFY(!allWorkTasksComplete(state, openWork));
        QVERIFY(!allWorkTasksComplete(state, emptyWork));
        QCOMPARE(ids(unbilledWorkTasks(state, unbilledWork)), QStringList{u"8"_s});

        // For client c1, w1 and w3 are incomplete, w4 has no tasks and w2 is fully billed, which
        // leaves w5. An empty client id selects works without a client, whereas nullopt selects
        // nothing.
        QCOMPARE(ids(completedUnbilledWorks(state, u"c1"_s)), QStringList{u"w5"_s});
        QCOMPARE(ids(completedUnbilledWorks(state, QString())), QStringList{u"w6"_s});
        QVERIFY(completedUnbilledWorks(state, std::nullopt).isEmpty());

        state.available = false;
        QVERIFY(!allWorkTasksComplete(state, unbilledWork));
        QVERIFY(completedUnbilledWorks(state, u"c1"_s).isEmpty());
    }

    void taskTypesKeepFirstPlaceAndLastContent() {
        const QList<PracticeRecord> tasks{
            task(1, u"w"_s, 0, map({{u"TaskType"_s, map({{u"Oid"_s, 2}, {u"Name"_s, u"Review"_s}})}})),
            task(2, u"w"_s, 0),
            task(3, u"w"_s, 0, map({{u"TaskType"_s, map({{u"Oid"_s, 1}, {u"Name"_s, u"Filing"_s}})}})),
            task(4, u"w"_s, 0, map({{u"TaskType"_s, map({{u"Oid"_s, QCborValue(QCborValue::Null)}})}}))};
        // The template's type 2 replaces the name from task 1 but keeps its first place, so the
        // text id 2 and the number 2 count as one type. The untyped entry and the null Oid add
        // nothing, and type 7 comes last as new, giving the order 2, 1, 7.
        const WorkTemplate workTemplate(map(
            {{u"Tasks"_s,
              QCborArray{map({{u"Position"_s, 1},
                              {u"Type"_s, map({{u"Oid"_s, u"2"_s}, {u"Name"_s, u"Review (template)"_s}})}}),
                         map({{u"Position"_s, 0}}),
                         map({{u"Position"_s, 2},
                              {u"Type"_s, map({{u"Oid"_s, 7}, {u"Name"_s, u"Payroll"_s}})}})}}}));
        QStringList names;
        for (const QCborMap& type : taskTypes(tasks, {workTemplate}))
            names.append(type.value(u"Name"_s).toString());
        QCOMPARE(names, (QStringList{u"Review (template)"_s, u"Filing"_s, u"Payroll"_s}));
    }
};

QTEST_GUILESS_MAIN(BillingQueriesTest)
#include "tst_billing_queries.moc"
