/*
 * Drives the task assignee picker, the work type picker and the assignment dialog, and checks both
 * what the user sees and what goes to a fake service. The option cases call static functions and
 * compare one flattened string, with no window involved. The dialog cases open the dialog over a
 * themed window, pick an entry, click save and then read the recorded requests. A fake answer has
 * to be queued before the step that asks for it, because opening the dialog or clicking a button
 * starts the request.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/records/task_assignee_field.h"
#include "ui/workspace/records/task_assignment_dialog.h"
#include "ui/workspace/records/work_type_field.h"

using namespace Qt::StringLiterals;
using app::Choice;
using app::PracticeRecord;
using app::RecordKind;
using app::TaskAssigneeField;
using app::TaskAssignmentDialog;
using app::WorkTypeField;
using testing::FakeAnswer;
using testing::map;

namespace {

const QString membersPath = u"/api/odata/ApplicationUser"_s;
// The key 5 is the Oid that task() gives its record, so a save of that record lands on this path.
const QString taskPath = u"/api/odata/Task/5"_s;

// Gives a braced list a definite type. A data row streams its values through a template, which
// cannot deduce a type from bare braces.
QList<QCborMap> members(std::initializer_list<QCborMap> list) {
    return QList<QCborMap>(list);
}

// Flattens choices to "value=label" joined by "|", so one comparison covers order, values and
// labels together. An entry with an empty value shows as "=Unassigned".
QString labels(const QList<Choice>& choices) {
    QStringList shown;
    for (const Choice& choice : choices)
        shown << choice.value + u'=' + choice.label;
    return shown.join(u'|');
}

// An empty map leaves AssignedTo out of the record altogether, which is how a test gets a task
// without an assignee.
PracticeRecord task(const QCborMap& assignee = {}) {
    QCborMap json = map({{u"Oid"_s, 5}, {u"Subject"_s, u"File the return"_s}});
    if (!assignee.isEmpty())
        json.insert(u"AssignedTo"_s, assignee);
    return PracticeRecord(RecordKind::task, json);
}

// Lets the dialog's waiting task end once the window is gone.
struct Drain {
    ~Drain() { QCoreApplication::processEvents(); }
};

// A themed window with the dialog open over it.
struct Opened {
    // Members are destroyed in reverse order, so this one goes last, after the window and the
    // dialog it owns. Declared below the window, it would process events while the dialog still
    // exists.
    Drain drain;
    QWidget window;
    // Turns null by itself when the dialog is deleted, so a test can ask after a save whether the
    // dialog is still there.
    QPointer<TaskAssignmentDialog> dialog;

    Opened(app::PracticeController* controller, const PracticeRecord& record) {
        app::applyPracticeTheme(&window);
        window.resize(900, 700);
        window.show();
        // Not awaited: the test drives the dialog and watches it close.
        app::showTaskAssignment(&window, controller, record);
        // Looked up right after the call, without waiting: the dialog has to exist as a child of
        // the window by the time showTaskAssignment first suspends.
        dialog = window.findChild<TaskAssignmentDialog*>();
    }
};

// The user opens the dropdown, moves to the entry with this label and takes it with Enter.
void pick(QComboBox* box, const QString& label) {
    const int row = box->findText(label);
    // findText gives -1 for an unknown label. The check returns from this helper alone, so the
    // calling test runs on after the failure is recorded.
    QVERIFY2(row >= 0, qPrintable(label));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    // Moving the current index in the view does not change the box yet; the Enter key sent to the
    // view is what takes the entry. The popup must be visible first to handle that key.
    view->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // Waits for the popup to close, so that a following pick starts from a closed box.
    QTRY_VERIFY(!view->isVisible());
}

} // namespace

// Keeps no state of its own: the cases build their fields, fixtures and windows as locals, so
// their order does not matter.
class TaskAssignmentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void assigneeOptions_data() {
        QTest::addColumn<QString>("assigneeId");
        QTest::addColumn<QList<QCborMap>>("members");
        QTest::addColumn<QString>("currentName");
        QTest::addColumn<QString>("expected");
        const QCborMap ana =
            map({{u"Oid"_s, u"u-1"_s}, {u"FirstName"_s, u"Ana"_s}, {u"LastName"_s, u"Lee"_s}});
        // The third member has just the number 7 as Oid, which becomes both value and label:
        // "7=7". The fourth has names but no Oid to save, so it is dropped.
        QTest::newRow("names, then user name, then Oid; none without an Oid")
            << QString()
            << members({ana, map({{u"Oid"_s, u"u-2"_s}, {u"UserName"_s, u"bo"_s}}), map({{u"Oid"_s, 7}}),
                        map({{u"UserName"_s, u"ghost"_s}, {u"FirstName"_s, u"No"_s}})})
            << QString() << u"=Unassigned|u-1=Ana Lee|u-2=bo|7=7"_s;
        // u-1 comes first as "Ana Lee" and again after u-3 as " Moss ". The entry stays ahead of
        // u-3, takes the later name and loses the outer spaces, which gives "u-1=Moss".
        QTest::newRow("a repeated Oid keeps its place with the later label")
            << u"u-1"_s
            << members({ana, map({{u"Oid"_s, u"u-3"_s}, {u"UserName"_s, u"cy"_s}}),
                        map({{u"Oid"_s, u"u-1"_s}, {u"LastName"_s, u" Moss "_s}})})
            << QString() << u"=Unassigned|u-1=Moss|u-3=cy"_s;
        // u-9 is not among the members, so an entry for it is added from the name passed in.
        // Without it the box could not show who has the task now.
        QTest::newRow("an inactive assignee comes last by the task's name")
            << u"u-9"_s << members({ana}) << u"Dana Old"_s << u"=Unassigned|u-1=Ana Lee|u-9=Dana Old"_s;
        QTest::newRow("an inactive assignee without a name")
            << u"u-9"_s << members({}) << QString() << u"=Unassigned|u-9=Current assignee"_s;
    }
    void assigneeOptions() {
        QFETCH(QString, assigneeId);
        QFETCH(QList<QCborMap>, members);
        QFETCH(QString, currentName);
        QFETCH(QString, expected);
        QCOMPARE(labels(TaskAssigneeField::options(assigneeId, members, currentName)), expected);
    }

    void workTypeOffer() {
        const QCborMap audit = map({{u"Oid"_s, 2}, {u"Name"_s, u"Audit"_s}});
        const QCborMap unnamed = map({{u"Oid"_s, 3}});
        const QCborMap stored = map({{u"Oid"_s, 9}, {u"Name"_s, u"Retired"_s}, {u"Extra"_s, true}});
        // Oid 2 is listed twice, so the later name "Review" wins in a single entry. Oid 3 has no
        // name and gets a general label, and the stored 9, absent from the list, is added at the
        // end. Numeric Oids come out as text values, hence the lookup by "9" below.
        const WorkTypeField::Offer offer =
            WorkTypeField::offer(stored, {audit, unnamed, map({{u"Oid"_s, 2}, {u"Name"_s, u"Review"_s}})});
        QCOMPARE(labels(offer.choices), u"=No work type|2=Review|3=Current type|9=Retired"_s);
        // The stored map comes back whole, with its Extra field, so choosing the type again loses
        // nothing.
        QCOMPARE(offer.types.value(u"9"_s), stored);

        // Chosen again, the type missing from the list reports the current map itself; the field
        // reports nothing while it is only being filled.
        WorkTypeField field;
        QList<std::optional<QCborMap>> reported;
        connect(&field, &WorkTypeField::typeChosen,
                [&](const std::optional<QCborMap>& type) { reported << type; });
        field.show(stored, {audit}, true);
        // A second fill with a longer list must keep the stored type selected and still report
        // nothing.
        field.show(stored, {audit, unnamed}, true);
        QCOMPARE(field.box()->currentText(), u"Retired"_s);
        QVERIFY(reported.isEmpty());
        pick(field.box(), u"Audit"_s);
        pick(field.box(), u"Retired"_s);
        pick(field.box(), u"No work type"_s);
        // Three picks give three reports in order. The entry with the empty value reports nullopt,
        // not an empty map.
        QCOMPARE(reported, (QList<std::optional<QCborMap>>{audit, stored, std::nullopt}));
    }

    void assigneeFieldLockedWhileLoading() {
        TaskAssigneeField field;
        // The calls in this case vary the last two arguments: true and true lock the box, true and
        // false open it, false and false lock it again.
        field.show(u"u-9"_s, {}, {}, true, true);
        QVERIFY(!field.box()->isEnabled());
        // With no members and no name, the locked box still shows the assignee by the general
        // label.
        QCOMPARE(field.box()->currentText(), u"Current assignee"_s);
        QCOMPARE(testing::accessibleName(field.box()), u"Assigned to"_s);
        field.show(u"u-9"_s, {}, {}, true, false);
        QVERIFY(field.box()->isEnabled());
        field.show(u"u-9"_s, {}, {}, false, false);
        QVERIFY(!field.box()->isEnabled());
    }

    void heldMembersSendNothingAndUnchangedSaveKeepsAssignee() {
        testing::PracticeFixture practice;
        practice.initialize();
        practice.fake.enqueue(
            "GET", membersPath,
            FakeAnswer::json(200, "[{\"Oid\":\"u-1\",\"FirstName\":\"Ana\",\"LastName\":\"Lee\"}]"));
        testing::run(practice.controller->loadMembers());
        // Forgets the GET that loadMembers just sent, so the empty request list checked later
        // speaks for the dialog alone.
        practice.fake.clearRequests();

        Opened opened(
            practice.controller.get(),
            task(map({{u"Oid"_s, u"u-9"_s}, {u"FirstName"_s, u"Dana"_s}, {u"LastName"_s, u"Old"_s}})));
        QVERIFY(opened.dialog);
        QCOMPARE(opened.dialog->titleLabel()->text(), u"Assign task"_s);
        // Checked without waiting: the controller already has the members, so the dialog is ready
        // as soon as it opens.
        QVERIFY(opened.dialog->loaded());
        TaskAssigneeField* field = opened.dialog->assigneeField();
        QVERIFY(field->box()->isEnabled());
        QCOMPARE(field->box()->itemText(field->box()->count() - 1), u"Dana Old"_s);
        QCOMPARE(field->box()->currentText(), u"Dana Old"_s);
        QCOMPARE(opened.dialog->findChild<QWidget*>(u"task-assignee"_s), field);
        QVERIFY(practice.fake.requests().isEmpty());
        // Joined into one string so that a failure prints which controls lack a name.
        QCOMPARE(testing::unnamedControls(opened.dialog).join(u", "_s), QString());
        QCOMPARE(testing::findAccessible<QComboBox>(opened.dialog, u"Assigned to"_s), field->box());

        practice.fake.enqueue("PATCH", taskPath, FakeAnswer::json(204, ""));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // The dialog may be hidden or already deleted. The null test comes first so that isVisible
        // is not called on a deleted dialog.
        QTRY_VERIFY(!opened.dialog || !opened.dialog->isVisible());
        QCOMPARE(practice.writes(), QStringList{u"PATCH "_s + taskPath});
        // A link to a user is sent as a full address, origin included, with the Oid in brackets,
        // not as the bare Oid.
        const QString bound = practice.origin() + u"/api/odata/ApplicationUser(u-9)"_s;
        QCOMPARE(practice.writeBody(0), map({{u"AssignedTo@odata.bind"_s, bound}}));
    }

    void unassignedSendsNull() {
        testing::PracticeFixture practice;
        practice.initialize();
        practice.fake.enqueue("GET", membersPath,
                              FakeAnswer::json(200, "[{\"Oid\":\"u-1\",\"UserName\":\"ana\"}]"));
        Opened opened(practice.controller.get(), task(map({{u"Oid"_s, u"u-1"_s}})));
        // No events have run since opening, so the members are still on their way and save must
        // wait for them.
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        QTRY_VERIFY(opened.dialog->loaded());
        QVERIFY(opened.dialog->saveButton()->isEnabled());
        pick(opened.dialog->assigneeField()->box(), u"Unassigned"_s);
        // The empty string is the value of the "Unassigned" entry.
        QCOMPARE(opened.dialog->value(), QString());

        practice.fake.enqueue("PATCH", taskPath, FakeAnswer::json(204, ""));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog || !opened.dialog->isVisible());
        // Clearing the assignee uses the plain property with null, where setting one uses the
        // odata.bind name.
        QCOMPARE(practice.writeBody(0), map({{u"AssignedTo"_s, QCborValue(nullptr)}}));
    }

    void failedLoadOffersRetry() {
        testing::PracticeFixture practice;
        practice.initialize();
        practice.fake.enqueue("GET", membersPath, FakeAnswer::json(500, "{\"message\":\"Directory down.\"}"));
        Opened opened(practice.controller.get(), task());
        QTRY_VERIFY(opened.dialog->errorNotice()->isVisible());
        QCOMPARE(opened.dialog->errorNotice()->message(), u"Directory down."_s);
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        QVERIFY(!opened.dialog->assigneeField()->box()->isEnabled());
        // A failed load leaves the box locked but still showing the current state, here a task
        // without an assignee.
        QCOMPARE(opened.dialog->assigneeField()->box()->currentText(), u"Unassigned"_s);
        auto* retry = testing::findAccessible<QPushButton>(opened.dialog, u"Retry"_s);
        QVERIFY(retry && retry->isVisible());

        // The failed load took the first answer, so the retry needs its own before the click.
        practice.fake.enqueue("GET", membersPath,
                              FakeAnswer::json(200, "[{\"Oid\":\"u-1\",\"UserName\":\"ana\"}]"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(opened.dialog->loaded());
        QVERIFY(!opened.dialog->errorNotice()->isVisible());
        QVERIFY(opened.dialog->saveButton()->isEnabled());
    }

    // A refused save keeps the dialog open with its choice: the service's own refusal, and a save
    // that reaches the controller while another save of the task runs (as from another window).
    void refusedSaveStaysOpen() {
        testing::PracticeFixture practice;
        practice.initialize();
        practice.fake.enqueue("GET", membersPath,
                              FakeAnswer::json(200, "[{\"Oid\":\"u-1\",\"UserName\":\"ana\"}]"));
        Opened opened(practice.controller.get(), task());
        QTRY_VERIFY(opened.dialog->loaded());
        pick(opened.dialog->assigneeField()->box(), u"ana"_s);

        practice.fake.enqueue("PATCH", taskPath,
                              FakeAnswer::json(500, "{\"message\":\"Locked by payroll.\"}"));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // Checked before events run again, so the answer cannot have arrived and the dialog is
        // still in its saving state.
        QVERIFY(!opened.dialog->cancelButton()->isEnabled());
        QCOMPARE(opened.dialog->saveButton()->text(), u"Saving…"_s);
        QTRY_VERIFY(!opened.dialog->saving());
        QVERIFY(opened.dialog->isVisible());
        QCOMPARE(opened.dialog->errorNotice()->message(), u"Locked by payroll."_s);
        // Retry repeats a member load. The button exists here but stays hidden, because it was the
        // save that failed.
        QVERIFY(!testing::findAccessible<QPushButton>(opened.dialog, u"Retry"_s)->isVisible());
        QCOMPARE(opened.dialog->value(), u"u-1"_s);
        QCOMPARE(opened.dialog->saveButton()->text(), u"Save assignment"_s);

        FakeAnswer slow = FakeAnswer::json(204, "");
        // Holds the answer back for 400 ms, so the other save is still running when the dialog
        // tries its own.
        slow.delay = std::chrono::milliseconds(400);
        practice.fake.enqueue("PATCH", taskPath, slow);
        // The save starts with this call, not when it is awaited, so the dialog's button is
        // already locked on the next line. The returned task is kept to be waited for at the end.
        auto other = practice.controller->save(RecordKind::task, map({{u"Priority"_s, u"High"_s}}), u"5"_s);
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        // Called directly, because a click on the disabled button would do nothing.
        testing::run(opened.dialog->save());
        QVERIFY(opened.dialog->isVisible());
        QCOMPARE(opened.dialog->errorNotice()->message(),
                 u"A task is already being saved. Please wait and try again."_s);
        QCOMPARE(opened.dialog->value(), u"u-1"_s);
        // Once the other save ends, the task is free again and the button unlocks.
        testing::run(std::move(other));
        QVERIFY(opened.dialog->saveButton()->isEnabled());
    }
};

QTEST_MAIN(TaskAssignmentTest)
#include "tst_task_assignment.moc"
