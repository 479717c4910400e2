/*
 * Shows single records in the detail view, as a sheet over a window or as a panel embedded in it,
 * and checks what appears and what is sent. A test edits a testing::Held, and a Screen hands it to
 * the controller before showing its window; holding a changed set on the same controller later
 * plays the part of a refresh. Requests go to a fake whose answers are queued before the action
 * that needs them. Widgets are found by object name or accessible name, so renaming one in the
 * view breaks the tests that look for it.
 */
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/inline_notice.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/billing/receive_payment_dialog.h"
#include "ui/workspace/billing/receive_payment_state.h"
#include "ui/workspace/records/record_detail.h"
#include "ui/workspace/records/record_detail_sections.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;
using app::OverlaySheet;
using app::PracticeRecord;
using app::RecordDetail;
using app::RecordDetailOptions;
using app::RecordKind;
using testing::FakeAnswer;
using testing::map;

// Lets the enum travel through a QVariant, as test data columns do. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(app::RecordKind)

namespace {

// The reference that works, tasks and invoices carry to their client. Its id "5" has to match the
// client held in practiceRecords(), or the records would no longer belong together.
const QCborMap bloom = testing::clientRef(u"5"_s, u"Bloom"_s);

// Works on its own copy, so the caller's map is untouched. An entry whose key is already present
// replaces the old value.
QCborMap with(QCborMap record, std::initializer_list<std::pair<QString, QCborValue>> entries) {
    for (const auto& [key, value] : entries)
        record.insert(key, value);
    return record;
}

// Without a title the key is left out altogether, not set to an empty text.
QCborMap workRef(const QString& oid, const QString& title = {}) {
    QCborMap ref = map({{u"Oid"_s, oid}});
    if (!title.isEmpty())
        ref.insert(u"Title"_s, title);
    return ref;
}

// The practice most tests show: Bloom, its work 3 with two tasks, and an invoice.
testing::Held practiceRecords() {
    testing::Held held;
    // The email gives the client an info row; aClientBody removes it again to get a body without
    // such rows.
    held.clients = {with(testing::clientJson(u"5"_s, u"Bloom"_s, u"Active"_s, u"CAD"_s),
                         {{u"Email"_s, u"books@bloom.test"_s}})};
    held.works = {testing::workJson(u"3"_s, u"Year end"_s, u"InProgress"_s, u"2026-03-05T00:00:00"_s, bloom)};
    // Task 17 names work and client, task 18 the work only. Many tests address them by position:
    // tasks[0] is 17 and tasks[1] is 18.
    held.tasks = {with(testing::taskJson(u"17"_s, u"File the return"_s),
                       {{u"Work"_s, workRef(u"3"_s, u"Year end"_s)}, {u"Client"_s, bloom}}),
                  with(testing::taskJson(u"18"_s, u"Sign"_s), {{u"Work"_s, workRef(u"3"_s, u"Year end"_s)}})};
    // The 80 is what invoiceBody expects back as the outstanding amount.
    held.invoices = {testing::invoiceJson(u"40"_s, bloom, 80, u"Sent"_s, u"CAD"_s, 100)};
    return held;
}

// A themed window over a signed-in controller that holds the records.
struct Screen {
    // The controller is filled before a detail view exists, so views start from complete data.
    // Changes to held made after construction reach the controller only through another
    // testing::hold().
    explicit Screen(const testing::Held& held = practiceRecords(), int width = 1000, int height = 800) {
        testing::hold(*practice.controller, held);
        app::applyPracticeTheme(&window);
        window.resize(width, height);
        window.show();
        // Clicks and the screen capture in aRelatedRowShowsItsNewTextsAtOnce need a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Closes what is still open and processes events while window and controller exist, so that a
    // showRecordDetail() task waiting for its sheet can finish. The members are destroyed only
    // after this body has run.
    ~Screen() {
        for (OverlaySheet* sheet : OverlaySheet::openSheets(&window))
            sheet->close();
        QCoreApplication::processEvents();
    }

    // The result of find() is dereferenced unchecked, so ask only for records that the controller
    // holds. The caller gets a copy, which does not follow later changes.
    PracticeRecord record(RecordKind kind, const QString& id) const {
        return *practice.controller->find(kind, id);
    }
    // A sheet opened by showRecordDetail, not awaited.
    OverlaySheet* sheet(RecordKind kind, const QString& id) {
        // The coroutine runs at once up to its first wait, so the sheet is already listed on the
        // next line. A second call replaces the stored task.
        task.emplace(app::showRecordDetail(&window, practice.controller.get(), record(kind, id)));
        const QList<OverlaySheet*> sheets = OverlaySheet::openSheets(&window);
        // The last sheet in the list is taken for the one just opened.
        return sheets.isEmpty() ? nullptr : sheets.last();
    }
    // Sets embedded whatever the caller passed and keeps the other options. The panel is a child
    // of the window and is deleted with it.
    RecordDetail* embedded(RecordKind kind, const QString& id, RecordDetailOptions options = {}) {
        options.embedded = true;
        auto* detail = new RecordDetail(practice.controller.get(), record(kind, id), options, &window);
        // The window has no layout, so the panel is placed by hand, at the 430 width that the side
        // sheet also has.
        detail->setGeometry(0, 0, 430, 780);
        detail->show();
        return detail;
    }

    // Comes first so that it is destroyed last: the views inside the window keep a plain pointer
    // to this controller.
    testing::PracticeFixture practice;
    QWidget window;
    // Keeps the task of the opened sheet for as long as the screen lives.
    std::optional<QCoro::Task<>> task;
};

// Null for a missing sheet as well as for one whose content is something else.
RecordDetail* detailOf(OverlaySheet* sheet) {
    return sheet ? qobject_cast<RecordDetail*>(sheet->content()) : nullptr;
}

// The body's label and value rows, as "label=value".
QStringList infoRows(const RecordDetail* detail) {
    QStringList rows;
    // Searches the body only, so header texts do not show up among the rows.
    const QList<QLabel*> labels = detail->body()->findChildren<QLabel*>(u"info-label"_s);
    for (QLabel* label : labels) {
        // Label and value are paired through their common parent. This holds as long as a row is a
        // widget of its own with a single value in it.
        auto* value = label->parentWidget()->findChild<QLabel*>(u"info-value"_s);
        rows << label->text() + u'=' + value->text();
    }
    return rows;
}

// Gives the label's text, or an empty string if it is missing or hidden. Visibility is judged
// relative to root, so the state of the windows above root does not matter.
QString shownText(const QWidget* root, const QString& name) {
    auto* label = root->findChild<QLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// Collects the rows' object names, not their captions, in the order in which findChildren() meets
// them. workTasksGoByPositionThenOidText reads the sort order from this.
QStringList relatedTitles(const RecordDetail* detail) {
    QStringList titles;
    for (auto* row : detail->body()->findChildren<app::TaskContextMenu*>())
        titles << row->objectName();
    return titles;
}

} // namespace

class RecordDetailTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of the limit: 700 is the narrowest window with a side sheet, 699
    // gets the bottom one.
    void theWindowWidthChoosesTheSheet_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("side");
        QTest::newRow("700") << 700 << true;
        QTest::newRow("699") << 699 << false;
    }
    void theWindowWidthChoosesTheSheet() {
        QFETCH(int, width);
        QFETCH(bool, side);
        Screen screen(practiceRecords(), width, 800);
        OverlaySheet* sheet = screen.sheet(RecordKind::work, u"3"_s);
        QVERIFY(sheet);
        QVERIFY(sheet->options().placement ==
                (side ? OverlaySheet::Placement::side : OverlaySheet::Placement::bottom));
        // The side panel is 430 wide and keeps 16 from the edges: in a window of 700 x 800 it
        // starts at 700 - 16 - 430 = 254 and is 800 - 32 = 768 high.
        QTRY_COMPARE(sheet->panel()->geometry(),
                     side ? QRect(width - 16 - 430, 16, 430, 800 - 32) : sheet->panel()->geometry());
        // The bottom panel takes 94 percent of the window's height: 800 x 0.94 = 752.
        if (!side)
            QCOMPARE(sheet->panel()->height(), qRound(800 * 0.94));
    }

