/*
 * Runs the practice shell in a real, visible window and checks how it reacts to width, clicks,
 * keys, screen-reader presses and sign-in state. The Shell struct builds the window on a
 * PracticeFixture, swaps the record editor and detail view for doubles, and returns once the
 * controller has finished loading. Tests then act through the shell's own methods or through input
 * events. They read the outcome from the shell's state and widgets, or from what the doubles wrote
 * down. Opening and closing may finish later than the call that starts them, so such results are
 * awaited with the QTRY macros.
 */
#include <QCoro/QCoroSignal>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "state/client_tabs_controller.h"
#include "support/accessibility.h"
#include "support/practice_fixture.h"
#include "ui/components/circle_action.h"
#include "ui/components/inline_notice.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/search_input.h"
#include "ui/components/tap_surface.h"
#include "ui/shell/client_tab_bar.h"
#include "ui/shell/client_workspace.h"
#include "ui/shell/expanded_header.h"
#include "ui/shell/held_records.h"
#include "ui/shell/practice_search.h"
#include "ui/shell/practice_shell.h"
#include "ui/shell/shell_bottom_bar.h"
#include "ui/shell/shell_top_bar.h"
#include "ui/shell/side_rail.h"
#include "ui/shell/workspace_menu_button.h"
#include "ui/workspace/collections/collection_page.h"
#include "ui/workspace/records/record_detail.h"

using namespace Qt::StringLiterals;
using app::PracticeRecord;
using app::PracticeShell;
using app::RecordKind;
using app::WorkspacePage;
using testing::FakeAnswer;
using testing::PracticeFixture;

// Lets QVariant carry these enums, which the data-driven tests need to pass them from addColumn to
// QFETCH.
Q_DECLARE_METATYPE(app::WorkspacePage)
Q_DECLARE_METATYPE(app::RecordKind)

// Stands in for the record editor: records what it was opened for and answers when told.
class EditorDouble : public QObject {
    Q_OBJECT

public:
    // One opening of the editor. The date stays empty when the caller asked for a new record
    // without naming a day.
    struct Call {
        RecordKind kind;
        std::optional<QDate> date;
    };
    QList<Call> calls;
    // Three outcomes in one value: true is a save, false is the editor ending because of a
    // sign-out, and empty is a cancel.
    std::optional<bool> answer;
    // While false, the editor answers inside the call that opened it. Set it before the record is
    // created; changing it later has no effect on an editor already open.
    bool waits = false;

    // Resumes the editors that are waiting at this moment. A signal is not remembered, so one
    // opened afterwards needs a release of its own.
    void release() { Q_EMIT answered(); }

Q_SIGNALS:
    void answered();
};

