/*
 * Drives the practice controller in demo mode and compares what it holds with the built-in sample
 * data, both at the start and after local saves. Each test builds its own DemoPractice, whose
 * constructor loads the data, so ids and counts start from the same values every time. Writes are
 * coroutines that run() carries to their end; the tests then read the result back through find()
 * or the controller's lists. Many expected ids follow from the sample sizes: 30 tasks make the
 * next task 31, and 24 invoices make the next invoice 25.
 */
#include <QCborArray>
#include <QTest>

#include "core/clock.h"
#include "data/practice/demo_data.h"
#include "data/practice/demo_identity.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "support/cbor_builders.h"
#include "support/payment_draft.h"
#include "support/practice_fixture.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::map;
using testing::run;

namespace {

// A controller in demo mode; nothing reaches a service.
struct DemoPractice : testing::PracticeFixture {
    // Services are passed in when a test must set them up first. The sample data is ready once
    // this constructor returns, so a clock pinned afterwards would come too late for the dates.
    explicit DemoPractice(std::shared_ptr<AppServices> services = nullptr)
        : PracticeFixture(Mode::demo, std::move(services)) {
        initialize();
    }

    // The id has to exist, because the result of find() is dereferenced without a check. A test
    // that expects a record to be gone calls find() on the controller instead. The record comes
    // back by value, so tests fetch it again after each save.
    PracticeRecord record(RecordKind kind, const QString& id) const { return *controller->find(kind, id); }
};

// A status gets an entry when it first occurs, since operator[] starts a new key at 0. Comparing
// the whole map therefore also fails on a status that nobody expected, not just on a wrong count.
QMap<QString, int> statusCounts(const QList<PracticeRecord>& records) {
    QMap<QString, int> counts;
    for (const PracticeRecord& record : records)
        ++counts[record.status()];
    return counts;
}

} // namespace

class DemoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the sizes and ids of the sample data that the other tests build on. Changing a sample
    // record usually means changing expected numbers further down as well.
    void sampleDataAtStart() {
        DemoPractice demo;
        PracticeController& c = *demo.controller;
        QVERIFY(c.isDemo());
        QVERIFY(!c.loading());
        QCOMPARE(c.clients().size(), 12);
        QCOMPARE(statusCounts(c.clients()), (QMap<QString, int>{{u"Active"_s, 11}, {u"Inactive"_s, 1}}));
        // The counts add up to 12 works, numbered from demo-work-0 to demo-work-11.
        QCOMPARE(statusCounts(c.works()),
                 (QMap<QString, int>{{u"InProgress"_s, 4}, {u"ReadyToStart"_s, 1}, {u"Completed"_s, 7}}));
        QCOMPARE(c.tasks().size(), 30);
        // Open is asked of the record itself instead of being derived from a status text here; 10
        // of the 30 tasks are open.
        int open = 0;
        for (const PracticeRecord& task : c.tasks())
            open += task.isOpen() ? 1 : 0;
        QCOMPARE(open, 10);
        // 2 + 1 + 1 + 20 makes 24 invoices. There are as many payments as paid invoices, 20 of
        // each.
        QCOMPARE(statusCounts(c.invoices()),
                 (QMap<QString, int>{{u"Sent"_s, 2}, {u"Overdue"_s, 1}, {u"Draft"_s, 1}, {u"Paid"_s, 20}}));
        QCOMPARE(c.payments().size(), 20);
        for (const ReceivedPayment& payment : c.payments()) {
            QCOMPARE(payment.status(), u"Applied"_s);
            QCOMPARE(payment.json().value(u"Cleared"_s), QCborValue(true));
        }
        // The list does not start at payment 0: its first entry carries the date of invoice 5,
        // which the date test below relies on.
        QCOMPARE(c.payments().first().id(), u"demo-payment-5"_s);
        QCOMPARE(demo.record(RecordKind::work, u"demo-work-5"_s).tasks().size(), 3);
        QCOMPARE(demo.record(RecordKind::work, u"demo-work-6"_s).tasks().size(), 2);

        // The demo identity is the first sample member.
        const QCborMap first = c.members().first();
        QCOMPARE(first.value(u"FirstName"_s).toString(), demoFirstName());
        QCOMPARE(first.value(u"FirstName"_s).toString() + u' ' + first.value(u"LastName"_s).toString(),
                 demoDisplayName());
        QVERIFY(!demoPracticeName().isEmpty());

        // One entry per currency. The 2450.00 is the open amount of invoice 1, from which the
        // payment test starts.
        QCOMPARE(c.clientOutstandingBalances(u"demo-client-0"_s),
                 (QList<std::pair<QString, double>>{{u"CAD"_s, 2450.0}}));
        // Invoice 4 is a draft: client 3 owes nothing.
        QVERIFY(c.clientOutstandingBalances(u"demo-client-3"_s).isEmpty());
        QVERIFY(c.templatesLoaded());
        QCOMPARE(c.workTemplates().first().tasks().size(), 3);
    }

    // The two rows are one day apart, on either side of a new year. Dates counted in days move by
    // one day: the last task starts 24 days after today, the last work 26 days before it, and the
    // fifth work is due 7 days after it. Invoice dates are counted in months with a fixed day, so
    // they move by a whole month: five months before December is July 20, five before January is
    // August 20.
    void datesRollOverMonthAndYearEnds_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("lastTaskStart");
        QTest::addColumn<QString>("lastWorkStart");
        QTest::addColumn<QString>("fifthWorkDue");
        QTest::addColumn<QString>("oldestInvoiceDate");
        QTest::addColumn<QString>("fifthInvoiceDate");
        QTest::newRow("Dec 31") << QDate(2026, 12, 31) << u"2027-01-24T10:00:00.000"_s
                                << u"2026-12-05T17:00:00.000"_s << u"2027-01-07T17:00:00.000"_s
                                << u"2026-07-20T00:00:00.000"_s << u"2026-11-05T00:00:00.000"_s;
        QTest::newRow("Jan 1") << QDate(2027, 1, 1) << u"2027-01-25T10:00:00.000"_s
                               << u"2026-12-06T17:00:00.000"_s << u"2027-01-08T17:00:00.000"_s
                               << u"2026-08-20T00:00:00.000"_s << u"2026-12-05T00:00:00.000"_s;
    }

    // Works are numbered from 0 and tasks and invoices from 1, so the fifth work is demo-work-4
    // while the fifth invoice is 5.
    void datesRollOverMonthAndYearEnds() {
        QFETCH(QDate, today);
        QFETCH(QString, lastTaskStart);
        QFETCH(QString, lastWorkStart);
        QFETCH(QString, fifthWorkDue);
        QFETCH(QString, oldestInvoiceDate);
        QFETCH(QString, fifthInvoiceDate);
        auto services = std::make_shared<AppServices>();
        // Has to happen before DemoPractice is built, or the sample dates would follow the real
        // day and the expected texts would not match.
        services->clock.pin(QDateTime(today, QTime(8, 30)));
        DemoPractice demo(services);
        QCOMPARE(demo.record(RecordKind::task, u"30"_s).text(u"StartOn"_s), lastTaskStart);
        // The last task lasts one hour, from 10:00 to 11:00 on the same day, so swapping the hour
        // in the start text gives the expected end.
        QCOMPARE(demo.record(RecordKind::task, u"30"_s).text(u"EndOn"_s),
                 QString(lastTaskStart).replace(u"T10"_s, u"T11"_s));
        QCOMPARE(demo.record(RecordKind::work, u"demo-work-11"_s).text(u"StartDate"_s), lastWorkStart);
        QCOMPARE(demo.record(RecordKind::work, u"demo-work-4"_s).text(u"DueDate"_s), fifthWorkDue);
        QCOMPARE(demo.record(RecordKind::invoice, u"24"_s).text(u"Date"_s), oldestInvoiceDate);
        QCOMPARE(demo.record(RecordKind::invoice, u"5"_s).text(u"Date"_s), fifthInvoiceDate);
        QCOMPARE(demo.controller->payments().first().json().value(u"EventDate"_s).toString(),
                 fifthInvoiceDate);
    }

    // Tests numbering first and then what one invoice save changes in other records. The order
    // matters: the invoice line refers to task 31, which has to be there by then.
    void savesNumberNewTasksAndInvoices() {
        DemoPractice demo;
        PracticeController& c = *demo.controller;
        const QCborMap task = map({{u"Subject"_s, u"Call the bank"_s},
                                   {u"Work"_s, map({{u"Oid"_s, u"demo-work-10"_s}})},
                                   {u"Status"_s, 5}});
        // Saving without an id creates a record, so the same map saved twice gives tasks 31 and
        // 32. New records go to the front of the list, which is why first() is 32.
        run(c.save(RecordKind::task, task));
        run(c.save(RecordKind::task, task));
        QCOMPARE(c.tasks().first().id(), u"32"_s);
        QVERIFY(c.find(RecordKind::task, u"31"_s));

        // The reference holds the task id as an integer, although find() takes it as text. The
        // line gives just an amount and a tax; its tax and total amounts are left for the save to
        // work out.
        const QCborMap line = map({{u"Amount"_s, 100.0},
                                   {u"Task"_s, map({{u"Oid"_s, 31}})},
                                   {u"Tax"_s, createDemoInvoiceTaxes().first().toJson()}});
        const QCborMap invoice =
            map({{u"Client"_s, map({{u"Oid"_s, u"demo-client-10"_s}})}, {u"Status"_s, u"Draft"_s}});
        run(c.save(RecordKind::invoice, invoice));
        QCOMPARE(c.invoices().first().id(), u"25"_s);
        // The invoice number runs on its own counter, apart from the id: ids 25 and 26 get numbers
        // 1089 and 1090.
        QCOMPARE(c.invoices().first().json().value(u"InvoiceNo"_s), QCborValue(1089));
        run(c.save(RecordKind::invoice, invoice));
        QCOMPARE(c.invoices().first().json().value(u"InvoiceNo"_s), QCborValue(1090));

        // The relation sync after a save: completion, billing marks, line taxes, work references.
        QCborMap synced = map({{u"Details"_s, QCborArray{line}}});
        // With an id as the third argument the save changes that invoice instead of adding one.
        run(c.save(RecordKind::invoice, synced, u"25"_s));
        const PracticeRecord billed = demo.record(RecordKind::task, u"31"_s);
        // The saved task map held neither of these keys. Task 32 was saved from the same map but
        // is on no invoice line, so its Invoiced mark shows that billing follows the line and not
        // the work.
        QCOMPARE(billed.json().value(u"IsCompleted"_s), QCborValue(true));
        QCOMPARE(billed.json().value(u"Invoiced"_s), QCborValue(true));
        QCOMPARE(demo.record(RecordKind::task, u"32"_s).json().value(u"Invoiced"_s), QCborValue(false));
        // The task was saved with just the work's Oid; the title is filled in from the stored
        // work.
        QCOMPARE(billed.json().value(u"Work"_s).toMap().value(u"Title"_s),
                 QCborValue(u"Quarterly reporting"_s));
        const PracticeRecord taxed = demo.record(RecordKind::invoice, u"25"_s);
        const QCborMap taxedLine = taxed.json().value(u"Details"_s).toArray().at(0).toMap();
        // The first demo tax takes 13.00 on 100.00 and has no second part, so the line comes to
        // 113.00. It is the one line and nothing has been received, so the grand total and the
        // amount due are the same.
        QCOMPARE(taxedLine.value(u"TaxAmount"_s), QCborValue(13.0));
        QCOMPARE(taxedLine.value(u"Tax2Amount"_s), QCborValue(0.0));
        QCOMPARE(taxedLine.value(u"TotalAmount"_s), QCborValue(113.0));
        QCOMPARE(taxed.json().value(u"GrandTotal"_s), QCborValue(113.0));
        QCOMPARE(taxed.json().value(u"DueAmount"_s), QCborValue(113.0));
        // The work now lists the new tasks without their own work reference.
        const PracticeRecord work = demo.record(RecordKind::work, u"demo-work-10"_s);
        QCOMPARE(work.tasks().size(), 4);
        QVERIFY(!work.json().value(u"Tasks"_s).toArray().at(0).toMap().contains(u"Work"_s));
    }

    // A plan holds drafts that refer to each other by local keys such as "a" and "b". Saving has
    // to give each draft a real id, rewrite the references to those ids and store both in the
    // records.
    void workAndTemplatePlansSaveLocally() {
        DemoPractice demo;
        PracticeController& c = *demo.controller;
        const QCborMap values = map({{u"Title"_s, u"Audit"_s},
                                     {u"Client"_s, map({{u"Oid"_s, u"demo-client-2"_s}})},
                                     {u"StartDate"_s, u"2026-12-01T09:00:00.000Z"_s},
                                     {u"DueDate"_s, u"2026-12-20T17:00:00.000Z"_s}});
        // No id on the plan or its drafts means that all of them are new. The last argument of the
        // second draft makes it depend on draft "a".
        WorkPlan plan(std::nullopt, values,
                      {WorkTaskDraft(u"a"_s, std::nullopt, map({{u"Name"_s, u"Plan"_s}})),
                       WorkTaskDraft(u"b"_s, std::nullopt,
                                     map({{u"Name"_s, u"Do"_s},
                                          {u"AssignedTo"_s, map({{u"Oid"_s, u"demo-user-2"_s}})}}),
                                     u"a"_s)});
        // The save writes the new ids back into this same plan object, and the checks below and
        // the second save depend on that.
        run(c.saveWorkPlan(testing::borrowed(plan)));
        QVERIFY(plan.id->startsWith(u"demo-work-"_s));
        QCOMPARE(plan.tasks.at(0).id, std::optional<QString>(u"31"_s));
        QCOMPARE(plan.tasks.at(1).id, std::optional<QString>(u"32"_s));
        const PracticeRecord second = demo.record(RecordKind::task, u"32"_s);
        // The local key "a" has become task 31, stored as an integer while the draft keeps its id
        // as text.
        QCOMPARE(second.json().value(u"DependeeTask"_s), QCborValue(map({{u"Oid"_s, 31}})));
        // The draft has no times of its own. Its end falls one hour after the work's start, 09:00
        // to 10:00.
        QCOMPARE(second.json().value(u"EndOn"_s), QCborValue(u"2026-12-01T10:00:00.000Z"_s));
        QCOMPARE(second.assignedName(), u"Jordan Patel"_s);
        QCOMPARE(second.clientName(), u"Bloom Hospitality"_s);
        QCOMPARE(c.works().first().tasks().size(), 2);
        QVERIFY(c.lastSynced());

        // Removing a task and saving again deletes it locally.
        plan.removeTask(u"b"_s);
        run(c.saveWorkPlan(testing::borrowed(plan)));
        QVERIFY(!c.find(RecordKind::task, u"32"_s));
        // The list of removals is emptied by the save, so saving the plan once more does not ask
        // for the same deletion again.
        QVERIFY(plan.removedTaskIds.isEmpty());

        WorkPlan templatePlan(std::nullopt, map({{u"Name"_s, u"Audit template"_s}, {u"IsDefault"_s, true}}),
                              {WorkTaskDraft(u"x"_s, std::nullopt, map({{u"Name"_s, u"One"_s}})),
                               WorkTaskDraft(u"y"_s, std::nullopt, map({{u"Name"_s, u"Two"_s}}), u"x"_s)});
        // The second argument saves the plan as a template. Its tasks are not numbered with the
        // other tasks: their ids are the template's id plus "-task-" and a number.
        run(c.saveWorkPlan(testing::borrowed(templatePlan), true));
        QCOMPARE(templatePlan.tasks.at(0).id, std::optional<QString>(*templatePlan.id + u"-task-0"_s));
        QCOMPARE(templatePlan.tasks.at(1).id, std::optional<QString>(*templatePlan.id + u"-task-1"_s));
        QCOMPARE(c.workTemplates().size(), 2);
        QCOMPARE(c.workTemplates().first().label(), u"Audit template"_s);
        // The template just saved is the default one, and the sample template beside it must not
        // be a default as well.
        QVERIFY(c.workTemplates().first().isDefault());
        QVERIFY(!c.workTemplates().last().isDefault());
        QCOMPARE(c.workTemplates().first().tasks().at(1).value(u"DependeeTask"_s).toMap().value(u"Oid"_s),
                 QCborValue(*templatePlan.tasks.at(0).id));

        // A removed draft's position is taken by a new one: ids stay distinct.
        templatePlan.removeTask(u"x"_s);
        // After "x" is gone, "y" moves to position 0 but keeps the id ending in "-task-1". The new
        // draft lands on position 1, so an id made from the position alone would repeat the one
        // "y" has.
        templatePlan.tasks.append(WorkTaskDraft(u"z"_s, std::nullopt, map({{u"Name"_s, u"Three"_s}})));
        run(c.saveWorkPlan(testing::borrowed(templatePlan), true));
        QVERIFY(templatePlan.tasks.at(0).id != templatePlan.tasks.at(1).id);
    }

    void paymentsChangeInvoicesLocally() {
        DemoPractice demo;
        PracticeController& c = *demo.controller;
        // The allocation names invoice 1, then the money put on it and the discount. Together 990
        // and 10 use up the cheque's 1000.
        ReceivePaymentDraft draft =
            testing::chequeDraft(u"demo-client-0"_s, u"demo-bank"_s, 1000.0,
                                 {PaymentAllocation{u"1"_s, 990.0, 10.0, std::nullopt}});
        run(c.receivePayment(draft));
        PracticeRecord invoice = demo.record(RecordKind::invoice, u"1"_s);
        QCOMPARE(invoice.status(), u"PartiallyPaid"_s);
        // 2450 - 990 - 10 leaves 1450. The discount lowers what is due but is not counted as
        // received money.
        QCOMPARE(invoice.json().value(u"DueAmount"_s), QCborValue(1450.0));
        QCOMPARE(invoice.json().value(u"ReceivedPayment"_s), QCborValue(990.0));
        QCOMPARE(c.payments().size(), 21);
        const ReceivedPayment stored = c.payments().first();
        QVERIFY(stored.id().startsWith(u"demo-payment-"_s));
        QCOMPARE(stored.clientName(), u"Northstar Studio"_s);
        QCOMPARE(stored.accountName(), u"Operating account"_s);

        // A later record save recomputes the balance from lines, received money and discounts.
        run(c.save(RecordKind::invoice, map({{u"Description"_s, u"Changed"_s}}), u"1"_s));
        QCOMPARE(demo.record(RecordKind::invoice, u"1"_s).json().value(u"DueAmount"_s), QCborValue(1450.0));

        // Taking the invoice off the payment restores it.
        draft.allocations.clear();
        // This replaces the stored payment under its id, so the count stays at 21 and its earlier
        // effect on the invoice is taken back first: 1450 + 990 + 10 is 2450 again.
        run(c.updatePayment(stored.id(), draft));
        invoice = demo.record(RecordKind::invoice, u"1"_s);
        QCOMPARE(invoice.status(), u"Sent"_s);
        QCOMPARE(invoice.json().value(u"DueAmount"_s), QCborValue(2450.0));
        QCOMPARE(invoice.json().value(u"ReceivedPayment"_s), QCborValue(0.0));
        QCOMPARE(c.payments().size(), 21);

        // Paying in full.
        draft.allocations = {PaymentAllocation{u"1"_s, 2450.0, 0, std::nullopt}};
        // The draft still carries the total of the first cheque, so it is raised along with the
        // allocation.
        draft.totalAmount = 2450.0;
        run(c.receivePayment(draft));
        invoice = demo.record(RecordKind::invoice, u"1"_s);
        QCOMPARE(invoice.status(), u"Paid"_s);
        QCOMPARE(invoice.json().value(u"DueAmount"_s), QCborValue(0.0));
        QVERIFY(c.pending().isEmpty());
    }

    void lookupsAndCommentsAnswerLocally() {
        DemoPractice demo;
        PracticeController& c = *demo.controller;
        // Reference ids come in both shapes, integers for currencies and text for account types,
        // and callers have to accept either.
        QCOMPARE(run(c.paymentCurrencies()).first().value(u"Oid"_s), QCborValue(1));
        QCOMPARE(run(c.paymentAccountTypes()).last().value(u"Oid"_s), QCborValue(u"demo-cash-type"_s));
        QCOMPARE(run(c.invoiceTaxes()).size(), 2);
        QCOMPARE(run(c.loadMembers()).size(), 3);

        run(c.addTaskComment(u"3"_s, u"  Sent the reminder. "_s));
        const QList<TaskComment> comments = run(c.loadTaskComments(u"3"_s));
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().text(), u"Sent the reminder."_s);
        QCOMPARE(comments.first().authorName(), demoDisplayName());
        QVERIFY(comments.first().json().value(u"Oid"_s).toString().startsWith(u"demo-comment-"_s));

        QString message;
        // If nothing is thrown the message stays empty and the comparison below fails, so the test
        // cannot pass by accident.
        try {
            run(c.savePaymentAccount(map({{u"AccountName"_s, u"   "_s}})));
        } catch (const ApiException& error) {
            message = error.message();
        }
        QCOMPARE(message, u"Enter an account name, type and currency."_s);
        run(c.savePaymentAccount(map({{u"AccountName"_s, u"Cash box"_s},
                                      {u"AccountType"_s, map({{u"Oid"_s, u"demo-cash-type"_s}})},
                                      {u"Currency"_s, map({{u"Oid"_s, 1}, {u"CurrencyName"_s, u"CAD"_s}})},
                                      {u"Status"_s, u"Active"_s}})));
        const QList<PaymentAccount> accounts = run(c.paymentAccounts());
        // One sample account plus the new one: the refused save above added nothing. New accounts
        // go to the end of the list, unlike new tasks and invoices.
        QCOMPARE(accounts.size(), 2);
        QVERIFY(accounts.last().id().startsWith(u"demo-account-"_s));
        QVERIFY(accounts.last().active());
    }
};

QTEST_GUILESS_MAIN(DemoTest)
#include "tst_demo.moc"
