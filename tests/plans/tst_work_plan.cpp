/*
 * Exercises the plan model without a controller or service: building a WorkPlan from a template,
 * turning drafts into request payloads, removing tasks, validating, and passing progress between
 * two copies. Drafts in a plan refer to each other by key, while an id marks what the service has
 * already stored; many checks rest on that split. Validation reports the first problem as text and
 * gives nullopt when there is none, which the data-driven rows compare one case at a time.
 */
#include <QCborArray>
#include <QTest>

#include "core/api_exception.h"
#include "models/practice/work_plan.h"
#include "models/practice/work_template.h"
#include "support/cbor_builders.h"

using namespace Qt::StringLiterals;
using app::WorkPlan;
using app::WorkTaskDraft;
using app::WorkTemplate;
using testing::keysOf;
using testing::map;

namespace {

// The entries are out of order, with positions 2, 1.0, 2.0 and none, plus a text entry that is not
// a task and has to be dropped. The empty Name sits beside a Title, so label() has to fall back.
WorkTemplate sampleTemplate() {
    QCborArray tasks{
        map({{u"Oid"_s, 12},
             {u"Position"_s, 2},
             {u"Name"_s, u"Review"_s},
             {u"DependeeTask"_s, map({{u"Oid"_s, 11}})}}),
        u"not a task"_s,
        map({{u"Oid"_s, 11},
             {u"Position"_s, 1.0},
             {u"Name"_s, u"Reconcile"_s},
             {u"Status"_s, u"ReadyToStart"_s},
             {u"RecurrenceEndDate"_s, QCborValue(QCborValue::Null)}}),
        map({{u"Position"_s, 2.0}, {u"Name"_s, u"Send"_s}}),
        map({{u"Name"_s, u"Collect"_s}, {u"RemindBeforeDays"_s, 3}}),
    };
    return WorkTemplate(map({{u"Oid"_s, 7},
                             {u"Name"_s, u""_s},
                             {u"Title"_s, u"Bookkeeping"_s},
                             {u"IsDefault"_s, true},
                             {u"Tasks"_s, tasks}}));
}

WorkPlan planWith(QList<WorkTaskDraft> drafts, QCborMap values = {}) {
    return WorkPlan(std::nullopt, values, std::move(drafts));
}

// Name is filled in just when the case gives none, so a case can pass an empty title and have it
// kept. The dependee is the key of another draft, not a service id.
WorkTaskDraft named(const QString& key, QCborMap values = {}, std::optional<QString> dependee = {}) {
    if (!values.contains(u"Name"_s))
        values.insert(u"Name"_s, QString(u"Task "_s + key));
    return WorkTaskDraft(key, std::nullopt, values, dependee);
}

} // namespace

class WorkPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void templateOrdersTasksByPositionKeepingServiceOrder() {
        const WorkTemplate workTemplate = sampleTemplate();
        QStringList names;
        for (const QCborMap& task : workTemplate.tasks())
            names.append(task.value(u"Name"_s).toString());
        // Missing Position sorts as 0; 2 and 2.0 tie and keep the listed order.
        QCOMPARE(names, (QStringList{u"Collect"_s, u"Reconcile"_s, u"Review"_s, u"Send"_s}));
        QCOMPARE(workTemplate.label(), u"Bookkeeping"_s);
        QVERIFY(workTemplate.type().isEmpty());
        QVERIFY(WorkTemplate(QCborMap()).tasks().isEmpty());
    }

    void planFromTemplate() {
        // Without the second argument the plan edits the template itself, so the template's id 7
        // and the stored task ids carry over.
        const WorkPlan forTemplate = WorkPlan::fromTemplate(sampleTemplate());
        QCOMPARE(forTemplate.id, std::optional<QString>(u"7"_s));
        QCOMPARE(keysOf(forTemplate.values),
                 (QStringList{u"Name"_s, u"IsDefault"_s, u"Title"_s, u"Description"_s}));
        QCOMPARE(forTemplate.tasks.size(), 4);
        // Collect has no Oid, so it gets a made-up key and no id. It was listed last but sorts
        // first, so the 0 does not come from the listed order.
        QCOMPARE(forTemplate.tasks.at(0).key, u"template-task-0"_s);
        QCOMPARE(forTemplate.tasks.at(0).id, std::nullopt);
        QCOMPARE(forTemplate.tasks.at(0).values.value(u"RemindBeforeDays"_s), QCborValue(3));
        QCOMPARE(forTemplate.tasks.at(1).id, std::optional<QString>(u"11"_s));
        // Null values of the template keep the defaults.
        QCOMPARE(forTemplate.tasks.at(1).values.value(u"Status"_s), QCborValue(u"ReadyToStart"_s));
        QCOMPARE(forTemplate.tasks.at(2).dependeeKey, std::optional<QString>(u"11"_s));

        // For a new work the ids are dropped, so saving creates new records instead of changing
        // the template's. The old ids live on as keys: Review is 12 and still depends on 11.
        const WorkPlan forWork = WorkPlan::fromTemplate(sampleTemplate(), true);
        QCOMPARE(forWork.id, std::nullopt);
        QCOMPARE(keysOf(forWork.values), (QStringList{u"Title"_s, u"Description"_s}));
        QCOMPARE(forWork.tasks.at(2).key, u"12"_s);
        QCOMPARE(forWork.tasks.at(2).id, std::nullopt);
        QCOMPARE(forWork.tasks.at(2).dependeeKey, std::optional<QString>(u"11"_s));
        QCOMPARE(forWork.validate(), std::nullopt);
    }

    void payloadOfTaskAndTemplate() {
        const QCborMap type = map({{u"Oid"_s, 4}, {u"Name"_s, u"Audit"_s}});
        const WorkTaskDraft draft(
            u"a"_s, std::nullopt,
            map({{u"Name"_s, u"  Close books "_s}, {u"Status"_s, 3}, {u"Type"_s, type}}));
        // Subject takes the trimmed name, Type goes out as TaskType, and fields the draft lacks
        // are filled with defaults such as Medium priority and a null assignee. The key list is
        // compared in order.
        const QCborMap task = draft.payload(2, false);
        QCOMPARE(keysOf(task),
                 (QStringList{u"Position"_s, u"Name"_s, u"Subject"_s, u"Description"_s, u"Status"_s,
                              u"AllocatedHours"_s, u"AllocatedBudget"_s, u"IsRecurring"_s, u"Pattern"_s,
                              u"RecurrenceEndDate"_s, u"EnableReminder"_s, u"RemindBeforeDays"_s,
                              u"TaskType"_s, u"Priority"_s, u"AssignedTo"_s}));
        QCOMPARE(task.value(u"Position"_s), QCborValue(2));
        QCOMPARE(task.value(u"Subject"_s), QCborValue(u"Close books"_s));
        QCOMPARE(task.value(u"Status"_s), QCborValue(3));
        QCOMPARE(task.value(u"TaskType"_s), QCborValue(type));
        QCOMPARE(task.value(u"Priority"_s), QCborValue(u"Medium"_s));
        QVERIFY(task.value(u"AssignedTo"_s).isNull());
        QVERIFY(task.value(u"AllocatedHours"_s).isDouble());

        // The template form of the same draft writes the status as text, so 3 becomes Waiting,
        // keeps the key Type, and leaves out Subject and Priority.
        const QCborMap taskTemplate = draft.payload(0, true);
        QCOMPARE(taskTemplate.value(u"Status"_s), QCborValue(u"Waiting"_s));
        QCOMPARE(taskTemplate.value(u"Type"_s), QCborValue(type));
        QVERIFY(!taskTemplate.contains(u"Subject"_s));
        QVERIFY(!taskTemplate.contains(u"Priority"_s));

        // An unknown status does not stop payload(): it falls back to 0, or to Planned for a
        // template. validate() is where unknown statuses are rejected. A TaskStatus prefix is
        // accepted, so TaskStatus.Completed becomes 5.
        const WorkTaskDraft unlisted(u"b"_s, std::nullopt, map({{u"Status"_s, u"Archived"_s}}));
        QCOMPARE(unlisted.payload(0, false).value(u"Status"_s), QCborValue(0));
        QCOMPARE(unlisted.payload(0, true).value(u"Status"_s), QCborValue(u"Planned"_s));
        QCOMPARE(WorkTaskDraft(u"c"_s, std::nullopt, map({{u"Status"_s, u"TaskStatus.Completed"_s}}))
                     .payload(0, false)
                     .value(u"Status"_s),
                 QCborValue(5));
    }

    void removeTaskClearsDependencies() {
        WorkPlan plan = planWith({WorkTaskDraft(u"a"_s, u"41"_s), named(u"b"_s, {}, u"a"_s),
                                  named(u"c"_s, {}, u"a"_s), named(u"d"_s)});
        // Draft a has id 41, so removing it queues that id for deletion. It also frees b and c,
        // which would otherwise name a key outside the list, something validate() refuses. Draft d
        // has no id, so removing it queues nothing.
        plan.removeTask(u"a"_s);
        QCOMPARE(plan.removedTaskIds, QStringList{u"41"_s});
        QCOMPARE(plan.tasks.size(), 3);
        QCOMPARE(plan.tasks.at(0).dependeeKey, std::nullopt);
        QCOMPARE(plan.tasks.at(1).dependeeKey, std::nullopt);
        plan.removeTask(u"d"_s);
        QCOMPARE(plan.removedTaskIds, QStringList{u"41"_s});
    }

    void validate_data() {
        QTest::addColumn<WorkPlan>("plan");
        QTest::addColumn<QString>("message");

        const QCborMap start = map({{u"StartDate"_s, u"2026-12-20T17:00:00.000Z"_s}});
        // Overwrites Name and IsRecurring in whatever the row passes, so named() keeps the title
        // Repeat.
        const auto recurring = [](QCborMap extra) {
            extra.insert(u"Name"_s, u"Repeat"_s);
            extra.insert(u"IsRecurring"_s, true);
            return extra;
        };

        QTest::newRow("valid plan") << planWith({named(u"a"_s), named(u"b"_s, {}, u"a"_s)}) << QString();
        // Both drafts use key a and the first also lacks a title; the key message shows that
        // uniqueness is checked before titles.
        QTest::newRow("duplicate key wins over everything")
            << planWith({named(u"a"_s, map({{u"Name"_s, u""_s}})), named(u"a"_s)})
            << u"Each task needs a unique identity."_s;
        // The blank title of a is reported although b also has a bad status, since validate()
        // returns one message and not a list.
        QTest::newRow("first draft's title before second draft's status")
            << planWith({named(u"a"_s, map({{u"Name"_s, u"  "_s}})),
                         named(u"b"_s, map({{u"Status"_s, u"Nope"_s}}))})
            << u"Give each task a title."_s;
        // Numeric statuses are indexes with 6 as the highest accepted; text must match the listed
        // spelling, so lower-case planned fails.
        QTest::newRow("status index 6 passes")
            << planWith({named(u"a"_s, map({{u"Status"_s, 6}}))}) << QString();
        QTest::newRow("status index 7 fails") << planWith({named(u"a"_s, map({{u"Status"_s, 7}}))})
                                              << u"Choose a valid status for each task."_s;
        QTest::newRow("status of another case fails")
            << planWith({named(u"a"_s, map({{u"Status"_s, u"planned"_s}}))})
            << u"Choose a valid status for each task."_s;
        // Text is read as a number with outer spaces and exponents allowed: 1.5e1 is 15. Empty
        // text does not count as zero and fails.
        QTest::newRow("hours as decimal text pass")
            << planWith({named(u"a"_s, map({{u"AllocatedHours"_s, u" 1.5e1 "_s}}))}) << QString();
        QTest::newRow("hours as empty text fail")
            << planWith({named(u"a"_s, map({{u"AllocatedHours"_s, u""_s}}))})
            << u"Task hours and budgets must be zero or a positive number."_s;
        QTest::newRow("negative budget fails")
            << planWith({named(u"a"_s, map({{u"AllocatedBudget"_s, -1.0}}))})
            << u"Task hours and budgets must be zero or a positive number."_s;
        QTest::newRow("reminder days 0 pass")
            << planWith({named(u"a"_s, map({{u"RemindBeforeDays"_s, 0}}))}) << QString();
        QTest::newRow("reminder days as text pass")
            << planWith({named(u"a"_s, map({{u"RemindBeforeDays"_s, u"4"_s}}))}) << QString();
        // The value 2.0 fails though it is whole, because a number must be stored as an integer;
        // text such as 4 passes.
        for (const auto& [label, value] :
             QList<std::pair<const char*, QCborValue>>{{"reminder days -1 fail", QCborValue(-1)},
                                                       {"reminder days 1.5 fail", QCborValue(1.5)},
                                                       {"reminder days 2.0 fail", QCborValue(2.0)}})
            QTest::newRow(label) << planWith({named(u"a"_s, map({{u"RemindBeforeDays"_s, value}}))})
                                 << u"Reminder days must be zero or a positive whole number."_s;
        // The pattern is present here but not among the accepted ones. A missing pattern is no
        // error, as the later row with recurring({}) shows.
        QTest::newRow("recurring without pattern")
            << planWith({named(u"a"_s, recurring(map({{u"Pattern"_s, u"Hourly"_s}})))})
            << u"Choose a recurrence pattern for each recurring task."_s;
        QTest::newRow("recurring with unreadable end date")
            << planWith({named(u"a"_s, recurring(map({{u"RecurrenceEndDate"_s, u"soon"_s}})))})
            << u"Choose a valid recurrence end date."_s;
        QTest::newRow("recurring without end date passes")
            << planWith({named(u"a"_s, recurring({}))}, start) << QString();
        // Days are compared, not times: read as midnight, 2026-12-20 would fall before the 17:00
        // start and fail.
        QTest::newRow("end date on the start day passes")
            << planWith({named(u"a"_s, recurring(map({{u"RecurrenceEndDate"_s, u"2026-12-20"_s}})))}, start)
            << QString();
        QTest::newRow("end date the day before fails")
            << planWith({named(u"a"_s, recurring(map({{u"RecurrenceEndDate"_s, u"2026-12-19T23:00:00"_s}})))},
                        start)
            << u"A recurring task\u2019s end date must be on or after the work\u2019s start date."_s;
        // No StartDate in the plan means there is nothing to compare with, so even a date in 2000
        // passes.
        QTest::newRow("template plan skips the start check")
            << planWith({named(u"a"_s, recurring(map({{u"RecurrenceEndDate"_s, u"2000-01-01"_s}})))})
            << QString();
        QTest::newRow("self dependency is a loop")
            << planWith({named(u"a"_s, {}, u"a"_s)}) << u"Task dependencies cannot form a loop."_s;
        QTest::newRow("two-draft loop") << planWith({named(u"a"_s, {}, u"b"_s), named(u"b"_s, {}, u"a"_s)})
                                        << u"Task dependencies cannot form a loop."_s;
        // A key missing from the plan gets its own message and is not taken for a loop.
        QTest::newRow("unknown dependency") << planWith({named(u"a"_s), named(u"b"_s, {}, u"zzz"_s)})
                                            << u"Choose a dependency from this task list."_s;
    }

    void validate() {
        QFETCH(WorkPlan, plan);
        QFETCH(QString, message);
        // validate() yields nullopt for a valid plan, which becomes the empty text those rows
        // expect.
        QCOMPARE(plan.validate().value_or(QString()), message);
    }

    void mapFormRoundTripAndProgress() {
        WorkPlan plan(u"9"_s, map({{u"Title"_s, u"Audit"_s}}),
                      {WorkTaskDraft(u"a"_s, u"1"_s), named(u"b"_s, {}, u"a"_s), named(u"c"_s)}, {u"5"_s},
                      false);
        // One draft with an unconfirmed creation is enough to block canRetry(), even though the
        // plan's own flag is false.
        plan.tasks[2].creationUnidentified = true;
        const QCborMap json = plan.toJson();
        QCOMPARE(WorkPlan::fromJson(json).toJson(), json);
        QVERIFY(!plan.canRetry());

        WorkPlan mine(std::nullopt, map({{u"Title"_s, u"Mine"_s}}),
                      {named(u"a"_s), named(u"b"_s), named(u"x"_s)}, {u"3"_s, u"5"_s});
        // Drafts are matched by key: a takes id 1, b has none to take and x stays. The plan takes
        // id 9, and 3 leaves the removal list because the progress does not name it. The title
        // stays Mine, and c, the draft with the flag, has no match here, so retrying is allowed.
        mine.receiveProgress(json);
        QCOMPARE(mine.id, std::optional<QString>(u"9"_s));
        QCOMPARE(mine.removedTaskIds, QStringList{u"5"_s});
        QCOMPARE(mine.tasks.at(0).id, std::optional<QString>(u"1"_s));
        QCOMPARE(mine.tasks.at(1).id, std::nullopt);
        QCOMPARE(mine.tasks.at(2).key, u"x"_s);
        QCOMPARE(mine.values.value(u"Title"_s), QCborValue(u"Mine"_s));
        QVERIFY(mine.canRetry());
    }

    void malformedMapsAreFormatErrors_data() {
        QTest::addColumn<QCborMap>("json");
        const QCborMap good = WorkPlan(std::nullopt, {}, {named(u"a"_s)}).toJson();
        // Each row changes one entry of a valid map, so the error can come from that entry alone.
        auto with = [&](const QString& key, const QCborValue& value) {
            QCborMap copy = good;
            copy.insert(key, value);
            return copy;
        };
        QTest::newRow("id a number") << with(u"id"_s, 4);
        QTest::newRow("tasks not a list") << with(u"tasks"_s, QCborMap());
        QTest::newRow("removed id not text") << with(u"removedTaskIds"_s, QCborArray{1});
        QTest::newRow("task without key") << with(u"tasks"_s, QCborArray{QCborMap()});
        QTest::newRow("task not a map") << with(u"tasks"_s, QCborArray{u"a"_s});
    }

    void malformedMapsAreFormatErrors() {
        QFETCH(QCborMap, json);
        QVERIFY_THROWS_EXCEPTION(app::FormatError, WorkPlan::fromJson(json));
    }
};

QTEST_GUILESS_MAIN(WorkPlanTest)
#include "tst_work_plan.moc"
