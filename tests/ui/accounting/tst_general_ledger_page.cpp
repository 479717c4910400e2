/*
 * Drives the general ledger page through its real controller and gateway against a fake accounting
 * service, and checks what it shows, what it sends and what it exports. Each test builds its own
 * LedgerWindow, may script the service's ledger (row count, delay, fault, accounts), opens the
 * page, acts on it with mouse and keyboard, and waits for idle() before reading the result. The
 * service's recorded request lines are the proof of what was loaded, in which order, and what was
 * never asked for. Scripting that must affect the first load has to come before the window is
 * opened, while request probes and dialog answers need it open.
 */
#include <memory>

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/json_text.h"
#include "engine/engine.h"
#include "support/accessibility.h"
#include "support/accounting_fixture.h"
#include "support/clock_pin.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_windows.h"
#include "ui/components/date_pickers.h"
#include "ui/components/empty_state.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/general_ledger_model.h"
#include "ui/workspace/accounting/general_ledger_page.h"

using namespace Qt::StringLiterals;
using app::GeneralLedgerModel;
using app::GeneralLedgerPage;
using app::LedgerColumn;
using testing::FakeAnswer;
using Fault = testing::FakeAccountingService::LedgerScenario::Fault;

namespace {

// Shared by the five faults that the page reports with the same words; the export test quotes it
// again behind its own prefix.
const QString changedPage = u"The ledger changed or returned an incomplete page. Please try again."_s;
const QString ledgerPath = u"/api/GeneralLedger"_s;
// The range follows from the clock pinned in LedgerWindow: the page starts with the first of the
// month up to today, so 20 January gives these two dates. Moving the pin means changing this
// string and the button names that contain the dates.
const QString january = u"startDate=2024-01-01&endDate=2024-01-20"_s;

// Gives the exact request line the fake service records, so the order of the parameters counts
// too. The arg() calls fill the lowest free markers in turn: the account takes %1, the range and
// the tax flag %2 and %3, the page %4. pageQuery(1, 2) ends in
// showSalesTax=false&pageIndex=2&pageSize=200, the third page, since the index counts from 0.
QString pageQuery(int account, int page, bool salesTax = false) {
    return u"GET /api/GeneralLedger?accountOid=%1&%2&showSalesTax=%3&pageIndex=%4&pageSize=200"_s.arg(account)
        .arg(january, salesTax ? u"true"_s : u"false"_s)
        .arg(page);
}

// The page in a window of its own engine (whose scripted file dialogs the export uses), over a
// real controller and gateway against the fake accounting service, on 20 January 2024. Client
// "c1" (or the client given) is linked; each account has an opening row and 449 postings: three pages
// of 200.
struct LedgerWindow {
    // Declared first because the pin needs its clock and the page its controller; members are
    // built from top to bottom.
    testing::AccountingFixture f;
    testing::ClockPin pin{f.clock(), QDateTime(QDate(2024, 1, 20), QTime(9, 30))};
    std::unique_ptr<engine::Engine> engine;
    // Guarded, because a test may delete the page while the window lives on; idle() then sees null
    // instead of a dangling pointer.
    QPointer<GeneralLedgerPage> page;
    QTemporaryDir folder;

    const QString client;

    // The argument is moved into the member, so the body links the client through the member and
    // no longer through the parameter. The row count set here can be changed by a test up to the
    // moment it opens the window.
    explicit LedgerWindow(QString clientKey = u"c1"_s)
        : client(std::move(clientKey)) {
        f.accounting.apiKeys.insert(u"key-1"_s, QString());
        f.link(client, u"key-1"_s);
        ledger().rowsPerAccount = 449;
    }
    // The engine goes before any member is destroyed. Members die in reverse order, so without
    // this the export folder would be removed while the engine still stood.
    ~LedgerWindow() { engine.reset(); }

    testing::FakeAccountingService::LedgerScenario& ledger() { return f.accounting.ledger; }
    // Dereferences the engine, so it may only be called after open().
    testing::ScriptedFileDialogs& dialogs() { return testing::TestWindows::fileDialogs(*engine); }

    // Builds engine, page and window in that order, and returns once the window is on screen but
    // without waiting for the page's loads. Tests that watch a load under way call this one; the
    // others call opened().
    void open(int width = 1100) {
        engine = testing::makeTestEngine();
        page = new GeneralLedgerPage(&f.controller(), client);
        engine->setContent(page);
        QWidget* root = engine->rootView();
        app::applyPracticeTheme(root);
        root->resize(width, 760);
        root->show();
        // Clicks and measured positions mean nothing before the window is exposed. This helper
        // returns nothing that a test could check, so a failure here aborts the whole run.
        if (!QTest::qWaitForWindowExposed(root))
            qFatal("window not exposed");
    }
    QWidget* root() const { return engine->rootView(); }

    // Nothing loads or exports any more.
    [[nodiscard]] bool idle() {
        // The condition is tried before any waiting, so this returns at once if no flag is up. It
        // therefore relies on a click raising its loading or exporting flag before the click
        // returns. A deleted page never counts as idle: the wait then runs its full 15 seconds and
        // gives false.
        return QTest::qWaitFor(
            [this] {
                const auto* s = page ? page->state() : nullptr;
                return s && !s->loadingAccounts && !s->loadingLedger && !s->exporting;
            },
            15000);
    }
    // Returns false if the first load does not settle. A load that ended in a failure also counts
    // as settled, which is what the fault tests build on.
    [[nodiscard]] bool opened(int width = 1100) {
        open(width);
        return idle();
    }

