/*
 * Drives a client tab bar with simulated mouse and accessibility events and checks what reaches
 * the tabs controller and the callbacks. Most tests build a Bar, which opens clients A, B, C and
 * so on, connects the controller's changes to the bar's render, and records the ids passed to its
 * detach and expand actions. A click or drag thus goes from a tab through the bar to the
 * controller, and the tests read the result back as order or selection. The drag tests need press,
 * move and release in that order, because the bar holds drag state between them.
 */
#include <QAccessible>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "models/practice/practice_record.h"
#include "state/client_tabs_controller.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/client_tab_bar.h"

using namespace Qt::StringLiterals;
using app::ClientTab;
using app::ClientTabBar;
using app::ClientTabsController;
using app::PracticeRecord;
using app::RecordKind;

namespace {

PracticeRecord client(const QString& id, const QString& name) {
    return PracticeRecord(RecordKind::client, testing::map({{u"Oid"_s, id}, {u"CompanyName"_s, name}}));
}

// Completes without suspending, so a detach made by a click has finished by the time the test
// looks at its result.
QCoro::Task<> finished() {
    co_return;
}

// The ids in tab order from left to right, so one comparison checks both which tabs are open and
// where they stand.
QStringList order(const ClientTabsController& tabs) {
    QStringList ids;
    for (const PracticeRecord& record : tabs.clients())
        ids << record.id();
    return ids;
}

// A bar over real tabs, with a recording detach action when asked for one.
struct Bar {
    // The bar is declared last and therefore destroyed first, while the controller and the lists
    // its callbacks write to still exist.
    ClientTabsController tabs;
    QStringList detached;
    QStringList expanded;
    std::unique_ptr<ClientTabBar> bar;

    explicit Bar(int count, bool detachable = true) {
        for (int i = 0; i < count; ++i)
            tabs.open(client(QString(QChar(u'A' + i)), u"Client "_s + QChar(u'A' + i)));
        // Tests start with no client selected, whatever opening the tabs left selected.
        tabs.select(std::nullopt);
        // Stays empty when the bar is not detachable. The bar then offers no move button and keeps
        // a dragged tab in its row.
        ClientTabBar::Detach detach;
        if (detachable) {
            detach = [this](PracticeRecord record) {
                detached << record.id();
                return finished();
            };
        }
        bar = std::make_unique<ClientTabBar>(
            &tabs,
            [](const PracticeRecord& stored) {
                // The controller's copy: the title as it is now.
                return stored.updated(
                    testing::map({{u"CompanyName"_s, QString(stored.title() + u" Ltd"_s)}}));
            },
            detach, [this](const PracticeRecord& record) { expanded << record.id(); });
        // Changes in the controller redraw the bar through this connection. With the bar as
        // context object, the connection ends when the bar does.
        QObject::connect(&tabs, &ClientTabsController::changed, bar.get(), [this] { bar->render(); });
        app::applyPracticeTheme(bar.get());
        bar->resize(1000, ClientTabBar::barHeight);
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }

    ClientTab* tab(const QString& id) const { return bar->tab(id); }
    // A point of the bar in the tab's coordinates.
    QPoint inTab(ClientTab* tab, QPoint barPoint) const { return tab->mapFrom(bar.get(), barPoint); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// test it is named after.
class ClientTabBarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabsShowTheCurrentRecordAndActOnTheirClient() {
        Bar fixture(3);
        ClientTab* b = fixture.tab(u"B"_s);
        QVERIFY(b);
        // The visible title comes from the callback, which adds "Ltd", while stored() still gives
        // the record as the controller holds it. The tooltips below use the callback's title too.
        QCOMPARE(b->title(), u"Client B Ltd"_s);
        QCOMPARE(b->stored().title(), u"Client B"_s);
        QCOMPARE(b->closeButton()->toolTip(), u"Close Client B Ltd tab"_s);
        QCOMPARE(b->expandButton()->toolTip(), u"Expand Client B Ltd within app"_s);
        QCOMPARE(b->moveButton()->toolTip(), u"Move Client B Ltd to new window"_s);
        QCOMPARE(fixture.tab(u"A"_s)->x(), 0);
        QCOMPARE(b->x(), ClientTabBar::stride);

        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(40, 20));
        QCOMPARE(fixture.tabs.selectedId(), std::optional<QString>(u"B"_s));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(b);
        QCOMPARE(node->role(), QAccessible::PageTab);
        QVERIFY(node->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(fixture.tab(u"A"_s))->state().selected);

        QTest::mouseClick(b->expandButton(), Qt::LeftButton);
        QCOMPARE(fixture.expanded, QStringList{u"B"_s});
        QTest::mouseClick(b->moveButton(), Qt::LeftButton);
        // The recording action only notes the id and leaves the tab open, so B is still there for
        // the close button.
        QCOMPARE(fixture.detached, QStringList{u"B"_s});
        QTest::mouseClick(b->closeButton(), Qt::LeftButton);
        QCOMPARE(order(fixture.tabs), (QStringList{u"A"_s, u"C"_s}));
        // B was the selected tab, so closing it has to choose another: selection goes to A on its
        // left, not to C or the workspace.
        QCOMPARE(fixture.tabs.selectedId(), std::optional<QString>(u"A"_s));

        QTest::mouseClick(fixture.bar->workspaceButton(), Qt::LeftButton);
        // No selected client is how the controller represents the workspace tab being current.
        QCOMPARE(fixture.tabs.selectedId(), std::nullopt);
        QCOMPARE(testing::unnamedControls(fixture.bar.get()), QStringList());

        // An assistive tool presses the workspace tab as it presses a client's.
        QTest::mouseClick(fixture.tab(u"A"_s), Qt::LeftButton, {}, QPoint(40, 20));
        QAccessibleInterface* workspace =
            QAccessible::queryAccessibleInterface(fixture.bar->workspaceButton());
        QCOMPARE(workspace->role(), QAccessible::PageTab);
        QVERIFY(!workspace->state().selected);
        workspace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(fixture.tabs.selectedId(), std::nullopt);
        QVERIFY(workspace->state().selected);
    }

