/*
 * Exercises the task list and its cards in a plain window, without a controller or a server.
 * ListWindow shares one WorkPlan with the list, so a test acts on the widgets and then reads the
 * result straight from the plan, or starts from prepared drafts and checks what the cards show.
 * Drafts are tied together by their keys, which stay the same when cards are moved, renamed or
 * removed. Two checks are kept apart throughout: the list's validate() judges the fields and opens
 * failing cards, while the plan's validate() judges the dependencies.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "models/practice/practice_record.h"
#include "models/practice/work_plan.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/task_assignee_field.h"
#include "ui/workspace/work_plans/work_task_card.h"
#include "ui/workspace/work_plans/work_task_list.h"
#include "ui_steps.h"

using namespace Qt::StringLiterals;
using app::WorkPlan;
using app::WorkTaskCard;
using app::WorkTaskDraft;
using app::WorkTaskList;
using app::WorkTaskListInputs;
using testing::click;
using testing::map;
using testing::pick;
using testing::type;

namespace {

// A themed window holding a list over a shared plan.
struct ListWindow {
    QWidget window;
    // Owned by the window as its child, so it is not deleted here.
    WorkTaskList* list;
    // The same object the list edits, not a copy: a change made in a card can be read here at
    // once.
    std::shared_ptr<WorkPlan> plan = std::make_shared<WorkPlan>();

    // The drafts and the other inputs are set before the window is shown, so the list has its plan
    // by the first frame.
    explicit ListWindow(bool templateMode = true, QList<WorkTaskDraft> drafts = {}) {
        plan->tasks = std::move(drafts);
        app::applyPracticeTheme(&window);
        auto* column = new QVBoxLayout(&window);
        list = new WorkTaskList(&window);
        column->addWidget(list);
        column->addStretch(1);
        window.resize(620, 900);
        configure(templateMode, true);
        window.show();
    }

    // Passes a complete set of inputs over the same plan, so calling it again with another flag
    // changes the mode or the lock and leaves the drafts alone.
    void configure(bool templateMode, bool enabled) {
        WorkTaskListInputs inputs;
        inputs.plan = plan;
        // Only types 4 and 5 and member m-1 are on offer; drafts that refer to other ids test how
        // an unknown reference is shown.
        inputs.taskTypes = {map({{u"Oid"_s, 4}, {u"Name"_s, u"Review"_s}}),
                            map({{u"Oid"_s, 5}, {u"Name"_s, u"Filing"_s}})};
        inputs.members = {map({{u"Oid"_s, u"m-1"_s}, {u"FirstName"_s, u"Ana"_s}, {u"LastName"_s, u"Lee"_s}})};
        inputs.templateMode = templateMode;
        inputs.enabled = enabled;
        inputs.membersLoaded = true;
        // A fixed day, so the date picker's starting day does not depend on when the test runs.
        inputs.today = QDate(2026, 3, 2);
        list->setInputs(inputs);
    }

    // Goes by position and gives null past the end. After a move or a removal the same index means
    // another card, so tests hold on to the pointer or look a card up by key.
    WorkTaskCard* card(int index) const { return list->cards().value(index); }
    QStringList keys() const {
        QStringList found;
        for (const WorkTaskDraft& draft : plan->tasks)
            found << draft.key;
        return found;
    }
};

// Builds a draft from its parts. An empty id means the task was never saved; the dependee is
// another draft's key, not its id. The name is written last and wins over a "Name" in extra.
WorkTaskDraft named(const QString& key, const QString& name, std::optional<QString> id = std::nullopt,
                    std::optional<QString> dependee = std::nullopt, QCborMap extra = {}) {
    extra.insert(u"Name"_s, name);
    return WorkTaskDraft(key, std::move(id), extra, std::move(dependee));
}

// The entries a dropdown's popup offers.
QStringList offered(QComboBox* box) {
    // The dropdowns share a model, so an entry that does not apply is a hidden row and still
    // counts in count(). The rows are read with the popup open, as a user would see them, and it
    // is closed again before the next step.
    box->showPopup();
    auto* view = qobject_cast<QListView*>(box->view());
    QStringList labels;
    for (int row = 0; row < box->count(); ++row) {
        if (!view->isRowHidden(row))
            labels << box->itemText(row);
    }
    box->hidePopup();
    return labels;
}

// Skips dialogs that exist but are not visible. It returns null until the right one is open, so it
// can be polled.
QDialog* openDialog(QWidget& window, const QString& name) {
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (dialog->objectName() == name && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class WorkTaskListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The two modes differ here in the hint alone; heading, button and the empty card list are the
    // same.
    void emptyPlanShowsHeadingHintAndAdd_data() {
        QTest::addColumn<bool>("templateMode");
        QTest::addColumn<QString>("hint");
        QTest::newRow("template") << true << u"Set up the steps once, then reuse them for new work."_s;
        QTest::newRow("work")
            << false << u"Review the steps and assignments. Tasks use this work’s start and due dates."_s;
    }
    void emptyPlanShowsHeadingHintAndAdd() {
        QFETCH(bool, templateMode);
        QFETCH(QString, hint);
        ListWindow w(templateMode);
        QCOMPARE(w.list->headingLabel()->text(), u"Tasks (0)"_s);
        QCOMPARE(w.list->hintLabel()->text(), hint);
        QCOMPARE(w.list->addButton()->text(), u"Add task"_s);
        QVERIFY(w.list->addButton()->isEnabled());
        QVERIFY(w.list->cards().isEmpty());
    }

    // New drafts get the constructor's defaults and keys numbered by the list's own counter; the
    // move buttons follow the position, "Remove task" is there for the only task too.
    void addingNumbersKeysAndEnablesMoves() {
        ListWindow w;
        click(w.list->addButton());
        QCOMPARE(w.plan->tasks.size(), 1);
        WorkTaskCard* only = w.card(0);
        // The only card is first and last at once, so it can move neither way.
        QVERIFY(!only->upButton()->isEnabled());
        QVERIFY(!only->downButton()->isEnabled());
        QVERIFY(only->removeButton()->isEnabled());
        QVERIFY(only->detailsOpen());
        QVERIFY(only->details()->isVisible());
        QCOMPARE(only->nameLabel()->text(), u"New task"_s);
        QCOMPARE(only->positionLabel()->text(), u"1."_s);
        QCOMPARE(only->detailsToggle()->summary(), u"Planned · 0 h · $0"_s);
        // The values do not depend on the key, so a draft made here with an arbitrary key has the
        // same defaults to compare with.
        QCOMPARE(w.plan->tasks.at(0).values, WorkTaskDraft(u"k"_s).values);

        click(w.list->addButton());
        QCOMPARE(w.list->headingLabel()->text(), u"Tasks (2)"_s);
        const QStringList keys = w.keys();
        // The number at the end comes from the counter, which then moves on: after -0 and -1 it
        // stands at 2.
        QVERIFY(keys.at(0).startsWith(u"new-task-"_s) && keys.at(0).endsWith(u"-0"_s));
        QVERIFY(keys.at(1).startsWith(u"new-task-"_s) && keys.at(1).endsWith(u"-1"_s));
        QVERIFY(keys.at(0) != keys.at(1));
        QCOMPARE(w.list->state().draftCounter, 2);
        QVERIFY(!w.card(0)->upButton()->isEnabled());
        QVERIFY(w.card(0)->downButton()->isEnabled());
        QVERIFY(w.card(1)->upButton()->isEnabled());
        QVERIFY(!w.card(1)->downButton()->isEnabled());

        click(w.card(1)->removeButton());
        click(w.card(0)->removeButton());
        QVERIFY(w.plan->tasks.isEmpty());
        // The plan is empty straight after the click; the cards are given a few turns of the event
        // loop to follow.
        QTRY_VERIFY(w.list->cards().isEmpty());
        QCOMPARE(w.list->headingLabel()->text(), u"Tasks (0)"_s);
        // Neither task had a saved id, so there is nothing to delete on the server.
        QVERIFY(w.plan->removedTaskIds.isEmpty());
    }

    void removingClearsDependentsAndRemembersSavedIds() {
        // A chain: "Send" depends on "Reconcile", which depends on "Collect". Only "Collect" has a
        // saved id, 11.
        ListWindow w(true, {named(u"a"_s, u"Collect"_s, u"11"_s),
                            named(u"b"_s, u"Reconcile"_s, std::nullopt, u"a"_s),
                            named(u"c"_s, u"Send"_s, std::nullopt, u"b"_s)});
        w.card(1)->setDetailsOpen(true);
        QCOMPARE(w.card(1)->dependencyField()->box()->currentText(), u"Collect"_s);

        click(w.card(0)->removeButton());
        QCOMPARE(w.plan->removedTaskIds, QStringList{u"11"_s});
        // The draft that pointed at the removed one is now first and has no dependency; it is not
        // linked to anything else instead.
        QCOMPARE(w.plan->tasks.at(0).dependeeKey, std::nullopt);
        // Looked up by key, because the positions have shifted after the removal.
        QCOMPARE(w.list->card(u"b"_s)->dependencyField()->box()->currentText(), u"No dependency"_s);

        click(w.list->card(u"b"_s)->removeButton());
        // "Reconcile" was never saved, so removing it adds no id and 11 stays the only one
        // remembered.
        QCOMPARE(w.plan->removedTaskIds, QStringList{u"11"_s});
        QCOMPARE(w.keys(), QStringList{u"c"_s});
    }

    // The same card moves: typed text, open details and the focus go with it.
    void movingACardKeepsItsWidgets() {
        ListWindow w(false, {named(u"a"_s, u"First"_s), named(u"b"_s, u"Second"_s)});
        WorkTaskCard* first = w.card(0);
        first->setDetailsOpen(true);
        // Selecting the text first makes the typing replace "First" rather than add to it.
        first->titleField()->lineEdit()->selectAll();
        type(first->titleField(), u"Gather papers"_s);
        QCOMPARE(w.plan->tasks.at(0).name(), u"Gather papers"_s);
        app::TaskAssigneeField* assignee = first->assigneeField();

        click(first->downButton());
        QCOMPARE(w.keys(), (QStringList{u"b"_s, u"a"_s}));
        // Compares pointers: the card was moved, not built again with the same contents.
        QCOMPARE(w.card(1), first);
        QCOMPARE(first->positionLabel()->text(), u"2."_s);
        QCOMPARE(first->titleField()->text(), u"Gather papers"_s);
        QVERIFY(first->detailsOpen() && first->details()->isVisible());
        QCOMPARE(first->assigneeField(), assignee);
        // Open details belong to the card, not to the position: the card now in first place is
        // still closed.
        QVERIFY(!w.card(0)->detailsOpen());
        QVERIFY(first->upButton()->isEnabled() && !first->downButton()->isEnabled());
    }

    void statusSelection_data() {
        // A stored status may be an index or a name. Index 2 picks the third entry, 9 lies beyond
        // the seven there are, and of "TaskStatus.Completed" the part after the dot counts.
        QTest::addColumn<QCborValue>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an index within the list") << QCborValue(2) << u"In progress"_s;
        QTest::newRow("an index beyond it") << QCborValue(9) << QString();
        QTest::newRow("a name") << QCborValue(u"WaitingForClient"_s) << u"Waiting for client"_s;
        QTest::newRow("a qualified name") << QCborValue(u"TaskStatus.Completed"_s) << u"Completed"_s;
        QTest::newRow("an unknown name") << QCborValue(u"Paused"_s) << QString();
    }
    void statusSelection() {
        QFETCH(QCborValue, stored);
        QFETCH(QString, shown);
        ListWindow w(true,
                     {named(u"a"_s, u"Task"_s, std::nullopt, std::nullopt, map({{u"Status"_s, stored}}))});
        w.card(0)->setDetailsOpen(true);
        QComboBox* box = w.card(0)->statusField()->box();
        // A status that is not recognized leaves the box without a selection; it is not shown as
        // "Planned".
        QCOMPARE(box->currentIndex() < 0 ? QString() : box->currentText(), shown);
        // The count stays at seven for an unknown value too, so none is added to the choices.
        QCOMPARE(box->count(), 7);
        pick(box, u"Ready to start"_s);
        // A choice is stored by name, even where the draft held an index before.
        QCOMPARE(w.plan->tasks.at(0).values.value(u"Status"_s), QCborValue(u"ReadyToStart"_s));
    }

    // Numbers are stored as they read, or as the raw text; the checks and the summary read the
    // stored values.
    void numberFieldsStoreNumbersOrText() {
        ListWindow w;
        click(w.list->addButton());
        WorkTaskCard* card = w.card(0);
        type(card->titleField(), u"Review"_s);
        // The field starts with its default, and typing would add to it, so it is cleared first.
        card->hoursField()->lineEdit()->clear();
        type(card->hoursField(), u"abc"_s);
        // Text that is no number is kept as typed, so the input is not lost and the later check
        // can refuse it.
        QCOMPARE(w.plan->tasks.at(0).values.value(u"AllocatedHours"_s), QCborValue(u"abc"_s));
        QCOMPARE(card->detailsToggle()->summary(), u"Planned · abc h · $0"_s);
        QVERIFY(!w.list->validate());
        QCOMPARE(card->hoursField()->message(),
                 std::optional<QString>(u"Enter zero or a positive number."_s));
        // Each field is judged by itself: the untouched budget of 0 passes while the hours fail.
        QCOMPARE(card->budgetField()->message(), std::nullopt);

        card->hoursField()->lineEdit()->clear();
        type(card->hoursField(), u"2.5"_s);
        card->budgetField()->lineEdit()->clear();
        type(card->budgetField(), u"1200x"_s);
        QCOMPARE(w.plan->tasks.at(0).values.value(u"AllocatedHours"_s), QCborValue(2.5));
        // Unreadable hours appear in the summary as typed, but an unreadable budget such as
        // "1200x" reads as $0.
        QCOMPARE(card->detailsToggle()->summary(), u"Planned · 2.5 h · $0"_s);
        // Backspace turns "1200x" into "1200" and the added 0 makes it "12000", so the summary
        // follows keystroke by keystroke to $12,000.
        QTest::keyClick(card->budgetField()->lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(card->budgetField()->lineEdit(), Qt::Key_0);
        QCOMPARE(card->detailsToggle()->summary(), u"Planned · 2.5 h · $12,000"_s);

        click(card->reminderSwitch());
        QVERIFY(card->reminderDaysField()->isVisible());
        QCOMPARE(card->reminderDaysField()->text(), u"1"_s);
        card->reminderDaysField()->lineEdit()->clear();
        // Hours accept a fraction such as 2.5, reminder days do not: 1.5 is refused and 3 is
        // stored as a whole number.
        type(card->reminderDaysField(), u"1.5"_s);
        QVERIFY(!w.list->validate());
        QCOMPARE(card->reminderDaysField()->message(),
                 std::optional<QString>(u"Enter zero or a positive whole number."_s));
        card->reminderDaysField()->lineEdit()->clear();
        type(card->reminderDaysField(), u"3"_s);
        QCOMPARE(w.plan->tasks.at(0).values.value(u"RemindBeforeDays"_s), QCborValue(3));
        QVERIFY(w.list->validate());
    }

    // A card never opened is checked from its draft and opens to show why it fails.
    void closedCardsAreCheckedAndOpen() {
        // The second draft fails twice: its name is nothing but spaces, and its budget is the text
        // "-4".
        ListWindow w(true, {named(u"a"_s, u"Fine"_s), named(u"b"_s, u"  "_s, std::nullopt, std::nullopt,
                                                            map({{u"AllocatedBudget"_s, u"-4"_s}}))});
        // The details are not built until a card is first opened, so details() is null here and
        // the check has no fields to read from.
        QVERIFY(!w.card(1)->detailsOpen() && !w.card(1)->details());
        QVERIFY(!w.list->validate());
        // A card that passes is left closed.
        QVERIFY(!w.card(0)->detailsOpen());
        WorkTaskCard* failing = w.card(1);
        QVERIFY(failing->detailsOpen() && failing->details()->isVisible());
        QCOMPARE(failing->titleField()->message(), std::optional<QString>(u"Enter a task title."_s));
        QCOMPARE(failing->budgetField()->message(),
                 std::optional<QString>(u"Enter zero or a positive number."_s));
        // The fields built by the failed check show the stored text unchanged, so the user sees
        // what was refused.
        QCOMPARE(failing->budgetField()->text(), u"-4"_s);
    }

    // One model feeds every "Depends on": each offers the other drafts by their current names.
    // The list accepts a loop; the plan's own check refuses it.
    void dependenciesFollowNamesAndLoopsAreLeftToTheSave() {
        ListWindow w(true, {named(u"a"_s, u"Alpha"_s), named(u"b"_s, u""_s), named(u"c"_s, u"Gamma"_s)});
        w.card(0)->setDetailsOpen(true);
        w.card(1)->setDetailsOpen(true);
        QComboBox* first = w.card(0)->dependencyField()->box();
        QComboBox* second = w.card(1)->dependencyField()->box();
        // The model is shared, so a rename reaches both dropdowns; each box hides the entry of its
        // own task.
        QCOMPARE(first->model(), second->model());
        QCOMPARE(offered(first), (QStringList{u"No dependency"_s, u"Untitled task"_s, u"Gamma"_s}));
        QCOMPARE(offered(second), (QStringList{u"No dependency"_s, u"Alpha"_s, u"Gamma"_s}));

        pick(first, u"Untitled task"_s);
        // Renaming changes the label of the chosen entry, while the dependency still rests on the
        // key "b".
        type(w.card(1)->titleField(), u"Beta"_s);
        QCOMPARE(first->currentText(), u"Beta"_s);
        QCOMPARE(w.card(1)->nameLabel()->text(), u"Beta"_s);
        // Closes the loop: "a" waits for "b" and "b" for "a".
        pick(second, u"Alpha"_s);
        QCOMPARE(w.plan->tasks.at(0).dependeeKey, std::optional<QString>(u"b"_s));
        QCOMPARE(w.plan->tasks.at(1).dependeeKey, std::optional<QString>(u"a"_s));
        // The two checks report in opposite ways: the list returns true when its fields are fine,
        // the plan returns a message when something is wrong and nothing when it is fine.
        QVERIFY(w.list->validate());
        QCOMPARE(w.plan->validate(), std::optional<QString>(u"Task dependencies cannot form a loop."_s));

        // Clearing one of the two links is enough to break the loop.
        pick(first, u"No dependency"_s);
        QCOMPARE(w.plan->tasks.at(0).dependeeKey, std::nullopt);
        QCOMPARE(w.plan->validate(), std::nullopt);
    }

    // Types and assignees that are not offered stay chosen under their own label; a choice
    // writes the reference.
    void typeAndAssigneeChoices() {
        // The first draft refers to type 9 and member m-9, which are not on offer; the second to
        // type 4, which is, but without a name.
        ListWindow w(false, {named(u"a"_s, u"Task"_s, std::nullopt, std::nullopt,
                                   map({{u"Type"_s, map({{u"Oid"_s, 9}, {u"Name"_s, u"Retired"_s}})},
                                        {u"AssignedTo"_s, map({{u"Oid"_s, u"m-9"_s}})}})),
                             named(u"b"_s, u"Other"_s, std::nullopt, std::nullopt,
                                   map({{u"Type"_s, map({{u"Oid"_s, 4}})}}))});
        WorkTaskCard* card = w.card(0);
        card->setDetailsOpen(true);
        w.card(1)->setDetailsOpen(true);
        QComboBox* types = card->typeField()->box();
        QCOMPARE(types->currentText(), u"Retired"_s);
        // The unoffered type comes after the regular ones, and in this card's dropdown alone.
        QCOMPARE(offered(types), (QStringList{u"No task type"_s, u"Review"_s, u"Filing"_s, u"Retired"_s}));
        // The stored reference has no name, so a general label stands in, and it takes the place
        // of "Review", the offered type with the same Oid 4. The type is thus not listed twice.
        QCOMPARE(w.card(1)->typeField()->box()->currentText(), u"Current type"_s);
        QCOMPARE(offered(w.card(1)->typeField()->box()),
                 (QStringList{u"No task type"_s, u"Current type"_s, u"Filing"_s}));
        QCOMPARE(card->assigneeField()->box()->currentText(), u"Current assignee"_s);

        pick(types, u"Filing"_s);
        QCOMPARE(w.plan->tasks.at(0).values.value(u"Type"_s),
                 QCborValue(map({{u"Oid"_s, 5}, {u"Name"_s, u"Filing"_s}})));
        // Clearing a choice stores null under the key instead of removing the key.
        pick(types, u"No task type"_s);
        QCOMPARE(w.plan->tasks.at(0).values.value(u"Type"_s), QCborValue(QCborValue::Null));
        pick(card->assigneeField()->box(), u"Ana Lee"_s);
        // An assignee is stored by Oid alone, while a type keeps its name as well.
        QCOMPARE(w.plan->tasks.at(0).values.value(u"AssignedTo"_s), QCborValue(map({{u"Oid"_s, u"m-1"_s}})));
        pick(card->assigneeField()->box(), u"Unassigned"_s);
        QCOMPARE(w.plan->tasks.at(0).values.value(u"AssignedTo"_s), QCborValue(QCborValue::Null));
    }

    // The end is the picked local day's midnight as UTC text; switching recurrence off keeps the
    // pattern and the end, which show again when it is back on.
    void recurrenceKeepsPatternAndEnd() {
        ListWindow w(true, {named(u"a"_s, u"Payroll"_s)});
        WorkTaskCard* card = w.card(0);
        card->setDetailsOpen(true);
        // The pattern and end date appear only while recurrence is on.
        QVERIFY(!card->repeatField()->isVisible());
        click(card->recurringSwitch());
        QVERIFY(card->repeatField()->isVisible());
        QCOMPARE(card->repeatField()->box()->currentText(), u"Daily"_s);
        pick(card->repeatField()->box(), u"Weekly"_s);
        QCOMPARE(card->endDateButton()->text(), u"No end date"_s);
        QVERIFY(!card->clearEndDateButton()->isVisible());

        click(card->endDateButton());
        QDialog* picker = nullptr;
        // The dialog may open in a later turn, so the search is repeated, and the assignment keeps
        // the one that was found.
        QTRY_VERIFY((picker = openDialog(w.window, u"date-picker"_s)));
        auto* calendar = picker->findChild<QCalendarWidget*>(u"date-picker-calendar"_s);
        // Without an end date the calendar starts on the day given as today in the inputs.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 2));
        calendar->setSelectedDate(QDate(2026, 9, 30));
        click(picker->findChild<QPushButton*>(u"date-picker-ok"_s));
        QTRY_COMPARE(card->endDateButton()->text(), u"Ends Sep 30"_s);
        // Computed with the local zone rather than written out, so the test holds wherever it
        // runs: four hours behind UTC, local midnight on 30 September becomes 04:00 UTC that day.
        const QString end = app::utcIsoText(QDateTime(QDate(2026, 9, 30), QTime(0, 0)));
        QCOMPARE(w.plan->tasks.at(0).values.value(u"RecurrenceEndDate"_s), QCborValue(end));
        QVERIFY(card->clearEndDateButton()->isVisible());

        // Switching off changes IsRecurring and hides the fields; Pattern and RecurrenceEndDate
        // stay in the draft, which is where they are read from when it is switched on again.
        click(card->recurringSwitch());
        const QCborMap& values = w.plan->tasks.at(0).values;
        QCOMPARE(values.value(u"IsRecurring"_s), QCborValue(false));
        QCOMPARE(values.value(u"Pattern"_s), QCborValue(u"Weekly"_s));
        QCOMPARE(values.value(u"RecurrenceEndDate"_s), QCborValue(end));
        QVERIFY(!card->repeatField()->isVisible());
        click(card->recurringSwitch());
        QCOMPARE(card->repeatField()->box()->currentText(), u"Weekly"_s);
        QCOMPARE(card->endDateButton()->text(), u"Ends Sep 30"_s);

        click(card->clearEndDateButton());
        QCOMPARE(w.plan->tasks.at(0).values.value(u"RecurrenceEndDate"_s), QCborValue(QCborValue::Null));
        QCOMPARE(card->endDateButton()->text(), u"No end date"_s);
    }

    // Locked while the owner saves: every control but the details toggles.
    void disabledListLocksEverythingButTheDetails() {
        // Recurrence, reminder and an end date are all set, so the fields and the clear button
        // that depend on them are visible and take part in the check.
        ListWindow w(false, {named(u"a"_s, u"One"_s, std::nullopt, std::nullopt,
                                   map({{u"IsRecurring"_s, true},
                                        {u"EnableReminder"_s, true},
                                        {u"RecurrenceEndDate"_s, u"2026-06-01T04:00:00.000Z"_s}})),
                             named(u"b"_s, u"Two"_s)});
        w.card(0)->setDetailsOpen(true);
        // The lock has to reach a card whose details are already open.
        w.configure(false, false);
        QVERIFY(!w.list->addButton()->isEnabled());
        QStringList stillEnabled;
        for (QWidget* control : w.list->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<QAbstractButton*>(control) ||
                                   qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control) ||
                                   qobject_cast<QPlainTextEdit*>(control);
            // Hidden controls are skipped because they cannot be used. The names are collected
            // instead of stopping at the first, so a failure lists the controls left enabled.
            if (isControl && control->isVisible() && control->isEnabled() &&
                !qobject_cast<app::WorkTaskDetailsToggle*>(control))
                stillEnabled << testing::accessibleName(control);
        }
        QCOMPARE(stillEnabled, QStringList());

        // Details built while the list is locked must come up locked too; this card was not opened
        // before.
        click(w.card(1)->detailsToggle());
        QVERIFY(w.card(1)->detailsOpen() && w.card(1)->details()->isVisible());
        QVERIFY(!w.card(1)->titleField()->lineEdit()->isEnabled());
        click(w.card(0)->detailsToggle());
        QVERIFY(!w.card(0)->details()->isVisible());
    }

    // An assistive tool's Toggle on a card's details is a click: the details open and close with it.
    void detailsToggleThroughAssistiveTools() {
        ListWindow w(false, {named(u"a"_s, u"One"_s)});
        // The interface belongs to Qt's accessibility cache and is not deleted here. It stays
        // valid through both toggles, so its state can be read again after them.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w.card(0)->detailsToggle());
        // As a check box, the toggle tells assistive tools through its checked state whether the
        // details are open.
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY(!node->state().checked);
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(w.card(0)->detailsOpen() && w.card(0)->details()->isVisible());
        QVERIFY(node->state().checked);
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!w.card(0)->detailsOpen() && !w.card(0)->details()->isVisible());
    }

    // A long plan shows its first cards at once and the rest in the turns after the first frame,
    // in plan order; the checks do not wait for them.
    void longPlansBuildTheirCardsInTurns() {
        QList<WorkTaskDraft> drafts;
        for (int i = 0; i < 45; ++i)
            drafts << named(u"k"_s + QString::number(i), u"Step "_s + QString::number(i + 1));
        // The fault sits in the last of 45 drafts, beyond the first batch, so a check that looked
        // at the built cards alone would not find it.
        drafts[44].values.insert(u"AllocatedHours"_s, u"x"_s);
        ListWindow shown(true, drafts);
        // No event has been handled since the window was shown, so just the first batch exists.
        QCOMPARE(shown.list->cards().size(), WorkTaskList::cardBatch);
        QTRY_VERIFY(shown.list->allCardsBuilt());
        QStringList order;
        for (WorkTaskCard* card : shown.list->cards())
            order << card->key();
        QCOMPARE(order, shown.keys());
        // Positions are shown counting from one: index 44 reads "45."
        QCOMPARE(shown.card(44)->positionLabel()->text(), u"45."_s);

        ListWindow hidden(true, drafts);
        // Hidden before the event loop runs, so the remaining cards are still waiting when
        // validate() is called.
        hidden.window.hide();
        QVERIFY(!hidden.list->allCardsBuilt());
        QVERIFY(!hidden.list->validate());
        // The check builds the outstanding cards itself, so the failing one, k44, exists and can
        // be opened at once.
        QCOMPARE(hidden.list->cards().size(), 45);
        QVERIFY(hidden.list->card(u"k44"_s)->detailsOpen());
    }

    void everyControlIsNamed() {
        // The optional parts are switched on so that their controls exist and are checked for a
        // name as well.
        ListWindow w(false, {named(u"a"_s, u"One"_s, std::nullopt, std::nullopt,
                                   map({{u"IsRecurring"_s, true},
                                        {u"EnableReminder"_s, true},
                                        {u"RecurrenceEndDate"_s, u"2026-06-01T04:00:00.000Z"_s}}))});
        click(w.list->addButton());
        w.card(0)->setDetailsOpen(true);
        QCOMPARE(testing::unnamedControls(w.list), QStringList());
        // The tool buttons are found by accessible name within the card, so a changed or dropped
        // name fails here even if the button still works.
        QVERIFY(testing::findAccessible<QToolButton>(w.card(0), u"Move task up"_s));
        QVERIFY(testing::findAccessible<QToolButton>(w.card(0), u"Move task down"_s));
        QVERIFY(testing::findAccessible<QToolButton>(w.card(0), u"Remove task"_s));
        QVERIFY(testing::findAccessible<QToolButton>(w.card(0), u"Clear recurrence end date"_s));
        QVERIFY(testing::findAccessible(w.card(0), u"Days before due date"_s));
    }
};

// Like other widget tests this needs a full application object, which the macro creates along with
// main(); the .moc include brings in the code generated for the class above.
QTEST_MAIN(WorkTaskListTest)
#include "tst_work_task_list.moc"
