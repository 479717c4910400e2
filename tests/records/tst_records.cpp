/*
 * Pins how PracticeRecord turns a loosely typed CBOR map into statuses, dates, titles, references
 * and progress. The records are built from literal maps, with no service involved, and most data
 * tables pair an odd input with the value a reader must give. Two outcomes are kept apart
 * throughout: a missing or null field falls back to a default or to none, while a relation or list
 * of the wrong type throws FormatError. Records are also checked to be independent of the maps
 * they were built from and of the copies they hand out.
 */
#include <QCborArray>
#include <QTest>
#include <QTimeZone>

#include "core/api_exception.h"
#include "models/practice/practice_record.h"
#include "models/practice/readable_enum.h"
#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"
#include "support/cbor_builders.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::map;

// Lets QVariant carry a RecordKind, which the data tables need for their "kind" column and for
// QFETCH.
Q_DECLARE_METATYPE(app::RecordKind)

class RecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindsAndTexts() {
        QCOMPARE(label(RecordKind::work), u"Work"_s);
        QCOMPARE(pluralLabel(RecordKind::work), u"Work"_s);
        QCOMPARE(pluralLabel(RecordKind::invoice), u"Invoices"_s);
        QCOMPARE(noun(RecordKind::task), u"task"_s);
        QCOMPARE(toString(RecordKind::client), u"RecordKind.client"_s);
        // Positions count from zero, and a numeric Status is looked up in this list, so reordering
        // it would change the meaning of stored numbers.
        QCOMPARE(statuses(RecordKind::task).at(4), u"WaitingForClient"_s);
        QCOMPARE(recordKindFromName(u"invoice"_s), std::optional(RecordKind::invoice));
        // Names match by exact case; an unknown name gives none and does not throw.
        QCOMPARE(recordKindFromName(u"Invoice"_s), std::nullopt);
    }

    void status_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QCborMap>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("complete");

        // Status 1 is present but ignored once IsCompleted is true.
        QTest::newRow("completed flag wins")
            << RecordKind::task << map({{u"IsCompleted"_s, true}, {u"Status"_s, 1}}) << u"Completed"_s
            << u"Completed"_s << false << true;
        QTest::newRow("task position") << RecordKind::task << map({{u"Status"_s, 4}}) << u"WaitingForClient"_s
                                       << u"Waiting for client"_s << true << false;
        // Position 4 exists for tasks but not for work. The number is then kept as its own text
        // and label, and the record counts as open.
        QTest::newRow("work out of range")
            << RecordKind::work << map({{u"Status"_s, 4}}) << u"4"_s << u"4"_s << true << false;
        // Only the part after the last dot counts: Ns.WorkStatus.InProgress is read as InProgress.
        QTest::newRow("qualified name")
            << RecordKind::work << map({{u"Status"_s, u"Ns.WorkStatus.InProgress"_s}}) << u"InProgress"_s
            << u"In progress"_s << true << false;
        // The default depends on the kind: a client without a status is Active, while an invoice
        // with a null one is Draft.
        QTest::newRow("client default")
            << RecordKind::client << QCborMap() << u"Active"_s << u"Active"_s << true << false;
        QTest::newRow("null status") << RecordKind::invoice << map({{u"Status"_s, nullptr}}) << u"Draft"_s
                                     << u"Draft"_s << true << false;
        // Neither open nor complete: isComplete is not the opposite of isOpen, and a cancelled
        // task behaves the same way.
        QTest::newRow("inactive client") << RecordKind::client << map({{u"Status"_s, u"Inactive"_s}})
                                         << u"Inactive"_s << u"Inactive"_s << false << false;
        QTest::newRow("paid invoice") << RecordKind::invoice << map({{u"Status"_s, u"Paid"_s}}) << u"Paid"_s
                                      << u"Paid"_s << false << true;
        QTest::newRow("cancelled task") << RecordKind::task << map({{u"Status"_s, 6}}) << u"Cancelled"_s
                                        << u"Cancelled"_s << false << false;
        // The text "true" is not the boolean, so the flag is passed over and Status 0 gives
        // Planned, the first task status.
        QTest::newRow("flag must be exactly true")
            << RecordKind::task << map({{u"IsCompleted"_s, u"true"_s}, {u"Status"_s, 0}}) << u"Planned"_s
            << u"Planned"_s << true << false;
    }

    void status() {
        QFETCH(RecordKind, kind);
        QFETCH(QCborMap, json);
        const PracticeRecord record(kind, json);
        QTEST(record.status(), "status");
        QTEST(record.statusLabel(), "statusLabel");
        QTEST(record.isOpen(), "open");
        QTEST(record.isComplete(), "complete");
    }

    void datesAndOverdue() {
        const QDate today(2026, 3, 10);
        const auto due = [](const QString& text) {
            return PracticeRecord(RecordKind::task, map({{u"DueDate"_s, text}}));
        };
        // The first two texts are well-formed dates but too early to be meant, so they count as no
        // date, just like unreadable text.
        QVERIFY(!due(u"0001-01-01T00:00:00"_s).dueDate());
        QVERIFY(!due(u"1899-12-31"_s).dueDate());
        QVERIFY(!due(u"not a date"_s).dueDate());
        QVERIFY(!due(u"0001-01-01T00:00:00"_s).isOverdue(today));
        // Overdue is judged by day, not by time: due at 23:00 today is not overdue, due yesterday
        // is.
        QVERIFY(!due(u"2026-03-10T23:00:00"_s).isOverdue(today));
        QVERIFY(due(u"2026-03-09"_s).isOverdue(today));
        QCOMPARE(due(u"2026-03-09"_s).dueDate()->date(), QDate(2026, 3, 9));

        // A zone is converted to local time; fractions of the service's seven digits still read.
        const auto utc = due(u"2026-03-09T12:00:00.1234567Z"_s).dueDate();
        QVERIFY(utc);
        QCOMPARE(utc->timeSpec(), Qt::LocalTime);
        // The fraction .1234567 is cut to 123 milliseconds, the finest step QTime holds.
        QCOMPARE(utc->toUTC(), QDateTime(QDate(2026, 3, 9), QTime(12, 0, 0, 123), Qt::UTC));
        const auto offset = due(u"2026-03-09T12:00:00+02:00"_s).dueDate();
        // Noon at two hours ahead of UTC is 10:00 UTC.
        QCOMPARE(offset->toUTC(), QDateTime(QDate(2026, 3, 9), QTime(10, 0), Qt::UTC));

        // Closed records are never overdue.
        const PracticeRecord done(RecordKind::task, map({{u"DueDate"_s, u"2020-01-01"_s}, {u"Status"_s, 5}}));
        QVERIFY(!done.isOverdue(today));
    }

    void title_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QCborMap>("json");
        QTest::addColumn<QString>("title");
        // The number is padded to at least four digits and never cut: 7 gives 0007, 12345 stays
        // whole.
        QTest::newRow("invoice 7") << RecordKind::invoice << map({{u"InvoiceNo"_s, 7}}) << u"INV-0007"_s;
        QTest::newRow("invoice 1065")
            << RecordKind::invoice << map({{u"InvoiceNo"_s, 1065}}) << u"INV-1065"_s;
        QTest::newRow("invoice 12345")
            << RecordKind::invoice << map({{u"InvoiceNo"_s, 12345}}) << u"INV-12345"_s;
        // Without an InvoiceNo the Oid takes its place, with the same padding.
        QTest::newRow("invoice by oid") << RecordKind::invoice << map({{u"Oid"_s, 31}}) << u"INV-0031"_s;
        // An empty Subject counts as missing, so Name is used next.
        QTest::newRow("task name") << RecordKind::task
                                   << map({{u"Subject"_s, u""_s}, {u"Name"_s, u"Filing"_s}}) << u"Filing"_s;
        QTest::newRow("task untitled") << RecordKind::task << QCborMap() << u"Untitled task"_s;
        QTest::newRow("client") << RecordKind::client << map({{u"CompanyName"_s, u"Acme"_s}}) << u"Acme"_s;
        QTest::newRow("work untitled")
            << RecordKind::work << map({{u"Title"_s, nullptr}}) << u"Untitled work"_s;
    }

    void title() {
        QFETCH(RecordKind, kind);
        QFETCH(QCborMap, json);
        QTEST(PracticeRecord(kind, json).title(), "title");
    }

    void readers_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("integer") << QCborValue(42) << u"42"_s << 42.0;
        QTest::newRow("decimal") << QCborValue(12.5) << u"12.5"_s << 12.5;
        // text() hands the blanks back untouched, while number() ignores them and reads 12.5.
        QTest::newRow("decimal text") << QCborValue(u" 12.50 "_s) << u" 12.50 "_s << 12.5;
        QTest::newRow("word") << QCborValue(u"abc"_s) << u"abc"_s << 0.0;
        // A boolean has a text form but is not a number: true gives 0, not 1.
        QTest::newRow("true") << QCborValue(true) << u"true"_s << 0.0;
        // QCOMPARE treats a null and an empty QString as equal, so this row does not tell the two
        // apart.
        QTest::newRow("null") << QCborValue(nullptr) << QString() << 0.0;
    }

    void readers() {
        QFETCH(QCborValue, value);
        const PracticeRecord record(RecordKind::invoice, map({{u"Amount"_s, value}}));
        QTEST(record.text(u"Amount"_s), "text");
        QTEST(record.number(u"Amount"_s), "number");
        QCOMPARE(record.text(u"Missing"_s), QString());
    }

    void references() {
        const QCborMap client = map({{u"Oid"_s, 9}, {u"CompanyName"_s, u"Borealis"_s}});
        // The task has no Client of its own; the id and name asserted below are reached through
        // Work. The empty FirstName makes assignedName() fall back to UserName, and currency() has
        // to supply its default.
        const PracticeRecord task(
            RecordKind::task,
            map({{u"Work"_s, map({{u"Oid"_s, 3}, {u"Client"_s, client}})},
                 {u"AssignedTo"_s, map({{u"FirstName"_s, u""_s}, {u"UserName"_s, u"jo"_s}})},
                 {u"Priority"_s, 2}}));
        QCOMPARE(task.clientId(), u"9"_s);
        QCOMPARE(task.clientName(), u"Borealis"_s);
        QCOMPARE(task.assignedName(), u"jo"_s);
        QCOMPARE(task.currency(), u"CAD"_s);
        QCOMPARE(task.priority(), u"High"_s);
        // A missing priority reads as Medium, while the number 2 above reads as High.
        QCOMPARE(PracticeRecord(RecordKind::task, {}).priority(), u"Medium"_s);

        // A relation is a changeable copy: changing it leaves the record alone.
        QCborMap work = task.relation(u"Work"_s);
        work.insert(u"Oid"_s, 4);
        QCOMPARE(task.relation(u"Work"_s).value(u"Oid"_s), QCborValue(3));

        // A task without Work finds its client through the email it came from.
        const PracticeRecord fromEmail(RecordKind::task,
                                       map({{u"SourceEmail"_s, map({{u"Client"_s, client}})}}));
        QCOMPARE(fromEmail.clientId(), u"9"_s);
        // A client that is a number instead of an object is an error, not a missing client.
        const PracticeRecord badEmail(RecordKind::task, map({{u"SourceEmail"_s, map({{u"Client"_s, 5}})}}));
        QVERIFY_THROWS_EXCEPTION(FormatError, badEmail.clientId());

        // The parts are lower-cased and joined with single blanks, and empty parts keep their
        // separator. The three blanks before "planned" therefore stand for two empty parts. Title
        // and status appear here as their fallbacks.
        QCOMPARE(task.searchText(), u"untitled task borealis   planned jo"_s);
    }

    void progressAndTasks() {
        // Builds a task list with the given numbers of finished and unfinished tasks, plus one
        // entry that is not an object and must be skipped by the readers.
        const auto nested = [](int done, int open) {
            QCborArray tasks;
            for (int i = 0; i < done; ++i)
                tasks.append(map({{u"IsCompleted"_s, true}}));
            for (int i = 0; i < open; ++i)
                tasks.append(map({{u"Status"_s, 2}}));
            tasks.append(u"not an object"_s);
            return tasks;
        };
        // One of four tasks is done, giving 0.25. Counting the stray text entry would give 0.2.
        QCOMPARE(PracticeRecord(RecordKind::work, map({{u"Tasks"_s, nested(1, 3)}})).progress(), 0.25);
        QCOMPARE(PracticeRecord(RecordKind::work, map({{u"Tasks"_s, nested(1, 3)}})).tasks().size(), 4);
        // A completed work item is at 1.0 whatever its tasks say; here none of the two is done.
        QCOMPARE(
            PracticeRecord(RecordKind::work, map({{u"Status"_s, u"Completed"_s}, {u"Tasks"_s, nested(0, 2)}}))
                .progress(),
            1.0);
        // Without tasks there is no progress to tell, which is none and not 0.
        QCOMPARE(PracticeRecord(RecordKind::work, {}).progress(), std::nullopt);
        // A list field that holds something else must throw. Returning an empty list would pass
        // damaged data off as a record without tasks.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 PracticeRecord(RecordKind::work, map({{u"Tasks"_s, 3}})).tasks());
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 PracticeRecord(RecordKind::task, map({{u"Comments"_s, u"x"_s}})).comments());
    }

    void comments() {
        QCborArray list;
        list.append(map({{u"Comments"_s, u"Filed"_s},
                         {u"CommentedOn"_s, u"2026-01-02T03:04:05Z"_s},
                         {u"CommentedBy"_s, map({{u"UserName"_s, u"ann"_s}})}}));
        list.append(map({{u"CommentedBy"_s, map({{u"FirstName"_s, u" Bo "_s}, {u"LastName"_s, u"Lee"_s}})}}));
        list.append(QCborMap());
        const QList<TaskComment> comments =
            PracticeRecord(RecordKind::task, map({{u"Comments"_s, list}})).comments();
        QCOMPARE(comments.size(), 3);
        QCOMPARE(comments[0].text(), u"Filed"_s);
        QCOMPARE(comments[0].authorName(), u"ann"_s);
        QCOMPARE(comments[0].commentedOn()->toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // The names are joined first and only the ends trimmed: " Bo " and "Lee" become " Bo
        // Lee", then "Bo  Lee" with both inner blanks kept.
        QCOMPARE(comments[1].authorName(), u"Bo  Lee"_s);
        QCOMPARE(comments[2].authorName(), u"Practice member"_s);
        QCOMPARE(comments[2].commentedOn(), std::nullopt);
    }

    void updatedKeepsOrderAndSource() {
        QCborMap source = map({{u"Oid"_s, 1}, {u"Title"_s, u"A"_s}, {u"Status"_s, u"InProgress"_s}});
        const PracticeRecord record(RecordKind::work, source);
        // Changing the map after construction must not reach the record, which holds its own
        // value.
        source.insert(u"Title"_s, u"changed afterwards"_s);
        QCOMPARE(record.title(), u"A"_s);

        const PracticeRecord next =
            record.updated(map({{u"Title"_s, u"B"_s}, {u"DueDate"_s, u"2026-01-01"_s}}));
        // Title keeps its second place although its value is replaced; only the new key DueDate
        // goes to the end.
        QCOMPARE(next.json().keys(), (QList<QCborValue>{u"Oid"_s, u"Title"_s, u"Status"_s, u"DueDate"_s}));
        QCOMPARE(next.title(), u"B"_s);
        // updated() returns a new record and leaves this one as it was.
        QCOMPARE(record.title(), u"A"_s);
    }

    void readableEnum_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("words");
        QTest::newRow("two words") << u"InProgress"_s << u"In progress"_s;
        QTest::newRow("three words") << u"WaitingForClient"_s << u"Waiting for client"_s;
        QTest::newRow("one word") << u"Active"_s << u"Active"_s;
        // A blank goes in only where a capital follows a small letter, and just that capital is
        // lowered. In isPDFReady this happens once, before the P, so the rest of the run stays as
        // it is.
        QTest::newRow("acronym") << u"isPDFReady"_s << u"is pDFReady"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void readableEnum() {
        QFETCH(QString, name);
        QTEST(app::readableEnum(name), "words");
    }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