    void aTitleThatLooksLikeMarkupStaysText() {
        ClientTabsController tabs;
        tabs.open(client(u"X"_s, u"<img src=\"file:///etc/hosts\">"_s));
        // Empty callbacks are accepted: without one for the current record, the title is the
        // stored one.
        ClientTabBar bar(&tabs, {}, {}, {});
        ClientTab* tab = bar.tab(u"X"_s);
        QCOMPARE(tab->title(), u"<img src=\"file:///etc/hosts\">"_s);
        // Qt tooltips render text that looks like HTML as rich text, so the name is escaped there.
        // The title and the accessible name are taken as plain text and keep the original
        // characters.
        QVERIFY(!tab->toolTip().contains(u"<img"_s));
        QVERIFY(tab->toolTip().contains(u"&lt;img"_s));
        QVERIFY(tab->closeButton()->toolTip().contains(u"&lt;img"_s));
        QCOMPARE(testing::accessibleName(tab->closeButton()), u"Close <img src=\"file:///etc/hosts\"> tab"_s);
    }

    void workspaceControlLosesItsLabelInNarrowWindows() {
        Bar fixture(1, false);
        QCOMPARE(fixture.bar->workspaceButton()->text(), u"Workspace"_s);
        fixture.bar->setWorkspaceLabelShown(false);
        // Only the visible text goes. The tooltip and accessible name keep the word, so the
        // control can still be identified without its label.
        QCOMPARE(fixture.bar->workspaceButton()->text(), QString());
        QCOMPARE(fixture.bar->workspaceButton()->toolTip(), u"Workspace"_s);
        QCOMPARE(testing::accessibleName(fixture.bar->workspaceButton()), u"Workspace"_s);
        // Without a detach action there is no move-to-window button.
        QVERIFY(!fixture.tab(u"A"_s)->moveButton());
    }