    // Works and tasks must survive a stray click outside; only their close button ends them.
    void aClickOutsideClosesOnlyClientsAndInvoices_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("closes");
        QTest::newRow("client") << RecordKind::client << u"5"_s << true;
        QTest::newRow("invoice") << RecordKind::invoice << u"40"_s << true;
        QTest::newRow("work") << RecordKind::work << u"3"_s << false;
        QTest::newRow("task") << RecordKind::task << u"17"_s << false;
    }
    void aClickOutsideClosesOnlyClientsAndInvoices() {
        QFETCH(RecordKind, kind);
        QFETCH(QString, id);
        QFETCH(bool, closes);
        Screen screen;
        // Guarded because closing may delete the sheet, and the checks below run after that.
        QPointer<OverlaySheet> sheet = screen.sheet(kind, id);
        // In the 1000 wide window the side panel starts at 1000 - 16 - 430 = 554, so x = 40 is
        // well outside it.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(40, 300));
        QCOMPARE(!sheet || sheet->isClosed(), closes);
        if (!closes) {
            // Works and tasks close through "Close details".
            testing::findAccessible<QAbstractButton>(detailOf(sheet), u"Close details"_s)->click();
            QVERIFY(!sheet || sheet->isClosed());
        }
    }

    // Follows two links inside one sheet and goes back again. The view keeps a history of the
    // records left behind, and its header shows either the kind badge or the back button,
    // depending on whether that history is empty.
    void relatedRecordsOpenInPlaceAndBackReturns() {
        Screen screen;
        OverlaySheet* sheet = screen.sheet(RecordKind::client, u"5"_s);
        RecordDetail* detail = detailOf(sheet);
        QWidget* badge = detail->findChild<QWidget*>(u"detail-kind-badge"_s);
        QWidget* back = detail->findChild<QWidget*>(u"detail-back"_s);
        QVERIFY(badge->isVisible() && !back->isVisible());
        // A (client) → B (its work) → C (a task of the work).
        auto* workRow = detail->findChild<app::TaskContextMenu*>(u"related-task-menu-work-3"_s);
        QTest::mouseClick(workRow->child(), Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_VERIFY(detail->current().kind() == RecordKind::work);
        QCOMPARE(shownText(detail, u"detail-kind"_s), u"WORK"_s);
        // Scrolls down first, so that the later check for 0 shows that opening another record
        // returns to the top.
        detail->scrollArea()->verticalScrollBar()->setValue(50);
        auto* taskRow = detail->findChild<app::TaskContextMenu*>(u"related-task-menu-task-18"_s);
        QTest::mouseClick(taskRow->child(), Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_COMPARE(detail->current().id(), u"18"_s);
        QCOMPARE(detail->scrollArea()->verticalScrollBar()->value(), 0);
        // The history holds the client and the work. The task on show is not part of it.
        QCOMPARE(detail->state().history.size(), 2);
        QVERIFY(back->isVisible() && !badge->isVisible());
        QCOMPARE(testing::accessibleName(back), u"Back to previous record"_s);
        // One click takes back one step: from task 18 to work 3, then on to the client, where the
        // history is used up.
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(detail->current().id(), u"3"_s);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(detail->current().kind() == RecordKind::client);
        QVERIFY(badge->isVisible() && !back->isVisible());
        QCOMPARE(shownText(detail, u"detail-kind"_s), u"CLIENT"_s);
    }

    // An embedded panel stays on its own record and shows a related one in a sheet above it, so
    // its history remains empty.
    void anEmbeddedPanelWithoutInPlaceOpensASheet() {
        Screen screen;
        QStringList tabs;
        RecordDetailOptions options;
        // Given to show that an embedded panel offers no "Open in tab" even when there is a
        // callback for it.
        options.onOpenClientTab = [&tabs](const PracticeRecord& client) {
            tabs << client.title();
        };
        RecordDetail* detail = screen.embedded(RecordKind::client, u"5"_s, options);
        // A client's workspace: neither "Close details" nor "Open in tab".
        QVERIFY(!testing::findAccessible<QAbstractButton>(detail, u"Close details"_s));
        QVERIFY(!detail->findChild<QPushButton*>(u"open-client-tab"_s));
        auto* workRow = detail->findChild<app::TaskContextMenu*>(u"related-task-menu-work-3"_s);
        QTest::mouseClick(workRow->child(), Qt::LeftButton, {}, QPoint(30, 20));
        // The sheet has to be the only one open, and it carries the work while the panel below
        // still shows the client.
        QTRY_COMPARE(OverlaySheet::openSheets(&screen.window).size(), 1);
        OverlaySheet* sheet = OverlaySheet::openSheets(&screen.window).first();
        QCOMPARE(detailOf(sheet)->current().id(), u"3"_s);
        QVERIFY(detail->current().kind() == RecordKind::client);
        QVERIFY(detail->state().history.isEmpty());
        testing::findAccessible<QAbstractButton>(detailOf(sheet), u"Close details"_s)->click();
        // Checked without waiting: a closed sheet must leave the list during the click itself.
        QVERIFY(OverlaySheet::openSheets(&screen.window).isEmpty());
        QVERIFY(detail->isVisible());
    }

    void openInTabClosesTheSheetFirst() {
        Screen screen;
        QStringList tabs;
        // Opened by hand because Screen::sheet() passes no callback for the client tab. The task
        // is still stored in the screen, which keeps it alive.
        screen.task.emplace(app::showRecordDetail(
            &screen.window, screen.practice.controller.get(), screen.record(RecordKind::client, u"5"_s),
            [&tabs](const PracticeRecord& client) { tabs << client.title(); }));
        OverlaySheet* sheet = OverlaySheet::openSheets(&screen.window).last();
        auto* open = detailOf(sheet)->findChild<QPushButton*>(u"open-client-tab"_s);
        QVERIFY(open && open->isVisible());
        open->click();
        // By the time click() returns, the callback has run exactly once and no sheet is left.
        // Neither check polls, so a close that is put off would fail here.
        QCOMPARE(tabs, QStringList{u"Bloom"_s});
        QVERIFY(OverlaySheet::openSheets(&screen.window).isEmpty());
    }

    void theHeaderReadsTheFreshRecord() {
        Screen screen;
        // The panel is built from a copy of task 17. The checks after the second hold() pass only
        // if the header looks the record up again instead of reading that copy.
        RecordDetail* detail = screen.embedded(RecordKind::task, u"17"_s);
        QCOMPARE(shownText(detail, u"detail-title"_s), u"File the return"_s);
        QCOMPARE(shownText(detail, u"detail-client"_s), u"Bloom"_s);
        auto* link = detail->findChild<QPushButton*>(u"task-work-link"_s);
        QCOMPARE(link->text(), u"Year end"_s);
        QVERIFY(link->isEnabled());
        // Starts over from the same practice and changes only the task and the works, so
        // differences in the header come from these edits.
        testing::Held held = practiceRecords();
        held.tasks.first().insert(u"Subject"_s, u"File the amended return"_s);
        held.tasks.first().insert(u"DueDate"_s, u"2026-03-05T00:00:00"_s);
        // A status may come as its position in the task's list: 0 is Planned, 1 Ready to start, 2
        // In progress.
        held.tasks.first().insert(u"Status"_s, 2);
        // With work 3 gone, the title stored in the task's reference is all that is left to show.
        held.works.clear();
        testing::hold(*screen.practice.controller, held);
        QCOMPARE(shownText(detail, u"detail-title"_s), u"File the amended return"_s);
        // Status and due date share one label, with three spaces between them.
        QCOMPARE(shownText(detail, u"detail-status"_s), u"In progress   DUE MAR 5"_s);
        // The work is no longer loaded: its title from the reference, not a link.
        QCOMPARE(link->text(), u"Year end"_s);
        QVERIFY(!link->isEnabled());
        // Joined into the failure message, so that a failing run names the controls that lack an
        // accessible name.
        const QStringList unnamed = testing::unnamedControls(detail);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    // "choose" is the entry to pick by its text, "entries" the whole menu with "*" behind a
    // checked entry, and "sent" the value expected in the request.
    void statusMenuEntries_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QCborValue>("sent");
        // A paid invoice can go back to Draft or Sent. Paid itself is not offered, so no entry is
        // checked.
        QTest::newRow("paid invoice") << RecordKind::invoice << u"Paid"_s << u"Draft"_s
                                      << QStringList{u"Draft"_s, u"Sent"_s} << QCborValue(u"Draft"_s);
        // Picking the checked entry again still sends a request. Works send the status as a name
        // without spaces: "In progress" goes out as "InProgress".
        QTest::newRow("the current status again")
            << RecordKind::work << u"InProgress"_s << u"In progress"_s
            << QStringList{u"Ready to start"_s, u"In progress*"_s, u"Completed"_s}
            << QCborValue(u"InProgress"_s);
        // Tasks send a number, counted from 0 in the menu's order: Planned 0, Ready to start 1, In
        // progress 2, Waiting 3.
        QTest::newRow("a task sends its position")
            << RecordKind::task << u"Planned"_s << u"Waiting"_s
            << QStringList{u"Planned*"_s,           u"Ready to start"_s, u"In progress"_s, u"Waiting"_s,
                           u"Waiting for client"_s, u"Completed"_s,      u"Cancelled"_s}
            << QCborValue(3);
    }
    void statusMenuEntries() {
        QFETCH(RecordKind, kind);
        QFETCH(QString, status);
        QFETCH(QString, choose);
        QFETCH(QStringList, entries);
        QFETCH(QCborValue, sent);
        testing::Held held = practiceRecords();
        // The ids belong to the first record of each kind in practiceRecords(), which is the one
        // changed through list.first() below.
        const QString id = kind == RecordKind::invoice ? u"40"_s
                           : kind == RecordKind::work  ? u"3"_s
                                                       : u"17"_s;
        // A reference, so the new status lands in held itself. It has to be set before the Screen
        // is built, which is when held goes to the controller.
        QList<QCborMap>& list = kind == RecordKind::invoice ? held.invoices
                                : kind == RecordKind::work  ? held.works
                                                            : held.tasks;
        list.first().insert(u"Status"_s, status);
        Screen screen(held);
        RecordDetail* detail = screen.embedded(kind, id);
        auto* button = detail->findChild<QPushButton*>(u"detail-status-menu"_s);
        QCOMPARE(button->toolTip(), u"Change status"_s);
        QStringList shown;
        QAction* chosen = nullptr;
        for (QAction* action : button->menu()->actions()) {
            // isChecked() marks the record's present status; the "*" puts it into the comparison
            // with the expected entries.
            shown << action->text() + (action->isChecked() ? u"*"_s : QString());
            if (action->text() == choose)
                chosen = action;
        }
        QCOMPARE(shown, entries);
        // Gives the address of the single record, for work 3 the same "/api/odata/Work/3" that
        // aStatusChangeFailure writes out.
        const QString path = u"/api/odata/"_s + app::label(kind) + u'/' + id;
        // Queued before the trigger, because the request starts from it. 204 is a success without
        // content.
        screen.practice.fake.enqueue("PATCH", path, FakeAnswer::json(204, {}));
        chosen->trigger();
        // Checked right after the trigger, before events are processed: the lock has to be in
        // place at once, or a second change could start while the first is on its way.
        QVERIFY(detail->state().updating);
        QVERIFY(!button->isEnabled());
        QVERIFY(!detail->findChild<QPushButton*>(u"edit-details"_s)->isEnabled());
        QTRY_VERIFY(!detail->state().updating);
        // Exactly one write, and its body holds the status alone, so a status change does not send
        // other fields along.
        QCOMPARE(screen.practice.writes(), QStringList{u"PATCH "_s + path});
        QCOMPARE(screen.practice.writeBody(0), map({{u"Status"_s, sent}}));
    }

    // An empty toast text means that none may be visible. A 401 is not reported in a toast here,
    // while a 400 shows the server's own message.
    void aStatusChangeFailure_data() {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::newRow("sheet, 401") << false << 401 << QString();
        QTest::newRow("embedded, 401") << true << 401 << QString();
        QTest::newRow("sheet, 400") << false << 400 << u"Status is locked."_s;
    }
    void aStatusChangeFailure() {
        QFETCH(bool, embedded);
        QFETCH(int, code);
        QFETCH(QString, toast);
        Screen screen;
        screen.practice.fake.enqueue("PATCH", u"/api/odata/Work/3"_s,
                                     FakeAnswer::json(code, R"({"error":{"message":"Status is locked."}})"));
        // Both are guarded because a 401 closes the sheet and may delete it together with its
        // detail view.
        QPointer<OverlaySheet> sheet;
        QPointer<RecordDetail> detail;
        if (embedded) {
            detail = screen.embedded(RecordKind::work, u"3"_s);
        } else {
            sheet = screen.sheet(RecordKind::work, u"3"_s);
            detail = detailOf(sheet);
        }
        // Calls the change directly instead of through the menu and runs the task to its end, so
        // the answer has been dealt with when the checks start.
        testing::run(detail->status(detail->current(), u"Completed"_s));
        // A 401 must close the sheet, and a 400 must leave it open so that the user can try again.
        if (!embedded)
            QCOMPARE(!sheet || sheet->isClosed(), code == 401);
        // An embedded panel has no sheet to close: after a 401 it stays visible and is unlocked
        // again.
        if (embedded)
            QVERIFY(detail && detail->isVisible() && !detail->state().updating);
        QWidget* bubble = screen.window.findChild<QWidget*>(u"practice-toast"_s);
        // The toast's words are read from its accessible name. A bubble that is absent or hidden
        // counts as an empty text, which matches the rows without a toast.
        QCOMPARE(bubble && bubble->isVisible() ? bubble->accessibleName() : QString(), toast);
    }

    void aSaveHeldElsewhereLocksAndALostSecondSaveIsToasted() {
        testing::Held held = practiceRecords();
        // Pending saves are named by kind and id. This one was not started by the view, yet it
        // locks the view's controls.
        held.pending = {u"invoice:40"_s};
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::invoice, u"40"_s);
        QVERIFY(!detail->findChild<QPushButton*>(u"edit-details"_s)->isEnabled());
        QVERIFY(!detail->findChild<QPushButton*>(u"detail-status-menu"_s)->isEnabled());
        // A change that reaches the controller anyway is refused, not dropped as done.
        testing::run(detail->status(detail->current(), u"Sent"_s));
        QWidget* bubble = screen.window.findChild<QWidget*>(u"practice-toast"_s);
        QVERIFY(bubble && bubble->isVisible());
        QCOMPARE(bubble->accessibleName(),
                 u"An invoice is already being saved. Please wait and try again."_s);
        // The refusal happens before anything is sent, so the fake has seen no write.
        QVERIFY(screen.practice.writes().isEmpty());
    }

    // ---- Sections ------------------------------------------------------------------------------

    void theWorkHintFollowsBilling_data() {
        // "second" is the status of the work's second task; the first is always completed.
        // "billed" applies to both tasks.
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("billed");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("convert");
        // While records are loading, the hint asks for a refresh although both tasks are
        // completed, because what is held may be incomplete.
        QTest::newRow("billing unavailable")
            << true << u"Completed"_s << false << u"Refresh work, tasks and invoices before billing."_s
            << false;
        QTest::newRow("open tasks") << false << u"InProgress"_s << false
                                    << u"Finish all tasks to convert this work to an invoice."_s << false;
        // The one combination that allows the conversion: nothing loading, both tasks completed,
        // none of them invoiced yet.
        QTest::newRow("unbilled") << false << u"Completed"_s << false
                                  << u"Review amounts and taxes before creating the invoice."_s << true;
        QTest::newRow("all billed") << false << u"Completed"_s << true
                                    << u"All tasks in this work have been billed."_s << false;
    }
    void theWorkHintFollowsBilling() {
        QFETCH(bool, loading);
        QFETCH(QString, second);
        QFETCH(bool, billed);
        QFETCH(QString, hint);
        QFETCH(bool, convert);
        testing::Held held = practiceRecords();
        // Loading is part of the held state, so the view sees it from its first build.
        held.loading = loading;
        held.tasks[0].insert(u"Status"_s, u"Completed"_s);
        held.tasks[1].insert(u"Status"_s, second);
        for (QCborMap& task : held.tasks)
            task.insert(u"Invoiced"_s, billed);
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::work, u"3"_s);
        QCOMPARE(shownText(detail, u"work-billing-hint"_s), hint);
        QCOMPARE(detail->findChild<QPushButton*>(u"convert-work-to-invoice"_s)->isEnabled(), convert);
    }

    // Task 11 has no position and comes first. 9 and 10 share position 1 and are ordered by their
    // ids as text, where "10" sorts before "9". Task 12 belongs to work 4 and must not appear.
    void workTasksGoByPositionThenOidText() {
        testing::Held held = practiceRecords();
        held.tasks = {
            with(testing::taskJson(u"9"_s, u"Nine"_s), {{u"Work"_s, workRef(u"3"_s)}, {u"Position"_s, 1}}),
            with(testing::taskJson(u"10"_s, u"Ten"_s), {{u"Work"_s, workRef(u"3"_s)}, {u"Position"_s, 1}}),
            with(testing::taskJson(u"11"_s, u"Eleven"_s), {{u"Work"_s, workRef(u"3"_s)}}),
            with(testing::taskJson(u"12"_s, u"Elsewhere"_s), {{u"Work"_s, workRef(u"4"_s)}})};
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::work, u"3"_s);
        QCOMPARE(relatedTitles(detail),
                 (QStringList{u"related-task-menu-task-11"_s, u"related-task-menu-task-10"_s,
                              u"related-task-menu-task-9"_s}));
        auto* assign = detail->findChild<QPushButton*>(u"assign-task-10"_s);
        QCOMPARE(assign->text(), u"Assigned to: Unassigned"_s);
        // A notification updates the rows in place.
        QPointer<app::TaskContextMenu> row =
            detail->findChild<app::TaskContextMenu*>(u"related-task-menu-task-10"_s);
        // tasks[1] is task 10, whose button was fetched above.
        held.tasks[1].insert(u"AssignedTo"_s, map({{u"Oid"_s, u"u-1"_s}, {u"FirstName"_s, u"Ana"_s}}));
        testing::hold(*screen.practice.controller, held);
        // The guard is still set, so the row was updated and not replaced. The plain assign
        // pointer used next relies on this.
        QVERIFY(row);
        QCOMPARE(assign->text(), u"Assigned to: Ana"_s);
        // A "&" in a name is shown as it is, not read as a shortcut mark.
        held.tasks[1].insert(u"AssignedTo"_s, map({{u"Oid"_s, u"u-2"_s}, {u"FirstName"_s, u"Ana & Bo"_s}}));
        testing::hold(*screen.practice.controller, held);
        QCOMPARE(assign->accessibleName(), u"Assigned to: Ana & Bo"_s);
        // A button reads a single "&" in its text as a shortcut mark, so the text has to escape
        // it. The accessible name is plain text and keeps the "&" as it is.
        QVERIFY(QKeySequence::mnemonic(assign->text()).isEmpty());
    }

    // Compares pixels, since a label can hold its new text while the screen still shows the old
    // one. The image on screen must match a fresh rendering of the same area.
    void aRelatedRowShowsItsNewTextsAtOnce() {
        testing::Held held = practiceRecords();
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::work, u"3"_s);
        QWidget* row = detail->findChild<app::TaskContextMenu*>(u"related-task-menu-task-18"_s)->child();
        // The row as the window last painted it, and as it would be painted now.
        const auto painted = [&] {
            // Both pictures use the row's place within the window, so they cover the same pixels.
            // They are mapped again on each call in case the row moves or grows.
            const QRect area(row->mapTo(&screen.window, QPoint(0, 0)), row->size());
            return screen.window.screen()
                ->grabWindow(screen.window.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto fresh = [&] {
            return screen.window.grab(QRect(row->mapTo(&screen.window, QPoint(0, 0)), row->size()))
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Waits for the first painting to reach the screen; a picture taken too early would make
        // the later "changed" check meaningless.
        QTRY_COMPARE(painted(), fresh());
        const QImage before = painted();
        QCOMPARE(testing::accessibleName(row), u"Sign, Planned"_s);

        held.tasks[1].insert(u"Subject"_s, u"Sign the engagement letter"_s);
        held.tasks[1].insert(u"Status"_s, u"Completed"_s);
        testing::hold(*screen.practice.controller, held);
        // Polls until something on screen has changed. The next line then asks for the complete
        // row, so a repaint of only one part of it would fail.
        QTRY_VERIFY(painted() != before);
        QCOMPARE(painted(), fresh());
        // The accessible name joins subject and status, so it has to follow both changes.
        QCOMPARE(testing::accessibleName(row), u"Sign the engagement letter, Completed"_s);
    }

    // The assignee buttons depend on more than their task. While work 3 is being saved they are
    // locked although the tasks are the same as before, so an update that skips unchanged tasks
    // must still refresh the lock.
    void theAssigneeButtonsFollowTheLockOfUnchangedTasks() {
        testing::Held held = practiceRecords();
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::work, u"3"_s);
        // Looks the buttons up again on each call, so it does not depend on the rows surviving a
        // refresh.
        const auto enabled = [&] {
            QList<bool> states;
            for (const QString& id : {u"17"_s, u"18"_s})
                states << detail->findChild<QPushButton*>(u"assign-task-"_s + id)->isEnabled();
            return states;
        };
        QCOMPARE(enabled(), (QList<bool>{true, true}));
        // The tasks read again unchanged while the work is being saved, then after.
        held.pending = {u"work:3"_s};
        testing::hold(*screen.practice.controller, held);
        QCOMPARE(enabled(), (QList<bool>{false, false}));
        // Lifting the lock has to work the same way, again with unchanged tasks.
        held.pending = {};
        testing::hold(*screen.practice.controller, held);
        QCOMPARE(enabled(), (QList<bool>{true, true}));
    }

    // "fields" are written over task 17. "present" lists complete rows as "label=value", while
    // "absent" lists labels alone, which must not occur with whatever value.
    void taskRows_data() {
        QTest::addColumn<QCborMap>("fields");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // 1.5 is shown as it is, and 2.9 reminder days are cut to 2, not rounded to 3. No budget
        // is given, so its row is left out.
        QTest::newRow("hours in decimal form, reminder days truncated")
            << map({{u"AllocatedHours"_s, 1.5}, {u"EnableReminder"_s, true}, {u"RemindBeforeDays"_s, 2.9}})
            << QStringList{u"Allocated hours=1.5 h"_s, u"Reminder=2 day(s) before"_s}
            << QStringList{u"Allocated budget"_s};
        // The whole number 2 reads "2.0 h". The reminder days are ignored because the reminder is
        // not enabled.
        QTest::newRow("whole hours keep a decimal; no reminder")
            << map({{u"AllocatedHours"_s, 2}, {u"AllocatedBudget"_s, 250}, {u"RemindBeforeDays"_s, 3}})
            << QStringList{u"Allocated hours=2.0 h"_s, u"Allocated budget=$250"_s, u"Reminder=Off"_s}
            << QStringList{};
        // Zero hours count as none and drop the row. A recurring task without an end says "Not
        // set" under "Ends", and 14:30 is shown as 2:30 PM.
        QTest::newRow("no hours, recurring")
            << map({{u"AllocatedHours"_s, 0},
                    {u"IsRecurring"_s, true},
                    {u"Pattern"_s, u"Monthly"_s},
                    {u"StartOn"_s, u"2026-03-05T14:30:00"_s},
                    {u"TaskType"_s, map({{u"Name"_s, u"Review"_s}})}})
            << QStringList{u"Repeats=Monthly"_s, u"Starts=Mar 5 · 2:30 PM"_s, u"Ends=Not set"_s,
                           u"Task type=Review"_s, u"Priority=Medium"_s}
            << QStringList{u"Allocated hours"_s, u"Recurrence ends"_s};
    }
    void taskRows() {
        QFETCH(QCborMap, fields);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        testing::Held held = practiceRecords();
        // Inserted one by one, so the fields of practiceRecords() that a row does not name keep
        // their values.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            held.tasks[0].insert(it.key(), it.value());
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::task, u"17"_s);
        const QStringList rows = infoRows(detail);
        // The failure message lists the rows that were found, which shows at a glance whether a
        // label or a value differs.
        for (const QString& row : present)
            QVERIFY2(rows.contains(row), qPrintable(rows.join(u" | "_s)));
        for (const QString& label : absent) {
            // Includes the "=", so "Allocated hours" does not match a longer label that merely
            // begins the same way.
            for (const QString& row : rows)
                QVERIFY2(!row.startsWith(label + u'='), qPrintable(row));
        }
        QVERIFY(detail->findChild<QWidget*>(u"task-comments-17"_s));
    }

    void theSourceEmailOpensTheRegisteredPage() {
        testing::Held held = practiceRecords();
        // The id is a number here, but the page receives it as the text "42".
        held.tasks[0].insert(u"SourceEmail"_s,
                             map({{u"Oid"_s, 42}, {u"Subject"_s, u"Receipts for March"_s}}));
        held.tasks[0].insert(u"Client"_s, bloom);
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::task, u"17"_s);
        auto* button = detail->findChild<QPushButton*>(u"task-source-email"_s);
        QCOMPARE(button->text(), u"Receipts for March"_s);

        // Nothing registered yet: the dialog says so.
        button->click();
        // With no page registered the dialog still opens and shows an error notice, so the button
        // is not left without effect.
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen.window.findChild<QDialog*>(u"source-email-dialog"_s)) &&
                    dialog->isVisible());
        auto* notice = dialog->findChild<app::InlineNotice*>(u"source-email-error"_s);
        QCOMPARE(notice->message(), u"Unable to complete this email request. Please try again."_s);
        QVERIFY(testing::findAccessible<QAbstractButton>(dialog, u"Close source email"_s));
        // The first dialog is dismissed before the second attempt. It may stay among the window's
        // children afterwards, hidden.
        dialog->reject();
        QTRY_VERIFY(!dialog->isVisible());

        QStringList calls;
        // Registered after the view was built. The same button has to find it, so the entry must
        // be looked up at the click and not stored beforehand.
        screen.practice.controller->services().detailEntries.sourceEmailPage =
            [&calls](app::PracticeController* controller, std::optional<PracticeRecord> client, bool active,
                     QString messageId) -> QWidget* {
            // Turns the arguments into one text, so a single comparison covers the controller, the
            // client, the active flag and the message id, as well as the number of calls.
            calls << QStringList{controller ? u"controller"_s : u"none"_s,
                                 client ? client->title() : u"none"_s, active ? u"active"_s : u"inactive"_s,
                                 messageId}
                         .join(u',');
            auto* page = new QLabel(u"Mailbox"_s);
            page->setObjectName(u"mailbox-double"_s);
            return page;
        };
        button->click();
        QTRY_COMPARE(calls, QStringList{u"controller,Bloom,active,42"_s});
        // The rejected dialog may still be listed under the same name, so the newest one is taken
        // from the end.
        QList<QDialog*> dialogs = screen.window.findChildren<QDialog*>(u"source-email-dialog"_s);
        QTRY_VERIFY(dialogs.last()->findChild<QLabel*>(u"mailbox-double"_s));
        dialogs.last()->reject();
        // The entry refers to the local calls list, which is destroyed before the screen. Removing
        // it keeps a late call from writing to a list that is gone.
        screen.practice.controller->services().detailEntries = {};
    }

    // Three line items cover the fallbacks: a complete one, one whose task is not held, and one
    // with hardly any data. The totals come from the invoice's own fields and not from adding up
    // the items, whose 60 + 30 does not give the subtotal of 100.
    void invoiceBody() {
        testing::Held held = practiceRecords();
        QCborMap& invoice = held.invoices[0];
        invoice.insert(u"Status"_s, u"Draft"_s);
        invoice.insert(u"DueDate"_s, u"2026-03-05T00:00:00"_s);
        invoice.insert(u"TotalAmount"_s, 100);
        invoice.insert(u"TotalTax"_s, 13);
        QCborArray details;
        // Task 17 is held, so its subject becomes the title. The tax amounts are texts: "7.80"
        // counts as 7.80 and the unreadable "x" as 0, which gives "HST · $7.80".
        details.append(map({{u"Task"_s, map({{u"Oid"_s, 17}})},
                            {u"Amount"_s, 60},
                            {u"Tax"_s, map({{u"SalesTaxName"_s, u"HST"_s}})},
                            {u"TaxAmount"_s, u"7.80"_s},
                            {u"Tax2Amount"_s, u"x"_s}}));
        // No task 99 is held, so the title falls back to "Services" with the item's number,
        // counted from 1. A tax without a name or amount reads "Tax · $0".
        details.append(map({{u"Task"_s, map({{u"Oid"_s, 99}})}, {u"Amount"_s, 30}, {u"Tax"_s, map({})}}));
        // An amount that cannot be read becomes $0. Without a tax entry there is no tax label,
        // which is why three titles go with only two taxes.
        details.append(map({{u"Amount"_s, u"not a number"_s}}));
        invoice.insert(u"Details"_s, details);
        Screen screen(held);
        RecordDetail* detail = screen.embedded(RecordKind::invoice, u"40"_s);
        QCOMPARE(shownText(detail, u"detail-status"_s), u"Draft   DUE MAR 5"_s);
        auto* receive = detail->findChild<QPushButton*>(u"invoice-receive-payment"_s);
        // A draft cannot take a payment, even though 80 is outstanding.
        QVERIFY(!receive->isEnabled());
        QVERIFY(!detail->findChildren<QLabel*>().isEmpty());
        bool hint = false;
        // The hint is searched for by its text among the visible labels, so a hidden label with
        // the same words does not count.
        for (QLabel* label : detail->findChildren<QLabel*>())
            hint = hint || (label->isVisible() &&
                            label->text() == u"Send this invoice before receiving a payment."_s);
        QVERIFY(hint);
        QStringList titles;
        QStringList taxes;
        QStringList amounts;
        for (QLabel* label : detail->findChildren<QLabel*>(u"invoice-item-title"_s))
            titles << label->text();
        for (QLabel* label : detail->findChildren<QLabel*>(u"invoice-item-tax"_s))
            taxes << label->text();
        for (QLabel* label : detail->findChildren<QLabel*>(u"invoice-item-amount"_s))
            amounts << label->text();
        QCOMPARE(titles, (QStringList{u"File the return"_s, u"Services · Item 2"_s, u"Services · Item 3"_s}));
        QCOMPARE(taxes, (QStringList{u"HST · $7.80"_s, u"Tax · $0"_s}));
        QCOMPARE(amounts, (QStringList{u"$60"_s, u"$30"_s, u"$0"_s}));
        const QStringList rows = infoRows(detail);
        QVERIFY2(rows.contains(u"Client=Bloom"_s) && rows.contains(u"Due date=March 5, 2026"_s) &&
                     rows.contains(u"Subtotal=$100"_s) && rows.contains(u"Tax=$13"_s),
                 qPrintable(rows.join(u" | "_s)));
        QCOMPARE(shownText(detail, u"invoice-outstanding"_s), u"$80 CAD"_s);
    }

    // Uses the invoice in its held state "Sent", which enables the payment button that invoiceBody
    // finds disabled for a draft.
    void invoiceActionsCallTheirEntries() {
        Screen screen;
        QStringList reports;
        // Stands in for the report. It only notes the id, so the test can tell which invoice the
        // view passed on.
        screen.practice.controller->services().detailEntries.invoiceReport =
            [&reports](QWidget*, app::PracticeController*, PracticeRecord invoice) -> QCoro::Task<> {
            reports << invoice.id();
            co_return;
        };
        RecordDetail* detail = screen.embedded(RecordKind::invoice, u"40"_s);
        detail->findChild<QPushButton*>(u"invoice-report"_s)->click();
        // No polling: the entry has to be started within the click.
        QCOMPARE(reports, QStringList{u"40"_s});

        auto* receive = detail->findChild<QPushButton*>(u"invoice-receive-payment"_s);
        QVERIFY(receive->isEnabled());
        // Set before the click so that a request for the accounts gets an empty list whenever the
        // dialog asks. It is a fallback for the route and not a single queued answer.
        screen.practice.fake.setRouteFallback("GET", u"/api/odata/Accounts"_s, FakeAnswer::json(200, "[]"));
        receive->click();
        app::ReceivePaymentDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen.window.findChild<app::ReceivePaymentDialog*>()));
        // The dialog starts with the invoice's client already chosen.
        QCOMPARE(dialog->state().clientId.value_or(QString()), u"5"_s);
        dialog->reject();
        // The report entry refers to the local reports list, so it is removed before that list
        // goes away.
        screen.practice.controller->services().detailEntries = {};
    }

    // Embedded, the two parts stand side by side from 800 on and are stacked at 799. In a sheet
    // they stay stacked even at 900.
    void aClientBody_data() {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::newRow("embedded, 800") << true << 800 << true;
        QTest::newRow("embedded, 799") << true << 799 << false;
        QTest::newRow("sheet") << false << 900 << false;
    }
    void aClientBody() {
        QFETCH(bool, embedded);
        QFETCH(int, width);
        QFETCH(bool, beside);
        testing::Held held = practiceRecords();
        // Without an email the client has no info rows left, which infoRows() confirms below.
        held.clients[0].remove(u"Email"_s);
        QCborArray contacts;
        // A contact with an email but no name, to be listed under the fallback "Contact".
        contacts.append(map({{u"Email"_s, u"a@b.test"_s}}));
        held.clients[0].insert(u"Contacts"_s, contacts);
        // Wide enough for the panel of 900 to fit inside the window.
        Screen screen(held, 1200, 800);
        RecordDetailOptions options;
        options.embedded = embedded;
        // Built directly, since Screen::embedded() would force the embedded option and a width of
        // 430.
        auto* detail = new RecordDetail(screen.practice.controller.get(),
                                        screen.record(RecordKind::client, u"5"_s), options, &screen.window);
        detail->setGeometry(0, 0, width, 780);
        detail->show();
        QVERIFY(infoRows(detail).isEmpty());
        QWidget* activity = detail->findChild<QWidget*>(u"client-activity"_s);
        // Takes the first direct child of the common parent as the information part, so the order
        // in which the view creates its parts matters here.
        QWidget* information =
            activity->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first();
        // Waits until the layout has given the activity part a size; before that the positions
        // compared below mean nothing.
        QTRY_VERIFY(activity->width() > 0);
        // Beside means the same top edge and further to the right. A stacked layout fails the
        // first half.
        QTRY_COMPARE(activity->y() == information->y() && activity->x() > information->x(), beside);
        QStringList names;
        for (QLabel* label : detail->body()->findChildren<QLabel*>())
            names << label->text();
        // The headings carry the number of entries: the client has one work and one invoice in
        // practiceRecords().
        QVERIFY(names.contains(u"Contact"_s) && names.contains(u"CONTACTS"_s) &&
                names.contains(u"WORK  1"_s) && names.contains(u"INVOICES  1"_s));
    }

    // Whole numbers keep one decimal, as in "2.0", and fractions use their short form. A number
    // large enough for exponent notation gets no ".0" added.
    void helpers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("2") << 2.0 << u"2.0"_s;
        QTest::newRow("1.5") << 1.5 << u"1.5"_s;
        QTest::newRow("0.1") << 0.1 << u"0.1"_s;
        QTest::newRow("1e21") << 1e21 << u"1e+21"_s;
    }
    // Calls the function directly, so no Screen is needed. taskRows shows the same form in use,
    // with "h" behind it.
    void helpers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(app::decimalText(value), text);
    }
};

QTEST_MAIN(RecordDetailTest)
#include "tst_record_detail.moc"