namespace {

// The pointer is taken by value so that the coroutine keeps its own copy while suspended; a
// reference to the caller's variable could dangle by the time it resumes.
QCoro::Task<std::optional<bool>> editorAnswer(QPointer<EditorDouble> editor) {
    // A QCoro task runs at once up to its first suspension, so this is decided during the call
    // that opens the editor.
    if (editor && editor->waits)
        co_await qCoro(editor.data(), &EditorDouble::answered);
    // Checked again because the double may have been destroyed during the wait; that then counts
    // as a cancel. The answer is read only now, so a test can still set it while the editor is
    // open.
    co_return editor ? editor->answer : std::nullopt;
}

// A task that is already complete when returned, so a shell that awaits the detail view carries on
// immediately.
QCoro::Task<> finished() {
    co_return;
}

// Builds the reply to a sign-in with a token that expires two hours from now (7200 seconds), so it
// stays valid through a test. The user name goes into the JSON as it is and therefore has to be
// plain text without quotes or backslashes.
FakeAnswer tokenAnswer(const QByteArray& user) {
    const QByteArray claims = "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) +
                              ",\"userName\":\"" + user + "\"}";
    // The token has the three dot-separated parts of a JWT. Only the middle one carries data, in
    // the URL form of Base64 without padding that JWTs use; "h" and "s" merely fill the places of
    // header and signature.
    return FakeAnswer::json(
        200, "{\"Token\":\"h." +
                 claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s\"}");
}

// The shell in a window of its own, as the root shows it, with the editor and detail doubles.
struct Shell {
    // Makes the practice state itself and hands it to the other constructor, which does all the
    // window work.
    explicit Shell(PracticeFixture::Mode mode = PracticeFixture::Mode::demo, int width = 1280)
        : Shell(std::make_unique<PracticeFixture>(mode), width) {}
    // On sign-in state the caller made ready.
    Shell(std::unique_ptr<PracticeFixture> ready, int width)
        : owned(std::move(ready))
        , practice(*owned) {
        // The window is created before the shell because it becomes the shell's parent and so owns
        // it.
        window = std::make_unique<QWidget>();
        app::applyPracticeTheme(window.get());
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the shell is exactly as wide as the window, which resize() relies on
        // when it waits for the width.
        layout->setContentsMargins(0, 0, 0, 0);
        // Outside demo mode the session is dereferenced, so a caller that passes its own practice
        // state must have signed in first.
        const QString key =
            practice.auth->isDemo() ? PracticeShell::demoKey() : practice.auth->session()->key();
        shell = new PracticeShell(practice.auth.get(), key, window.get());
        layout->addWidget(shell);
        PracticeShell::Seams seams;
        // The seam holds a weak pointer, so a copy of it kept by the shell never leaves a dangling
        // reference to the double.
        QPointer<EditorDouble> doubleEditor = &editor;
        // Notes the call before answering, so a test can count openings even while the answer is
        // held back.
        seams.editRecord = [doubleEditor](QWidget*, app::PracticeController*, RecordKind kind,
                                          app::RecordEditorArguments arguments) {
            doubleEditor->calls.append({kind, arguments.date});
            return editorAnswer(doubleEditor);
        };
        // Captures this struct by address, so a Shell has to stay where it was built. It counts
        // the sheets open at the moment the detail is asked for, since that number may differ once
        // the step is over.
        seams.showDetail = [this](QWidget*, app::PracticeController*, PracticeRecord record,
                                  std::function<void(const PracticeRecord&)>) {
            details << record.title();
            sheetsAtDetail = app::OverlaySheet::openSheets(window.get()).size();
            return finished();
        };
        // Set before the window is shown and before a test can act, so no step reaches the real
        // editor or detail view.
        shell->setSeams(seams);
        window->resize(width, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Showing a window can change its size, so the width is asked for again and awaited before
        // any layout is measured.
        resize(width);
        // Keyboard focus exists only in the active window. Without this,
        // QApplication::focusWidget() could be null and press() would have nowhere to send its
        // keys.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Tests take first() and at(1) from the controller's lists, which needs the records to
        // have arrived.
        QTRY_VERIFY(!shell->controller()->loading());
    }
    // Takes the shell down while the doubles and the practice state it refers to still exist,
    // whatever order the members are declared in.
    ~Shell() { window.reset(); }

    // Returns only after the layout has passed the new width on to the shell, so visibility and
    // widths can be compared right after. The height is not awaited.
    void resize(int width, int height = 900) {
        window->resize(width, height);
        QTRY_COMPARE(shell->width(), width);
    }
    void hold(const testing::Held& held) { testing::hold(*shell->controller(), held); }
    // Null on a page that is not a collection, such as settings; focusSearchField() uses that to
    // choose its target.
    app::CollectionPage* page() const { return qobject_cast<app::CollectionPage*>(shell->currentPage()); }
    // Reads the message from the bubble's accessible name. A bubble that does not exist and one
    // that is hidden both give an empty string.
    QString toast() const {
        QWidget* bubble = window->findChild<QWidget*>(u"practice-toast"_s);
        return bubble && bubble->isVisible() ? bubble->accessibleName() : QString();
    }
    // Types the keys into whatever has the focus, as a person would.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // Keys go to the focused widget rather than straight to the shell, so a test also shows
        // that a shortcut gets past a search field that holds the focus.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
    // Puts the focus in the page's search box, or on the shell itself where the page has none, and
    // waits until it has arrived. Call it after navigating, as it uses the page shown now.
    void focusSearchField() {
        if (auto* page = this->page()) {
            page->searchBox()->setFocus();
            QTRY_VERIFY(page->searchBox()->hasFocus());
        } else {
            shell->setFocus();
            QTRY_VERIFY(shell->hasFocus());
        }
    }

    // Must stay declared before the reference below, which is bound to the object it owns during
    // construction.
    std::unique_ptr<PracticeFixture> owned;
    PracticeFixture& practice;
    EditorDouble editor;
    QStringList details;
    // Stays at -1 until the detail is opened, which keeps "never opened" apart from "opened with
    // no sheet".
    qsizetype sheetsAtDetail = -1;
    std::unique_ptr<QWidget> window;
    // The window owns the shell; this pointer only watches it and turns null when the window is
    // destroyed.
    QPointer<PracticeShell> shell;
};

// Lists a menu from top to bottom with a dash for each separator, so one comparison covers texts,
// order and grouping. iconText() is free of mnemonic markers, so "Account & workspace" compares as
// the user sees it.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? u"—"_s : action->iconText());
    return texts;
}

// Gives the first entry with exactly this text, or null if there is none.
QAction* menuEntry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->iconText() == text)
            return action;
    }
    return nullptr;
}

// Makes a client that need not be in the controller's list, for opening a tab where no client
// records have been prepared.
PracticeRecord clientRecord(const QString& id, const QString& name) {
    return PracticeRecord(RecordKind::client, testing::clientJson(id, name));
}

} // namespace