    // Ledger requests as request lines.
    QStringList ledgerRequests() const {
        QStringList lines;
        for (const auto& request : f.accounting.http.requests()) {
            // The path must match whole, so requests for the account list, which lies under the
            // same path, are left out.
            if (request.path == ledgerPath)
                lines << QString::fromLatin1(request.requestLine());
        }
        return lines;
    }
    // Runs `probe` as each request reaches the accounting service.
    void onRequest(std::function<void(const testing::RecordedRequest&)> probe) {
        // The page is the context object: the probe needs an open page and stops with it. The
        // probe is handed the last recorded request, and it runs while the page still shows its
        // state from before the answer, which is what the notice checks read.
        QObject::connect(
            &f.accounting.http, &testing::FakeService::requestReceived, page,
            [this, probe = std::move(probe)] { probe(f.accounting.http.requests().constLast()); });
    }

    // Finds a widget by the name assistive tools read, which for the date buttons includes the
    // date and so changes after a pick.
    template <class T = QWidget> T* named(const QString& name) const {
        return testing::findAccessible<T>(root(), name);
    }
    // Finds a widget by object name, which stays the same whatever the widget shows. Gives null if
    // there is none, and not all callers check for that.
    template <class T = QWidget> T* keyed(const QString& key) const { return root()->findChild<T*>(key); }
    bool shows(const QString& key) const {
        QWidget* widget = keyed(key);
        // An absent widget counts as not shown, so a negated check passes both for a hidden widget
        // and for one that was never built.
        return widget && widget->isVisibleTo(root());
    }
    // The label must exist, but it may be hidden: the export test reads the error label even when
    // no error is shown.
    QString text(const QString& key) const { return keyed<QLabel>(key)->text(); }
    QStringList notice() const {
        const QString lines = keyed<QLabel>(u"ledger-loading-text"_s)->text();
        // Splitting an empty string would give a list with one empty entry, so the empty case is
        // answered with an empty list and tests can use isEmpty().
        return shows(u"ledger-loading-notice"_s) && !lines.isEmpty() ? lines.split(u'\n') : QStringList();
    }
    app::AccountingFailure* failure() const { return keyed<app::AccountingFailure>(u"ledger-failure"_s); }
    bool failed(const QString& message) const {
        // All three must hold: the failure exists, it is visible, and its message is exactly the
        // one given.
        return failure() && failure()->isVisibleTo(root()) && failure()->message() == message;
    }

    GeneralLedgerModel* model() const { return page->model(); }
    QTableView* table() const { return page->table(); }
    // Row keys in the order the model holds them, which is how the tests see a sort or a changed
    // account.
    QStringList keys() const {
        QStringList out;
        for (const auto& row : model()->rows())
            out << row.key;
        return out;
    }
    QString cell(int row, LedgerColumn column) const {
        // Goes through sectionOf() because the sales tax column, when shown, takes section 7 and
        // moves what stood there to 8. A fixed number would then read the wrong column.
        return model()->index(row, model()->sectionOf(column)).data().toString();
    }
    QString header(LedgerColumn column, int role) const {
        return model()->headerData(model()->sectionOf(column), Qt::Horizontal, role).toString();
    }
    void clickHeader(LedgerColumn column) {
        // A header receives its mouse events on its viewport. The x is the middle of the section
        // as currently scrolled, away from the edges where a press could grab the resize handle;
        // for a section 120 wide at position 0 that is 60. The y of 22 is half the header's height
        // of 44.
        QHeaderView* bar = table()->horizontalHeader();
        const int section = model()->sectionOf(column);
        QTest::mouseClick(bar->viewport(), Qt::LeftButton, {},
                          QPoint(bar->sectionViewportPosition(section) + bar->sectionSize(section) / 2, 22));
    }
    void click(const QString& key) { QTest::mouseClick(keyed(key), Qt::LeftButton); }
    void clickAccount(int oid) { click(u"ledger-account-"_s + QString::number(oid)); }

