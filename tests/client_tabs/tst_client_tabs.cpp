/*
 * Checks the list of open client tabs and its selection, where the workspace is a fixed position
 * in front of the tabs. Tests build the list through open(), make one change and then compare the
 * order of ids and the selected id; signal counts show which calls notify. An absent selected id
 * stands for the workspace, and the test tables write it as an empty string. Opening a tab also
 * selects it, so a test that needs another starting selection has to set it afterwards.
 */
#include <QSignalSpy>
#include <QtTest>

#include "models/practice/practice_record.h"
#include "state/client_tabs_controller.h"
#include "support/cbor_builders.h"

using namespace Qt::StringLiterals;
using app::ClientTabsController;
using app::PracticeRecord;
using app::RecordKind;

namespace {

// Without a name the id serves as the title too, so tests that look at order alone can leave it
// out.
PracticeRecord client(const QString& id, const QString& name = {}) {
    return PracticeRecord(RecordKind::client,
                          testing::map({{u"Oid"_s, id}, {u"CompanyName"_s, name.isEmpty() ? id : name}}));
}

QStringList ids(const ClientTabsController& tabs) {
    QStringList out;
    for (const PracticeRecord& record : tabs.clients())
        out << record.id();
    return out;
}

// Tabs A, B, C, D opened in order, then the given one selected ("" for the workspace).
void openFour(ClientTabsController& tabs, const QString& selected) {
    for (const QString& id : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        tabs.open(client(id));
    // The last open() left D selected, so the wanted selection comes after the loop. An empty
    // string becomes nullopt, which selects the workspace.
    tabs.select(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
}

} // namespace

class ClientTabsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingKeepsTheStoredRecordAndSelects() {
        ClientTabsController tabs;
        QSignalSpy spy(&tabs, &ClientTabsController::changed);
        tabs.open(client(u"A"_s, u"Acme"_s));
        tabs.open(client(u"B"_s));
        // Index 0 is the workspace, so a tab's index is its place in the list plus one: B is at
        // place 1 and gives 2.
        QCOMPARE(tabs.selectedIndex(), 2);
        tabs.open(client(u"A"_s, u"Acme Renamed"_s));
        QCOMPARE(ids(tabs), (QStringList{u"A"_s, u"B"_s}));
        // Opening a held id again selects its tab but keeps the first record, so the new title is
        // not taken over.
        QCOMPARE(tabs.clients().first().title(), u"Acme"_s);
        QCOMPARE(tabs.selectedId(), std::optional<QString>(u"A"_s));
        QCOMPARE(tabs.selectedIndex(), 1);
        // Each of the three calls notifies once, including the one that added no tab.
        QCOMPARE(spy.count(), 3);
    }

    void selectNotifiesOnlyForKnownIds() {
        ClientTabsController tabs;
        openFour(tabs, u"B"_s);
        QSignalSpy spy(&tabs, &ClientTabsController::changed);
        tabs.select(u"Z"_s);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(tabs.selectedId(), std::optional<QString>(u"B"_s));
        // Selecting the tab that is already selected still notifies, whereas the unknown id above
        // is ignored without a signal.
        tabs.select(u"B"_s);
        QCOMPARE(spy.count(), 1);
        tabs.select(std::nullopt);
        QCOMPARE(tabs.selectedIndex(), 0);
        QCOMPARE(spy.count(), 2);
        tabs.close(u"Z"_s);
        QCOMPARE(spy.count(), 2);
    }

    void close_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("selectedAfter");
        // From A, B, C, D with C selected, closing C moves the selection left to B.
        QTest::newRow("selected one picks the previous") << u"C"_s << u"C"_s << u"B"_s;
        QTest::newRow("another keeps the selection") << u"C"_s << u"A"_s << u"C"_s;
        // The first tab has no tab to its left. The selection goes to the tab that takes its
        // place, not to the workspace.
        QTest::newRow("selected first picks the new first") << u"A"_s << u"A"_s << u"B"_s;
        QTest::newRow("workspace stays selected") << QString() << u"B"_s << QString();
    }
    void close() {
        QFETCH(QString, selected);
        QFETCH(QString, closed);
        QFETCH(QString, selectedAfter);
        ClientTabsController tabs;
        openFour(tabs, selected);
        tabs.close(closed);
        QCOMPARE(tabs.selectedId().value_or(QString()), selectedAfter);
        QVERIFY(!ids(tabs).contains(closed));
    }

    void closingTheLastTabSelectsTheWorkspace() {
        ClientTabsController tabs;
        tabs.open(client(u"A"_s));
        tabs.close(u"A"_s);
        // With no tab left, the selection must not keep the closed id, so it returns to the
        // workspace.
        QCOMPARE(tabs.selectedId(), std::nullopt);
        QCOMPARE(tabs.count(), 0);
    }

    void reorder_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        // The target is a gap in the list as it was before the move. Gap 3 lies in front of D, so
        // A ends at place 2 once its old place has closed up.
        QTest::newRow("0 to 3") << 0 << 3 << QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s};
        QTest::newRow("3 to 0") << 3 << 0 << QStringList{u"D"_s, u"A"_s, u"B"_s, u"C"_s};
        // A target equal to the number of tabs is valid and means the end of the list.
        QTest::newRow("1 to 4, the end") << 1 << 4 << QStringList{u"A"_s, u"C"_s, u"D"_s, u"B"_s};
        // Four tabs have places 0 to 3, so moving from 4 is ignored.
        QTest::newRow("out of range") << 4 << 0 << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    }
    void reorder() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        ClientTabsController tabs;
        openFour(tabs, u"C"_s);
        tabs.reorder(from, to);
        QCOMPARE(ids(tabs), order);
        // The selection follows the id and not the position, so C stays selected wherever it
        // moves.
        QCOMPARE(tabs.selectedId(), std::optional<QString>(u"C"_s));
    }

    void cycle_data() {
        QTest::addColumn<int>("tabCount");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("workspace +1 gives the first") << 3 << QString() << 1 << u"A"_s;
        // The workspace and the tabs form a ring. Three tabs give four positions, so one step back
        // from 0 lands on 3, which is C, and one step on from C returns to 0.
        QTest::newRow("workspace -1 gives the third") << 3 << QString() << -1 << u"C"_s;
        QTest::newRow("third +1 returns to the workspace") << 3 << u"C"_s << 1 << QString();
        // With no tabs the ring has one position, so a step in either direction ends where it
        // began.
        QTest::newRow("no tabs keeps the workspace") << 0 << QString() << 1 << QString();
        QTest::newRow("no tabs backwards too") << 0 << QString() << -1 << QString();
    }
    void cycle() {
        QFETCH(int, tabCount);
        QFETCH(QString, selected);
        QFETCH(int, offset);
        QFETCH(QString, selectedAfter);
        ClientTabsController tabs;
        const QStringList names{u"A"_s, u"B"_s, u"C"_s};
        for (int i = 0; i < tabCount; ++i)
            tabs.open(client(names.at(i)));
        tabs.select(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        tabs.cycle(offset);
        QCOMPARE(tabs.selectedId().value_or(QString()), selectedAfter);
    }

    void disposedTabsChangeNothing() {
        ClientTabsController tabs;
        tabs.open(client(u"A"_s));
        QSignalSpy spy(&tabs, &ClientTabsController::changed);
        // After this, opening and closing are both ignored: A stays, B is not added and no signal
        // is sent.
        tabs.dispose();
        tabs.open(client(u"B"_s));
        tabs.close(u"A"_s);
        QCOMPARE(ids(tabs), QStringList{u"A"_s});
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(ClientTabsTest)
#include "tst_client_tabs.moc"
