/*
 * Drives the record editor for a new work through its real widgets against a fake server, and
 * checks both what the form shows and which requests a save sends. Practice scripts the server's
 * answers and pins the clock; Opened shows the editor in a window, awaits its outcome in the
 * background and finds its fields. A test declares Practice first, so the controller outlives the
 * editor that uses it. Templates, types and members arrive asynchronously, so the tests wait on
 * the editor's state or widgets before they judge the form.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "models/practice/work_plan.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"
#include "ui/workspace/records/task_assignee_field.h"
#include "ui/workspace/records/work_type_field.h"
#include "ui/workspace/work_plans/work_task_card.h"
#include "ui/workspace/work_plans/work_task_list.h"
#include "ui/workspace/work_plans/work_template_manager.h"
#include "ui/workspace/work_plans/work_template_section.h"
#include "ui_steps.h"
#include "unconfirmed_plan_controller.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::RecordEditor;
using app::RecordEditorArguments;
using app::RecordKind;
using app::WorkTaskList;
using app::WorkTemplateSection;
using testing::click;
using testing::FakeAnswer;
using testing::map;
using testing::pick;
using testing::type;

namespace {

const QString templatesPath = u"/api/odata/WorkTemplate"_s;
const QString worksPath = u"/api/odata/Work"_s;
const QString tasksPath = u"/api/odata/Task"_s;

// "Advice" brings neither type nor tasks. "Monthly bookkeeping" is the default and brings two
// tasks, the second depending on the first by its Oid, 21.
const QByteArray templatesJson =
    R"([{"Oid":1,"Name":"Advice","Title":"Advice call","Tasks":[]},
        {"Oid":2,"Name":"Monthly bookkeeping","Title":"Monthly bookkeeping","IsDefault":true,
         "Description":"Close the month.","Type":{"Oid":3,"Name":"Bookkeeping","Description":""},
         "Tasks":[{"Oid":21,"Position":0,"Name":"Collect","Status":"Planned","AllocatedHours":1,"AllocatedBudget":100},
                  {"Oid":22,"Position":1,"Name":"Reconcile","Status":"Planned","DependeeTask":{"Oid":21}}]}])";
const QByteArray worksJson =
    R"([{"Oid":10,"Title":"Year-end","Client":{"Oid":1,"CompanyName":"Birch & Co"},"Status":0}])";

// The body of a 201 answer: created(70) gives {"Oid":70}, the id that later task bindings and
// PATCH paths carry.
QByteArray created(int oid) {
    return "{\"Oid\":" + QByteArray::number(oid) + "}";
}

// Runs the pending events when it is destroyed. As the first member of Opened it goes last, so
// events posted while the window and its editor were torn down are still handled inside the test
// that caused them.
struct Drain {
    ~Drain() { QCoreApplication::processEvents(); }
};

// A signed-in practice with one client and one work; its templates answer after a short wait, so
// a test can act before they arrive.
struct Practice {
    // Declared before the pin, so the pin is destroyed first, while the controller whose clock it
    // was given still exists.
    testing::PracticeFixture fixture;
    std::optional<testing::ClockPin> pin;

    // The answers and the pinned clock are in place before initialize(), so what it loads comes
    // from here and dates derived from "today" start at 2 March 2026.
    explicit Practice(std::chrono::milliseconds templatesDelay = std::chrono::milliseconds(0)) {
        auto& fake = fixture.fake;
        fake.setRouteFallback("GET", u"/api/odata/Client"_s,
                              FakeAnswer::json(200, R"([{"Oid":1,"CompanyName":"Birch & Co"}])"));
        fake.setRouteFallback("GET", worksPath, FakeAnswer::json(200, worksJson));
        fake.setRouteFallback("GET", u"/api/odata/WorkType"_s,
                              FakeAnswer::json(200, R"([{"Oid":3,"Name":"Bookkeeping","Description":""}])"));
        fake.setRouteFallback("GET", u"/api/odata/ApplicationUser"_s,
                              FakeAnswer::json(200, R"([{"Oid":"u-1","FirstName":"Ana","LastName":"Lee"}])"));
        FakeAnswer templates = FakeAnswer::json(200, templatesJson);
        // The delay applies to the templates alone; clients, works, types and users answer without
        // it.
        templates.delay = templatesDelay;
        fake.setRouteFallback("GET", templatesPath, templates);
        pin.emplace(fixture.controller->services().clock, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        fixture.initialize();
    }

    // Replaces the controller by one whose plan saves end as a lost client-window answer does.
    void useUnconfirmingController() {
        // The pin was built on the old controller's clock, so it goes before that controller does.
        // The new controller has its own services and needs a fresh pin before it is initialized.
        pin.reset();
        fixture.controller->dispose();
        fixture.controller = std::make_unique<testing::UnconfirmedPlanController>(*fixture.auth);
        pin.emplace(fixture.controller->services().clock, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        testing::run(fixture.controller->initialize());
    }

    // Not owned by the caller. useUnconfirmingController() destroys the object behind an earlier
    // pointer, so it has to be called before an Opened is built.
    app::PracticeController* controller() const { return fixture.controller.get(); }
};

// A record editor over a themed window, awaited in the background as a caller would.
struct Opened {
    Drain drain;
    QWidget window;
    // Turns null by itself when the editor is deleted, which happens outside this struct's
    // control.
    QPointer<RecordEditor> editor;
    // The outer optional is empty while the editor is still open; the inner one is the outcome the
    // editor reported, which may itself be empty. A finished save therefore compares equal to a
    // doubly wrapped true.
    std::optional<std::optional<bool>> result;

    Opened(app::PracticeController* controller, RecordEditorArguments arguments = {}) {
        app::applyPracticeTheme(&window);
        window.resize(1000, 900);
        window.show();
        // The coroutine runs up to its first suspension before wait() returns, so the editor
        // already exists when findChild() looks for it.
        wait(controller, std::move(arguments));
        editor = window.findChild<RecordEditor*>();
    }
    // Takes its arguments by value because the coroutine outlives the call: its frame keeps its
    // own copy until the editor closes.
    QCoro::Task<> wait(app::PracticeController* controller, RecordEditorArguments arguments) {
        const std::optional<bool> outcome =
            co_await app::showRecordEditor(&window, controller, RecordKind::work, arguments);
        result = outcome;
    }

    const app::RecordEditorState& state() const { return editor->state(); }
    // Null when an existing work is edited, so templateChoice() is usable for a new work alone.
    WorkTemplateSection* section() const { return editor->findChild<WorkTemplateSection*>(); }
    QComboBox* templateChoice() const { return section()->choice(); }
    // The list now in the form (a replaced one may linger until deleted).
    WorkTaskList* list() const {
        for (WorkTaskList* list : editor->findChildren<WorkTaskList*>()) {
            // isHidden() is true only for a widget hidden itself, so the current list is found
            // even if one of its parents is not shown.
            if (!list->isHidden())
                return list;
        }
        return nullptr;
    }
    app::TextField* title() const { return editor->findChild<app::TextField*>(u"record-title"_s); }
    app::TextField* description() const {
        return editor->findChild<app::TextField*>(u"record-description"_s);
    }
    QComboBox* workType() const {
        return editor->findChild<app::WorkTypeField*>(u"record-work-type"_s)->box();
    }
    QString formError() const {
        // A message left in a hidden notice counts as no error, so tests can wait for this to
        // become non-empty.
        return editor->formErrorNotice()->isVisible() ? editor->formErrorNotice()->message() : QString();
    }
    void save() const { click(editor->saveButton()); }
};

// Opens the editor with client 1 already chosen. The record comes from what the controller loaded,
// so the practice must be initialized.
RecordEditorArguments forClient(const Practice& practice) {
    return RecordEditorArguments{.client = practice.controller()->find(RecordKind::client, u"1"_s)};
}

// Reads the names from the cards' labels, in card order, so it checks what is shown rather than
// what the plan stores.
QStringList cardNames(WorkTaskList* list) {
    QStringList names;
    for (app::WorkTaskCard* card : list->cards())
        names << card->nameLabel()->text();
    return names;
}

} // namespace

class NewWorkPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The default template fills the untouched form; its drafts make the save a plan save.
    void theDefaultTemplateFillsANewWork() {
        Practice practice;
        auto& fake = practice.fixture.fake;
        // Queued answers are handed out in order: the first task posted becomes 71, the second 72.
        // The PATCH answers are fallbacks on those two paths.
        fake.enqueue("POST", worksPath, FakeAnswer::json(201, created(70)));
        fake.enqueue("POST", tasksPath, FakeAnswer::json(201, created(71)));
        fake.enqueue("POST", tasksPath, FakeAnswer::json(201, created(72)));
        fake.setRouteFallback("PATCH", tasksPath + u"/71"_s, FakeAnswer{.status = 204});
        fake.setRouteFallback("PATCH", tasksPath + u"/72"_s, FakeAnswer{.status = 204});
        Opened work(practice.controller(), forClient(practice));
        QTRY_VERIFY(!work.state().loadingTemplates);
        QCOMPARE(work.templateChoice()->currentText(), u"Monthly bookkeeping · Default"_s);
        QCOMPARE(work.title()->text(), u"Monthly bookkeeping"_s);
        QCOMPARE(work.description()->text(), u"Close the month."_s);
        QTRY_COMPARE(work.workType()->currentText(), u"Bookkeeping"_s);
        QCOMPARE(cardNames(work.list()), (QStringList{u"Collect"_s, u"Reconcile"_s}));
        // The list is named after the template it came from, here Oid 2.
        QCOMPARE(work.list()->objectName(), u"work-tasks-2"_s);
        // Values filled in by the template do not count as the user's edits.
        QVERIFY(!work.state().detailsTouched);
        // The template's task ids serve as draft keys, so "Reconcile" still points at "Collect"
        // through 21. The drafts' own ids stay empty, which is why the save posts new tasks
        // instead of patching the template's.
        QCOMPARE(work.state().plan->tasks.at(1).dependeeKey, std::optional<QString>(u"21"_s));
        QCOMPARE(work.state().plan->tasks.at(0).id, std::nullopt);

        // The assignee can be picked once the members are in, and the field sits in the card's
        // details, so these are opened first.
        QTRY_VERIFY(work.state().membersLoaded);
        work.list()->cards().at(0)->setDetailsOpen(true);
        QCOMPARE(testing::unnamedControls(work.editor), QStringList());
        pick(work.list()->cards().at(0)->assigneeField()->box(), u"Ana Lee"_s);
        // From here writes() and writeBody() count from the save: body 0 is the work, body 1 the
        // first task.
        fake.clearRequests();
        work.save();
        QTRY_COMPARE(work.result, std::optional<std::optional<bool>>(true));
        // The order matters: the tasks bind to Work(70), so the work must exist first. Both tasks
        // are created before either is patched.
        QCOMPARE(practice.fixture.writes(),
                 (QStringList{u"POST /api/odata/Work"_s, u"POST /api/odata/Task"_s, u"POST /api/odata/Task"_s,
                              u"PATCH /api/odata/Task/71"_s, u"PATCH /api/odata/Task/72"_s}));
        const QCborMap workBody = practice.fixture.writeBody(0);
        QCOMPARE(workBody.value(u"Title"_s), QCborValue(u"Monthly bookkeeping"_s));
        QCOMPARE(workBody.value(u"Type@odata.bind"_s),
                 QCborValue(practice.fixture.origin() + u"/api/odata/WorkType(3)"_s));
        const QCborMap firstTask = practice.fixture.writeBody(1);
        QCOMPARE(firstTask.value(u"Work@odata.bind"_s),
                 QCborValue(practice.fixture.origin() + u"/api/odata/Work(70)"_s));
        QCOMPARE(firstTask.value(u"AssignedTo@odata.bind"_s),
                 QCborValue(practice.fixture.origin() + u"/api/odata/ApplicationUser(u-1)"_s));
        // A drafted task is sent with the due date of its work.
        QCOMPARE(firstTask.value(u"DueDate"_s), workBody.value(u"DueDate"_s));
    }

    // What the user did before the templates arrived keeps the default away; a template chosen
    // later still replaces title, description, type and drafts.
    void touchingTheFormFirstKeepsTheDefaultAway_data() {
        QTest::addColumn<QString>("touch");
        QTest::newRow("typing the title") << u"title"_s;
        QTest::newRow("typing the description") << u"description"_s;
        QTest::newRow("choosing a type") << u"type"_s;
        QTest::newRow("opening the template manager") << u"manage"_s;
    }
    void touchingTheFormFirstKeepsTheDefaultAway() {
        QFETCH(QString, touch);
        // 400 ms leave time to act while the templates are still loading; the checks below confirm
        // that this is so.
        Practice practice(std::chrono::milliseconds(400));
        Opened work(practice.controller(), forClient(practice));
        QVERIFY(work.state().loadingTemplates);
        QVERIFY(work.section()->progressBar()->isVisible());
        QVERIFY(!work.templateChoice()->isEnabled());
        if (touch == u"title") {
            QTest::keyClicks(work.title()->lineEdit(), u"Payroll"_s);
        } else if (touch == u"description") {
            QTest::keyClicks(work.description()->textEdit(), u"Monthly"_s);
        } else if (touch == u"type") {
            // The types load separately from the templates. Two entries mean "No work type" and
            // "Bookkeeping" are both there.
            QTRY_COMPARE(work.workType()->count(), 2);
            pick(work.workType(), u"Bookkeeping"_s);
        } else {
            // Opening the manager is enough to count as a touch, although it is closed again
            // without a change.
            click(work.section()->manageButton());
            app::WorkTemplateManager* manager = nullptr;
            // The assignment sits inside the retried expression, so the search is repeated until
            // the manager appears.
            QTRY_VERIFY((manager = work.editor->findChild<app::WorkTemplateManager*>()));
            QTRY_VERIFY(!manager->state().loading);
            click(manager->closeButton());
        }
        QTRY_VERIFY(!work.state().loadingTemplates);
        QCOMPARE(work.templateChoice()->currentText(), u"Start from scratch"_s);
        QVERIFY(work.state().plan->tasks.isEmpty());
        QVERIFY(work.list()->cards().isEmpty());
        // Typed text survives the templates' arrival; in the other rows the title is still empty,
        // so the default added nothing.
        QCOMPARE(work.title()->text(), touch == u"title" ? u"Payroll"_s : QString());

        pick(work.templateChoice(), u"Monthly bookkeeping · Default"_s);
        QCOMPARE(work.title()->text(), u"Monthly bookkeeping"_s);
        QCOMPARE(work.description()->text(), u"Close the month."_s);
        QCOMPARE(work.workType()->currentText(), u"Bookkeeping"_s);
        QCOMPARE(cardNames(work.list()), (QStringList{u"Collect"_s, u"Reconcile"_s}));
    }

    // "Start from scratch" empties what the template brought; the list starts over.
    void startingFromScratchEmptiesTheForm() {
        Practice practice;
        Opened work(practice.controller(), forClient(practice));
        QTRY_COMPARE(work.list()->cards().size(), 2);
        click(work.list()->addButton());
        // The list's counter covers added drafts alone: with two template drafts present, the
        // first added one still ends in -0.
        QVERIFY(work.list()->cards().last()->key().endsWith(u"-0"_s));
        pick(work.templateChoice(), u"Start from scratch"_s);
        QCOMPARE(work.title()->text(), QString());
        QCOMPARE(work.description()->text(), QString());
        QCOMPARE(work.workType()->currentText(), u"No work type"_s);
        QCOMPARE(work.state().workType, std::nullopt);
        QVERIFY(work.state().plan->tasks.isEmpty());
        // Without a template the name has no suffix. Together with the counter back at 0 this
        // shows that a new list took the old one's place.
        QCOMPARE(work.list()->objectName(), u"work-tasks-"_s);
        QCOMPARE(work.list()->headingLabel()->text(), u"Tasks (0)"_s);
        QCOMPARE(work.list()->state().draftCounter, 0);
        QVERIFY(work.state().templateTouched);
    }

    // Without drafts there is nothing to plan: one POST of the work, like any new record.
    void aTemplateWithoutDraftsSavesTheWorkAlone() {
        Practice practice;
        practice.fixture.fake.enqueue("POST", worksPath, FakeAnswer::json(201, created(70)));
        Opened work(practice.controller(), forClient(practice));
        QTRY_VERIFY(!work.state().loadingTemplates);
        pick(work.templateChoice(), u"Advice"_s);
        QCOMPARE(work.title()->text(), u"Advice call"_s);
        QCOMPARE(work.workType()->currentText(), u"No work type"_s);
        practice.fixture.fake.clearRequests();
        work.save();
        QTRY_COMPARE(work.result, std::optional<std::optional<bool>>(true));
        QCOMPARE(practice.fixture.writes(), QStringList{u"POST /api/odata/Work"_s});
        // A work without a type sends an explicit null and no binding.
        QCOMPARE(practice.fixture.writeBody(0).value(u"Type"_s), QCborValue(nullptr));
    }

    // The work was created, a task refused: the message says a retry finishes, the template choice
    // stays, and the retry reuses the work and the created task.
    void aFailureAfterTheWorkWasCreatedIsRetried() {
        Practice practice;
        auto& fake = practice.fixture.fake;
        fake.enqueue("POST", worksPath, FakeAnswer::json(201, created(70)));
        fake.enqueue("POST", tasksPath, FakeAnswer::json(201, created(71)));
        // The work and the first task are stored as 70 and 71 when the second task is refused, so
        // the save stops halfway.
        fake.enqueue("POST", tasksPath, FakeAnswer::json(422, R"({"error":"Task names must differ."})"));
        Opened work(practice.controller(), forClient(practice));
        QTRY_COMPARE(work.list()->cards().size(), 2);
        work.save();
        QTRY_VERIFY(!work.formError().isEmpty());
        QCOMPARE(work.formError(),
                 u"Task names must differ. Retry to finish saving; completed steps will be reused."_s);
        // Another template would replace drafts of which one is already on the server, so the
        // choice is locked while saving stays possible.
        QVERIFY(!work.templateChoice()->isEnabled());
        QVERIFY(work.editor->saveButton()->isEnabled());
        QCOMPARE(work.editor->saveButton()->text(), u"Create work"_s);

        fake.clearRequests();
        fake.enqueue("PATCH", worksPath + u"/70"_s, FakeAnswer{.status = 204});
        // A fallback, not a queued answer, because task 71 is patched twice: once as the retry
        // revisits it and once in the closing round, after the second task has its id.
        fake.setRouteFallback("PATCH", tasksPath + u"/71"_s, FakeAnswer{.status = 204});
        fake.enqueue("POST", tasksPath, FakeAnswer::json(201, created(72)));
        fake.enqueue("PATCH", tasksPath + u"/72"_s, FakeAnswer{.status = 204});
        work.save();
        QTRY_COMPARE(work.result, std::optional<std::optional<bool>>(true));
        QCOMPARE(practice.fixture.writes(),
                 (QStringList{u"PATCH /api/odata/Work/70"_s, u"PATCH /api/odata/Task/71"_s,
                              u"POST /api/odata/Task"_s, u"PATCH /api/odata/Task/71"_s,
                              u"PATCH /api/odata/Task/72"_s}));
    }

    // A client window's lost answer: its message alone, and the save button off for good.
    void anUnconfirmedClientWindowSaveKeepsSavingOff() {
        Practice practice;
        practice.useUnconfirmingController();
        Opened work(practice.controller(), forClient(practice));
        QTRY_COMPARE(work.list()->cards().size(), 2);
        work.save();
        QTRY_VERIFY(!work.formError().isEmpty());
        QCOMPARE(work.formError(), testing::UnconfirmedPlanController::message());
        auto* controller = static_cast<testing::UnconfirmedPlanController*>(practice.controller());
        // One attempt and no automatic repeat: a save whose answer was lost may have reached the
        // server, and a second one could create the work twice.
        QCOMPARE(controller->saves, 1);
        QVERIFY(!work.editor->saveButton()->isEnabled());
        QVERIFY(work.editor->cancelButton()->isEnabled());
        // Fresh data does not lift the lock either; the user can still leave through Cancel.
        testing::run(practice.controller()->refresh());
        QVERIFY(!work.editor->saveButton()->isEnabled());
    }

    void editingAWorkShowsNeitherSection() {
        Practice practice;
        // Empties the log, so that what it holds at the end was requested by opening the editor
        // and not by the start-up.
        practice.fixture.fake.clearRequests();
        RecordEditorArguments edit{.record = practice.controller()->find(RecordKind::work, u"10"_s)};
        Opened work(practice.controller(), edit);
        // Waiting for the work types gives the editor time to send its requests before the log is
        // searched.
        QTRY_COMPARE(work.workType()->count(), 2);
        QVERIFY(!work.section());
        QVERIFY(!work.list());
        // The slots for both sections are part of the form even here, but stay empty and hidden.
        QVERIFY(work.editor->findChild<QWidget*>(u"record-template-slot"_s)->isHidden());
        QVERIFY(work.editor->findChild<QWidget*>(u"record-plan-slot"_s)->isHidden());
        for (const QString& line : practice.fixture.log())
            QVERIFY2(!line.contains(u"WorkTemplate"_s), qPrintable(line));
    }
};

// Supplies main() and the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(NewWorkPlanTest)
#include "tst_new_work_plan.moc"
