/*
 * Checks practice search at two levels: the matching and count text as plain functions, and the
 * dialog that shows them. Each test puts made-up records into a controller, and the search reads
 * them from there. In the dialog test, typing rebuilds the rows, Return opens the first one, and
 * the caller's callback receives the record after the sheet has closed. The dialog's task finishes
 * on a choice or a dismissal alike, so the test waits for it before opening the next.
 */
#include <QLineEdit>
#include <QtTest>

#include "support/accessibility.h"
#include "support/practice_fixture.h"
#include "ui/components/empty_state.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_theme.h"
#include "ui/components/tap_surface.h"
#include "ui/shell/held_records.h"
#include "ui/shell/practice_search.h"

using namespace Qt::StringLiterals;
using app::OverlaySheet;
using app::PracticeRecord;
using app::PracticeSearch;
using testing::clientJson;
using testing::clientRef;

namespace {

// Acme's records of every kind, and one other client.
testing::Held acmePractice() {
    // Acme is deliberately not the first client, so a search that merely returned the first record
    // would fail. The work, task and invoice match "acme" only through their client's name.
    testing::Held held;
    const QCborMap acme = clientRef(u"c1"_s, u"Acme North"_s);
    held.clients = {clientJson(u"c2"_s, u"Birch Bakery"_s), clientJson(u"c1"_s, u"Acme North"_s)};
    held.works = {testing::workJson(u"w1"_s, u"Year end"_s, u"InProgress"_s, {}, acme)};
    QCborMap task = testing::taskJson(u"t1"_s, u"Call the bank"_s);
    // Added separately because the task is built here without a client.
    task.insert(u"Client"_s, acme);
    held.tasks = {task};
    held.invoices = {testing::invoiceJson(u"7"_s, acme, 0, u"Sent"_s)};
    return held;
}

QStringList titles(const QList<PracticeRecord>& records) {
    QStringList out;
    for (const PracticeRecord& record : records)
        out << record.title();
    return out;
}

} // namespace

class PracticeSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void results_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        // Results are grouped by kind: client, work, task, invoice. The invoice is listed by its
        // number, so id 7 becomes INV-0007.
        const QStringList acme{u"Acme North"_s, u"Year end"_s, u"Call the bank"_s, u"INV-0007"_s};
        // Spaces alone count as an empty query, which finds nothing rather than everything.
        QTest::newRow("only spaces") << u"   "_s << QStringList();
        QTest::newRow("capitals") << u"ACME"_s << acme;
        QTest::newRow("lower case") << u"acme"_s << acme;
        QTest::newRow("spaces around") << u"  acme "_s << acme;
        // The searched text joins title and client name with one space.
        QTest::newRow("across two fields") << u"end acme"_s << QStringList{u"Year end"_s};
        QTest::newRow("no match") << u"zebra"_s << QStringList();
    }
    void results() {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        testing::PracticeFixture fixture;
        testing::hold(*fixture.controller, acmePractice());
        const PracticeSearch::Results found = PracticeSearch::results(*fixture.controller, query);
        // The leading colons reach the helper, which the fetched column of the same name hides.
        QCOMPARE(::titles(found.records), titles);
        QVERIFY(!found.more);
    }

    void countLine_data() {
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("footer");
        // The list stops at 60, and the plus sign says that more were found. Exactly 60 matches
        // leave nothing out, so that row has no plus.
        QTest::newRow("61 matches") << 61 << 60 << u"60+ results"_s;
        QTest::newRow("exactly 60") << 60 << 60 << u"60 results"_s;
        QTest::newRow("one") << 1 << 1 << u"1 results"_s;
        QTest::newRow("none") << 0 << 0 << u"0 results"_s;
    }
    void countLine() {
        QFETCH(int, matches);
        QFETCH(int, listed);
        QFETCH(QString, footer);
        testing::PracticeFixture fixture;
        testing::Held held;
        for (int i = 0; i < matches; ++i)
            held.tasks.append(testing::taskJson(QString::number(i + 1), u"Match "_s + QString::number(i)));
        // A record that does not match must neither be listed nor turn "60" into "60+".
        held.tasks.append(testing::taskJson(u"900"_s, u"Other"_s));
        testing::hold(*fixture.controller, held);
        const PracticeSearch::Results found = PracticeSearch::results(*fixture.controller, u"match"_s);
        QCOMPARE(found.records.size(), listed);
        QCOMPARE(PracticeSearch::countText(found), footer);
    }

    void theDialogListsOpensAndCloses() {
        testing::PracticeFixture fixture;
        testing::hold(*fixture.controller, acmePractice());
        QWidget window;
        app::applyPracticeTheme(&window);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList opened;
        bool sheetGoneFirst = false;
        // Shared with the completion callback, which keeps its own reference and so does not
        // depend on this variable's lifetime.
        auto done = std::make_shared<bool>(false);
        // Opens the dialog and sets the flag when its task ends. The flag is cleared first, or a
        // later wait would pass on the previous dialog's result.
        const auto run = [&](std::function<void(const PracticeRecord&)> onOpen) {
            *done = false;
            QCoro::connect(app::showPracticeSearch(&window, fixture.controller.get(), std::move(onOpen)),
                           &window, [done] { *done = true; });
        };
        run([&](const PracticeRecord& record) {
            opened << record.title();
            // Noted inside the callback, since only there can the test see whether the sheet
            // closed before the record was opened.
            sheetGoneFirst = OverlaySheet::openSheets(&window).isEmpty();
        });
        QList<OverlaySheet*> sheets = OverlaySheet::openSheets(&window);
        QCOMPARE(sheets.size(), 1);
        QVERIFY(sheets.first()->panel()->width() <= 640);
        auto* search = sheets.first()->findChild<PracticeSearch*>();
        QVERIFY(search);
        // Polled because focus may arrive only after events have run.
        QTRY_VERIFY(search->field()->hasFocus());
        QCOMPARE(search->emptyState()->title(), u"Everything, a little closer."_s);
        QCOMPARE(testing::unnamedControls(sheets.first()), QStringList());

        QTest::keyClicks(search->field(), u"zz"_s);
        QCOMPARE(search->emptyState()->title(), u"No matches just yet."_s);
        // With no rows, Return has nothing to open and must leave the dialog in place.
        QTest::keyClick(search->field(), Qt::Key_Return);
        QCOMPARE(OverlaySheet::openSheets(&window).size(), 1);
        QVERIFY(opened.isEmpty());

        search->field()->clear();
        QTest::keyClicks(search->field(), u"acme"_s);
        const QList<app::TapSurface*> rows = search->rows();
        QCOMPARE(rows.size(), 4);
        // A client's row is described by its group alone, and a task's row adds the client it
        // belongs to.
        QCOMPARE(rows.at(0)->accessibleDescription(), u"Clients"_s);
        QCOMPARE(rows.at(2)->accessibleDescription(), u"Tasks · Acme North"_s);
        QCOMPARE(search->footer(), u"4 results"_s);
        QTest::keyClick(search->field(), Qt::Key_Return);
        // Return takes the first row, which is the client because clients are listed first.
        QCOMPARE(opened, QStringList{u"Acme North"_s});
        QVERIFY(sheetGoneFirst);
        QTRY_VERIFY(*done);

        // Escape and a click outside close without choosing.
        run([&](const PracticeRecord& record) { opened << record.title(); });
        // Sent to whatever holds the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(*done);
        run([&](const PracticeRecord& record) { opened << record.title(); });
        // The sheet itself receives clicks beside its panel, and (5, 5) is in the corner, clear of
        // the panel.
        QTest::mouseClick(OverlaySheet::openSheets(&window).first(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(*done);
        // Still the one record chosen with Return, so neither dismissal called the callback.
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_MAIN(PracticeSearchTest)
#include "tst_practice_search.moc"