// Tests build their own Shell, so state does not carry from one to the next. A slot ending in
// _data supplies the rows for the test of the same name, which runs once per row.
class PracticeShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test and every data row, also when a check in it has failed.
    void cleanup() {
        // Menus and sheets left open by a failed step must not reach the next test.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A popup menu is a window of its own and so appears among the top-level widgets; the
            // others are left alone.
            if (qobject_cast<QMenu*>(widget))
                widget->close();
        }
    }

    // The rows sit on both sides of each limit: the rail replaces the bottom bar from 760, its
    // labels fit from 1200, and the full search box appears from 1440. At 1199 the labels are
    // asked for, yet the rail stays at 80.
    void navigationFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<int>("railWidth");
        QTest::addColumn<bool>("searchBox");
        QTest::newRow("760 is wide") << 760 << false << true << 80 << false;
        QTest::newRow("759 is narrow") << 759 << false << false << 80 << false;
        QTest::newRow("1200 with labels") << 1200 << true << true << 195 << false;
        QTest::newRow("1199 with labels") << 1199 << true << true << 80 << false;
        QTest::newRow("1440 has the search box") << 1440 << false << true << 80 << true;
        QTest::newRow("1439 has the round button") << 1439 << false << true << 80 << false;
    }
    // Starts the shell at the given width instead of resizing to it, so the first layout is what
    // gets tested.
    void navigationFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, labels);
        QFETCH(bool, rail);
        QFETCH(int, railWidth);
        QFETCH(bool, searchBox);
        Shell fixture(PracticeFixture::Mode::demo, width);
        // The first round button in the rail switches the labels on. It is pressed for just the
        // two rows around 1200.
        if (labels)
            fixture.shell->sideRail()->findChild<app::CircleAction*>()->click();
        QCOMPARE(fixture.shell->sideRail()->isVisible(), rail);
        QCOMPARE(fixture.shell->bottomBar()->isVisible(), !rail);
        QCOMPARE(fixture.shell->topBar()->height(), rail ? 82 : 72);
        if (rail) {
            // The width the rail is heading for is known at once, while its actual width may take
            // a moment to get there and is awaited.
            QCOMPARE(fixture.shell->sideRail()->targetWidth(), railWidth);
            QTRY_COMPARE(fixture.shell->sideRail()->width(), railWidth);
            QCOMPARE(fixture.shell->sideRail()->labels(), railWidth == 195);
            QCOMPARE(fixture.shell->topBar()->searchBox()->isVisible(), searchBox);
            QCOMPARE(fixture.shell->topBar()->searchButton()->isVisible(), !searchBox);
        }
        // The separate button for new work belongs to the narrow layout, so it shows exactly when
        // the rail does not.
        QCOMPARE(fixture.shell->newWorkButton()->isVisible(), !rail);
    }

    // The wish for labels is kept in the state even where they do not fit, and takes effect when
    // the window reaches 1200, without a second click.
    void labelsAskedForAtANarrowWidthAppearOnceWide() {
        Shell fixture(PracticeFixture::Mode::demo, 1000);
        app::SideRail* rail = fixture.shell->sideRail();
        rail->findChild<app::CircleAction*>()->click();
        QVERIFY(fixture.shell->state().railLabels);
        // The state says labels, but at 1000 the rail remains narrow. Meanwhile each entry's name
        // has to be available as a tooltip, which is dropped once the label is visible because it
        // would only repeat it.
        QCOMPARE(rail->targetWidth(), 80);
        QVERIFY(!rail->item(WorkspacePage::clients)->showsLabel());
        QCOMPARE(rail->item(WorkspacePage::clients)->toolTip(), u"Clients"_s);
        fixture.resize(1200);
        QTRY_COMPARE(rail->width(), 195);
        QVERIFY(rail->item(WorkspacePage::clients)->showsLabel());
        QCOMPARE(rail->item(WorkspacePage::clients)->toolTip(), QString());
    }

    // Screen readers open a page by pressing its rail entry through the accessibility tree, which
    // must do what a click does, including on the page already shown or behind a client's tab.
    void railEntriesArePressedAsAssistiveToolsPressThem_data() {
        // The three rows differ in what a press has to change: the page, nothing, or only what
        // covers the page.
        QTest::addColumn<WorkspacePage>("start");
        QTest::addColumn<bool>("clientTab");
        QTest::addColumn<WorkspacePage>("pressed");
        QTest::newRow("another page") << WorkspacePage::overview << false << WorkspacePage::clients;
        QTest::newRow("the page shown") << WorkspacePage::tasks << false << WorkspacePage::tasks;
        QTest::newRow("the page behind a client's tab")
            << WorkspacePage::clients << true << WorkspacePage::clients;
    }
    // Goes through QAccessible alone to read and press the entry, then compares the result with
    // both the shell's state and what the tree reports afterwards.
    void railEntriesArePressedAsAssistiveToolsPressThem() {
        QFETCH(WorkspacePage, start);
        QFETCH(bool, clientTab);
        QFETCH(WorkspacePage, pressed);
        Shell fixture(PracticeFixture::Mode::demo, 1200);
        fixture.shell->navigate(start);
        // A client's tab covers the page without changing state().page; the check makes sure the
        // row really starts from that situation.
        if (clientTab) {
            const PracticeRecord client = fixture.shell->controller()->clients().first();
            fixture.shell->openClientTab(client);
            QCOMPARE(fixture.shell->content()->currentWidget(), fixture.shell->workspaceFor(client.id()));
        }
        app::SideRail* rail = fixture.shell->sideRail();
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(rail->item(pressed));
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::PageTab);
        QCOMPARE(entry->text(QAccessible::Name), app::label(pressed));
        QVERIFY(entry->state().selectable);
        // An entry counts as selected when its page is the current one, even while a client's
        // workspace is on top, so the third row expects true here.
        QCOMPARE(bool(entry->state().selected), pressed == start);
        QAccessibleActionInterface* actions = entry->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(int(fixture.shell->state().page), int(pressed));
        // Index 0 of the stack holds the page and client workspaces follow from 1, so this proves
        // that the press also uncovered the page.
        QCOMPARE(fixture.shell->content()->currentIndex(), 0);
        // Exactly one entry may be selected. The widget's own flag and the accessible state are
        // compared separately, since they could drift apart.
        for (app::RailItem* item : rail->items()) {
            QCOMPARE(item->isCurrent(), item->page() == pressed);
            QCOMPARE(bool(QAccessible::queryAccessibleInterface(item)->state().selected),
                     item->page() == pressed);
        }
    }

    void bottomBarEntriesArePressedAsAssistiveToolsPressThem() {
        Shell fixture(PracticeFixture::Mode::demo, 600);
        app::ShellBottomBar* bar = fixture.shell->bottomBar();
        // Finds the entry's accessible face and triggers its press action, with no mouse event
        // involved.
        const auto press = [](QWidget* entry) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(entry);
            QCOMPARE(face->role(), QAccessible::PageTab);
            QVERIFY(
                face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        // Entry 1 is the clients page, and entry 4 below is "More", which stands for pages without
        // a place of their own in the bar.
        press(bar->items().at(1));
        QCOMPARE(int(fixture.shell->state().page), int(WorkspacePage::clients));
        QCOMPARE(bar->selected(), 1);
        QVERIFY(QAccessible::queryAccessibleInterface(bar->items().at(1))->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(bar->items().at(0))->state().selected);
        // "More" opens its sheet and stays unselected until a page from it is shown.
        press(bar->items().at(4));
        QCOMPARE(app::OverlaySheet::openSheets(fixture.window.get()).size(), 1);
        QVERIFY(!QAccessible::queryAccessibleInterface(bar->items().at(4))->state().selected);
    }

    // Needs a width of 1440, the least at which the box is shown. The key hint is offered as the
    // accessible description, so a screen reader gets it apart from the name.
    void theTopBarSearchBoxReadsCtrlK() {
        Shell fixture(PracticeFixture::Mode::demo, 1440);
        app::QuickSearchBox* box = fixture.shell->topBar()->searchBox();
        QCOMPARE(box->text(), u"Quick search"_s);
        QCOMPARE(app::QuickSearchBox::keyHint(), u"Ctrl K"_s);
        QCOMPARE(box->accessibleDescription(), u"Ctrl K"_s);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(app::OverlaySheet::openSheets(fixture.window.get()).size(), 1);
    }

    // A client preview needs 900 of content, a task preview 600. For work the panel grows with the
    // content: 336 is 42 % of 800, while 650 and 1000 would give 273 and 420 and show 300 and 400
    // instead.
    void chosenRecordsPreviewWhenThereIsRoom_data() {
        QTest::addColumn<WorkspacePage>("page");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<int>("panel");
        // Wide windows lose the rail (80) and the padding (60), narrow ones the padding (40).
        QTest::newRow("clients 899 opens the detail") << WorkspacePage::clients << 1039 << 899 << 0;
        QTest::newRow("clients 900") << WorkspacePage::clients << 1040 << 900 << 400;
        QTest::newRow("work 1000") << WorkspacePage::work << 1140 << 1000 << 400;
        QTest::newRow("work 800") << WorkspacePage::work << 940 << 800 << 336;
        QTest::newRow("work 650") << WorkspacePage::work << 790 << 650 << 300;
        QTest::newRow("tasks 600 narrow") << WorkspacePage::tasks << 640 << 600 << 300;
        QTest::newRow("tasks 599 opens the detail") << WorkspacePage::tasks << 639 << 599 << 0;
    }
    // Checks the content width first, so that a change in rail or padding shows up there and not
    // as a puzzling panel width.
    void chosenRecordsPreviewWhenThereIsRoom() {
        QFETCH(WorkspacePage, page);
        QFETCH(int, windowWidth);
        QFETCH(int, contentWidth);
        QFETCH(int, panel);
        Shell fixture(PracticeFixture::Mode::demo, windowWidth);
        fixture.shell->navigate(page);
        QCOMPARE(fixture.shell->contentWidth(), contentWidth);
        // Dereferenced without a check, so rows may name only pages that show a kind of record.
        const RecordKind kind = *app::collectionKind(page);
        const PracticeRecord record = fixture.shell->controller()->records(kind).first();
        fixture.shell->choose(kind, record);
        // A panel of 0 means there is no room: the record goes to the detail double and no preview
        // may exist.
        if (panel == 0) {
            QCOMPARE(fixture.details, QStringList{record.title()});
            QVERIFY(!fixture.shell->previewPanel());
            return;
        }
        QVERIFY(fixture.details.isEmpty());
        QWidget* preview = fixture.shell->previewPanel();
        QVERIFY(preview);
        QCOMPARE(preview->width(), panel);
        auto* detail = preview->findChild<app::RecordDetail*>();
        QVERIFY(detail);
        QVERIFY(detail->options().embedded);
        // Related records open inside the panel on the work and tasks pages, but not on the
        // clients page.
        QCOMPARE(detail->options().openRelatedInPlace, page != WorkspacePage::clients);
        QCOMPARE(detail->current().id(), record.id());
    }

    // A preview belongs to its page and is remembered in the state, so its widget may vanish and
    // be rebuilt with the same record. Only closing it forgets the record.
    void aPreviewOutlivesPageChangesAndNarrowingUntilClosed() {
        Shell fixture(PracticeFixture::Mode::demo, 1300);
        fixture.shell->navigate(WorkspacePage::work);
        const QList<PracticeRecord> works = fixture.shell->controller()->works();
        fixture.shell->choose(RecordKind::work, works.at(0));
        // A guarded pointer, so the test can see the first panel being deleted.
        QPointer<app::RecordDetail> first = fixture.shell->previewPanel()->findChild<app::RecordDetail*>();
        fixture.shell->choose(RecordKind::work, works.at(1));
        // A newly chosen record gets a panel of its own.
        QTRY_VERIFY(!first);
        fixture.shell->navigate(WorkspacePage::tasks);
        QVERIFY(!fixture.shell->previewPanel());
        fixture.shell->navigate(WorkspacePage::work);
        QVERIFY(fixture.shell->previewPanel());
        // At 600 the bottom bar layout leaves 560 of content, too little for a preview of work.
        // Back at 1300 there is 1160, and the panel returns without a new choice.
        fixture.resize(600);
        QVERIFY(!fixture.shell->previewPanel());
        fixture.resize(1300);
        auto* detail = fixture.shell->previewPanel()->findChild<app::RecordDetail*>();
        QCOMPARE(detail->current().id(), works.at(1).id());
        QAbstractButton* close = testing::findAccessible<QAbstractButton>(detail, u"Close details"_s);
        QVERIFY(close);
        close->click();
        QVERIFY(!fixture.shell->previewPanel());
        // With the entry gone from the state, neither navigating nor resizing has anything to
        // bring back.
        QVERIFY(fixture.shell->state().previews.empty());
    }

    // Asking again for the same kind and key keeps the widget and what was typed in it; another
    // key replaces the page. The keys "open" and "completed" show up as filters 1 and 3.
    void collectionPagesStartAfreshOnANewKindOrKey() {
        Shell fixture;
        fixture.shell->collection(RecordKind::task, u"open"_s);
        QPointer<QWidget> page = fixture.shell->currentPage();
        QCOMPARE(fixture.page()->state().filter, 1);
        // Typed text marks this page, so the empty query further down proves that the later one is
        // new.
        fixture.page()->setQuery(u"bank"_s);
        fixture.shell->collection(RecordKind::task, u"open"_s);
        QCOMPARE(fixture.shell->currentPage(), page.data());
        fixture.shell->collection(RecordKind::task, u"completed"_s);
        QTRY_VERIFY(!page);
        QCOMPARE(fixture.page()->state().filter, 3);
        QCOMPARE(fixture.page()->state().query, QString());
        // The shell's own navigation sends no key.
        fixture.shell->navigate(WorkspacePage::tasks);
        // Without a key the tasks page falls back to filter 1, and the "completed" of the previous
        // visit is cleared from the state.
        QCOMPARE(fixture.page()->state().filter, 1);
        QCOMPARE(fixture.shell->state().filterKey, std::nullopt);

        // The calendar starts afresh for another date only.
        const QDateTime day(QDate(2026, 3, 9), QTime(0, 0));
        fixture.shell->calendar(day);
        // The watching pointer is moved to the calendar page; it has to survive the same date and
        // be deleted for the next day.
        page = fixture.shell->currentPage();
        fixture.shell->calendar(day);
        QCOMPARE(fixture.shell->currentPage(), page.data());
        fixture.shell->calendar(day.addDays(1));
        QTRY_VERIFY(!page);
    }

    // The position is kept per kind of record, not per filter, and outlives the page widget.
    void aCollectionReopensWhereItWasLeft() {
        Shell fixture(PracticeFixture::Mode::demo, 1280);
        fixture.shell->navigate(WorkspacePage::tasks);
        QScrollBar* bar = fixture.page()->scrollArea()->verticalScrollBar();
        // The list is laid out after navigating. Set too early, the value would be cut to the
        // range the bar has at that time.
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(200);
        // Leaving for another page makes the shell store the position before tasks are opened
        // again.
        fixture.shell->navigate(WorkspacePage::work);
        fixture.shell->collection(RecordKind::task, u"completed"_s);
        // The earlier bar went with its page, so the new page's bar has to be fetched.
        bar = fixture.page()->scrollArea()->verticalScrollBar();
        // Whatever its filter key, the page of a kind opens at the position it was left at.
        QTRY_COMPARE(bar->value(), std::min(200, bar->maximum()));
        // The completed list may be shorter than 200, hence the minimum above. This check rules
        // out a list too short to scroll, where comparing 0 with 0 would prove nothing.
        QVERIFY(bar->value() > 0);
    }

    // Pages for one kind of record create that kind and the calendar creates a task. Overview,
    // payments, mail and settings fall back to work.
    void ctrlNCreatesThePagesKind_data() {
        QTest::addColumn<WorkspacePage>("page");
        QTest::addColumn<RecordKind>("kind");
        QTest::newRow("overview") << WorkspacePage::overview << RecordKind::work;
        QTest::newRow("clients") << WorkspacePage::clients << RecordKind::client;
        QTest::newRow("work") << WorkspacePage::work << RecordKind::work;
        QTest::newRow("tasks") << WorkspacePage::tasks << RecordKind::task;
        QTest::newRow("invoices") << WorkspacePage::invoices << RecordKind::invoice;
        QTest::newRow("payments") << WorkspacePage::payments << RecordKind::work;
        QTest::newRow("calendar") << WorkspacePage::calendar << RecordKind::task;
        QTest::newRow("mail") << WorkspacePage::mail << RecordKind::work;
        QTest::newRow("settings") << WorkspacePage::settings << RecordKind::work;
    }
    // The shortcut never passes a date, not even on the calendar. The Meta key works like Ctrl,
    // and the second press is accepted because the double has already answered the first.
    void ctrlNCreatesThePagesKind() {
        QFETCH(WorkspacePage, page);
        QFETCH(RecordKind, kind);
        Shell fixture;
        fixture.shell->navigate(page);
        fixture.focusSearchField();
        fixture.press(Qt::Key_N);
        QCOMPARE(fixture.editor.calls.size(), 1);
        QCOMPARE(int(fixture.editor.calls.first().kind), int(kind));
        QCOMPARE(fixture.editor.calls.first().date, std::nullopt);
        fixture.press(Qt::Key_N, Qt::MetaModifier);
        QCOMPARE(fixture.editor.calls.size(), 2);
    }

    // Walks through the shortcuts in one session, so each part builds on the tabs left by the one
    // before.
    void shortcutsWithTheFocusInASearchField() {
        Shell fixture;
        fixture.shell->navigate(WorkspacePage::clients);
        fixture.focusSearchField();
        // Modifiers must match exactly.
        fixture.press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(app::OverlaySheet::openSheets(fixture.window.get()).isEmpty());
        // No tabs: Ctrl+W and Ctrl+Tab leave the workspace selected.
        fixture.press(Qt::Key_W);
        fixture.press(Qt::Key_Tab);
        QCOMPARE(fixture.shell->tabs()->selectedId(), std::nullopt);
        QCOMPARE(fixture.shell->content()->currentIndex(), 0);

        const QList<PracticeRecord> clients = fixture.shell->controller()->clients();
        fixture.shell->openClientTab(clients.at(0));
        fixture.shell->openClientTab(clients.at(1));
        // Selecting nothing means the workspace itself, which takes part in the cycle as if it
        // were the first tab.
        fixture.shell->tabs()->select(std::nullopt);
        fixture.focusSearchField();
        fixture.press(Qt::Key_Tab);
        // From the workspace, Ctrl+Tab goes to the first client.
        QCOMPARE(fixture.shell->tabs()->selectedId(), std::optional<QString>(clients.at(0).id()));
        fixture.focusSearchField();
        // Qt reports Tab with Shift as Backtab. Two steps back from the first client lead to the
        // workspace and then round to the last tab, which is the second client.
        fixture.press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        fixture.press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(fixture.shell->tabs()->selectedId(), std::optional<QString>(clients.at(1).id()));
        fixture.shell->setFocus();
        fixture.press(Qt::Key_W);
        // Ctrl+W closes the selected tab and leaves the other one open.
        QCOMPARE(fixture.shell->tabs()->count(), 1);

        // Search opens from the field too; while it is open no shortcut acts.
        fixture.focusSearchField();
        fixture.press(Qt::Key_K);
        QCOMPARE(app::OverlaySheet::openSheets(fixture.window.get()).size(), 1);
        // Creating and searching are both tried behind the open sheet: the editor must not be
        // called and no second sheet may be stacked on the first.
        fixture.press(Qt::Key_N);
        fixture.press(Qt::Key_K, Qt::MetaModifier);
        QVERIFY(fixture.editor.calls.isEmpty());
        QCOMPARE(app::OverlaySheet::openSheets(fixture.window.get()).size(), 1);
        fixture.press(Qt::Key_Escape, Qt::NoModifier);
        QTRY_VERIFY(app::OverlaySheet::openSheets(fixture.window.get()).isEmpty());
    }

    void escapeIsTheShellsOnlyInTheExpandedView() {
        Shell fixture;
        const PracticeRecord client = fixture.shell->controller()->clients().first();
        fixture.shell->setFocus();
        // Qt sends this event to ask whether a widget wants a key before shortcuts get it. Left
        // unaccepted, Escape stays free for others; the real key press afterwards must change
        // nothing either.
        QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(fixture.shell, &press);
        QVERIFY(!press.isAccepted());
        fixture.press(Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!fixture.shell->state().expandedClientId);

        // The expanded view shows the client's workspace alone: rail, top bar and tab bar hide,
        // and a header with the client's name takes their place.
        fixture.shell->openClientTab(client);
        fixture.shell->expandClient(client);
        QCOMPARE(fixture.shell->state().expandedClientId, std::optional<QString>(client.id()));
        QVERIFY(!fixture.shell->sideRail()->isVisible());
        QVERIFY(!fixture.shell->topBar()->isVisible());
        QVERIFY(!fixture.shell->tabBar()->isVisible());
        QVERIFY(fixture.shell->expandedHeader()->isVisible());
        QCOMPARE(fixture.shell->expandedHeader()->title(), client.title());
        auto* workspace = qobject_cast<app::ClientWorkspace*>(fixture.shell->workspaceFor(client.id()));
        QVERIFY(workspace->isActive());
        // The toggle hides the workspace's sections, and its tooltip then offers to bring them
        // back. Escape must restore them too, so the ordinary tab is not left without sections.
        fixture.shell->expandedHeader()->toggle()->click();
        QCOMPARE(fixture.shell->expandedHeader()->toggle()->toolTip(), u"Show client tab bar"_s);
        QVERIFY(!workspace->showsSections());
        fixture.shell->setFocus();
        fixture.press(Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!fixture.shell->state().expandedClientId);
        QVERIFY(fixture.shell->tabBar()->isVisible());
        QVERIFY(workspace->showsSections());

        // Leaving the client's tab ends the expanded view as well.
        fixture.shell->expandClient(client);
        fixture.shell->setFocus();
        // Ctrl+Tab moves on from the client, so nothing remains to be shown expanded.
        fixture.press(Qt::Key_Tab);
        QVERIFY(!fixture.shell->state().expandedClientId);
    }

    void tabsShowTheirClientsWorkspace() {
        Shell fixture;
        fixture.shell->navigate(WorkspacePage::clients);
        // The bar is not merely hidden: it does not exist before the first tab opens, nor after
        // the last one closes.
        QVERIFY(!fixture.shell->tabBar());
        const QList<PracticeRecord> clients = fixture.shell->controller()->clients();
        fixture.shell->openClientTab(clients.at(0));
        fixture.shell->openClientTab(clients.at(1));
        QVERIFY(fixture.shell->tabBar()->isVisible());
        // The page is at 0 and the two clients at 1 and 2, and the tab opened last is the one
        // shown.
        QCOMPARE(fixture.shell->content()->currentIndex(), 2);
        QCOMPARE(fixture.shell->content()->currentWidget(), fixture.shell->workspaceFor(clients.at(1).id()));
        // The rail still marks the page behind the tabs.
        QVERIFY(fixture.shell->sideRail()->item(WorkspacePage::clients)->isCurrent());
        // Moving the second tab to the front moves its workspace to index 1 as well, which keeps
        // the stack in the order of the tabs.
        fixture.shell->tabs()->reorder(1, 0);
        QCOMPARE(fixture.shell->content()->widget(1), fixture.shell->workspaceFor(clients.at(1).id()));
        fixture.shell->navigate(WorkspacePage::work);
        QCOMPARE(fixture.shell->content()->currentIndex(), 0);
        // Going to a page only covers the workspaces. They live until their tab is closed.
        QVERIFY(fixture.shell->workspaceFor(clients.at(0).id()));
        fixture.shell->tabs()->close(clients.at(0).id());
        fixture.shell->tabs()->close(clients.at(1).id());
        QVERIFY(!fixture.shell->tabBar());
        QVERIFY(!fixture.shell->workspaceFor(clients.at(0).id()));
    }

    // Of the three answers the editor can give, only true is a save; the other two leave the shell
    // silent.
    void creatingARecordToastsOnlyAfterASave_data() {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << std::optional<bool>(true) << u"Task created. A little progress."_s;
        QTest::newRow("signed out") << std::optional<bool>(false) << QString();
        QTest::newRow("cancelled") << std::optional<bool>() << QString();
    }
    void creatingARecordToastsOnlyAfterASave() {
        QFETCH(std::optional<bool>, answer);
        QFETCH(QString, toast);
        Shell fixture;
        fixture.editor.answer = answer;
        const QDateTime day(QDate(2026, 3, 9), QTime(0, 0));
        // The day arrives as date and time, but the editor is handed the date alone.
        fixture.shell->pageActions().create(RecordKind::task, day);
        QCOMPARE(fixture.editor.calls.size(), 1);
        QCOMPARE(fixture.editor.calls.first().date, std::optional<QDate>(day.date()));
        QTRY_COMPARE(fixture.toast(), toast);
    }

    // The order matters: the editor has to be waiting when the shell is disposed, and answers with
    // a save only afterwards. The shell must then drop a result it would otherwise have announced.
    void aReplacedShellShowsNoToast() {
        Shell fixture;
        fixture.editor.answer = true;
        fixture.editor.waits = true;
        fixture.shell->pageActions().create(RecordKind::client, std::nullopt);
        QCOMPARE(fixture.editor.calls.size(), 1);
        fixture.shell->dispose();
        QVERIFY(fixture.shell->controller()->isDisposed());
        QVERIFY(fixture.shell->tabs()->isDisposed());
        fixture.editor.release();
        // There is no event to wait for when nothing should happen, so the resumed coroutine gets
        // 50 ms in which a toast could appear.
        QTest::qWait(50);
        QCOMPARE(fixture.toast(), QString());
    }

    void theWorkspaceMenuInDemoMode() {
        Shell fixture;
        QCOMPARE(fixture.shell->menuButton()->toolTip(), u"Your practice & account"_s);
        QMenu* menu = fixture.shell->openWorkspaceMenu();
        QCOMPARE(menuTexts(menu),
                 (QStringList{u"Demo practice · Sample data"_s, u"Sign in to another practice"_s, u"—"_s,
                              u"Account & workspace"_s, u"Leave demo & sign in"_s}));
        // The first line only names the practice and cannot be chosen.
        QVERIFY(!menu->actions().first()->isEnabled());
        menuEntry(menu, u"Account & workspace"_s)->trigger();
        QCOMPARE(int(fixture.shell->state().page), int(WorkspacePage::settings));
        // The menu is closed before the next one opens, so the two are never up together.
        menu->close();
        menu = fixture.shell->openWorkspaceMenu();
        menuEntry(menu, u"Leave demo & sign in"_s)->trigger();
        // Leaving the demo finishes after the click, so the change is awaited.
        QTRY_VERIFY(!fixture.practice.auth->isDemo());
    }

    // Signs in to two practices before the shell exists. Both are listed and the later one, Birch,
    // is marked as current.
    void theWorkspaceMenuWithTwoSavedSessions() {
        auto practice = std::make_unique<PracticeFixture>(PracticeFixture::Mode::signedOut);
        const QString signIn = u"/api/Authentication/AuthenticateWithUserId"_s;
        // The two answers are queued in the order of the sign-ins below, so ana's token goes to
        // Acme and bo's to Birch.
        practice->fake.enqueue("POST", signIn, tokenAnswer("ana"));
        practice->fake.enqueue("POST", signIn, tokenAnswer("bo"));
        QVERIFY(testing::run(practice->auth->signIn(u"ana"_s, u"pw"_s, u"Acme"_s, true)));
        QVERIFY(testing::run(practice->auth->signIn(u"bo"_s, u"pw"_s, u"Birch"_s, true)));
        Shell fixture(std::move(practice), 1280);
        QMenu* menu = fixture.shell->openWorkspaceMenu();
        QCOMPARE(menuTexts(menu), (QStringList{u"Acme"_s, u"Birch"_s, u"Sign in to another practice"_s,
                                               u"—"_s, u"Account & workspace"_s, u"Sign out"_s}));
        QVERIFY(!menuEntry(menu, u"Acme"_s)->isChecked());
        QVERIFY(menuEntry(menu, u"Birch"_s)->isChecked());
        menuEntry(menu, u"Sign out"_s)->trigger();
        // Signing out ends with no session at all, although Acme is still among the saved ones
        // before it.
        QTRY_VERIFY(!fixture.practice.auth->session());
    }

    // The page behind the tabs decides whether the notice shows: a client's tab opened from the
    // clients page keeps it, and the same tab opened over settings hides it.
    void theSignInNoticeStaysOffOverviewAndSettings() {
        auto practice = std::make_unique<PracticeFixture>(PracticeFixture::Mode::signedOut);
        // With storage failing to write and to remove, switching the session succeeds only in part
        // and leaves the notice this test needs; the check below confirms it is there.
        practice->storage.failWrite = true;
        practice->storage.failRemove = true;
        testing::run(practice->auth->switchSession(
            app::PracticeSession(u"tok"_s, u"u-1"_s, u"ana"_s, u"Ana"_s, u"Lee"_s, u"Co"_s, u"Admin"_s, {})));
        QVERIFY(practice->auth->notice());
        Shell fixture(std::move(practice), 1280);
        app::PracticeShell* shell = fixture.shell;
        // A new shell starts on overview, one of the two pages without the notice.
        QVERIFY(!shell->notice()->isVisible());
        shell->navigate(WorkspacePage::clients);
        QVERIFY(shell->notice()->isVisible());
        QCOMPARE(shell->notice()->message(), *fixture.practice.auth->notice());
        QVERIFY(!shell->notice()->isError());
        shell->openClientTab(clientRecord(u"c1"_s, u"Acme"_s));
        QVERIFY(shell->notice()->isVisible());
        shell->navigate(WorkspacePage::settings);
        shell->openClientTab(clientRecord(u"c1"_s, u"Acme"_s));
        QVERIFY(!shell->notice()->isVisible());
    }

    void theMoreSheetInANarrowWindow() {
        Shell fixture(PracticeFixture::Mode::demo, 600);
        app::ShellBottomBar* bar = fixture.shell->bottomBar();
        QCOMPARE(bar->selected(), 0);
        bar->items().at(4)->click();
        QList<app::OverlaySheet*> sheets = app::OverlaySheet::openSheets(fixture.window.get());
        QCOMPARE(sheets.size(), 1);
        QStringList rows;
        // Collects the rows in the order they were added to the sheet, so the comparison covers
        // their sequence too.
        for (app::TapSurface* row : sheets.first()->findChildren<app::TapSurface*>())
            rows << row->accessibleName();
        QCOMPARE(rows, (QStringList{u"Invoices"_s, u"Payments"_s, u"Calendar"_s, u"Mail"_s, u"Settings"_s,
                                    u"Refresh practice"_s, u"Demo practice · Sign in"_s}));
        QCOMPARE(testing::unnamedControls(sheets.first()), QStringList());
        // Nothing behind the sheet reacts to the shell's keys.
        fixture.press(Qt::Key_N);
        QVERIFY(fixture.editor.calls.isEmpty());
        testing::findAccessible<app::TapSurface>(sheets.first(), u"Calendar"_s)->click();
        // The sheet is awaited until it is gone, then the page is compared. "More" is now selected
        // because the calendar is reached through it.
        QTRY_VERIFY(app::OverlaySheet::openSheets(fixture.window.get()).isEmpty());
        QCOMPARE(int(fixture.shell->state().page), int(WorkspacePage::calendar));
        QCOMPARE(bar->selected(), 4);

        bar->items().at(4)->click();
        sheets = app::OverlaySheet::openSheets(fixture.window.get());
        testing::findAccessible<app::TapSurface>(sheets.first(), u"Demo practice · Sign in"_s)->click();
        QTRY_VERIFY(!fixture.practice.auth->isDemo());
    }

    void everyPageNamesEveryControl_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1440;
        QTest::newRow("narrow") << 600;
    }
    // Visits every page with a client's tab open, so the tab bar is part of the window that is
    // searched. On failure the message gives the page and the controls without a name.
    void everyPageNamesEveryControl() {
        QFETCH(int, width);
        Shell fixture(PracticeFixture::Mode::demo, width);
        fixture.shell->openClientTab(fixture.shell->controller()->clients().first());
        for (WorkspacePage page : app::allWorkspacePages) {
            fixture.shell->navigate(page);
            // Lets pending events run, so controls added just after navigating are included.
            QCoreApplication::processEvents();
            QVERIFY2(testing::unnamedControls(fixture.window.get()).isEmpty(),
                     qPrintable(app::label(page) + u": "_s +
                                testing::unnamedControls(fixture.window.get()).join(u", "_s)));
        }
        // The loop showed only pages; this brings up the client's workspace and searches it as
        // well.
        fixture.shell->tabs()->select(fixture.shell->controller()->clients().first().id());
        QCOMPARE(testing::unnamedControls(fixture.window.get()), QStringList());
    }

    // Renders the shell; with QP_SCREENSHOT_DIR set, writes the frames there as PNG files to look at.
    void rendersScreens() {
        const QString folder = qEnvironmentVariable("QP_SCREENSHOT_DIR");
        // One width with the full search box, one with the rail alone, and two with the bottom
        // bar.
        for (const int width : {1440, 1000, 600, 390}) {
            Shell fixture(PracticeFixture::Mode::demo, width);
            // Takes one frame. The longer wait applies while a sheet is open, so that it is caught
            // at rest; the frame must not be empty even when no folder is set.
            const auto keep = [&](const QString& name) {
                // Sheets slide in over 220 ms.
                QTest::qWait(app::OverlaySheet::openSheets(fixture.window.get()).isEmpty() ? 60 : 300);
                const QImage image = fixture.window->grab().toImage();
                QVERIFY(!image.isNull());
                if (!folder.isEmpty())
                    QVERIFY(image.save(u"%1/shell-%2-%3.png"_s.arg(folder).arg(width).arg(name)));
            };
            for (WorkspacePage page : {WorkspacePage::overview, WorkspacePage::clients, WorkspacePage::work,
                                       WorkspacePage::tasks, WorkspacePage::invoices}) {
                fixture.shell->navigate(page);
                keep(app::label(page).toLower());
            }
            fixture.shell->navigate(WorkspacePage::work);
            // At the two narrow widths there is no room for a preview, so the record goes to the
            // detail double and the frame shows the page alone.
            fixture.shell->choose(RecordKind::work, fixture.shell->controller()->works().first());
            keep(u"work-chosen"_s);
            fixture.shell->navigate(WorkspacePage::clients);
            fixture.page()->setCardView(false);
            keep(u"clients-table"_s);
            const QList<PracticeRecord> clients = fixture.shell->controller()->clients();
            fixture.shell->openClientTab(clients.at(0));
            fixture.shell->openClientTab(clients.at(1));
            keep(u"tabs"_s);
            fixture.shell->expandClient(clients.at(1));
            keep(u"expanded"_s);
            // Ends the expanded view, so the frames that follow show the ordinary shell again.
            fixture.shell->restoreClient();
            fixture.shell->navigate(WorkspacePage::tasks);
            // The search task may last as long as its sheet is open, so it is started without
            // waiting; waiting here would keep the test from typing into it.
            app::runDetached(fixture.shell->search());
            QList<app::OverlaySheet*> sheets = app::OverlaySheet::openSheets(fixture.window.get());
            QCOMPARE(sheets.size(), 1);
            QTest::keyClicks(sheets.first()->findChild<QLineEdit*>(), u"a"_s);
            keep(u"search"_s);
            sheets.first()->close();
            // The sheet has to be gone before "More" is opened, as first() below would otherwise
            // pick the wrong one.
            QTRY_VERIFY(app::OverlaySheet::openSheets(fixture.window.get()).isEmpty());
            // Only below this width is the bottom bar, and with it "More", on show.
            if (width < PracticeShell::wideFrom) {
                fixture.shell->bottomBar()->items().at(4)->click();
                keep(u"more"_s);
                app::OverlaySheet::openSheets(fixture.window.get()).first()->close();
            }
        }
    }
};

// Supplies main() with the QApplication that widgets need. The moc file has to follow because
// classes with Q_OBJECT are declared in this source and not in a header.
QTEST_MAIN(PracticeShellTest)
#include "tst_practice_shell.moc"
