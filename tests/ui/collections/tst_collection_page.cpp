/*
 * Tests a page that lists clients, works, tasks or invoices, and separately the index that turns
 * their JSON into comparable values. Page tests build a Page, which puts records into a
 * controller, shows a real window over it and logs what the page's callbacks report; the test then
 * drives the widgets and reads titles, labels and sizes back. Index tests skip the window: they
 * hold lists in a controller and compare the entries read from it. The tests build their own
 * fixtures, so records do not pass from one to the next, and the one that changes the process's
 * time zone puts it back. The expected days and texts rely on the pinned clock and on local dates.
 */
#include <ctime>

#include <QAction>
#include <QApplication>
#include <QCborStreamWriter>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "core/json_text.h"
#include "state/app_services.h"
#include "state/practice_index.h"
#include "support/accessibility.h"
#include "support/clock_pin.h"
#include "support/practice_fixture.h"
#include "ui/components/circle_action.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/search_input.h"
#include "ui/components/surface_card.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/collections/card_grid.h"
#include "ui/workspace/collections/client_outstanding.h"
#include "ui/workspace/collections/collection_page.h"
#include "ui/workspace/collections/record_cards.h"
#include "ui/workspace/collections/record_table.h"

using namespace Qt::StringLiterals;
using app::CardGrid;
using app::CollectionPage;
using app::PracticeRecord;
using app::RecordKind;
using testing::clientJson;
using testing::clientRef;
using testing::Held;
using testing::invoiceJson;
using testing::PracticeFixture;
using testing::taskJson;
using testing::workJson;

// Lets a RecordKind travel through the test data tables, whose cells are stored as QVariant and
// read back by QFETCH.
Q_DECLARE_METATYPE(app::RecordKind)

