/*
 * Shows a DashboardPage as a real window over a fixture controller and compares the texts, sizes
 * and visibility of its cards, menus and lists with expected values. Apart from the scroll test,
 * which builds its pages by hand, a test fills a Held, wraps it in an Overview, then clicks,
 * triggers menu entries or resizes before it reads the page back. Navigation the page asks for
 * lands as plain strings in calls, so targets and their order can be compared in one go. Holding
 * records again on the same Overview is how tests check what survives a rebuild.
 */
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "state/app_services.h"
#include "support/accessibility.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/surface_card.h"
#include "ui/dashboard/dashboard_page.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_test_support.h"
#include "ui/dashboard/focus_panel.h"
#include "ui/workspace/collections/record_table.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;
using app::DashboardPage;
using app::PracticeRecord;
using app::RecordKind;
using testing::billedInvoice;
using testing::Held;
using testing::isoAt;
using testing::PracticeFixture;
using testing::workJson;

namespace {

// Mid-January makes the default six months start in August of the year before, so month arithmetic
// has to cross a year end. Expected texts such as "Tomorrow" or "Jan 2027" are relative to this
// moment and change with it.
const QDateTime pinnedNow(QDate(2027, 1, 15), QTime(12, 0));

// An Overview page as a window over a controller holding the given records; the clock reads
// 15 January 2027, noon.
struct Overview {
    // Records go into the controller before the page exists, so its first build already sees them.
    // The callbacks capture this, so an Overview has to stay at the address where it was built. A
    // failed QVERIFY here leaves the constructor, not the calling test.
    explicit Overview(const Held& held = {}, int width = 1000,
                      PracticeFixture::Mode mode = PracticeFixture::Mode::signedIn,
                      const app::PracticeSession& session = PracticeFixture::session())
        : practice(mode, nullptr, session) {
        testing::hold(*practice.controller, held);
        app::PageActions actions;
        actions.open = [this](const PracticeRecord& record) {
            calls << u"open "_s + record.title();
        };
        // The key is appended only when there is one, so "collection work" and "collection work
        // completed" tell an unfiltered list from a filtered one.
        actions.collection = [this](RecordKind kind, std::optional<QString> key) {
            calls << u"collection "_s + app::name(kind) + (key ? u" "_s + *key : QString());
        };
        actions.calendar = [this](const QDateTime& at) {
            calls << u"calendar "_s + at.toString(Qt::ISODate);
        };
        // The optional date is dropped, so tests can compare only the kind of record to be
        // created.
        actions.create = [this](RecordKind kind, std::optional<QDateTime>) {
            calls << u"create "_s + app::name(kind);
        };
        page = std::make_unique<DashboardPage>(practice.controller.get(), actions, app::ScrollPositions());
        app::applyPracticeTheme(page.get());
        page->resize(width, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    // Swaps the held records on the live page. The new set replaces the old one: a currency
    // missing from it is gone from the page until it is held again.
    void hold(const Held& held) { testing::hold(*practice.controller, held); }
    // Events are processed before returning, so callers can compare geometry and visibility at
    // once without waiting.
    void widen(int width) {
        page->resize(width, 900);
        QCoreApplication::processEvents();
    }
    // Resizes the page until its main column has this width.
    void mainWidth(int width) {
        // The page is wider than its main column, so each round adds the shortfall to the page
        // width. One round may not do: a correction that crosses 1150 shows or hides the 300 wide
        // focus panel and changes the difference again. Four rounds bound the loop, and the
        // comparison after it reports a width that was never reached.
        for (int i = 0; i < 4 && page->summaryRow()->width() != width; ++i) {
            page->resize(page->width() + width - page->summaryRow()->width(), 900);
            QCoreApplication::processEvents();
        }
        QCOMPARE(page->summaryRow()->width(), width);
    }
    // Titles come in the order of the model's records, so comparing them checks both filter and
    // sort.
    QStringList workTitles() const {
        QStringList titles;
        for (const PracticeRecord& record : page->worksTable()->model()->records())
            titles << record.title();
        return titles;
    }
    QStringList monthNames() const {
        QStringList names;
        for (auto* column : page->billing()->columns())
            names << column->accessibleName();
        return names;
    }

    // Declaration order matters here. The clock pin reads practice.auth, so practice has to come
    // first, and both are ready before the constructor body builds the page. Members are destroyed
    // in reverse, so the page goes while its controller and the pinned clock still exist.
    PracticeFixture practice;
    testing::ClockPin clock{practice.auth->services().clock, pinnedNow};
    std::unique_ptr<DashboardPage> page;
    QStringList calls;
};

// Searches from the top-level window, so any widget of the page will do as owner. The text has to
// match exactly, and the result is null when the menu or the entry isn't there.
QAction* menuAction(QWidget* owner, const QString& objectName, const QString& text) {
    auto* menu = owner->window()->findChild<QMenu*>(objectName);
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A menu that isn't found gives an empty list, so the caller's comparison fails with a readable
// difference. Entries keep their menu order.
QStringList menuTexts(QWidget* owner, const QString& objectName) {
    QStringList texts;
    if (auto* menu = owner->window()->findChild<QMenu*>(objectName)) {
        for (QAction* action : menu->actions())
            texts << action->text();
    }
    return texts;
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared. A slot ending in _data is
// not a test itself: it fills the rows, and the slot of the same name without the suffix runs once
// for each.
class DashboardPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With nothing to derive a currency from, both cards fall back to CAD and still show a zero
    // amount. The currency button is hidden because there is nothing to choose between.
    void withoutInvoices() {
        Overview overview;
        QCOMPARE(overview.page->outstandingCard()->value(), u"$0"_s);
        QCOMPARE(overview.page->outstandingCard()->caption(), u"0 open invoices · CAD"_s);
        QVERIFY(overview.page->billing()->showsPlaceholder());
        QVERIFY(overview.page->billing()->currencyButton()->isHidden());
        QCOMPARE(overview.page->billing()->amount(), u"$0"_s);
        QCOMPARE(overview.page->billing()->amountCaption(), u"billed · CAD"_s);
    }

    // The invoices are held in the reverse of the expected order, so the list must be sorted, and
    // the currency chosen is the first one listed. Currencies differing only in case stay
    // separate: "USD" comes before "usd" because U is 0x55 and u is 0x75.
    void chosenCurrency_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("CAD before USD")
            << QStringList{u"USD"_s, u"CAD"_s} << QStringList{u"CAD"_s, u"USD"_s} << u"CAD"_s;
        QTest::newRow("first of EUR and USD")
            << QStringList{u"USD"_s, u"EUR"_s} << QStringList{u"EUR"_s, u"USD"_s} << u"EUR"_s;
        QTest::newRow("by code units")
            << QStringList{u"usd"_s, u"USD"_s} << QStringList{u"USD"_s, u"usd"_s} << u"USD"_s;
    }
    void chosenCurrency() {
        QFETCH(QStringList, held);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        Held records;
        // The currency doubles as the invoice's id. One invoice for each currency keeps the open
        // count at 1 whichever is chosen, so only the currency in the caption varies.
        for (const QString& currency : held)
            records.invoices << billedInvoice(currency, u"Sent"_s, currency, 10);
        Overview overview(records);
        QVERIFY(overview.page->billing()->currencyButton()->isVisible());
        QTest::mouseClick(overview.page->billing()->currencyButton(), Qt::LeftButton);
        QCOMPARE(menuTexts(overview.page.get(), u"billing-currency-menu"_s), listed);
        QCOMPARE(overview.page->outstandingCard()->caption(), u"1 open invoices · "_s + chosen);
        QCOMPARE(overview.page->billing()->amountCaption(), u"billed · "_s + chosen);
    }

    // The stored pick and the currency shown are separate. While no USD invoice is held the cards
    // fall back to CAD, but state().currency keeps USD, so the pick takes effect again once such
    // an invoice returns.
    void aPickStaysStoredWhileItsCurrencyIsAway() {
        Held both;
        both.invoices << billedInvoice(u"1"_s, u"Sent"_s, u"CAD"_s, 10)
                      << billedInvoice(u"2"_s, u"Sent"_s, u"USD"_s, 25);
        Overview overview(both);
        QCOMPARE(overview.page->outstandingCard()->value(), u"$10"_s);
        QTest::mouseClick(overview.page->billing()->currencyButton(), Qt::LeftButton);
        menuAction(overview.page.get(), u"billing-currency-menu"_s, u"USD"_s)->trigger();
        QCOMPARE(overview.page->outstandingCard()->caption(), u"1 open invoices · USD"_s);
        QCOMPARE(overview.page->outstandingCard()->value(), u"$25"_s);

        // Only the first of the two invoices, the CAD one, is held now.
        Held cadOnly;
        cadOnly.invoices << both.invoices.first();
        overview.hold(cadOnly);
        QCOMPARE(overview.page->outstandingCard()->caption(), u"1 open invoices · CAD"_s);
        QCOMPARE(overview.page->state().currency, std::optional<QString>(u"USD"_s));
        overview.hold(both);
        QCOMPARE(overview.page->outstandingCard()->caption(), u"1 open invoices · USD"_s);
    }

    // The numbers after the currency are the amount owing, the amount billed and the amount paid,
    // then the date. Each invoice stands for one rule: a draft, a Paid one still owing 0.1, a
    // plain open one, one with nothing owing, and one without a date.
    void outstandingAndBilledRules() {
        Held held;
        const QDate thisMonth(2027, 1, 3);
        held.invoices << billedInvoice(u"draft"_s, u"Draft"_s, u"EUR"_s, 50, 50, 0, thisMonth)
                      << billedInvoice(u"paid"_s, u"Paid"_s, u"CAD"_s, 0.1, 100, 99.9, thisMonth)
                      << billedInvoice(u"sent"_s, u"Sent"_s, u"CAD"_s, 0.2, 0.2, 0, thisMonth)
                      << billedInvoice(u"settled"_s, u"Sent"_s, u"CAD"_s, 0, 40, 40, thisMonth.addMonths(-1))
                      << billedInvoice(u"undated"_s, u"Sent"_s, u"CAD"_s, 0, 500, 0);
        Overview overview(held);
        // The draft still owing counts nowhere, yet its currency is offered.
        QCOMPARE(overview.page->outstandingCard()->value(), u"$0.30"_s);
        // Two invoices are open, "paid" with 0.1 and "sent" with 0.2, so what is owing decides and
        // not the Paid status. "settled" and "undated" owe nothing. In doubles the sum is slightly
        // above 0.3, hence the check on the rounded text "$0.30".
        QCOMPARE(overview.page->outstandingCard()->caption(), u"2 open invoices · CAD"_s);
        QVERIFY(overview.page->billing()->currencyButton()->isVisible());
        // Billed is 100 + 0.2 in January plus 40 in December, 140.20 together, and paid is 99.90 +
        // 40. The 500 of "undated" is missing because it belongs to no month.
        QCOMPARE(overview.page->billing()->amount(), u"$140.20"_s);
        QCOMPARE(overview.page->billing()->paidLine(), u"$139.90 paid toward these invoices"_s);
        QVERIFY(!overview.page->billing()->showsPlaceholder());
        const auto columns = overview.page->billing()->columns();
        // Heights are scaled to the largest billed month: January's 100.20 gets the full 110, and
        // December gets 40 / 100.2 * 110, about 43.9. A month without invoices still gets 2, for
        // billed and paid alike, so its column doesn't vanish.
        QCOMPARE(columns.last()->billedHeight(), 110.0);
        QCOMPARE(columns.at(columns.size() - 2)->billedHeight(), 40 / 100.2 * 110);
        QCOMPARE(columns.first()->billedHeight(), 2.0);
        QCOMPARE(columns.first()->paidHeight(), 2.0);
        QCOMPARE(columns.last()->toolTip(), u"Jan 2027\nBilled: $100.20\nPaid toward invoices: $99.90"_s);
    }

    // The scale comes from billed amounts only, here 10. A paid amount of 30 would reach 330 on
    // it, so it is cut at the full height of 110.
    void aPaidAboveTheLargestBilledIsCapped() {
        Held held;
        held.invoices << billedInvoice(u"1"_s, u"Sent"_s, u"CAD"_s, 0, 10, 30, QDate(2026, 12, 1));
        Overview overview(held);
        const auto columns = overview.page->billing()->columns();
        QCOMPARE(columns.at(columns.size() - 2)->paidHeight(), 110.0);
    }

    // The window ends with the current month and includes it: six months back from January 2027
    // start in August, twelve in February 2026. Columns exist even with no invoices held.
    void monthsRunBackAcrossTheYearEnd() {
        Overview overview;
        QCOMPARE(overview.monthNames(), (QStringList{u"Aug 2026"_s, u"Sep 2026"_s, u"Oct 2026"_s,
                                                     u"Nov 2026"_s, u"Dec 2026"_s, u"Jan 2027"_s}));
        overview.page->billing()->setMonths(12);
        QCOMPARE(overview.monthNames().first(), u"Feb 2026"_s);
        QCOMPARE(overview.monthNames().size(), 12);
    }

    // November has 300 billed and 100 paid, January 50 billed, so the amount reads $300 with
    // November selected and $350 for the whole period. The same button pointer is clicked
    // throughout, so selecting and clearing must not recreate the columns.
    void selectingAMonth() {
        Held held;
        held.invoices << billedInvoice(u"1"_s, u"Sent"_s, u"CAD"_s, 0, 300, 100, QDate(2026, 11, 20))
                      << billedInvoice(u"2"_s, u"Sent"_s, u"CAD"_s, 0, 50, 0, QDate(2027, 1, 2));
        Overview overview(held);
        app::BillingOverview* billing = overview.page->billing();
        auto* november = testing::findAccessible<QAbstractButton>(billing, u"Nov 2026"_s);
        QTest::mouseClick(november, Qt::LeftButton);
        QCOMPARE(billing->amount(), u"$300"_s);
        QCOMPARE(billing->amountCaption(), u"Nov 2026 · CAD"_s);
        QCOMPARE(billing->paidLine(), u"$100 paid toward these invoices"_s);
        QVERIFY(billing->clearButton()->isVisible());
        // Tapped again, then by the close control, then by a period switch: cleared each time.
        QTest::mouseClick(november, Qt::LeftButton);
        QCOMPARE(billing->selectedMonth(), std::nullopt);
        QCOMPARE(billing->amount(), u"$350"_s);
        QTest::mouseClick(november, Qt::LeftButton);
        QTest::mouseClick(billing->clearButton(), Qt::LeftButton);
        QCOMPARE(billing->selectedMonth(), std::nullopt);
        // November is selected once more so that the period switch has something to clear. The
        // period menu has to be opened before its entry is triggered.
        QTest::mouseClick(november, Qt::LeftButton);
        QTest::mouseClick(billing->periodButton(), Qt::LeftButton);
        QCOMPARE(menuTexts(overview.page.get(), u"billing-period-menu"_s),
                 (QStringList{u"Last 6 months"_s, u"Last 12 months"_s}));
        menuAction(overview.page.get(), u"billing-period-menu"_s, u"Last 12 months"_s)->trigger();
        QCOMPARE(billing->selectedMonth(), std::nullopt);
        QCOMPARE(billing->periodButton()->text(), u"12 months"_s);
        // A rebuild keeps the period.
        overview.hold(held);
        QCOMPARE(billing->months(), 12);
    }

    // The four open engagements with a due date are listed by that date, whatever their order in
    // the held list, so the overdue "Late" leads. "Undated" is held first but doesn't appear, and
    // "Filed" shows only on the completed tab.
    void worksCardAndViewAll() {
        Held held;
        held.works << workJson(u"w1"_s, u"Undated"_s)
                   << workJson(u"w2"_s, u"March"_s, u"InProgress"_s, isoAt(QDate(2027, 3, 1)))
                   << workJson(u"w3"_s, u"February"_s, u"ReadyToStart"_s, isoAt(QDate(2027, 2, 1)))
                   << workJson(u"w4"_s, u"Late"_s, u"InProgress"_s, isoAt(QDate(2026, 12, 1)))
                   << workJson(u"w5"_s, u"April"_s, u"InProgress"_s, isoAt(QDate(2027, 4, 1)))
                   << workJson(u"w6"_s, u"Filed"_s, u"Completed"_s, isoAt(QDate(2027, 1, 1)));
        Overview overview(held);
        QCOMPARE(overview.workTitles(), (QStringList{u"Late"_s, u"February"_s, u"March"_s, u"April"_s}));
        // The first click happens on the open tab and passes no key; the second, after the switch,
        // passes "completed". The button therefore has to read the tab at the time of the click.
        QTest::mouseClick(overview.page->viewAllButton(), Qt::LeftButton);
        QTest::mouseClick(overview.page->workTabs()->pills().at(1), Qt::LeftButton);
        QCOMPARE(overview.workTitles(), QStringList{u"Filed"_s});
        QTest::mouseClick(overview.page->viewAllButton(), Qt::LeftButton);
        QCOMPARE(overview.calls, (QStringList{u"collection work"_s, u"collection work completed"_s}));
        // The chosen tab lives in the page's state, so new records must not send the user back to
        // the first tab.
        overview.hold(held);
        QCOMPARE(overview.page->state().workTab, 1);
        // The dashboard's table leads with avatars, never a completion box.
        QCOMPARE(overview.page->worksTable()->findChildren<QCheckBox*>().size(), 0);
    }

    // Title and message depend on the tab, but the "New work" button is there on the completed tab
    // too and asks for a new work record.
    void emptyWorksCardPerTab() {
        Overview overview;
        QVERIFY(overview.page->worksTable()->isHidden());
        QCOMPARE(overview.page->worksEmpty()->title(), u"Space for something new."_s);
        QCOMPARE(overview.page->worksEmpty()->message(),
                 u"Create work, add a client, and take the first step."_s);
        overview.page->setWorkTab(1);
        QCOMPARE(overview.page->worksEmpty()->title(), u"Good work takes shape here."_s);
        QCOMPARE(overview.page->worksEmpty()->message(),
                 u"Completed work will appear here as your team makes progress."_s);
        QTest::mouseClick(testing::findAccessible<QPushButton>(overview.page->worksEmpty(), u"New work"_s),
                          Qt::LeftButton);
        QCOMPARE(overview.calls, QStringList{u"create work"_s});
    }

    // A segment is drawn for each group that isn't empty, and a single one when there is no work
    // at all, where the percentage is a dash instead of 0%. Percentages round to the nearest
    // whole: 1 of 3 gives 33, 2 of 3 gives 67. OnHold is counted as Ready.
    void workSummary_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("legend");
        QTest::addColumn<int>("segments");
        QTest::newRow("none") << QStringList() << u"—"_s << u"0 of 0 engagements completed"_s
                              << QStringList{u"Done 0"_s, u"In progress 0"_s, u"Ready 0"_s} << 1;
        QTest::newRow("a third") << QStringList{u"Completed"_s, u"InProgress"_s, u"ReadyToStart"_s}
                                 << u"33%"_s << u"1 of 3 engagements completed"_s
                                 << QStringList{u"Done 1"_s, u"In progress 1"_s, u"Ready 1"_s} << 3;
        QTest::newRow("two thirds, Paid is done")
            << QStringList{u"Completed"_s, u"Paid"_s, u"OnHold"_s} << u"67%"_s
            << u"2 of 3 engagements completed"_s << QStringList{u"Done 2"_s, u"In progress 0"_s, u"Ready 1"_s}
            << 2;
    }
    void workSummary() {
        QFETCH(QStringList, statuses);
        QFETCH(QString, percent);
        QFETCH(QString, line);
        QFETCH(QStringList, legend);
        QFETCH(int, segments);
        Held held;
        // The status serves as id, title and status, so the statuses within one row have to differ
        // or two records would share an id.
        for (const QString& status : statuses)
            held.works << workJson(status, status, status);
        Overview overview(held);
        QCOMPARE(overview.page->workSummary()->percentText(), percent);
        QCOMPARE(overview.page->workSummary()->line(), line);
        QCOMPARE(overview.page->workSummary()->legend(), legend);
        QCOMPARE(overview.page->workSummary()->bar()->segments().size(), segments);
    }

    // Both limits are inclusive and refer to the width of the page. From 1150 the focus panel
    // takes the place of the upcoming list, one pixel less swaps them back, and below 700 the date
    // and create buttons disappear.
    void breakpoints() {
        Overview overview({}, 1150);
        QVERIFY(overview.page->showsFocusPanel());
        QVERIFY(overview.page->upcoming()->isHidden());
        QCOMPARE(overview.page->focusPanel()->width(), 300);
        overview.widen(1149);
        QVERIFY(!overview.page->showsFocusPanel());
        QVERIFY(overview.page->upcoming()->isVisible());
        overview.widen(700);
        QVERIFY(overview.page->dateButton()->isVisible());
        QVERIFY(overview.page->createButton()->isVisible());
        overview.widen(699);
        QVERIFY(overview.page->dateButton()->isHidden());
        QVERIFY(overview.page->createButton()->isHidden());
    }

    // Unlike the other breakpoints this one follows the main column, whose width also depends on
    // the focus panel, so the test sets that width and not the page's.
    void summaryRowFollowsTheMainColumn() {
        Overview overview({}, 1300);
        overview.mainWidth(700);
        QVERIFY(overview.page->summaryInOneRow());
        const QRect summary = overview.page->workSummary()->geometry();
        const QRect clients = overview.page->clientsCard()->geometry();
        // QRect::right() is left + width - 1, so the extra 1 is needed to get the true gap of 22.
        QCOMPARE(clients.left() - summary.right() - 1, 22);
        // Integer arithmetic, so the order counts: 663 * 10 / 24 is 276, while dividing first
        // would give 270.
        QCOMPARE(summary.width(), (700 - 37) * 10 / 24);
        overview.mainWidth(699);
        QVERIFY(!overview.page->summaryInOneRow());
        // In the narrow layout the clients and outstanding cards share a row beneath the work
        // summary.
        QCOMPARE(overview.page->clientsCard()->y(), overview.page->outstandingCard()->y());
        QVERIFY(overview.page->clientsCard()->y() > overview.page->workSummary()->geometry().bottom());
    }

    void headerControls() {
        Overview overview;
        QCOMPARE(overview.page->dateButton()->text(), u"Fri, Jan 15"_s);
        QTest::mouseClick(overview.page->dateButton(), Qt::LeftButton);
        // The create menu is read without a click on its button, so it has to exist under this
        // name as soon as the page is built.
        QCOMPARE(menuTexts(overview.page.get(), u"dashboard-create-menu"_s),
                 (QStringList{u"New client"_s, u"New work"_s, u"New task"_s, u"New invoice"_s}));
        menuAction(overview.page.get(), u"dashboard-create-menu"_s, u"New invoice"_s)->trigger();
        QTest::mouseClick(overview.page->clientsCard(), Qt::LeftButton);
        QTest::mouseClick(overview.page->outstandingCard(), Qt::LeftButton);
        // The date button passes on the full current time, noon included, not just the day. The
        // two cards open their lists already filtered, clients by active and invoices by open.
        QCOMPARE(overview.calls, (QStringList{u"calendar 2027-01-15T12:00:00"_s, u"create invoice"_s,
                                              u"collection client active"_s, u"collection invoice open"_s}));
    }

    // Dated tasks come before undated ones, so c leads although it is held third. The undated a
    // and b keep their held order, and the completed d is left out despite its earlier date.
    void upcomingTasks() {
        Held held;
        held.tasks << testing::dueTask(u"a"_s, u"Planned"_s, {}) << testing::dueTask(u"b"_s, u"Planned"_s, {})
                   << testing::dueTask(u"c"_s, u"Planned"_s, QDateTime(QDate(2027, 1, 16), QTime(9, 0)),
                                       u"Acme"_s)
                   << testing::dueTask(u"d"_s, u"Completed"_s, QDateTime(QDate(2027, 1, 10), QTime(9, 0)));
        Overview overview(held);
        QStringList rows;
        for (app::TaskContextMenu* row : overview.page->upcoming()->rows()->rows()) {
            QStringList texts;
            // A row may contain labels that are empty or hidden. isVisibleTo(row) looks only at
            // the widgets between label and row, so the outcome doesn't depend on whether the row
            // itself is on screen.
            for (QLabel* label : row->findChildren<QLabel*>())
                if (!label->text().isEmpty() && label->isVisibleTo(row))
                    texts << label->text();
            rows << row->objectName() + u": "_s + texts.join(u" | "_s);
        }
        QCOMPARE(rows, (QStringList{u"dashboard-task-menu-c: c | Acme | Tomorrow"_s,
                                    u"dashboard-task-menu-a: a | No due date"_s,
                                    u"dashboard-task-menu-b: b | No due date"_s}));
        // The row is a wrapper that carries the context menu; its child is what takes the click.
        // The comparison retries, so the open call may arrive after further events.
        QTest::mouseClick(overview.page->upcoming()->rows()->rows().first()->child(), Qt::LeftButton);
        QTRY_COMPARE(overview.calls, QStringList{u"open c"_s});
    }

    // At the default width of 1000 the focus panel is hidden, so the upcoming list is the one to
    // show the empty state.
    void noOpenTasks() {
        Overview overview;
        QVERIFY(overview.page->upcoming()->emptyState()->isVisible());
        QCOMPARE(overview.page->upcoming()->emptyState()->title(), u"A little breathing room."_s);
        QCOMPARE(overview.page->upcoming()->emptyState()->message(),
                 u"No open tasks. Add one when you’re ready."_s);
    }

    // Demo mode greets with its own name and ignores the session. Otherwise the first name is
    // used, and when that is empty the part of the username before the @, with its case unchanged.
    void greeting_data() {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("demo") << true << QString() << u"Hey, Avery."_s;
        QTest::newRow("first name") << false << u"Ann"_s << u"Hey, Ann."_s;
        QTest::newRow("username up to @") << false << QString() << u"Hey, ann."_s;
    }
    void greeting() {
        QFETCH(bool, demo);
        QFETCH(QString, first);
        QFETCH(QString, greeting);
        const app::PracticeSession session(u"tok"_s, u"u-9"_s, u"ann@example.com"_s, first, QString(),
                                           u"Co"_s, QString(), std::nullopt);
        Overview overview({}, 1000, demo ? PracticeFixture::Mode::demo : PracticeFixture::Mode::signedIn,
                          session);
        QCOMPARE(overview.page->greeting(), greeting);
    }

    // Both kinds fail but the notice carries one message, that of work, although the invoice error
    // was inserted first. While loading, the card stands in for the main column and the error
    // notice stays visible.
    void noticesAndLoading() {
        Held held;
        held.errors.insert(RecordKind::invoice, u"Invoices failed."_s);
        held.errors.insert(RecordKind::work, u"Work failed."_s);
        Overview overview(held);
        QVERIFY(overview.page->errorNotice()->isVisible());
        QCOMPARE(overview.page->errorNotice()->message(),
                 u"Some practice data couldn’t be refreshed. Work failed."_s);
        QVERIFY(overview.page->authNotice()->isHidden());
        held.loading = true;
        overview.hold(held);
        QVERIFY(overview.page->loadingCard()->isVisible());
        QCOMPARE(overview.page->loadingCard()->height(), 450);
        QVERIFY(!overview.page->mainColumn()->isVisible());
        QVERIFY(overview.page->errorNotice()->isVisible());
    }

    // A new Overview over the shell's positions comes back where the last one was left.
    void scrollPositionIsRestored() {
        // Both pages have to share one controller and one set of positions, which Overview creates
        // afresh for itself, so the pages are built by hand here.
        PracticeFixture practice;
        testing::hold(*practice.controller, Held{});
        const app::ScrollPositions positions;
        const auto open = [&] {
            auto page =
                std::make_unique<DashboardPage>(practice.controller.get(), app::PageActions{}, positions);
            app::applyPracticeTheme(page.get());
            page->resize(1000, 400);
            page->show();
            return page;
        };
        auto first = open();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        QScrollBar* bar = first->scrollArea()->verticalScrollBar();
        // The scroll range is known only after layout, and setValue clamps to it, so setting 200
        // too early would store a smaller value. The height of 400 is there to make the content
        // overflow.
        QTRY_VERIFY(bar->maximum() >= 200);
        bar->setValue(200);
        // The first page is destroyed before the second opens, so the position has to come from
        // the shared store and not from a living page.
        first.reset();
        auto second = open();
        QTRY_COMPARE(second->scrollArea()->verticalScrollBar()->value(), 200);
        QCOMPARE(positions.position(u"dashboard"_s), 200);
    }

    // The records fill as many parts of the page as possible: two currencies bring up the currency
    // button, and dated invoices the chart. The widths cover the layout with the focus panel, the
    // one with the upcoming list, and the narrow one without the header buttons.
    void everyControlIsNamed() {
        Held held;
        held.works << workJson(u"w1"_s, u"Year end"_s, u"InProgress"_s, isoAt(QDate(2027, 2, 1)));
        held.tasks << testing::dueTask(u"t1"_s, u"Planned"_s, pinnedNow, u"Acme"_s)
                   << testing::dueTask(u"t2"_s, u"Planned"_s, pinnedNow.addDays(3));
        held.clients << testing::clientJson(u"c1"_s, u"Acme"_s);
        held.invoices << billedInvoice(u"i1"_s, u"Sent"_s, u"CAD"_s, 1200, 2400, 1200, QDate(2026, 11, 3))
                      << billedInvoice(u"i2"_s, u"Sent"_s, u"USD"_s, 300, 300, 0, QDate(2027, 1, 3))
                      << billedInvoice(u"i3"_s, u"Paid"_s, u"CAD"_s, 0, 1800, 1800, QDate(2026, 12, 3));
        for (const int width : {1400, 1000, 520}) {
            Overview overview(held, width);
            QCOMPARE(testing::unnamedControls(overview.page.get()), QStringList());
            // Screenshots are taken only when the variable names a folder, which must already
            // exist because saving doesn't create it. The page first grows to the height of its
            // scrolled content, so that the picture shows more than the visible part.
            const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
            if (!shots.isEmpty()) {
                overview.page->resize(width, overview.page->scrollArea()->widget()->height());
                QCoreApplication::processEvents();
                overview.page->grab().save(shots + u"/dashboard-"_s + QString::number(width) + u".png"_s);
            }
        }
    }
};

// Q_OBJECT sits in a .cpp file, so the generated moc code has to be included after the class;
// without it the test doesn't link.
QTEST_MAIN(DashboardPageTest)
#include "tst_dashboard_page.moc"
