/*
 * Drives the work template dialogs through real clicks and typing against a fake practice service,
 * then checks the rows, messages and HTTP writes that result. A test builds its own Screen, queues
 * the answers it needs, opens the manager or builds an editor directly, and waits with QTRY checks
 * because answers arrive through the event loop. An answer must be in place before the action that
 * asks for it. Tests that check a save's writes by position first clear the request log where
 * needed, so index 0 is the save's first write.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "core/json_text.h"
#include "models/practice/work_plan.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/work_type_field.h"
#include "ui/workspace/work_plans/work_task_card.h"
#include "ui/workspace/work_plans/work_task_list.h"
#include "ui/workspace/work_plans/work_template_editor.h"
#include "ui/workspace/work_plans/work_template_manager.h"
#include "ui/workspace/work_plans/work_templates_dialog.h"
#include "ui_steps.h"
#include "unconfirmed_plan_controller.h"

using namespace Qt::StringLiterals;
using app::WorkTaskCard;
using app::WorkTemplate;
using app::WorkTemplateEditor;
using app::WorkTemplateManager;
using testing::click;
using testing::FakeAnswer;
using testing::map;
using testing::pick;
using testing::type;

namespace {

// Used both to register answers and to match requests, so a route and the check on it can't drift
// apart. Expected writes are spelled out in full in the tests instead.
const QString templatesPath = u"/api/odata/WorkTemplate"_s;
const QString taskTemplatesPath = u"/api/odata/TaskTemplate"_s;

// As the service lists them, by name; the last has no name of its own.
const QByteArray storedTemplates =
    R"([{"Oid":1,"Name":"Monthly bookkeeping","Title":"Monthly bookkeeping","IsDefault":true,
         "Description":"Close the month.","Type":{"Oid":2,"Name":"Bookkeeping"},
         "Tasks":[{"Oid":11,"Position":0,"Name":"Collect","Status":"Planned","AllocatedHours":1,"AllocatedBudget":100},
                  {"Oid":12,"Position":1,"Name":"Reconcile","Status":"Planned","DependeeTask":{"Oid":11}}]},
        {"Oid":3,"Name":"audit prep","Title":"Audit preparation",
         "Tasks":[{"Oid":31,"Position":0,"Name":"Plan","Status":"Planned"}]},
        {"Oid":4,"Name":"","Title":"beta","Tasks":[]}])";

// The answer to a create carries the new id and nothing else: created(40) gives {"Oid":40}. Rows
// shown after a save must therefore take their names and tasks from the edited plan.
QByteArray created(int oid) {
    return "{\"Oid\":" + QByteArray::number(oid) + "}";
}

// Status 204 with no body, the answer for updates and deletes, which have no new id to return.
FakeAnswer noContent() {
    return FakeAnswer{.status = 204};
}

// Lets waiting dialogs end once their window is gone.
struct Drain {
    ~Drain() { QCoreApplication::processEvents(); }
};

// A signed-in practice on the fake service and a themed window to open the dialogs over.
struct Screen {
    // Must stay the first member. Members are destroyed in reverse order, so the window and the
    // practice are gone before this destructor runs the event loop one last time.
    Drain drain;
    testing::PracticeFixture practice;
    QWidget window;

    explicit Screen(testing::PracticeFixture::Mode mode = testing::PracticeFixture::Mode::signedIn)
        : practice(mode) {
        // Fallbacks answer a route whenever no queued answer is waiting for it, so a test queues
        // only the answers that differ. They are set before initialize() so that a request made
        // during start-up already finds one.
        practice.fake.setRouteFallback("GET", u"/api/odata/WorkType"_s,
                                       FakeAnswer::json(200, R"([{"Oid":2,"Name":"Bookkeeping"}])"));
        practice.fake.setRouteFallback("GET", templatesPath, FakeAnswer::json(200, "[]"));
        practice.initialize();
        app::applyPracticeTheme(&window);
        window.resize(900, 820);
        window.show();
    }

    // Reads the pointer afresh at each call, because a test may replace the practice's controller
    // after the screen is built.
    app::PracticeController* controller() const { return practice.controller.get(); }

    // Opens the dialog and returns the manager on show, or null when none is visible. A closed
    // manager can remain a child of the window until its deletion is carried out, so the search
    // goes by visibility and not by the first child found.
    WorkTemplateManager* openManager() {
        app::showWorkTemplates(&window, controller());
        WorkTemplateManager* manager = nullptr;
        for (WorkTemplateManager* found : window.findChildren<WorkTemplateManager*>()) {
            if (found->isVisible())
                manager = found;
        }
        return manager;
    }

    // Counts GET requests for exactly the list path since the log was last cleared; each match
    // adds 1. Writes to a single template, such as a PATCH on path/1, have another method and path
    // and don't count.
    int templateLoads() const {
        int loads = 0;
        for (const auto& request : practice.fake.requests())
            loads += request.method == "GET" && request.path == templatesPath;
        return loads;
    }
};

// A manager that finished its first load of the stored templates.
WorkTemplateManager* loadedManager(Screen& screen, const QByteArray& templates = storedTemplates) {
    // Queued before the manager opens, since opening starts the load at once. Later loads get the
    // empty fallback list unless the test queues another answer.
    screen.practice.fake.enqueue("GET", templatesPath, FakeAnswer::json(200, templates));
    WorkTemplateManager* manager = screen.openManager();
    // QTRY_VERIFY leaves the enclosing function with a bare return on failure, which a function
    // returning a pointer can't compile. The lambda takes that return, so after a failed wait the
    // test is marked failed but this function still goes on to return the manager.
    [&] {
        QTRY_VERIFY(manager && !manager->state().loading);
    }();
    return manager;
}

// A negative row opens an empty editor for a new template. Otherwise row is an index into the rows
// as currently displayed, not a template id, and it must exist.
WorkTemplateEditor* openEditor(WorkTemplateManager* manager, int row = -1) {
    if (row < 0)
        click(manager->newButton());
    else
        click(manager->rows().at(row));
    WorkTemplateEditor* editor = manager->editor();
    [&] {
        QTRY_VERIFY(editor && editor->isVisible());
    }();
    return editor;
}

// Adds a named task through the editor's list.
void addTask(WorkTemplateEditor* editor, const QString& name) {
    // The new card is appended, so after the event loop has settled it is the last one. Calling
    // this for A and then B gives cards in the order A, B.
    click(editor->taskList()->addButton());
    testing::settle();
    type(editor->taskList()->cards().last()->titleField(), name);
}

// Joins each row's two texts as "title | subtitle", so one comparison checks the content, the
// order and the number of rows.
QStringList rowTexts(WorkTemplateManager* manager) {
    QStringList texts;
    for (app::WorkTemplateRow* row : manager->rows())
        texts << row->title() + u" | "_s + row->subtitle();
    return texts;
}

// Takes the zero-based index of a write and returns the address of the task it links to, or an
// empty string if that body holds no such link.
QString savedBinding(const testing::PracticeFixture& practice, qsizetype write) {
    return practice.writeBody(write).value(u"DependeeTask@odata.bind"_s).toString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot of the same name ending in _data supplies
// its rows. With no members here, tests share no state and can run alone or in any order.
class WorkTemplatesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every opening and every refresh fetches; the empty text waits for the first answer.
    void managerLoadsAtEveryOpening() {
        Screen screen;
        FakeAnswer slow = FakeAnswer::json(200, "[]");
        // Holds the answer back long enough for the four checks after opening to see the loading
        // state.
        slow.delay = std::chrono::milliseconds(150);
        screen.practice.fake.enqueue("GET", templatesPath, slow);
        // A QPointer turns null when its widget is deleted, which is how the test later sees that
        // closing destroys the manager and doesn't just hide it.
        QPointer<WorkTemplateManager> manager = screen.openManager();
        QVERIFY(manager->state().loading);
        QVERIFY(manager->progressBar()->isVisible());
        QVERIFY(!manager->emptyLabel()->isVisible());
        QVERIFY(!manager->refreshButton()->isEnabled());
        QTRY_VERIFY(manager->emptyLabel()->isVisible());
        QCOMPARE(manager->emptyLabel()->text(),
                 u"No templates yet. Create one to give your next work a head start."_s);
        QVERIFY(!manager->progressBar()->isVisible());
        QCOMPARE(screen.templateLoads(), 1);

        click(manager->refreshButton());
        QTRY_VERIFY(!manager->state().loading);
        QCOMPARE(screen.templateLoads(), 2);

        click(manager->closeButton());
        QTRY_VERIFY(!manager);
        WorkTemplateManager* again = screen.openManager();
        QTRY_VERIFY(!again->state().loading);
        QCOMPARE(screen.templateLoads(), 3);

        // A click on the dimmed area closes it.
        QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!again->isVisible());
    }

    void managerRowsAndAFailedRefresh() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen);
        // The rows keep the order in which the service sent them. The default template gets a mark
        // after its label, the description follows the task count when there is one, and the third
        // template, having an empty name, is labelled by its title "beta".
        const QStringList rows{u"Monthly bookkeeping · Default | 2 tasks · Close the month."_s,
                               u"audit prep | 1 tasks"_s, u"beta | 0 tasks"_s};
        QCOMPARE(rowTexts(manager), rows);

        // Meant for the refresh below. The retry after it finds the queue empty and gets the
        // fallback list, so it succeeds.
        screen.practice.fake.enqueue("GET", templatesPath, FakeAnswer::json(500, "{}"));
        click(manager->refreshButton());
        QTRY_VERIFY(manager->errorNotice()->isVisible());
        QCOMPARE(manager->errorNotice()->message(),
                 u"The practice server is temporarily unavailable. Please try again."_s);
        // A failed refresh keeps the rows already loaded, so the empty text must stay hidden as
        // well.
        QCOMPARE(rowTexts(manager), rows);
        QVERIFY(!manager->emptyLabel()->isVisible());
        auto* retry = testing::findAccessible<QPushButton>(manager->errorNotice(), u"Retry"_s);
        QVERIFY(retry && retry->isVisible());
        click(retry);
        // The opening, the failed refresh and the retry make three loads.
        QTRY_COMPARE(screen.templateLoads(), 3);
        QTRY_VERIFY(!manager->state().loading);
        QVERIFY(!manager->errorNotice()->isVisible());
    }

    // Template first, its tasks in order, then one link per draft; the trimmed values are sent.
    void newTemplateSavesItsTasksThenTheirLinks() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen, "[]");
        auto& fake = screen.practice.fake;
        fake.enqueue("POST", templatesPath, FakeAnswer::json(201, created(40)));
        // The three creates share a path, so their answers are handed out in order: the first task
        // gets 41, the second 42, the third 43. Each link update has its own path and is matched
        // by that.
        for (int oid : {41, 42, 43}) {
            fake.enqueue("POST", taskTemplatesPath, FakeAnswer::json(201, created(oid)));
            fake.enqueue("PATCH", taskTemplatesPath + u'/' + QString::number(oid), noContent());
        }

        WorkTemplateEditor* editor = openEditor(manager);
        QCOMPARE(editor->titleLabel()->text(), u"New work template"_s);
        // The trailing space stays in the field while the user types; it is dropped only from the
        // value sent, as the first write's body shows below.
        type(editor->nameField(), u"Year end "_s);
        QCOMPARE(editor->nameField()->text(), u"Year end "_s);
        type(editor->titleField(), u"Year-end statements"_s);
        addTask(editor, u"Collect"_s);
        addTask(editor, u"Reconcile"_s);
        addTask(editor, u"Review"_s);
        // Makes the third task, Review, depend on the first. Neither has an id yet, so the link
        // can't be part of a create.
        pick(editor->taskList()->cards().at(2)->dependencyField()->box(), u"Collect"_s);
        screen.practice.fake.clearRequests();

        click(editor->saveButton());
        QTRY_VERIFY(!manager->editor());
        // Indexes into this list are used below: 0 is the template, 1 to 3 are the tasks, 4 to 6
        // their links. Links come last because each needs the id of the task it points to, known
        // only once that task is created.
        QCOMPARE(screen.practice.writes(),
                 (QStringList{u"POST /api/odata/WorkTemplate"_s, u"POST /api/odata/TaskTemplate"_s,
                              u"POST /api/odata/TaskTemplate"_s, u"POST /api/odata/TaskTemplate"_s,
                              u"PATCH /api/odata/TaskTemplate/41"_s, u"PATCH /api/odata/TaskTemplate/42"_s,
                              u"PATCH /api/odata/TaskTemplate/43"_s}));
        QCOMPARE(screen.practice.writeBody(0).value(u"Name"_s), QCborValue(u"Year end"_s));
        // Write 3 creates the third task, and positions count from 0, so it carries 2.
        QCOMPARE(screen.practice.writeBody(3).value(u"Position"_s), QCborValue(2));
        // Write 6 is the update of task 43. It names task 41 by its full address, the id given to
        // Collect.
        QCOMPARE(savedBinding(screen.practice, 6),
                 screen.practice.origin() + u"/api/odata/TaskTemplate(41)"_s);
        // The fake would answer a new load with an empty list, so this row can only come from the
        // saved plan being put into the list already held.
        QCOMPARE(rowTexts(manager), QStringList{u"Year end | 3 tasks"_s});
    }

    void editingDeletesARemovedTaskLast() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen);
        auto& fake = screen.practice.fake;
        // Fallbacks and not queued answers, because a save may update the same task twice: once
        // for its fields and once for its link. The delete is expected a single time and is
        // queued.
        fake.setRouteFallback("PATCH", templatesPath + u"/1"_s, noContent());
        fake.setRouteFallback("PATCH", taskTemplatesPath + u"/12"_s, noContent());
        fake.enqueue("DELETE", taskTemplatesPath + u"/11"_s, noContent());

        WorkTemplateEditor* editor = openEditor(manager, 0);
        QCOMPARE(editor->titleLabel()->text(), u"Edit work template"_s);
        QCOMPARE(editor->nameField()->text(), u"Monthly bookkeeping"_s);
        QVERIFY(editor->defaultSwitch()->isChecked());
        QCOMPARE(editor->taskList()->cards().size(), 2);
        // Removes task 11, on which the stored task 12 depends.
        click(editor->taskList()->cards().at(0)->removeButton());
        fake.clearRequests();
        click(editor->saveButton());
        QTRY_VERIFY(!manager->editor());
        const QStringList writes = screen.practice.writes();
        QCOMPARE(writes.first(), u"PATCH /api/odata/WorkTemplate/1"_s);
        // Task 12 still points to 11 in the service until its own update is through, so the delete
        // has to wait until the end.
        QCOMPARE(writes.last(), u"DELETE /api/odata/TaskTemplate/11"_s);
        // Task 12 was at position 1; with 11 removed it moves up to 0, and its update must carry
        // the new number.
        QCOMPARE(screen.practice.writeBody(1).value(u"Position"_s), QCborValue(0));
        // A save sorts the held list by label, so the edited "Monthly bookkeeping" gives up the
        // first place it had after loading.
        QCOMPARE(rowTexts(manager).first(), u"audit prep | 1 tasks"_s);
    }

    // Saved up to the second task, whose update failed: the message says a retry finishes, and the
    // retry updates what exists and creates only the missing task. (A failed create is not retried:
    // the service may have made it, see below.)
    void aFailedTaskIsRetriedReusingWhatWasCreated() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen);
        auto& fake = screen.practice.fake;
        // The template is updated by both the first attempt and the retry, so its answer has to
        // last.
        fake.setRouteFallback("PATCH", templatesPath + u"/3"_s, noContent());
        fake.enqueue("POST", taskTemplatesPath, FakeAnswer::json(201, created(41)));
        fake.enqueue("PATCH", taskTemplatesPath + u"/31"_s, FakeAnswer::json(500, "{}"));
        WorkTemplateEditor* editor = openEditor(manager, 1);
        addTask(editor, u"Collect"_s);
        addTask(editor, u"Report"_s);
        // Collect, Plan (stored), Report.
        click(editor->taskList()->cards().at(1)->upButton());
        // The first card has nowhere to go, so this click must change nothing. The stored task
        // stays in the middle, between the two new ones.
        click(editor->taskList()->cards().at(0)->upButton());
        QCOMPARE(editor->taskList()->cards().at(1)->nameLabel()->text(), u"Plan"_s);
        fake.clearRequests();

        click(editor->saveButton());
        QTRY_VERIFY(editor->errorNotice()->isVisible());
        QCOMPARE(editor->errorNotice()->message(),
                 u"The practice server is temporarily unavailable. Please try again. Retry to finish saving; "
                 u"completed steps will be reused."_s);
        // The save stops at the first failure: Report, behind the failed Plan, is not created, and
        // no link is sent.
        QCOMPARE(screen.practice.writes(),
                 (QStringList{u"PATCH /api/odata/WorkTemplate/3"_s, u"POST /api/odata/TaskTemplate"_s,
                              u"PATCH /api/odata/TaskTemplate/31"_s}));
        QVERIFY(editor->saveButton()->isEnabled());
        QCOMPARE(editor->saveButton()->text(), u"Save template"_s);
        QCOMPARE(editor->taskList()->cards().size(), 3);

        fake.clearRequests();
        // Tasks 31 and 41 are each updated twice in the retry, for their fields and then for their
        // links, so both need lasting answers.
        fake.setRouteFallback("PATCH", taskTemplatesPath + u"/31"_s, noContent());
        fake.setRouteFallback("PATCH", taskTemplatesPath + u"/41"_s, noContent());
        fake.enqueue("POST", taskTemplatesPath, FakeAnswer::json(201, created(42)));
        fake.enqueue("PATCH", taskTemplatesPath + u"/42"_s, noContent());
        click(editor->saveButton());
        QTRY_VERIFY(!manager->editor());
        // In card order: Collect already has id 41 and is updated, Plan is updated as 31, Report
        // is created and becomes 42. The three links then follow in the same order.
        QCOMPARE(screen.practice.writes(),
                 (QStringList{u"PATCH /api/odata/WorkTemplate/3"_s, u"PATCH /api/odata/TaskTemplate/41"_s,
                              u"PATCH /api/odata/TaskTemplate/31"_s, u"POST /api/odata/TaskTemplate"_s,
                              u"PATCH /api/odata/TaskTemplate/41"_s, u"PATCH /api/odata/TaskTemplate/31"_s,
                              u"PATCH /api/odata/TaskTemplate/42"_s}));
        QCOMPARE(rowTexts(manager).first(), u"audit prep | 3 tasks"_s);
    }

    // A create that may have reached the service without an id, here or through a client window:
    // the controller's message alone, and "Save template" off for the rest of the editor's life.
    void anUnconfirmedCreateDisablesSavingForGood_data() {
        // A taskStatus of 0 leaves the failure to the template's own create. Any other value lets
        // the template through and fails the create of its first task with that status.
        QTest::addColumn<bool>("clientWindow");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("taskStatus");
        QTest::newRow("no id in the answer") << false
                                             << u"The template was saved, but the server did not return its "
                                                u"ID. Close this form and refresh before "
                                                u"continuing."_s
                                             << 0;
        QTest::newRow("a 500 on a task's create") << false
                                                  << u"The server did not confirm whether this record was "
                                                     u"created. Close this form and refresh before "
                                                     u"continuing."_s
                                                  << 500;
        QTest::newRow("client window") << true << testing::UnconfirmedPlanController::message() << 0;
    }
    void anUnconfirmedCreateDisablesSavingForGood() {
        QFETCH(bool, clientWindow);
        QFETCH(QString, message);
        QFETCH(int, taskStatus);
        Screen screen;
        if (clientWindow) {
            // The old controller is disposed before the assignment destroys it, and the new one
            // uses the same sign-in. This has to come before the editor is built, since the editor
            // is given the controller's pointer.
            screen.practice.controller->dispose();
            screen.practice.controller =
                std::make_unique<testing::UnconfirmedPlanController>(*screen.practice.auth);
        }
        if (taskStatus) {
            screen.practice.fake.enqueue("POST", templatesPath, FakeAnswer::json(201, created(40)));
            screen.practice.fake.enqueue("POST", taskTemplatesPath, FakeAnswer::json(taskStatus, "{}"));
        } else {
            // Status 201 reports success, but with no body there is no id to continue with.
            screen.practice.fake.enqueue("POST", templatesPath, FakeAnswer{.status = 201});
        }
        // Lives on the stack although it has a parent. Declared after the screen, it is destroyed
        // first and leaves the window's children, so the window doesn't delete it a second time.
        WorkTemplateEditor editor(&screen.window, screen.controller());
        editor.show();
        type(editor.nameField(), u"Quarterly"_s);
        type(editor.titleField(), u"Quarterly review"_s);
        addTask(&editor, u"Review"_s);
        click(editor.saveButton());
        QTRY_VERIFY(editor.errorNotice()->isVisible());
        QCOMPARE(editor.errorNotice()->message(), message);
        QVERIFY(!editor.saveButton()->isEnabled());
        QVERIFY(editor.cancelButton()->isEnabled());
        // Neither a further edit nor a completed refresh of the controller may turn saving back
        // on, as a second create could make a duplicate.
        type(editor.nameField(), u" plan"_s);
        testing::run(screen.controller()->refresh());
        QVERIFY(!editor.saveButton()->isEnabled());
    }

    // Saved as the default, it is the only row marked so; the list is in label order, ignoring case.
    void aNewDefaultLeavesOneDefaultRow() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen);
        auto& fake = screen.practice.fake;
        fake.setRouteFallback("PATCH", templatesPath + u"/3"_s, noContent());
        fake.setRouteFallback("PATCH", taskTemplatesPath + u"/31"_s, noContent());
        // Template 1 is the default so far. It isn't open in the editor, yet the save must also
        // update it to take its mark away.
        fake.enqueue("PATCH", templatesPath + u"/1"_s, noContent());
        WorkTemplateEditor* editor = openEditor(manager, 1);
        QVERIFY(!editor->defaultSwitch()->isChecked());
        click(editor->defaultSwitch());
        click(editor->saveButton());
        QTRY_VERIFY(!manager->editor());
        // The old default is updated last, after the edited template and its task.
        QCOMPARE(screen.practice.writes().last(), u"PATCH /api/odata/WorkTemplate/1"_s);
        QCOMPARE(rowTexts(manager), (QStringList{u"audit prep · Default | 1 tasks"_s, u"beta | 0 tasks"_s,
                                                 u"Monthly bookkeeping | 2 tasks · Close the month."_s}));
    }

    void aTypeNoLongerOfferedStillShows_data() {
        QTest::addColumn<QCborMap>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("by its name") << map({{u"Oid"_s, 9}, {u"Name"_s, u"Retired"_s}}) << u"Retired"_s;
        QTest::newRow("without a name") << map({{u"Oid"_s, 9}}) << u"Current type"_s;
    }
    void aTypeNoLongerOfferedStillShows() {
        // This local hides the typing helper of the same name, so the helper can't be called in
        // this function without its namespace.
        QFETCH(QCborMap, type);
        QFETCH(QString, shown);
        Screen screen;
        // The service offers only the type with id 2, so id 9 can come only from the template
        // itself.
        const WorkTemplate stored(map({{u"Oid"_s, 5}, {u"Name"_s, u"Old"_s}, {u"Type"_s, type}}));
        WorkTemplateEditor editor(&screen.window, screen.controller(), stored);
        editor.show();
        // The work types arrive after the editor is shown. Checking the box earlier would not
        // prove that the template's own type survives the filling of the list.
        QTRY_VERIFY(!screen.controller()->workTypes().isEmpty());
        QComboBox* box = editor.typeField()->box();
        QCOMPARE(box->currentText(), shown);
        QCOMPARE(box->count(), 3);
        pick(box, u"Bookkeeping"_s);
        // The pick reaches the plan at once, without a save.
        QCOMPARE(editor.state().plan->values.value(u"Type"_s).toMap().value(u"Oid"_s), QCborValue(2));
    }

    // The edited plan goes with the editor: nothing is sent and the held template is as it was.
    void cancellingLeavesTheTemplateUnchanged() {
        Screen screen;
        WorkTemplateManager* manager = loadedManager(screen);
        // A copy of the value, so it keeps the state from before the edits whatever happens to the
        // controller's template.
        const QCborMap before = screen.controller()->workTemplates().first().json();
        WorkTemplateEditor* editor = openEditor(manager, 0);
        type(editor->nameField(), u" changed"_s);
        click(editor->defaultSwitch());
        click(editor->taskList()->cards().at(0)->removeButton());
        click(editor->cancelButton());
        QTRY_VERIFY(!manager->editor());
        QVERIFY(screen.practice.writes().isEmpty());
        QCOMPARE(screen.controller()->workTemplates().first().json(), before);
        // Opening the same row again must show the stored name and both tasks, which proves that
        // the edits were made on the editor's own copy.
        WorkTemplateEditor* again = openEditor(manager, 0);
        QCOMPARE(again->nameField()->text(), u"Monthly bookkeeping"_s);
        QCOMPARE(again->taskList()->cards().size(), 2);
    }

    // Required fields, the tasks' fields and the plan's rules are checked before anything is sent.
    void checksStopTheSave() {
        Screen screen;
        WorkTemplateEditor editor(&screen.window, screen.controller());
        editor.show();
        // Adds a card with no title, so the first save has an error in the task list as well as in
        // the two fields above it. All three messages must appear from one click.
        click(editor.taskList()->addButton());
        click(editor.saveButton());
        // QCOMPARE needs the same type on both sides, hence the explicit optional; a field without
        // an error would hold no value.
        QCOMPARE(editor.nameField()->message(), std::optional<QString>(u"Enter template name."_s));
        QCOMPARE(editor.titleField()->message(), std::optional<QString>(u"Enter work title."_s));
        QCOMPARE(editor.taskList()->cards().at(0)->titleField()->message(),
                 std::optional<QString>(u"Enter a task title."_s));

        type(editor.nameField(), u"Loop"_s);
        type(editor.titleField(), u"Loop"_s);
        type(editor.taskList()->cards().at(0)->titleField(), u"A"_s);
        addTask(&editor, u"B"_s);
        // Both tasks must exist before either can be picked. A then waits for B and B for A, a
        // loop that no single field can report, so the message appears in the editor's notice.
        pick(editor.taskList()->cards().at(0)->dependencyField()->box(), u"B"_s);
        pick(editor.taskList()->cards().at(1)->dependencyField()->box(), u"A"_s);
        click(editor.saveButton());
        QCOMPARE(editor.errorNotice()->message(), u"Task dependencies cannot form a loop."_s);
        QVERIFY(editor.errorNotice()->isVisible());
        // Covers both attempts, since the log was not cleared between them.
        QVERIFY(screen.practice.writes().isEmpty());
    }

    // Demo mode says so; every control of both dialogs has a name.
    void demoNoticeAndNamedControls() {
        Screen screen(testing::PracticeFixture::Mode::demo);
        WorkTemplateManager* manager = screen.openManager();
        QTRY_VERIFY(!manager->state().loading);
        // The fake's template list is empty, so this row comes from the demo practice's own data.
        QCOMPARE(manager->rows().size(), 1);
        QCOMPARE(testing::unnamedControls(manager), QStringList());
        WorkTemplateEditor* editor = openEditor(manager, 0);
        QVERIFY(testing::findAccessible<app::InlineNotice>(editor,
                                                           u"Demo practice · Changes stay in this preview."_s)
                    ->isVisible());
        // Opens the card's details so that the controls inside are checked for names too.
        editor->taskList()->cards().at(0)->setDetailsOpen(true);
        QCOMPARE(testing::unnamedControls(editor), QStringList());
        QVERIFY(testing::findAccessible<app::CircleAction>(editor, u"Close template editor"_s));
        QVERIFY(testing::findAccessible<QToolButton>(manager, u"Refresh templates"_s));
    }
};

// Supplies main() with the application object that widgets need. The moc file follows because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(WorkTemplatesTest)
#include "tst_work_templates.moc"