    void releasingADraggedTab_data() {
        QTest::addColumn<bool>("detachable");
        QTest::addColumn<int>("releaseY");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("detached");
        // The pointer goes 250 to the right, just over one tab stride of 246, so A changes places
        // with B and does not reach C.
        const QStringList moved{u"B"_s, u"A"_s, u"C"_s};
        const QStringList kept{u"A"_s, u"B"_s, u"C"_s};
        // Heights are in the bar's coordinates. The row names put the bottom edge at 75 - 24 = 51.
        // A release from -24 through 74 reorders, and the first rows beyond, -25 and 75, detach. A
        // detached tab leaves the order as it was.
        QTest::newRow("20 below the bar reorders") << true << 71 << moved << QStringList();
        QTest::newRow("23 below the bottom edge still reorders") << true << 74 << moved << QStringList();
        QTest::newRow("24 below the bottom edge detaches") << true << 75 << kept << QStringList{u"A"_s};
        QTest::newRow("24 above the top edge reorders") << true << -24 << moved << QStringList();
        QTest::newRow("25 above the top edge detaches") << true << -25 << kept << QStringList{u"A"_s};
        QTest::newRow("without a detach action it reorders") << false << 400 << moved << QStringList();
    }
    void releasingADraggedTab() {
        QFETCH(bool, detachable);
        QFETCH(int, releaseY);
        QFETCH(QStringList, order);
        QFETCH(QStringList, detached);
        Bar fixture(3, detachable);
        ClientTab* a = fixture.tab(u"A"_s);
        // The press point is kept in the bar's coordinates, which stay put while the tab itself
        // moves.
        const QPoint start = a->mapTo(fixture.bar.get(), QPoint(60, 20));
        QTest::mousePress(a, Qt::LeftButton, {}, QPoint(60, 20));
        const QPoint over(start.x() + 250, releaseY);
        QTest::mouseMove(a, fixture.inTab(a, QPoint(start.x() + 20, start.y())));
        // The tab has moved since the previous event, so the same bar point has new coordinates
        // inside it. Each event therefore maps its point afresh; a position saved from before the
        // move would land elsewhere.
        QTest::mouseMove(a, fixture.inTab(a, over));
        QVERIFY(fixture.bar->draggedClient());
        QCOMPARE(fixture.bar->draggedClient()->id(), u"A"_s);
        // With a detach action the tab follows the pointer down; without one it stays in its row.
        QCOMPARE(fixture.bar->dragOffset(), detachable ? qreal(releaseY - start.y()) : 0.0);
        // The tab rests at y 6 and shifts by the pointer's vertical travel: a release 10 below the
        // press would put it at 16.
        QCOMPARE(a->y(), detachable ? 6 + releaseY - start.y() : 6);
        QTest::mouseRelease(a, Qt::LeftButton, {}, fixture.inTab(a, over));
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::order(fixture.tabs), order);
        QCOMPARE(fixture.detached, detached);
        // Both outcomes, reorder and detach, must clear the drag completely, or the next press
        // would start from old state.
        QVERIFY(!fixture.bar->draggedClient());
        QCOMPARE(fixture.bar->dragOffset(), 0.0);
        QCOMPARE(fixture.bar->trackedPointer(), Qt::NoButton);
    }

    void aSecondButtonDuringADragChangesNothing() {
        Bar fixture(3);
        ClientTab* a = fixture.tab(u"A"_s);
        QTest::mousePress(a, Qt::LeftButton, {}, QPoint(60, 20));
        // Noted before the right button goes down at y 40, a press that would change this value if
        // the bar took it as a new start.
        const qreal startY = fixture.bar->pointerStartY();
        QTest::mouseMove(a, QPoint(90, 20));
        QTest::mouseMove(a, QPoint(300, 30));
        QTest::mousePress(a, Qt::RightButton, {}, QPoint(300, 40));
        QCOMPARE(fixture.bar->trackedPointer(), Qt::LeftButton);
        QCOMPARE(fixture.bar->pointerStartY(), startY);
        QTest::mouseRelease(a, Qt::RightButton, {}, QPoint(300, 40));
        // Releasing the right button does not end the drag, since the left one began it. Only the
        // left release below drops the tab.
        QVERIFY(fixture.bar->draggedClient());
        QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(300, 20));
        QCOMPARE(order(fixture.tabs), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
        QVERIFY(fixture.detached.isEmpty());
    }

    void selectingATabOutOfViewScrollsItIn() {
        Bar fixture(10);
        QScrollArea* list = fixture.bar->list();
        // Make the list itself 1000 wide.
        fixture.bar->resize(fixture.bar->width() + 1000 - list->viewport()->width(), ClientTabBar::barHeight);
        QTRY_COMPARE(list->viewport()->width(), 1000);
        QScrollBar* scroll = list->horizontalScrollBar();
        fixture.tabs.select(u"J"_s);
        QPropertyAnimation* reveal = fixture.bar->revealAnimation();
        QTRY_COMPARE(reveal->state(), QAbstractAnimation::Running);
        QCOMPARE(reveal->duration(), 180);
        QCOMPARE(reveal->easingCurve().type(), QEasingCurve::OutCubic);
        // J is the tenth tab, so its right edge is at 10 * 246 = 2460. Scrolling to 2460 - 1000 =
        // 1460 brings that edge to the right side of the view, the shortest move that shows it
        // whole.
        QCOMPARE(reveal->endValue().toInt(), 9 * ClientTabBar::stride + ClientTabBar::stride - 1000);
        QTRY_COMPARE(scroll->value(), 1460);

        // A tab already in full view does not move the list.
        fixture.tabs.select(u"H"_s);
        // Gives a reveal time to start. Since one lasts 180 ms, it would still be running after
        // 50.
        QTest::qWait(50);
        QCOMPARE(reveal->state(), QAbstractAnimation::Stopped);
        QCOMPARE(scroll->value(), 1460);
    }
};

// The class is declared in a .cpp file, so its generated moc code is included after it.
QTEST_MAIN(ClientTabBarTest)
#include "tst_client_tab_bar.moc"