    // Picks a date through the button's picker.
    void pick(const QString& buttonName, QDate date) {
        // The button is looked up by its present text, such as "From: Jan 1, 2024", so the caller
        // must know the date it shows before the pick.
        QTest::mouseClick(named<QPushButton>(buttonName), Qt::LeftButton);
        QPointer<app::DatePickerDialog> picker;
        // The dialog is searched for until one is visible, since an existing but hidden picker
        // would not take the clicks.
        const bool opened = QTest::qWaitFor([&] {
            for (auto* dialog : root()->findChildren<app::DatePickerDialog*>()) {
                if (dialog->isVisible())
                    picker = dialog;
            }
            return picker != nullptr;
        });
        // A failed check returns from this helper only; the calling test carries on with the
        // failure recorded.
        QVERIFY(opened);
        picker->calendar()->setSelectedDate(date);
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        // The dialog may be deleted on closing or merely hidden, and the guarded pointer covers
        // both.
        QVERIFY(QTest::qWaitFor([&] { return !picker || !picker->isVisible(); }));
        // The dialog being gone does not yet mean that the button has taken the date. Waiting
        // until it reports that it is no longer picking lets the caller read the new state
        // straight away.
        QVERIFY(QTest::qWaitFor([&] {
            return !page->findChildren<app::AccountingDateButton*>().isEmpty() &&
                   !page->findChild<app::AccountingDateButton*>()->picking();
        }));
    }
};

// One page answered whole, for the rows a sort is checked on.
FakeAnswer onePage(const QList<app::LedgerItem>& items) {
    // The figures must agree with the items and with the page's request, as a load is checked
    // against them. One item is the opening row, so six items give 5 transactions and 6 rows; the
    // list must not be empty. A page count of 1 ends the load after this answer, and the dates are
    // those of the pinned month to date.
    app::LedgerPage page;
    page.account = app::LedgerAccount::fromJson(testing::FakeAccountingService().account(1));
    page.transactionCount = items.size() - 1;
    page.totalRowCount = items.size();
    page.pageSize = 200;
    page.pageCount = 1;
    page.startDate = QDate(2024, 1, 1);
    page.endDate = QDate(2024, 1, 20);
    page.items = items;
    return FakeAnswer::json(200, app::json_text::write(page.toJson()));
}

// The opening row in the sort test is built without the transaction and entry type that are set
// here.
app::LedgerItem posting(const QString& key, double debit) {
    return app::LedgerItem{.key = key, .transactionOid = 1, .entryType = u"Journal"_s, .debit = debit};
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot ending in _data first, to supply the
// rows its namesake fetches. No state passes between tests, as each has its own window.
class GeneralLedgerPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheFirstAccountForTheMonthToDate() {
        LedgerWindow w;
        w.ledger().delay = [](qint64, qint64) {
            return std::chrono::milliseconds(40);
        };
        w.open();
        // What the notice reads, and what the header offers, as each request goes out.
        QList<QStringList> notices;
        QStringList tooltips;
        // The prefix also matches the account list's request, so four notices are gathered: one
        // for the accounts and three for the ledger pages.
        w.onRequest([&](const testing::RecordedRequest& request) {
            if (request.path.startsWith(u"/api/GeneralLedger"_s)) {
                notices << w.notice();
                tooltips << w.header(LedgerColumn::debit, Qt::ToolTipRole);
            }
        });
        QVERIFY(w.idle());

        QCOMPARE(w.ledgerRequests(), (QStringList{pageQuery(1, 0), pageQuery(1, 1), pageQuery(1, 2)}));
        // Each notice tells what had arrived before its request went out: the request for page
        // index 1 sees 1 of 3 pages and 200 of 450 rows. There is no entry for 3 of 3, because no
        // request follows the last page.
        QCOMPARE(notices, (QList<QStringList>{{u"Loading accounts…"_s},
                                              {u"Loading ledger…"_s},
                                              {u"Loading ledger… 1 of 3 pages · 200 of 450 rows loaded"_s},
                                              {u"Loading ledger… 2 of 3 pages · 400 of 450 rows loaded"_s}}));
        // Even at the last request only 400 of the 450 rows are held, so sorting must still be
        // refused; a sort of part of the ledger would give a false order.
        QCOMPARE(tooltips.constLast(), u"Sorting is available after all rows load"_s);
        QVERIFY(w.notice().isEmpty());

        QVERIFY(w.keyed<QAbstractButton>(u"ledger-account-1"_s)->isChecked());
        QVERIFY(!w.keyed<QAbstractButton>(u"ledger-account-2"_s)->isChecked());
        QCOMPARE(w.text(u"ledger-account-label"_s), u"1000 · Account 1"_s);
        QCOMPARE(w.text(u"ledger-account-type"_s), u"Asset · Bank · Debit-normal balance"_s);
        QCOMPARE(w.text(u"ledger-total-opening"_s), u"0.00"_s);
        // 449 postings of 10.50 make 4,714.50. With an opening balance of 0.00 and no credits, the
        // closing balance is the same figure.
        QCOMPARE(w.text(u"ledger-total-debits"_s), u"4,714.50"_s);
        QCOMPARE(w.text(u"ledger-total-credits"_s), u"0.00"_s);
        QCOMPARE(w.text(u"ledger-total-closing"_s), u"4,714.50"_s);
        QCOMPARE(w.text(u"ledger-counts"_s), u"449 transactions · 450 of 450 rows loaded"_s);
        QVERIFY(!w.shows(u"ledger-no-transactions"_s));
        QVERIFY(!w.shows(u"ledger-sales-tax-note"_s));
        QVERIFY(!w.shows(u"ledger-hint"_s));

        // The rows in the service's order; eight columns; opening row first.
        QCOMPARE(w.model()->rowCount(), 450);
        QCOMPARE(w.model()->columnCount(), 8);
        QCOMPARE(w.cell(0, LedgerColumn::type), u"Opening"_s);
        QCOMPARE(w.cell(0, LedgerColumn::description), u"Opening balance"_s);
        QCOMPARE(w.cell(0, LedgerColumn::document), u"—"_s);
        QCOMPARE(w.cell(3, LedgerColumn::date), u"Jan 4, 2024"_s);
        QCOMPARE(w.cell(3, LedgerColumn::description), u"Row 3"_s);
        QCOMPARE(w.cell(3, LedgerColumn::debit), u"10.50"_s);
        QCOMPARE(w.cell(449, LedgerColumn::balance), u"4,714.50"_s);
        // Keys from the fake service read k, account, row. Later tests tell by them which
        // account's rows the model holds.
        QCOMPARE(w.model()->index(5, 0).data(GeneralLedgerModel::KeyRole).toString(), u"k-1-5"_s);
        QCOMPARE(w.header(LedgerColumn::debit, Qt::ToolTipRole), u"Sort by Debit"_s);

        // Rows of 60 under a header of 44; the list at most 480 high, as wide as its columns.
        QTableView* table = w.table();
        QCOMPARE(table->objectName(), u"ledger-rows"_s);
        QCOMPARE(table->rowHeight(0), 60);
        QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(table->horizontalHeader()->height(), 44);
        // 480 is eight rows of 60; the 450 rows would need 27,000, so the rest is reached by
        // scrolling.
        QCOMPARE(table->viewport()->height(), 480);
        // The widths add up to 1,070, which shows that no column was squeezed to fit the pane.
        QCOMPARE(table->horizontalHeader()->length(), 120 + 100 + 70 + 260 + 180 + 110 + 110 + 120);
    }

    void ledgerOfOpeningRowsOnly() {
        LedgerWindow w;
        // The setting counts postings only; the opening row comes on top, so one row is still
        // loaded and the table stays in view below the message.
        w.ledger().rowsPerAccount = 0;
        QVERIFY(w.opened());
        QCOMPARE(w.text(u"ledger-counts"_s), u"0 transactions · 1 of 1 rows loaded"_s);
        QVERIFY(w.shows(u"ledger-no-transactions"_s));
        QCOMPARE(w.text(u"ledger-no-transactions"_s),
                 u"No transactions in this period. The opening balance is shown below."_s);
        QCOMPARE(w.text(u"ledger-total-closing"_s), u"0.00"_s);
        QCOMPARE(w.cell(0, LedgerColumn::type), u"Opening"_s);
        QCOMPARE(w.cell(0, LedgerColumn::description), u"Opening balance"_s);
        // One row still gets its 60.
        QCOMPARE(w.table()->viewport()->height(), 60);
    }

    void pageChecksEndTheLoadAboveTheHeldRows_data() {
        // The fault travels as an int, which Qt Test can store and fetch without the enum being
        // registered as a meta type.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("held");
        QTest::newRow("other page index") << int(Fault::otherPageIndex) << changedPage << 200;
        QTest::newRow("empty page") << int(Fault::emptyPage) << changedPage << 200;
        QTest::newRow("changed totals") << int(Fault::changedTotals) << changedPage << 200;
        QTest::newRow("other sales tax flag") << int(Fault::otherSalesTax) << changedPage << 200;
        QTest::newRow("repeated key") << int(Fault::repeatedKeys) << changedPage << 200;
        // The shortage shows only once more rows have been taken in, so this case holds 400 rows
        // where the others stop at the first page's 200.
        QTest::newRow("missing rows")
            << int(Fault::missingRows) << u"Some ledger rows were missing. Please try again."_s << 400;
        // The gateway refuses another account's page before the page sees it.
        QTest::newRow("other account")
            << int(Fault::otherAccount) << u"Quorvane returned an invalid ledger. Please try again."_s << 200;
    }

    void pageChecksEndTheLoadAboveTheHeldRows() {
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, held);
        LedgerWindow w;
        w.ledger().fault = Fault(fault);
        // Page indexes count from 0, so the first page arrives whole and its 200 rows are what the
        // failed load leaves behind.
        w.ledger().faultPage = 1;
        QVERIFY(w.opened());

        QVERIFY(w.failed(message));
        QCOMPARE(w.model()->rowCount(), held);
        QVERIFY(w.shows(u"ledger-rows"_s));
        // Both positions are mapped to the window, as the two widgets need not share a parent.
        QVERIFY(w.failure()->mapTo(w.root(), QPoint()).y() < w.table()->mapTo(w.root(), QPoint()).y());
        // Sorting is not offered after a failure.
        QCOMPARE(w.header(LedgerColumn::debit, Qt::ToolTipRole),
                 u"Sorting is available after all rows load"_s);
        // The click must change nothing: a header that had sorted would describe itself as sorted.
        w.clickHeader(LedgerColumn::debit);
        QCOMPARE(w.header(LedgerColumn::debit, Qt::AccessibleDescriptionRole), u"Sort"_s);

        // The retry reads the ledger again from its first page.
        w.ledger().fault = Fault::none;
        const qsizetype before = w.ledgerRequests().size();
        QTest::mouseClick(w.failure()->retryButton(), Qt::LeftButton);
        QVERIFY(w.idle());
        // Taking the list from the earlier count on leaves just the requests of the retry. The 450
        // rows at the end, and not 650, show that the 200 held rows were replaced and not added
        // to.
        QCOMPARE(w.ledgerRequests().mid(before),
                 (QStringList{pageQuery(1, 0), pageQuery(1, 1), pageQuery(1, 2)}));
        QVERIFY(!w.shows(u"ledger-failure"_s));
        QCOMPARE(w.model()->rowCount(), 450);
    }