namespace {

// A page in a window over a controller holding the given records; the clock reads 9 March 2026, noon.
struct Page {
    // `key` is the filter key the page starts with; leaving it out is not the same as passing a
    // text the page does not know, as the filter key tests show.
    explicit Page(RecordKind kind, const Held& held = {}, std::optional<QString> key = std::nullopt,
                  int width = 1100) {
        // The records go in before the page is built, so its first layout already has them. Tests
        // that need a later change call hold again on the same controller.
        testing::hold(*practice.controller, held);
        app::CollectionPageActions actions;
        // The callbacks capture this Page's address and append to its members, so a Page has to
        // stay where it was constructed.
        actions.onOpen = [this](const PracticeRecord& record) {
            opened << record.title();
        };
        actions.onCreate = [this] {
            ++created;
        };
        // Only a client page gets the tab action. For the other kinds it stays unset.
        if (kind == RecordKind::client)
            actions.onOpenClientTab = [this](const PracticeRecord& record) {
                tabs << record.title();
            };
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the page takes the window's whole width, so the widths given to the
        // window reach the page undiminished.
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the page's Qt parent and deletes it; `page` is a plain pointer that must
        // not be deleted here.
        page = new CollectionPage(kind, practice.controller.get(), actions, key, {}, &window);
        layout->addWidget(page);
        window.resize(width, 900);
        window.show();
        // isVisible() is true only when the ancestors are shown too, so the visibility checks in
        // the tests depend on the window being up first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Reads the rows in the order the page lists them, after filter, search and sort, so one
    // comparison checks both which records are there and their order.
    QStringList titles() const {
        QStringList out;
        for (const PracticeRecord& record : page->rows())
            out << record.title();
        return out;
    }
    // Resizes the window until the toolbar has this width.
    void toolbarWidth(int width) {
        // Each pass moves the window by what the toolbar still lacks: with a window of 1100, a
        // toolbar of 1040 and 700 wanted, the window becomes 1100 + 700 - 1040 = 760. The space
        // around the toolbar may itself vary with the width, hence up to four passes, with the
        // events processed so that the new layout is in place before the next measurement.
        for (int i = 0; i < 4 && page->toolbar()->width() != width; ++i) {
            window.resize(window.width() + width - page->toolbar()->width(), 900);
            QCoreApplication::processEvents();
        }
        QCOMPARE(page->toolbar()->width(), width);
    }

    // The order of these members matters. The clock pin is initialised from `practice`, so it must
    // come after it; and since members are destroyed in reverse, the window and the page inside it
    // go before the pin and the controller they were built on.
    PracticeFixture practice;
    testing::ClockPin clock{practice.auth->services().clock, QDateTime(QDate(2026, 3, 9), QTime(12, 0))};
    QWidget window;
    CollectionPage* page = nullptr;
    QStringList opened;
    QStringList tabs;
    int created = 0;
};

// Gives local time with no zone suffix, such as 2026-03-09T23:59:00, so the text names the same
// day in whatever zone the tests run. An invalid time, which `{}` passes, becomes midnight.
QString isoAt(QDate date, QTime time) {
    return QDateTime(date, time).toString(Qt::ISODate);
}

// A map with these members in this order, a repeated key kept (QCborMap::insert would replace it).
QCborMap membersInOrder(const QList<std::pair<QString, QCborValue>>& members) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The length is written up front, so exactly this many pairs must follow for the bytes to be a
    // well-formed map.
    writer.startMap(members.size());
    for (const auto& [key, value] : members) {
        writer.append(key);
        value.toCbor(writer);
    }
    writer.endMap();
    // Decoding takes the pairs as they come, without looking for an earlier equal key, which is
    // how the repeats survive. The index test checks the member count again once the map has been
    // through the controller.
    return QCborValue::fromCbor(bytes).toMap();
}

// An invoice or client holds its currency as a nested map, not as a bare code; a data row below
// passes a bare code on purpose.
QCborMap currencyOf(const QString& code) {
    QCborMap map;
    map.insert(u"CurrencyName"_s, code);
    return map;
}

// An invoice and a task with everything the index reads; `n` picks the values, so two records of
// one `n` read alike.
QCborMap indexedInvoice(int n) {
    // For n = 1 this gives a Draft in CAD numbered 101, due 10.5 of 20.25 with 3 received, dated
    // 10 January and due 6 February 2026. `n` must not be negative, since n % 5 is used as a list
    // position.
    const QStringList statuses{u"Sent"_s, u"Draft"_s, u"Paid"_s, u"Overdue"_s, u"Sent"_s};
    const QStringList codes{u"USD"_s, u"CAD"_s, u"EUR"_s, u"GBP"_s, u"JPY"_s};
    QCborMap map;
    map.insert(u"Oid"_s, n);
    map.insert(u"InvoiceNo"_s, 100 + n);
    map.insert(u"Status"_s, statuses.at(n % 5));
    map.insert(u"Currency"_s, currencyOf(codes.at(n % 5)));
    map.insert(u"DueAmount"_s, 10.5 * n);
    map.insert(u"GrandTotal"_s, 20.25 * n);
    map.insert(u"ReceivedPayment"_s, 3.0 * n);
    map.insert(u"Date"_s, isoAt(QDate(2026, 1, 1).addDays(n * 9), QTime(8, 0)));
    map.insert(u"DueDate"_s, isoAt(QDate(2026, 2, 1).addDays(n * 5), QTime(17, 0)));
    return map;
}

QCborMap indexedTask(int n) {
    const QStringList statuses{u"Planned"_s, u"Waiting"_s, u"Cancelled"_s, u"InProgress"_s, u"Planned"_s};
    QCborMap map = taskJson(u"t"_s + QString::number(n), u"Task "_s + QString::number(n), statuses.at(n % 5),
                            isoAt(QDate(2026, 3, 1).addDays(n), QTime(9, 0)));
    // Task 2 alone is flagged complete, and its status is Cancelled, so the flag and the status
    // disagree. Its changed form is built from 9 and loses the flag.
    map.insert(u"IsCompleted"_s, n == 2);
    return map;
}

// Record n with every value the index reads another.
QCborMap changedInvoice(int n) {
    // Seven moves the status and currency two places on in their lists of five, which makes both
    // differ for any n. A shift of one place would not do: positions 4 and 0 are both Sent. Record
    // 2 becomes invoice 9's values, Sent in JPY with number 109 instead of Paid in EUR with 102.
    QCborMap map = indexedInvoice(n + 7);
    // The identity is put back, so this is the same record with new contents and not another
    // record.
    map.insert(u"Oid"_s, n);
    return map;
}

QCborMap changedTask(int n) {
    // The same shift of seven as for invoices, with the original identity restored: changed task 2
    // is titled Task 9 but keeps the Oid t2.
    QCborMap map = indexedTask(n + 7);
    map.insert(u"Oid"_s, QString(u"t"_s + QString::number(n)));
    return map;
}

// The values an index entry holds, as text, so two entries compare in one go: what every reader
// gets, and the texts or the amounts where they were asked for.
QString entryText(const app::PracticeIndex::Entry& entry, bool amounts) {
    // The record's whole JSON comes first, so an entry that carries right values but points at an
    // outdated record still compares unequal.
    QStringList values{QString::fromUtf8(app::json_text::write(entry.record.json())),
                       QString::number(entry.dueKey),
                       entry.dueDay ? entry.dueDay->toString(Qt::ISODate) : u"-"_s,
                       QString::number(int(entry.open)) + QString::number(int(entry.complete)),
                       entry.status,
                       QString::number(entry.statusSlot)};
    // The index hands out search texts and amounts through two different calls, so a line holds
    // just the half its caller asked for, beside the values common to both.
    if (amounts)
        values << entry.currency << QString::number(entry.currencySlot)
               << (entry.issueDay ? entry.issueDay->toString(Qt::ISODate) : u"-"_s)
               << QString::number(entry.dueAmount) << QString::number(entry.grandTotal)
               << QString::number(entry.receivedPayment);
    else
        values << entry.searchText << entry.titleKey;
    return values.join(u" | "_s);
}

// What an index over the controller reads for the kind: every entry and the kind's names, the
// amounts asked for first or last.
QStringList indexText(app::PracticeController& controller, RecordKind kind, bool amountsFirst = false) {
    // The index belongs to the controller passed in, so calling this again after hold reads the
    // same index over the new list.
    app::PracticeIndex& index = app::PracticeIndex::of(controller);
    QStringList out;
    // Kept as a lambda so that the amounts can be requested before or after the search texts;
    // neither request may depend on the other having come first.
    const auto amounts = [&] {
        for (const app::PracticeIndex::Entry& entry : index.withAmounts(kind))
            out << entryText(entry, true);
        out << index.currencyNames(kind).join(u',');
    };
    // The flag also changes the order of the lines returned, so two results can be compared only
    // if both were made with the same value.
    if (amountsFirst)
        amounts();
    for (const app::PracticeIndex::Entry& entry : index.searchable(kind))
        out << entryText(entry, false);
    if (!amountsFirst)
        amounts();
    out << index.statusNames(kind).join(u',');
    return out;
}

} // namespace

class CollectionPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filterKeysPickAPill_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("given");
        QTest::addColumn<int>("pill");
        // `given` says whether there is a key at all, because a table cell holding a plain QString
        // cannot express an absent optional.
        const auto row = [](const char* name, RecordKind kind, const QString& key, bool given, int pill) {
            QTest::newRow(name) << kind << key << given << pill;
        };
        // Pills are numbered from 0, which is All. The key stands for a position and not for a
        // label: "today" picks pill 2, which is Due today for tasks but Inactive for clients and
        // Draft for invoices.
        row("clients open", RecordKind::client, u"open"_s, true, 1);
        row("clients active", RecordKind::client, u"active"_s, true, 1);
        row("clients today is Inactive", RecordKind::client, u"today"_s, true, 2);
        // Pill 3 of the clients is Outstanding, which has nothing to do with completion, so this
        // key falls back to All instead of picking by position.
        row("clients completed is All", RecordKind::client, u"completed"_s, true, 0);
        row("works completed", RecordKind::work, u"completed"_s, true, 3);
        row("works today", RecordKind::work, u"today"_s, true, 2);
        row("tasks today", RecordKind::task, u"today"_s, true, 2);
        // Tasks open on pill 1 when no key is passed, whereas works, in the last row, open on 0.
        row("tasks without a key are Open", RecordKind::task, QString(), false, 1);
        row("invoices today is Draft", RecordKind::invoice, u"today"_s, true, 2);
        row("invoices completed is All", RecordKind::invoice, u"completed"_s, true, 0);
        row("invoices active", RecordKind::invoice, u"active"_s, true, 1);
        // Keys match by exact case. A key that is given but unknown leads to All, not to the Open
        // pill that tasks get without a key.
        row("capital Open is another text", RecordKind::task, u"Open"_s, true, 0);
        row("works without a key", RecordKind::work, QString(), false, 0);
    }
    void filterKeysPickAPill() {
        QFETCH(RecordKind, kind);
        QFETCH(QString, key);
        QFETCH(bool, given);
        QFETCH(int, pill);
        Page fixture(kind, {}, given ? std::optional<QString>(key) : std::nullopt);
        // The state and the pill widget are checked separately, since the list could be filtered
        // rightly while the wrong pill looks selected.
        QCOMPARE(fixture.page->state().filter, pill);
        QCOMPARE(fixture.page->pills()->selected(), pill);
    }

    void textsOfEachKind() {
        QCOMPARE(CollectionPage::title(RecordKind::client), u"Clients, connected."_s);
        QCOMPARE(CollectionPage::title(RecordKind::work), u"Work, in motion."_s);
        QCOMPARE(CollectionPage::searchHint(RecordKind::invoice), u"Search invoices"_s);
        QCOMPARE(CollectionPage::filters(RecordKind::task),
                 (QStringList{u"All tasks"_s, u"Open"_s, u"Due today"_s, u"Completed"_s}));
        // "work" reads the same for one and for many, unlike "task" and "invoices" below; zero
        // takes the plural. The last argument switches the ending to the filtered wording.
        QCOMPARE(CollectionPage::countLine(RecordKind::work, 1, false), u"1 work in your practice"_s);
        QCOMPARE(CollectionPage::countLine(RecordKind::work, 2, false), u"2 work in your practice"_s);
        QCOMPARE(CollectionPage::countLine(RecordKind::task, 1, false), u"1 task in your practice"_s);
        QCOMPARE(CollectionPage::countLine(RecordKind::invoice, 0, false), u"0 invoices in your practice"_s);
        QCOMPARE(CollectionPage::countLine(RecordKind::work, 12, true), u"12 work matching your filters"_s);
    }

    void dueTodayKeepsAnyHourOfToday() {
        Held held;
        const QDate today(2026, 3, 9);
        // The times sit on the edges of the day: 23:59 and 00:00 of 9 March are in, 23:59 of 8
        // March is out although it is one minute from the second. A completed task still counts as
        // due today, and one without a date does not.
        held.tasks = {taskJson(u"1"_s, u"Late tonight"_s, u"Planned"_s, isoAt(today, QTime(23, 59))),
                      taskJson(u"2"_s, u"Early"_s, u"Completed"_s, isoAt(today, QTime(0, 0))),
                      taskJson(u"3"_s, u"Yesterday"_s, u"Planned"_s, isoAt(today.addDays(-1), QTime(23, 59))),
                      taskJson(u"4"_s, u"Undated"_s)};
        Page fixture(RecordKind::task, held, u"today"_s);
        QCOMPARE(fixture.titles(), (QStringList{u"Late tonight"_s, u"Early"_s}));
        // The wording is the filtered one although nothing was searched: a pill other than All is
        // enough.
        QCOMPARE(fixture.page->countLabel()->text(), u"2 tasks matching your filters"_s);
    }

    void spacesOnlySearchKeepsEverythingButCountsAsFiltered() {
        Held held;
        held.works = {workJson(u"w1"_s, u"Audit"_s), workJson(u"w2"_s, u"Payroll"_s)};
        Page fixture(RecordKind::work, held);
        QCOMPARE(fixture.page->countLabel()->text(), u"2 work in your practice"_s);
        QTest::keyClicks(fixture.page->searchBox(), u"   "_s);
        // The state keeps the text as typed. Trimming happens only for matching, so three spaces
        // match everything, yet the query is not empty and the count line reports a filter.
        QCOMPARE(fixture.page->state().query, u"   "_s);
        QCOMPARE(fixture.titles().size(), 2);
        QCOMPARE(fixture.page->countLabel()->text(), u"2 work matching your filters"_s);
        // The query is matched lower-cased and trimmed.
        fixture.page->setQuery(u"  PAY "_s);
        QCOMPARE(fixture.titles(), QStringList{u"Payroll"_s});
    }

    void emptyStates() {
        Page fixture(RecordKind::invoice);
        QVERIFY(fixture.page->emptyState()->isVisible());
        QCOMPARE(fixture.page->emptyState()->title(), u"Your first invoice starts here."_s);
        QCOMPARE(fixture.page->emptyState()->message(), u"Add a invoice to bring your practice together."_s);
        QVERIFY(fixture.page->emptyAction()->isVisible());
        QCOMPARE(fixture.page->emptyAction()->text(), u"New invoice"_s);
        // The button in the empty state must reach the same onCreate callback that the page was
        // given, which the counter shows.
        fixture.page->emptyAction()->click();
        QCOMPARE(fixture.created, 1);
        // There are still no invoices, but a query is now set, so the page has to blame the
        // search: the title changes and the button for a first record goes away.
        fixture.page->setQuery(u"   "_s);
        QCOMPARE(fixture.page->emptyState()->title(), u"A little more room here."_s);
        QCOMPARE(fixture.page->emptyState()->message(),
                 u"Try another search or filter to find what you need."_s);
        QVERIFY(!fixture.page->emptyAction()->isVisible());
        QCOMPARE(fixture.page->countLabel()->text(), u"0 invoices matching your filters"_s);
    }

    void theLoadingCardShowsOnlyInTheFirstLoad() {
        Held held;
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        // A client is already held, so the loading card must win over records that could be
        // listed.
        held.loading = true;
        Page fixture(RecordKind::client, held);
        QVERIFY(fixture.page->loadingCard()->isVisible());
        QCOMPARE(fixture.page->loadingCard()->height(), 300);
        QVERIFY(!fixture.page->countLabel()->isVisible());
        held.loading = false;
        // A refresh differs from a first load: the records stay in view while it runs, and the
        // count line comes back.
        held.refreshing = true;
        testing::hold(*fixture.practice.controller, held);
        // No waiting here, so the page must have followed the controller by the time hold returns.
        QVERIFY(!fixture.page->loadingCard()->isVisible());
        QVERIFY(fixture.page->grid()->isVisible());
        QCOMPARE(fixture.page->countLabel()->text(), u"1 client in your practice"_s);
    }

    void loadFailuresShowTheirNotices() {
        Held held;
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        // The two errors surface differently on a client page: its own kind's message is shown
        // word for word, while the invoices' failure appears as a fixed sentence about balances.
        held.errors = {{RecordKind::client, u"Unable to load clients. The service is down."_s},
                       {RecordKind::invoice, u"Unable to load invoices. Please refresh."_s}};
        Page fixture(RecordKind::client, held);
        QVERIFY(fixture.page->kindNotice()->isVisible());
        QVERIFY(fixture.page->kindNotice()->isError());
        QCOMPARE(fixture.page->kindNotice()->message(), u"Unable to load clients. The service is down."_s);
        QVERIFY(fixture.page->balancesNotice()->isVisible());
        QCOMPARE(fixture.page->balancesNotice()->message(),
                 u"Outstanding balances are unavailable. Refresh invoices to try again."_s);
        QVERIFY(testing::findAccessible<QPushButton>(fixture.page->kindNotice(), u"Retry"_s)->isEnabled());
        // The held records still list.
        QCOMPARE(fixture.titles(), QStringList{u"Acme"_s});
        // The outstanding widget of a client is found by an object name ending in the client's
        // Oid, so a change to that naming breaks this lookup.
        auto* outstanding = fixture.page->findChild<app::ClientOutstanding*>(u"client-outstanding-c1"_s);
        QVERIFY(outstanding);
        // With the invoices not loaded, what the client owes is unknown, and the card has to say
        // so rather than show a zero.
        QCOMPARE(outstanding->lines(), QStringList{u"Unavailable"_s});
    }

    void clientsByHighestOwing() {
        Held held;
        // One name starts in lower case: a comparison by character code would put "alpha" after
        // "Echo", so its first place below proves that case is ignored.
        held.clients = {
            clientJson(u"c1"_s, u"Delta"_s), clientJson(u"c2"_s, u"alpha"_s), clientJson(u"c3"_s, u"Bravo"_s),
            clientJson(u"c4"_s, u"Charlie"_s, u"Active"_s, u"USD"_s), clientJson(u"c5"_s, u"Echo"_s)};
        // In USD, Echo owes 250 and Delta and Bravo 100 each. The largest amount, 900, is alpha's
        // but in CAD, and Charlie's 500 is a draft in EUR, so neither may count in a USD order.
        held.invoices = {invoiceJson(u"1"_s, clientRef(u"c1"_s, u"Delta"_s), 100, u"Sent"_s, u"USD"_s),
                         invoiceJson(u"2"_s, clientRef(u"c3"_s, u"Bravo"_s), 100, u"Sent"_s, u"USD"_s),
                         invoiceJson(u"3"_s, clientRef(u"c5"_s, u"Echo"_s), 250, u"Sent"_s, u"USD"_s),
                         invoiceJson(u"4"_s, clientRef(u"c2"_s, u"alpha"_s), 900, u"Sent"_s, u"CAD"_s),
                         invoiceJson(u"5"_s, clientRef(u"c4"_s, u"Charlie"_s), 500, u"Draft"_s, u"EUR"_s)};
        Page fixture(RecordKind::client, held);
        QCOMPARE(fixture.titles(),
                 (QStringList{u"alpha"_s, u"Bravo"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s}));
        QCOMPARE(fixture.page->clientSort()->text(), u"Sort: Name"_s);
        fixture.page->clientSort()->click();
        // The click must return with the menu still open; a menu that ran its own blocking loop
        // would keep the test from reaching this line.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        // Currencies of clients and invoices, drafts included; a client without one counts as CAD.
        QCOMPARE(entries, (QStringList{u"Name (A–Z)"_s, u"Highest outstanding (CAD)"_s,
                                       u"Highest outstanding (EUR)"_s, u"Highest outstanding (USD)"_s}));
        QVERIFY(menu->actions().first()->isChecked());
        // The currencies are listed alphabetically, which makes USD the last entry. Triggering an
        // action from code does not close the popup, hence the explicit close.
        menu->actions().last()->trigger();
        menu->close();
        QCOMPARE(fixture.page->clientSort()->text(), u"Highest owing · USD"_s);
        // Equal amounts and no USD balance at all follow in name order.
        QCOMPARE(fixture.titles(),
                 (QStringList{u"Echo"_s, u"Bravo"_s, u"Delta"_s, u"alpha"_s, u"Charlie"_s}));
        // The Outstanding pill drops a client whose only owing invoice is a draft.
        fixture.page->setFilter(3);
        // The pill looks at any currency, so alpha stays for its CAD balance although the USD sort
        // still places it last. Charlie drops out because a draft is not owed.
        QCOMPARE(fixture.titles(), (QStringList{u"Echo"_s, u"Bravo"_s, u"Delta"_s, u"alpha"_s}));
    }

    void currencySortIsOffWhileInvoicesFailed() {
        Held held;
        held.clients = {clientJson(u"c1"_s, u"Acme"_s)};
        held.errors = {{RecordKind::invoice, u"Unable to load invoices. Please refresh."_s}};
        Page fixture(RecordKind::client, held);
        fixture.page->clientSort()->click();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QVERIFY(menu->actions().at(0)->isEnabled());
        // The client still brings in a currency entry, so it is listed but cannot be chosen:
        // without invoices there are no balances to order by.
        QVERIFY(!menu->actions().at(1)->isEnabled());
        menu->close();
    }

    void worksByDueDateOpenFirst() {
        Held held;
        const QDate today(2026, 3, 9);
        // "Done early" is due 28 February, before all the others, and must still come after the
        // open works.
        held.works = {workJson(u"w1"_s, u"Done early"_s, u"Completed"_s, isoAt(today.addDays(-9), {})),
                      workJson(u"w2"_s, u"Undated open"_s, u"InProgress"_s),
                      workJson(u"w3"_s, u"Later"_s, u"ReadyToStart"_s, isoAt(today.addDays(5), {})),
                      workJson(u"w4"_s, u"Sooner"_s, u"InProgress"_s, isoAt(today.addDays(1), {})),
                      workJson(u"w5"_s, u"Done undated"_s, u"Completed"_s)};
        Page fixture(RecordKind::work, held);
        // Completion is compared first, then the date, with undated works at the end of their own
        // group: Undated open follows Later but precedes Done early.
        QCOMPARE(fixture.titles(), (QStringList{u"Sooner"_s, u"Later"_s, u"Undated open"_s, u"Done early"_s,
                                                u"Done undated"_s}));
        // The tooltip names the order that a click will bring, not the current one, so it flips
        // with each click.
        QCOMPARE(fixture.page->sortButton()->toolTip(), u"Sort by name"_s);
        fixture.page->sortButton()->click();
        QCOMPARE(fixture.page->sortButton()->toolTip(), u"Sort by due date"_s);
        // By name, completion and dates no longer play a part, and the finished works mix with the
        // open ones.
        QCOMPARE(fixture.titles(), (QStringList{u"Done early"_s, u"Done undated"_s, u"Later"_s, u"Sooner"_s,
                                                u"Undated open"_s}));
    }

    // The index keeps what the record's own readers read: the first of a repeated key, and their
    // defaults for missing members.
    void theIndexReadsWhatTheRecordReads_data() {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<QCborMap>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("dueAmount");
        const QString march10 = isoAt(QDate(2026, 3, 10), QTime(9, 0));
        const QString march20 = isoAt(QDate(2026, 3, 20), QTime(9, 0));
        // The second values are valid as well, so taking the last of a repeated key would show at
        // once as Cancelled, complete and 20 March.
        QTest::newRow("task, repeated keys") << RecordKind::task
                                             << membersInOrder({{u"Oid"_s, u"t1"_s},
                                                                {u"IsCompleted"_s, false},
                                                                {u"Status"_s, u"Waiting"_s},
                                                                {u"DueDate"_s, march10},
                                                                {u"IsCompleted"_s, true},
                                                                {u"Status"_s, u"Cancelled"_s},
                                                                {u"DueDate"_s, march20}})
                                             << u"Waiting"_s << QDate(2026, 3, 10) << QString() << 0.0;
        // A true IsCompleted makes a task Completed whatever its Status says; the later false must
        // not undo that.
        QTest::newRow("task, completed first")
            << RecordKind::task
            << membersInOrder({{u"IsCompleted"_s, true}, {u"Status"_s, 2}, {u"IsCompleted"_s, false}})
            << u"Completed"_s << QDate() << QString() << 0.0;
        // For a work the flag is ignored and the status alone decides. The first DueDate yields no
        // day, and the reader must not go on to the good date behind it.
        QTest::newRow("work, IsCompleted is no work's") << RecordKind::work
                                                        << membersInOrder({{u"IsCompleted"_s, true},
                                                                           {u"Status"_s, 1},
                                                                           {u"DueDate"_s, u""_s},
                                                                           {u"DueDate"_s, march10}})
                                                        << u"InProgress"_s << QDate() << QString() << 0.0;
        // Covers lenient reading along with repeats: "Enum.Sent" counts as Sent, and the text "
        // 12.5 " as the number 12.5. The first due date wins although it is the later day.
        QTest::newRow("invoice, repeated keys") << RecordKind::invoice
                                                << membersInOrder({{u"Status"_s, u"Enum.Sent"_s},
                                                                   {u"Currency"_s, currencyOf(u"USD"_s)},
                                                                   {u"DueAmount"_s, u" 12.5 "_s},
                                                                   {u"Status"_s, u"Draft"_s},
                                                                   {u"DueAmount"_s, 99},
                                                                   {u"Currency"_s, currencyOf(u"EUR"_s)},
                                                                   {u"DueDate"_s, march20},
                                                                   {u"DueDate"_s, march10}})
                                                << u"Sent"_s << QDate(2026, 3, 20) << u"USD"_s << 12.5;
        // An invoice without a status is a Draft, and a currency that is null gives CAD.
        QTest::newRow("invoice, members missing")
            << RecordKind::invoice << membersInOrder({{u"Oid"_s, 7}, {u"Currency"_s, QCborValue()}})
            << u"Draft"_s << QDate() << u"CAD"_s << 0.0;
        QTest::newRow("client, members missing")
            << RecordKind::client << membersInOrder({{u"Oid"_s, u"c1"_s}, {u"Currency"_s, currencyOf({})}})
            << u"Active"_s << QDate() << u"CAD"_s << 0.0;
        // The first Currency is a text where a map is expected, so it yields the default CAD, and
        // the proper map after it is not consulted. Status 1 is Inactive here but InProgress for
        // the work above: status numbers are read per kind.
        QTest::newRow("client, repeated currency")
            << RecordKind::client
            << membersInOrder(
                   {{u"Currency"_s, u"GBP"_s}, {u"Status"_s, 1}, {u"Currency"_s, currencyOf(u"GBP"_s)}})
            << u"Inactive"_s << QDate() << u"CAD"_s << 0.0;
    }

    void theIndexReadsWhatTheRecordReads() {
        QFETCH(RecordKind, kind);
        QFETCH(QCborMap, json);
        QFETCH(QString, status);
        QFETCH(QDate, due);
        QFETCH(QString, currency);
        QFETCH(double, dueAmount);
        PracticeFixture practice;
        Held held;
        // The kind's numeric value indexes this array, so the lists must stand in the order of the
        // RecordKind enumerators; adding or moving a kind means changing it here too.
        QList<QCborMap>* lists[] = {&held.clients, &held.works, &held.tasks, &held.invoices};
        *lists[int(kind)] = {json};
        testing::hold(*practice.controller, held);
        const auto& entries = app::PracticeIndex::of(*practice.controller).withAmounts(kind);
        QCOMPARE(entries.size(), qsizetype(1));
        const app::PracticeIndex::Entry& entry = entries.first();
        // The repeated keys reached the controller.
        QCOMPARE(entry.record.json().size(), json.size());
        QCOMPARE(entry.status, status);
        QCOMPARE(entry.record.status(), status);
        // An entry without a due day compares as a null QDate, which is what the data rows use for
        // "none".
        QCOMPARE(entry.dueDay.value_or(QDate()), due);
        // The value is checked in the entry and again through the record's own reader, so the two
        // ways of reading cannot drift apart. Clients are left out of the due date comparison.
        if (kind != RecordKind::client)
            QCOMPARE(entry.record.dueDate() ? entry.record.dueDate()->date() : QDate(), due);
        QCOMPARE(entry.currency, currency);
        // Rows for works and tasks expect an empty currency in the entry, and the record's own
        // currency reader is not asked for them.
        if (!currency.isEmpty())
            QCOMPARE(entry.record.currency(), currency);
        QCOMPARE(entry.dueAmount, dueAmount);
        QCOMPARE(entry.record.number(u"DueAmount"_s), kind == RecordKind::invoice ? dueAmount : 0.0);
    }

    // After a list changes, the index reads as one built afresh over the new list: a record still on
    // the tree held before is not read again, whatever its new place.
    void theIndexFollowsAChangedList_data() {
        QTest::addColumn<QList<int>>("next");
        // Positions in the first list; -1 - i is record i changed (a new tree, every value another).
        QTest::newRow("kept") << QList<int>{0, 1, 2, 3, 4};
        // -3 stands for record 2, since -1 - (-3) = 2; the offset of one is what lets record 0 be
        // written as changed, as -1.
        QTest::newRow("one changed") << QList<int>{0, 1, -3, 3, 4};
        QTest::newRow("all changed") << QList<int>{-1, -2, -3, -4, -5};
        QTest::newRow("first moved last") << QList<int>{1, 2, 3, 4, 0};
        QTest::newRow("last moved first") << QList<int>{4, 0, 1, 2, 3};
        QTest::newRow("reversed") << QList<int>{4, 3, 2, 1, 0};
        // -9 is record 8 in changed form, which the first list did not hold, so it is truly new;
        // record 1 is missing.
        QTest::newRow("added in front, one removed") << QList<int>{-9, 0, 2, 3, 4};
        // Both places must get a full entry, so an index that hands over an old entry to its first
        // match cannot leave the second one empty.
        QTest::newRow("one tree twice") << QList<int>{0, 0, 1};
        QTest::newRow("emptied") << QList<int>{};
    }
    void theIndexFollowsAChangedList() {
        QFETCH(QList<int>, next);
        QList<QCborMap> invoices;
        QList<QCborMap> tasks;
        for (int n = 0; n < 10; ++n) {
            invoices << indexedInvoice(n);
            tasks << indexedTask(n);
        }
        // The same map each time a position comes: the very tree held.
        const auto lists = [&](const QList<int>& positions) {
            Held held;
            for (int at : positions) {
                // Unchanged positions copy a stored map, and QCborMap shares its data between
                // copies. Changed ones are built anew on each call and so share nothing with the
                // list held before.
                held.invoices << (at >= 0 ? invoices.at(at) : changedInvoice(-1 - at));
                held.tasks << (at >= 0 ? tasks.at(at) : changedTask(-1 - at));
            }
            return held;
        };
        // The reference controller never holds any list but the new one, so nothing carried over
        // can influence it.
        PracticeFixture afresh;
        testing::hold(*afresh.controller, lists(next));
        // Each order starts from a new controller; otherwise the second round would find an index
        // that had already gone through the change.
        for (bool amountsFirst : {false, true}) {
            PracticeFixture changed;
            testing::hold(*changed.controller, lists({0, 1, 2, 3, 4}));
            const QStringList first = indexText(*changed.controller, RecordKind::invoice);
            // Five entries with their texts, five with their amounts, and one line each for the
            // currency and status names: 12. This also guards against comparing empty results
            // later.
            QCOMPARE(first.size(), qsizetype(5 * 2 + 2));
            // The result is not needed. The call makes the index read the first tasks, so that the
            // next hold has earlier entries to carry over or drop.
            indexText(*changed.controller, RecordKind::task);
            testing::hold(*changed.controller, lists(next));
            for (RecordKind kind : {RecordKind::invoice, RecordKind::task})
                QCOMPARE(indexText(*changed.controller, kind, amountsFirst),
                         indexText(*afresh.controller, kind, amountsFirst));
            // With the same trees in the same places the index must also match what it read before
            // the second hold. `first` has the texts in front, and so does the reading made here.
            if (next == QList<int>{0, 1, 2, 3, 4})
                QCOMPARE(indexText(*changed.controller, RecordKind::invoice), first);
        }
    }

    // Days are local days: after a change of time zone, the next list reads them in the new zone, the
    // records on the trees held before too.
    void theIndexReadsDaysInTheZoneOfItsList() {
        // qgetenv gives a null array when the variable is unset and an empty one when it is set to
        // nothing; the guard needs that difference to restore the exact earlier state.
        const QByteArray zone = qgetenv("TZ");
        // TZ applies to the whole process and a failed check returns early, so only a scope guard
        // ensures that later tests run in the original zone.
        const auto restore = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        qputenv("TZ", "UTC");
        // The C library picks up a changed TZ only when told to, so each change of the variable is
        // followed by tzset.
        tzset();
        Held held;
        // The trailing Z fixes an instant, not a local day. 02:00 UTC on 10 March is 22:00 on 9
        // March in Toronto, where summer time has begun; the invoice's 01:00 UTC on 1 March is
        // 20:00 on 28 February, still in winter time.
        QCborMap task = taskJson(u"t1"_s, u"Late call"_s, u"Planned"_s, u"2026-03-10T02:00:00Z"_s);
        held.tasks = {task};
        QCborMap invoice = indexedInvoice(1);
        invoice.insert(u"Date"_s, u"2026-03-01T01:00:00Z"_s);
        held.invoices = {invoice};
        PracticeFixture practice;
        testing::hold(*practice.controller, held);
        app::PracticeIndex& index = app::PracticeIndex::of(*practice.controller);
        QCOMPARE(index.entries(RecordKind::task).first().dueDay, QDate(2026, 3, 10));
        QCOMPARE(index.withAmounts(RecordKind::invoice).first().issueDay, QDate(2026, 3, 1));
        qputenv("TZ", "America/Toronto");
        tzset();
        // Nothing in the records has changed, only the zone, so an index that reused their old
        // entries unread would keep the UTC days and fail below.
        testing::hold(*practice.controller, held);
        QCOMPARE(index.entries(RecordKind::task).first().dueDay, QDate(2026, 3, 9));
        QCOMPARE(index.withAmounts(RecordKind::invoice).first().issueDay, QDate(2026, 2, 28));
    }

    void theToolbarFollowsItsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("search");
        QTest::addColumn<bool>("oneRow");
        // The rows sit on both sides of two limits. From 1020 up everything fits one row; at 1019
        // it does not. From 700 up the search field is 200 wide, at 699 it grows to 320, and at
        // 400 it has shrunk to 290.
        QTest::newRow("1020") << 1020 << 200 << true;
        QTest::newRow("1019") << 1019 << 200 << false;
        QTest::newRow("700") << 700 << 200 << false;
        QTest::newRow("699") << 699 << 320 << false;
        QTest::newRow("400") << 400 << 290 << false;
    }
    void theToolbarFollowsItsWidth() {
        QFETCH(int, width);
        QFETCH(int, search);
        QFETCH(bool, oneRow);
        Page fixture(RecordKind::work);
        fixture.toolbarWidth(width);
        QCOMPARE(fixture.page->searchBox()->width(), search);
        QCOMPARE(fixture.page->toolbarOneRow(), oneRow);
        // Asked of the static function, so this narrow case does not depend on the window being
        // able to get that small.
        QCOMPARE(CollectionPage::searchWidth(200), 130);
    }

    void theCardGridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        // The widths leave 16 between cards: three of 322 2/3 make 968, and two gaps bring it to
        // 1000. Likewise 2 × 252 + 16 = 520 and 5 × 307.2 + 4 × 16 = 1600.
        QTest::newRow("1000") << 1000 << 3 << 322.0 + 2.0 / 3.0;
        QTest::newRow("520") << 520 << 2 << 252.0;
        QTest::newRow("259") << 259 << 1 << 259.0;
        QTest::newRow("1600") << 1600 << 5 << 307.2;
    }
    void theCardGridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QCOMPARE(CardGrid::columns(width), columns);
        // QCOMPARE allows for rounding in floating point values, which the thirds in the first row
        // need.
        QCOMPARE(CardGrid::cardWidth(width), cardWidth);
    }

    void clientCardsCountAndOpen() {
        Held held;
        const QCborMap acme = clientRef(u"c1"_s, u"Acme"_s);
        held.clients = {clientJson(u"c1"_s, u"Acme"_s), clientJson(u"c2"_s, u"Birch"_s)};
        held.works = {workJson(u"w1"_s, u"Open"_s, u"InProgress"_s, {}, acme),
                      workJson(u"w2"_s, u"Done"_s, u"Completed"_s, {}, acme)};
        // The first two invoices differ only in status, so the expected count of 1 shows that a
        // draft is not unpaid, just as a paid one with nothing due is not.
        held.invoices = {invoiceJson(u"1"_s, acme, 40, u"Sent"_s), invoiceJson(u"2"_s, acme, 40, u"Draft"_s),
                         invoiceJson(u"3"_s, acme, 0, u"Paid"_s)};
        Page fixture(RecordKind::client, held, std::nullopt, 1100);
        CardGrid* grid = fixture.page->grid();
        QVERIFY(grid->isVisible());
        QCOMPARE(fixture.page->viewToggle()->toolTip(), u"List view"_s);
        const QList<app::TapSurface*> cards = grid->builtCards();
        QCOMPARE(cards.size(), 2);
        // The cards come in name order, so Acme is first.
        auto* acmeCard = qobject_cast<app::ClientCard*>(cards.first());
        QCOMPARE(acmeCard->openWork()->value(), u"1"_s);
        QCOMPARE(acmeCard->unpaidInvoices()->value(), u"1"_s);
        QCOMPARE(acmeCard->email(), u"No email added"_s);
        // A double-click opens the tab and does not also open the record.
        QTest::mouseDClick(acmeCard, Qt::LeftButton, {}, QPoint(60, 60));
        // Waits past the double-click interval, so that an opening delayed to tell one click from
        // two would have fired before the check that nothing opened.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(fixture.tabs, QStringList{u"Acme"_s});
        QVERIFY(fixture.opened.isEmpty());
        QTest::mouseClick(acmeCard, Qt::LeftButton, {}, QPoint(60, 60));
        // Polls because a single click may take effect only once no second click can follow.
        QTRY_COMPARE(fixture.opened, QStringList{u"Acme"_s});
        QCOMPARE(testing::unnamedControls(&fixture.window), QStringList());

        // A search that swaps the client in view: the card shows, counts and opens the new one.
        fixture.page->setQuery(u"acme"_s);
        // The grid may replace its cards after the query call returns, so the count is polled.
        QTRY_COMPARE(grid->builtCards().size(), 1);
        fixture.page->setQuery(u"birch"_s);
        QTRY_COMPARE(grid->builtCards().size(), 1);
        // The card is fetched again after the search; `acmeCard` must not be used from here on, as
        // its card may be gone or show another client.
        auto* birchCard = qobject_cast<app::ClientCard*>(grid->builtCards().first());
        QCOMPARE(birchCard->accessibleName(), u"Birch"_s);
        // Birch has neither works nor invoices, so a card still carrying Acme's counts would show
        // 1 in both places.
        QCOMPARE(birchCard->openWork()->value(), u"0"_s);
        QCOMPARE(birchCard->unpaidInvoices()->value(), u"0"_s);
        QTest::mouseClick(birchCard, Qt::LeftButton, {}, QPoint(60, 60));
        QTRY_COMPARE(fixture.opened, (QStringList{u"Acme"_s, u"Birch"_s}));
        fixture.page->setQuery(QString());

        fixture.page->viewToggle()->click();
        QVERIFY(!grid->isVisible());
        QVERIFY(fixture.page->table()->isVisible());
        // As with sorting, the tooltip names the view a click leads to, not the one on screen.
        QCOMPARE(fixture.page->viewToggle()->toolTip(), u"Card view"_s);
    }

    void cardsAndRowsFillTheirSpaceAtAnyWidth_data() {
        QTest::addColumn<bool>("cards");
        QTest::addColumn<int>("width");
        QTest::newRow("one column of cards") << true << 480;
        QTest::newRow("three columns of cards") << true << 1000;
        QTest::newRow("compact rows") << false << 480;
        QTest::newRow("wide rows") << false << 1000;
    }
    void cardsAndRowsFillTheirSpaceAtAnyWidth() {
        QFETCH(bool, cards);
        QFETCH(int, width);
        Held held;
        for (int i = 0; i < 12; ++i)
            held.works.append(workJson(QString::number(i), u"Work "_s + QString::number(i)));
        Page fixture(RecordKind::work, held, std::nullopt, 1000);
        fixture.page->setCardView(cards);
        // The page was first laid out at 1000, so the 480 rows test a real narrowing and not just
        // a first layout.
        fixture.window.resize(width, 900);
        // The cast gives both branches of the conditional a common type, as pointers to two
        // different widget classes do not convert to each other.
        QWidget* list = cards ? static_cast<QWidget*>(fixture.page->grid()) : fixture.page->table();
        // Right below the toolbar and exactly as tall as its rows, never centred in a taller slot.
        QTRY_COMPARE(list->height(), list->heightForWidth(list->width()));
        const int below = fixture.page->toolbar()->geometry().bottom();
        // The position is taken inside the scrolled content, so the scroll offset does not enter
        // into it. Less than 40 pixels allows for normal spacing but not for a list floating in a
        // larger slot.
        QVERIFY(list->mapTo(fixture.page->scrollArea()->widget(), QPoint(0, 0)).y() - below < 40);
        // Height alone could be right with nothing drawn, so at least one card or row must also
        // have been built.
        QTRY_VERIFY(cards ? !fixture.page->grid()->builtCards().isEmpty()
                          : !fixture.page->table()->builtRows().isEmpty());
    }

    void workCardsShowProgressOnlyWhenThereIsSome() {
        Held held;
        QCborMap done = workJson(u"w1"_s, u"Done"_s, u"Completed"_s);
        QCborMap open = workJson(u"w2"_s, u"Fresh"_s, u"InProgress"_s);
        held.works = {done, open};
        Page fixture(RecordKind::work, held);
        fixture.page->setCardView(true);
        QTRY_COMPARE(fixture.page->grid()->builtCards().size(), 2);
        for (app::TapSurface* card : fixture.page->grid()->builtCards()) {
            auto* work = qobject_cast<app::WorkCard*>(card);
            // Expectations follow the record on the card and not its place in the grid, so the
            // order of the cards does not matter here.
            const bool complete = work->record().isComplete();
            QCOMPARE(work->progress()->isVisible(), complete);
            // A completed work shows a full track even though no progress was put into its JSON.
            // For the open one the track is hidden, so its value is not checked.
            if (complete)
                QCOMPARE(work->progress()->value(), 1.0);
            QCOMPARE(work->clientText(), u"No client assigned"_s);
            QCOMPARE(work->dueText(), u"No due date"_s);
        }
        QCOMPARE(fixture.page->findChild<QPushButton*>(u"manage-work-templates"_s)->text(),
                 u"Work templates"_s);
        QCOMPARE(testing::unnamedControls(&fixture.window), QStringList());
    }
};

// Provides main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(CollectionPageTest)
#include "tst_collection_page.moc"