    void startAfterEndFailsWithoutSending() {
        LedgerWindow w;
        QVERIFY(w.opened());
        const qsizetype before = w.ledgerRequests().size();
        // The end date stays at 20 January, so the range is now reversed. Picking it is allowed;
        // the check comes with Apply and before any request, which the unchanged request count
        // proves.
        w.pick(u"From: Jan 1, 2024"_s, QDate(2024, 1, 25));
        QVERIFY(w.named<QPushButton>(u"From: Jan 25, 2024"_s));
        // A changed date empties the pane down to the hint and loads nothing.
        QVERIFY(w.shows(u"ledger-hint"_s));
        QVERIFY(!w.shows(u"ledger-loaded"_s));
        QCOMPARE(w.model()->rowCount(), 0);
        w.click(u"run-ledger"_s);
        QVERIFY(w.idle());
        QVERIFY(w.failed(u"Start date must be on or before end date."_s));
        QCOMPARE(w.ledgerRequests().size(), before);
        QCOMPARE(w.model()->rowCount(), 0);
    }

    void anotherAccountDropsTheLoadUnderWay() {
        LedgerWindow w;
        // Account 1's pages come late; account 2's later still, so by the time account 2 has
        // loaded, account 1's first page has long arrived.
        w.ledger().delay = [](qint64 account, qint64) {
            return std::chrono::milliseconds(account == 1 ? 300 : 600);
        };
        w.open();
        // The switch must come after account 1's request has gone out and before its answer, or
        // there would be no load to drop.
        QVERIFY(QTest::qWaitFor([&] { return w.ledgerRequests().size() == 1; }));
        QStringList foreign;
        // Rows are checked as they are inserted, since rows of the wrong account could be replaced
        // again before the load ends and the final state would not show them. The signal comes
        // after the insertion, so the row numbers can be looked up in the model.
        QObject::connect(w.model(), &QAbstractItemModel::rowsInserted, w.page,
                         [&w, &foreign](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 const QString key = w.model()->rows().at(row).key;
                                 if (!key.startsWith(u"k-2-"_s))
                                     foreign << key;
                             }
                         });
        QTableView* before = w.table();
        w.clickAccount(2);
        QVERIFY(w.idle());
        QVERIFY(foreign.isEmpty());
        QCOMPARE(w.model()->rowCount(), 450);
        QCOMPARE(w.keys().constFirst(), u"k-2-0"_s);
        // Account 1 never got past its first page; the pane was built afresh.
        QCOMPARE(w.ledgerRequests(),
                 (QStringList{pageQuery(1, 0), pageQuery(2, 0), pageQuery(2, 1), pageQuery(2, 2)}));
        QVERIFY(w.table() != before);
        QCOMPARE(w.text(u"ledger-account-label"_s), u"2000 · Account 2"_s);
    }

    void sortsByDebitTwice() {
        LedgerWindow w;
        // Held in this order: the opening row last, equal debits whose keys are out of order.
        w.f.accounting.http.enqueue(
            "GET", ledgerPath,
            onePage({posting(u"b"_s, 5), posting(u"d"_s, 20), posting(u"a"_s, 5), posting(u"c"_s, 20),
                     posting(u"e"_s, 7.25), app::LedgerItem{.key = u"z-open"_s, .debit = 0}}));
        QVERIFY(w.opened());
        QCOMPARE(w.keys(), u"b d a c e z-open"_s.split(u' '));

        w.clickHeader(LedgerColumn::debit);
        // The opening row stays on top whatever its amount, and equal debits are ordered by key: a
        // and b at 5, e at 7.25, c and d at 20.
        QCOMPARE(w.keys(), u"z-open a b e c d"_s.split(u' '));
        QCOMPARE(w.header(LedgerColumn::debit, Qt::AccessibleDescriptionRole), u"Sorted ascending"_s);
        w.clickHeader(LedgerColumn::debit);
        // Not the ascending list reversed: the opening row is still first, and within equal debits
        // the keys still ascend, so c comes before d and a before b.
        QCOMPARE(w.keys(), u"z-open c d e a b"_s.split(u' '));
        QCOMPARE(w.header(LedgerColumn::debit, Qt::AccessibleDescriptionRole), u"Sorted descending"_s);
        QCOMPARE(w.header(LedgerColumn::credit, Qt::AccessibleDescriptionRole), u"Sort"_s);
        QCOMPARE(w.cell(1, LedgerColumn::debit), u"20.00"_s);
        // The header reads the same model whose rows were reordered, so its sort marks and the
        // rows cannot come from different places.
        QCOMPARE(w.table()->horizontalHeader()->model(), w.model());

        // Another column sorts ascending again; a new load forgets the sort.
        w.clickHeader(LedgerColumn::description);
        QCOMPARE(w.header(LedgerColumn::description, Qt::AccessibleDescriptionRole), u"Sorted ascending"_s);
        w.click(u"run-ledger"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.header(LedgerColumn::description, Qt::AccessibleDescriptionRole), u"Sort"_s);
        QCOMPARE(w.keys().constFirst(), u"k-1-0"_s);
    }

    void salesTaxBoxEmptiesThePaneUntilApply() {
        LedgerWindow w;
        QVERIFY(w.opened());
        const qsizetype before = w.ledgerRequests().size();
        // Ticking the box only empties the pane; rows loaded without the tax must not stand under
        // a filter that asks for it.
        w.click(u"ledger-sales-tax"_s);
        QVERIFY(w.keyed<QCheckBox>(u"ledger-sales-tax"_s)->isChecked());
        QVERIFY(w.shows(u"ledger-hint"_s));
        QCOMPARE(w.text(u"ledger-hint"_s), u"Choose your filters, then apply to load the ledger."_s);
        QVERIFY(!w.shows(u"ledger-loaded"_s));
        QCOMPARE(w.ledgerRequests().size(), before);

        w.click(u"run-ledger"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.ledgerRequests().mid(before),
                 (QStringList{pageQuery(1, 0, true), pageQuery(1, 1, true), pageQuery(1, 2, true)}));
        // The tax column makes nine of the eight and takes section 7.
        QCOMPARE(w.model()->columnCount(), 9);
        QCOMPARE(w.model()->headerData(7, Qt::Horizontal).toString(), u"Sales tax"_s);
        QCOMPARE(w.cell(1, LedgerColumn::salesTax), u"—"_s);
        QVERIFY(w.shows(u"ledger-sales-tax-note"_s));
        QCOMPARE(w.text(u"ledger-sales-tax-note"_s), u"Sales tax is the document’s total on each posting. A "
                                                     u"document may appear more than once; do not "
                                                     "sum this column."_s);
        QCOMPARE(w.table()->horizontalHeader()->sectionSize(7), 110);
    }

    void accountsPaneFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        // The two widths lie on either side of the switch: 719 still stacks the accounts above the
        // ledger, 720 is the first width that puts them beside it.
        QTest::newRow("719: above") << 719 << false;
        QTest::newRow("720: beside") << 720 << true;
    }

    void accountsPaneFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, beside);
        LedgerWindow w;
        QVERIFY(w.opened(width));
        QCOMPARE(w.page->width(), width);
        QWidget* sidebar = w.keyed(u"ledger-sidebar"_s);
        QWidget* details = w.keyed(u"ledger-details"_s);
        // Both rectangles are brought into the page's coordinates so that their edges can be
        // compared. QRect's right() and bottom() name the last pixel inside, so a strict less-than
        // allows the panes to touch but not to overlap.
        const QRect side = QRect(sidebar->mapTo(w.page, QPoint()), sidebar->size());
        const QRect ledger = QRect(details->mapTo(w.page, QPoint()), details->size());
        if (beside) {
            QCOMPARE(side.width(), 280);
            QVERIFY(side.right() < ledger.left());
            QCOMPARE(side.top(), ledger.top());
        } else {
            QCOMPARE(side.height(), 230);
            QVERIFY(side.bottom() < ledger.top());
            QCOMPARE(side.width(), width);
        }
        // The table scrolls sideways inside the pane rather than squeezing its columns.
        QCOMPARE(w.table()->horizontalHeader()->sectionSize(3), 260);
    }

    void emptyChartOffersOnlyAReload() {
        LedgerWindow w;
        // With no accounts there is nothing to select, so no ledger request may go out and the
        // export stays disabled. Reload must remain enabled, as it is the way out of this state.
        w.ledger().accounts = 0;
        QVERIFY(w.opened());
        auto* empty = w.keyed<app::EmptyState>(u"ledger-empty"_s);
        QVERIFY(w.shows(u"ledger-empty"_s));
        QCOMPARE(empty->title(), u"No accounts available"_s);
        QCOMPARE(empty->message(), u"Quorvane has no readable accounts for this client."_s);
        QVERIFY(!w.shows(u"ledger-filters"_s));
        QVERIFY(!w.shows(u"ledger-hint"_s));
        QVERIFY(!w.keyed<QPushButton>(u"export-ledger"_s)->isEnabled());
        QVERIFY(w.named<QToolButton>(u"Reload accounts"_s)->isEnabled());
        QCOMPARE(w.text(u"ledger-no-accounts"_s), u"No accounts available"_s);
        QVERIFY(w.ledgerRequests().isEmpty());

        // Accounts appear: the reload selects the first and loads its ledger.
        w.ledger().accounts = 2;
        QTest::mouseClick(w.named<QToolButton>(u"Reload accounts"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QVERIFY(w.keyed<QAbstractButton>(u"ledger-account-1"_s)->isChecked());
        QCOMPARE(w.model()->rowCount(), 450);
    }

    void reloadThatLosesTheSelectedAccountSelectsTheFirst() {
        LedgerWindow w;
        w.ledger().accounts = 3;
        QVERIFY(w.opened());
        w.clickAccount(3);
        QVERIFY(w.idle());
        QCOMPARE(w.keys().constFirst(), u"k-3-0"_s);

        // Account 3 is selected and then vanishes from the next answer. The page has to fall back
        // to account 1 and load its ledger, or it would go on showing rows of an account no longer
        // listed.
        w.ledger().accounts = 2;
        const qsizetype before = w.ledgerRequests().size();
        QTest::mouseClick(w.named<QToolButton>(u"Reload accounts"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QVERIFY(!w.keyed(u"ledger-account-3"_s));
        QVERIFY(w.keyed<QAbstractButton>(u"ledger-account-1"_s)->isChecked());
        QCOMPARE(w.ledgerRequests().mid(before).constFirst(), pageQuery(1, 0));
        QCOMPARE(w.keys().constFirst(), u"k-1-0"_s);

        // A reload that keeps it keeps it.
        w.clickAccount(2);
        QVERIFY(w.idle());
        QTest::mouseClick(w.named<QToolButton>(u"Reload accounts"_s), Qt::LeftButton);
        QVERIFY(w.idle());
        QVERIFY(w.keyed<QAbstractButton>(u"ledger-account-2"_s)->isChecked());
    }

    // A load that replaces an account reload leaves nothing spinning.
    void applyDuringAnAccountReload() {
        LedgerWindow w;
        QVERIFY(w.opened());
        const QByteArray accounts =
            app::json_text::write(QCborArray{w.f.accounting.account(1), w.f.accounting.account(2)});
        FakeAnswer late = FakeAnswer::json(200, accounts);
        // The late answer keeps the account reload open long enough for Apply to be clicked in the
        // middle of it.
        late.delay = std::chrono::milliseconds(300);
        w.f.accounting.http.enqueue("GET", u"/api/GeneralLedger/Accounts"_s, late);
        QTest::mouseClick(w.named<QToolButton>(u"Reload accounts"_s), Qt::LeftButton);
        // Read without waiting, so the notice must be up by the time the click returns.
        QCOMPARE(w.notice(), QStringList{u"Loading accounts…"_s});
        w.click(u"run-ledger"_s);
        QVERIFY(w.idle());
        // Waits past the 300 ms of the late account answer, so that any effect it might still have
        // would show in the checks below.
        QTest::qWait(400);
        QVERIFY(w.named<QToolButton>(u"Reload accounts"_s)->isEnabled());
        QVERIFY(w.shows(u"ledger-accounts"_s));
        QVERIFY(w.notice().isEmpty());
        QCOMPARE(w.model()->rowCount(), 450);
    }

    void searchRefiltersTheAccounts() {
        LedgerWindow w;
        w.ledger().accounts = 3;
        w.ledger().inactive = {2};
        QVERIFY(w.opened());
        QCOMPARE(w.text(u"ledger-account-count"_s), u"3 accounts"_s);
        QVERIFY(!w.shows(u"ledger-no-accounts"_s));
        auto* search = w.keyed<QLineEdit>(u"ledger-account-search"_s);
        const qsizetype before = w.f.accounting.http.requests().size();
        // The spaces around the words and the capitals must not matter: this still finds "2000 ·
        // Account 2" and nothing else.
        QTest::keyClicks(search, u" ACCOUNT 2 "_s);
        QVERIFY(w.shows(u"ledger-account-2"_s));
        QVERIFY(!w.shows(u"ledger-account-1"_s));
        QVERIFY(!w.shows(u"ledger-account-3"_s));
        QCOMPARE(w.text(u"ledger-account-count"_s), u"1 accounts"_s);
        QCOMPARE(w.named<QAbstractButton>(u"2000 · Account 2"_s)->accessibleDescription(),
                 u"Bank · Inactive"_s);
        // Type and master type match too; typing loads nothing.
        search->clear();
        // The accounts' labels do not contain this word, so the matches come from their type.
        QTest::keyClicks(search, u"asset"_s);
        QVERIFY(w.shows(u"ledger-account-1"_s) && w.shows(u"ledger-account-3"_s));
        QCOMPARE(w.f.accounting.http.requests().size(), before);
        // Typed behind "asset" without clearing, so the search is now for "assetzzz", which
        // matches nothing.
        QTest::keyClicks(search, u"zzz"_s);
        QVERIFY(!w.shows(u"ledger-accounts"_s));
        QCOMPARE(w.text(u"ledger-no-accounts"_s), u"No matching accounts"_s);
        QTest::mouseClick(w.named<QToolButton>(u"Clear account search"_s), Qt::LeftButton);
        QCOMPARE(search->text(), QString());
        QVERIFY(w.shows(u"ledger-account-1"_s) && w.shows(u"ledger-account-2"_s));
        QVERIFY(!w.shows(u"ledger-clear-search"_s));
    }

    void exportsEveryAccountInto() {
        LedgerWindow w;
        w.ledger().accounts = 3;
        w.ledger().inactive = {2};
        // 250 postings and the opening row make 251 rows, hence two pages of 200 and 51 for each
        // account.
        w.ledger().rowsPerAccount = 250;
        QVERIFY(w.opened());
        // The search hides two accounts; the export takes them all the same.
        QTest::keyClicks(w.keyed<QLineEdit>(u"ledger-account-search"_s), u"3000"_s);
        QStringList captions;
        // Starts true and falls for good at the first request that finds a control enabled. It
        // would also stay true if the probe never ran; the six captions compared below rule that
        // out.
        bool locked = true;
        w.onRequest([&](const testing::RecordedRequest& request) {
            if (request.path != ledgerPath)
                return;
            captions << w.notice().constLast();
            locked = locked && !w.named<QPushButton>(u"From: Jan 1, 2024"_s)->isEnabled() &&
                     !w.named<QPushButton>(u"To: Jan 20, 2024"_s)->isEnabled() &&
                     !w.keyed<QCheckBox>(u"ledger-sales-tax"_s)->isEnabled() &&
                     !w.named<QToolButton>(u"Reload accounts"_s)->isEnabled() &&
                     w.keyed<QPushButton>(u"export-ledger"_s)->text() == u"Exporting…"_s &&
                     !w.keyed<QPushButton>(u"export-ledger"_s)->isEnabled();
        });
        const QString path = w.folder.filePath(u"ledger.csv"_s);
        // The answer is set before the click, because the save dialog is asked during the export
        // and has to find it ready.
        w.dialogs().answerPath(path);
        QTest::mouseClick(w.named<QPushButton>(u"Export General Ledger"_s), Qt::LeftButton);
        QVERIFY(w.idle());

        QVERIFY(locked);
        QCOMPARE(captions,
                 (QStringList{
                     u"Exporting account 1 of 3: 1000 · Account 1 — loading page 1…"_s,
                     u"Exporting account 1 of 3: 1000 · Account 1 — 1 of 2 pages loaded…"_s,
                     u"Exporting account 2 of 3: 2000 · Account 2 (Inactive) — loading page 1…"_s,
                     u"Exporting account 2 of 3: 2000 · Account 2 (Inactive) — 1 of 2 pages loaded…"_s,
                     u"Exporting account 3 of 3: 3000 · Account 3 — loading page 1…"_s,
                     u"Exporting account 3 of 3: 3000 · Account 3 — 1 of 2 pages loaded…"_s,
                 }));
        QCOMPARE(w.dialogs().requests.size(), 1);
        QCOMPARE(w.dialogs().requests.constFirst().options.suggestedName,
                 u"c1_General_Ledger_All_Accounts_2024-01-01_2024-01-20.csv"_s);
        QCOMPARE(w.dialogs().requests.constFirst().options.title, u"Export CSV"_s);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"Account ID\""));
        const QStringList lines = QString::fromUtf8(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts);
        // One header line and three blocks of 251 make 754 lines. The split drops the empty part
        // after the last line break.
        QCOMPARE(lines.size(), 1 + 3 * 251);
        for (int account = 1; account <= 3; ++account) {
            // Account n fills the lines from 1 + (n - 1) * 251 to n * 251, so account 2 runs from
            // 252 to 502. The opening row leads its block and "Row 250" ends it.
            const QString first = lines.at(1 + (account - 1) * 251);
            const QString last = lines.at(account * 251);
            QVERIFY2(first.startsWith(QString::number(account) + u",\""_s), qPrintable(first));
            QVERIFY2(first.contains(u"\"Opening\""_s), qPrintable(first));
            QVERIFY2(last.contains(u"\"Row 250\""_s), qPrintable(last));
            // Only account 2 was made inactive, so only its rows may carry the Yes.
            QCOMPARE(first.contains(u",\"Yes\","_s), account == 2);
        }
        QVERIFY(!w.shows(u"ledger-export-error"_s));
        QVERIFY(w.notice().isEmpty());
        QVERIFY(w.named<QToolButton>(u"Reload accounts"_s)->isEnabled());
    }

    // The client's key comes from the service: in the offered name it loses what no file name may
    // hold.
    void exportNameFromAnUnsafeKey() {
        LedgerWindow w(u"a:b*c|d?\"e"_s);
        w.ledger().accounts = 1;
        QVERIFY(w.opened());
        // The dialog's request is recorded even when it is cancelled, so the offered name can be
        // checked without writing a file.
        w.dialogs().answerCancel();
        w.click(u"export-ledger"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.dialogs().requests.size(), 1);
        // Each forbidden character becomes a hyphen of its own and neighbours are not merged: the
        // question mark and the quotation mark before the e give two.
        QCOMPARE(w.dialogs().requests.constFirst().options.suggestedName,
                 u"a-b-c-d--e_General_Ledger_All_Accounts_2024-01-01_2024-01-20.csv"_s);
    }

    void exportEndsWithoutSaving_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        // Both errors consist of the same opening sentence and the reason. A cancelled save has no
        // message, since the user chose it.
        QTest::newRow("a page check fails") << u"fault"_s
                                            << u"Unable to export the complete general ledger. The ledger "
                                               u"changed or returned an incomplete page. "
                                               "Please try again."_s;
        QTest::newRow("the save fails") << u"save"_s
                                        << u"Unable to export the complete general ledger. Unable to save "
                                           u"the file. Choose another location and "
                                           "try again."_s;
        QTest::newRow("the save is cancelled") << u"cancel"_s << QString();
    }

    void exportEndsWithoutSaving() {
        QFETCH(QString, how);
        QFETCH(QString, error);
        LedgerWindow w;
        w.ledger().rowsPerAccount = 250;
        QVERIFY(w.opened());
        // Scripted after the window has opened, so the ledger on screen loads whole and the fault
        // hits the export alone. The 251 rows make two pages, so the faulty page index 1 is really
        // requested.
        if (how == u"fault"_s) {
            w.ledger().fault = Fault::changedTotals;
            w.ledger().faultPage = 1;
        } else if (how == u"save"_s) {
            w.dialogs().answerFailure();
        } else {
            w.dialogs().answerCancel();
        }
        w.click(u"export-ledger"_s);
        QVERIFY(w.idle());
        // A failed page check means that no dialog was shown: the export asks where to save only
        // after its pages have been read.
        QCOMPARE(w.dialogs().requests.size(), how == u"fault"_s ? 0 : 1);
        QCOMPARE(w.shows(u"ledger-export-error"_s), !error.isEmpty());
        QCOMPARE(w.text(u"ledger-export-error"_s), error);
        QVERIFY(w.keyed<QPushButton>(u"export-ledger"_s)->isEnabled());
        QCOMPARE(w.keyed<QPushButton>(u"export-ledger"_s)->text(), u"Export General Ledger"_s);
        // The ledger on screen is untouched.
        QCOMPARE(w.model()->rowCount(), 251);
        QVERIFY(!w.shows(u"ledger-failure"_s));
        if (error.isEmpty())
            return;
        // Selecting another account clears the export's error.
        w.ledger().fault = Fault::none;
        w.clickAccount(2);
        QVERIFY(!w.shows(u"ledger-export-error"_s));
        QVERIFY(w.idle());
    }

    void closingThePageEndsTheExportSilently() {
        LedgerWindow w;
        QVERIFY(w.opened());
        w.ledger().delay = [](qint64, qint64) {
            return std::chrono::milliseconds(150);
        };
        const qsizetype before = w.ledgerRequests().size();
        w.click(u"export-ledger"_s);
        // The export's first page has been requested and its answer is 150 ms away, so the page is
        // deleted with a request outstanding.
        QVERIFY(QTest::qWaitFor([&] { return w.ledgerRequests().size() == before + 1; }));
        delete w.page;
        // The late page arrives and is dropped; nothing asks where to save.
        QTest::qWait(300);
        QCOMPARE(w.ledgerRequests().size(), before + 1);
        QVERIFY(w.dialogs().requests.isEmpty());
    }

    void everyControlHasAName() {
        LedgerWindow w;
        QVERIFY(w.opened());
        for (const QString& name :
             {u"Reload accounts"_s, u"Search accounts"_s, u"Accounts"_s, u"1000 · Account 1"_s,
              u"2000 · Account 2"_s, u"Export General Ledger"_s, u"From: Jan 1, 2024"_s,
              u"To: Jan 20, 2024"_s, u"Sales tax"_s, u"Apply"_s, u"Ledger rows"_s})
            QVERIFY2(w.named(name), qPrintable(name));
        QTest::keyClicks(w.keyed<QLineEdit>(u"ledger-account-search"_s), u"1"_s);
        QVERIFY(w.named<QToolButton>(u"Clear account search"_s)->isVisible());
        // The same widget must be found by object name and by accessible name, which shows that
        // the name sits on the control itself and not on a wrapper or a neighbour.
        QCOMPARE(w.keyed(u"ledger-accounts"_s), w.named<QScrollArea>(u"Accounts"_s));
        QCOMPARE(w.keyed(u"run-ledger"_s), w.named(u"Apply"_s));
        QCOMPARE(w.keyed(u"export-ledger"_s), w.named(u"Export General Ledger"_s));
        QCOMPARE(testing::unnamedControls(w.root()), QStringList());

        // Assistive tools read a header cell's sort icon as its description.
        const auto debitHeader = [&w]() -> QString {
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.table());
            for (int i = 0; i < table->childCount(); ++i) {
                QAccessibleInterface* cell = table->child(i);
                if (cell->role() == QAccessible::ColumnHeader && cell->text(QAccessible::Name) == u"Debit"_s)
                    return cell->text(QAccessible::Description);
            }
            return {};
        };
        QCOMPARE(debitHeader(), u"Sort"_s);
        w.clickHeader(LedgerColumn::debit);
        QCOMPARE(debitHeader(), u"Sorted ascending"_s);
    }
};

// The test class is declared in a source file and not in a header, so the code moc generates for
// it has to be included here, after the class.
QTEST_MAIN(GeneralLedgerPageTest)
#include "tst_general_ledger_page.moc"
