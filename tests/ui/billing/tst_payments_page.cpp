/*
 * Shows the payments page in a real window, with a fake service answering its requests, and checks
 * what the page and its details dialog display. A Page sets the fake's payment list before it
 * builds the widget, so a test first waits for loaded(), then clicks or types, then compares the
 * model's rows, the count label and the total cards. Answers for the allocations are set before
 * openDetails(), because opening a payment sends that request. Data rows that need a Page build a
 * new one each time, so a filter or a search does not carry over to the next row.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/practice_fixture.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/inline_notice.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_theme.h"
#include "ui/components/search_input.h"
#include "ui/shell/held_records.h"
#include "ui/workspace/billing/payment_details.h"
#include "ui/workspace/billing/payments_model.h"
#include "ui/workspace/billing/payments_page.h"
#include "ui/workspace/billing/receive_payment_dialog.h"
#include "ui/workspace/records/record_detail.h"

using namespace Qt::StringLiterals;
using app::PaymentDetails;
using app::PaymentsModel;
using app::PaymentsPage;
using app::ReceivedPayment;
using testing::FakeAnswer;

namespace {

// The list and the allocations of a payment come from separate paths, so a test can fill or fail
// one without touching the other.
const QString paymentsPath = u"/api/odata/ReceivePayments"_s;
const QString detailsPath = u"/api/odata/ReceivePaymentsDetail"_s;

// Builds one payment as JSON text. The reference follows from the id, so oid 2 reads REF-2, which
// the tests compare. The extra members come without a leading comma; it is added here only when
// there are some, since a trailing comma is not valid JSON. The currency given is the client's,
// while the bank stays in CAD. A member repeated in extra, such as a null Client, comes after the
// built one and replaces it.
QByteArray payment(int oid, const QByteArray& extra, const QByteArray& currency = "CAD") {
    return "{\"Oid\":" + QByteArray::number(oid) + ",\"ReferenceNo\":\"REF-" + QByteArray::number(oid) +
           "\",\"Client\":{\"Oid\":5,\"CompanyName\":\"Bloom\",\"Currency\":{\"CurrencyName\":\"" + currency +
           "\"}},\"Bank\":{\"Oid\":9,\"AccountName\":\"Operating\",\"Currency\":{\"CurrencyName\":\"CAD\"}}" +
           (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

// Joins the entries into a JSON array. While the text holds just the opening bracket its size is
// 1, so the first entry gets no comma, and no entries give "[]".
QByteArray list(std::initializer_list<QByteArray> entries) {
    QByteArray json = "[";
    for (const QByteArray& entry : entries)
        json += (json.size() > 1 ? "," : "") + entry;
    return json + "]";
}

// Four payments: 1 applied but with money left, 2 unapplied and cleared, 3 without a date or
// Cleared, 4 in USD.
const QByteArray fourPayments = list({
    payment(
        1,
        R"("Status":"Applied","UnmatchedAmount":25,"TotalAmount":100,"Cleared":true,"EventDate":"2026-02-01T00:00:00")"),
    payment(
        2,
        R"("Status":1,"UnmatchedAmount":50,"TotalAmount":50,"Cleared":true,"EventDate":"2026-03-01T00:00:00","PaymentType":"Cheque")"),
    payment(3, R"("Status":0,"UnmatchedAmount":0,"TotalAmount":10.5)"),
    payment(
        4,
        R"("Status":"Applied","UnmatchedAmount":0,"TotalAmount":20,"Cleared":false,"EventDate":"2026-01-15T00:00:00")",
        "USD"),
});

// A signed-in practice whose payments come from the fake, and the page in a window.
struct Page {
    // The load starts without a call from the test, so the answer has to be in place before the
    // page exists. As a fallback it also serves later reloads.
    explicit Page(const QByteArray& payments = fourPayments, int width = 1000) {
        practice.fake.setRouteFallback("GET", paymentsPath, FakeAnswer::json(200, payments));
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the page is as wide as the window, which the test of the widths 719 and
        // 720 depends on.
        layout->setContentsMargins(0, 0, 0, 0);
        page = new PaymentsPage(practice.controller.get(), {}, &window);
        layout->addWidget(page);
        window.resize(width, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Closes dialogs that are still open and runs the event loop once, so code waiting for a
    // dialog to close can go on while the window and the controller still exist.
    ~Page() {
        for (auto* dialog : window.findChildren<QDialog*>())
            dialog->reject();
        QCoreApplication::processEvents();
    }
    // Waits until a list has arrived and no load is running. It returns false when the time runs
    // out, so callers wrap it in QVERIFY.
    bool loaded() const {
        return QTest::qWaitFor([this] {
            return practice.controller->paymentsLoaded() && !practice.controller->paymentsLoading();
        });
    }
    // Reads the model and not the widgets, so the result is the rows after filter, search and
    // sort, in their order.
    QStringList references() const {
        QStringList shown;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            shown << page->model()->payment(row).reference();
        return shown;
    }
    QString count() const { return page->findChild<QLabel*>(u"payments-count"_s)->text(); }
    // Gives one text per card, with its labels joined in child order, such as "RECEIVED · CAD /
    // $100.30 / $25 unapplied". A label added to the card or moved within it changes the text.
    QStringList totals() const {
        QStringList shown;
        for (QWidget* card : page->findChildren<QWidget*>(u"payment-total"_s)) {
            QStringList lines;
            for (QLabel* label : card->findChildren<QLabel*>())
                lines << label->text();
            shown << lines.join(u" / "_s);
        }
        return shown;
    }
    // Opens the payment at this row of the model as filtered and sorted. The task is kept and not
    // awaited; the test goes on once the dialog exists, and gets null if none appears in time.
    // Allocations may still be loading then, so tests that read them wait for state().loading to
    // turn false.
    PaymentDetails* openDetails(int row) {
        task.emplace(page->open(page->model()->payment(row)));
        PaymentDetails* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = window.findChild<PaymentDetails*>()) != nullptr; }))
            return nullptr;
        return dialog;
    }

    // The order of the members matters: they are destroyed from last to first, so the task goes
    // before the window, and the window with its page before the controller the page points to.
    testing::PracticeFixture practice;
    QWidget window;
    PaymentsPage* page = nullptr;
    std::optional<QCoro::Task<>> task;
};

// Pairs each value with its caption, taken from the accessible name, as in "Exchange rate=2.0". A
// value without an accessible name would start with the equals sign.
QStringList valueRows(const PaymentDetails* dialog) {
    QStringList rows;
    for (QLabel* value : dialog->findChildren<QLabel*>(u"payment-detail-value"_s))
        rows << value->accessibleName() + u'=' + value->text();
    return rows;
}

} // namespace

class PaymentsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The filter is the index of a pill, from 0 for all to 3 for uncleared. By date the order is
    // March 1, February 1, January 15, then payment 3 without a date.
    void theFiltersAndTheSearch_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        // Newest first; the undated payment last.
        QTest::newRow("all") << 0 << QString() << QStringList{u"REF-2"_s, u"REF-1"_s, u"REF-4"_s, u"REF-3"_s}
                             << u"4 payments"_s;
        // Only payment 2, with status 1, drops out. Payment 3 shows that status 0 means the same
        // as the text "Applied".
        QTest::newRow("applied, money left too")
            << 1 << QString() << QStringList{u"REF-1"_s, u"REF-4"_s, u"REF-3"_s} << u"3 payments"_s;
        // Payment 2 qualifies by its status, payment 1 just by the 25 it has left, so payment 1
        // appears under both this filter and the one before.
        QTest::newRow("unapplied, by status or money left")
            << 2 << QString() << QStringList{u"REF-2"_s, u"REF-1"_s} << u"2 payments"_s;
        QTest::newRow("uncleared, Cleared missing too")
            << 3 << QString() << QStringList{u"REF-4"_s, u"REF-3"_s} << u"2 payments"_s;
        // Blanks alone must count as no search, not as text to look for.
        QTest::newRow("spaces match all")
            << 0 << u"   "_s << QStringList{u"REF-2"_s, u"REF-1"_s, u"REF-4"_s, u"REF-3"_s}
            << u"4 payments"_s;
        // The match is in the payment type "Cheque" of payment 2. One hit also checks the singular
        // in the count.
        QTest::newRow("search, trimmed, any case")
            << 0 << u" CHEQUE "_s << QStringList{u"REF-2"_s} << u"1 payment"_s;
    }
    void theFiltersAndTheSearch() {
        QFETCH(int, filter);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        Page view;
        QVERIFY(view.loaded());
        // Taken before the filter is clicked, to compare with the totals afterwards.
        const QStringList totals = view.totals();
        auto* pills = view.page->findChild<app::FilterPills*>(u"payment-filters"_s);
        pills->pills().at(filter)->click();
        auto* search = view.page->findChild<app::SearchInput*>(u"payment-search"_s);
        // An empty query types nothing, so those rows test the filter alone.
        QTest::keyClicks(search, query);
        // There is no wait between typing and these checks, so the page has to apply filter and
        // query at once. The state keeps the query as typed, blanks included, although matching
        // trims it.
        QCOMPARE(view.page->state().filter, filter);
        QCOMPARE(view.page->state().query, query);
        QCOMPARE(view.references(), shown);
        QCOMPARE(view.count(), count);
        // Totals stand for every payment, whatever is shown.
        QCOMPARE(view.totals(), totals);
    }

    // The key is the day written as one number, year times 10000 plus month times 100 plus day, so
    // 2026-03-05 gives 20260305 and comparing keys compares days.
    void theSortDayIsTheCalendarDayInUtc_data() {
        QTest::addColumn<QString>("eventDate");
        QTest::addColumn<int>("key");
        QTest::newRow("a date") << u"2026-03-05"_s << 20260305;
        QTest::newRow("UTC") << u"2026-03-05T23:30:00Z"_s << 20260305;
        // A time without a zone keeps the day as written, late hour or not.
        QTest::newRow("local, no zone") << u"2026-03-05T23:30:00"_s << 20260305;
        // 23:30 at five hours behind UTC is 04:30 UTC on the next day, hence the 6th.
        QTest::newRow("behind UTC") << u"2026-03-05T23:30:00-05:00"_s << 20260306;
        // 01:00 at two hours ahead of UTC is 23:00 UTC on the day before, hence the 4th.
        QTest::newRow("ahead of UTC") << u"2026-03-05T01:00:00+02:00"_s << 20260304;
        // Month 13 does not exist, so the text is treated like one that is no date. The key
        // 19000101 is lower than that of a later day, which puts such payments at the end of a
        // newest-first list.
        QTest::newRow("not a day") << u"2026-13-45"_s << 19000101;
        QTest::newRow("unreadable") << u"soon"_s << 19000101;
    }
    void theSortDayIsTheCalendarDayInUtc() {
        QFETCH(QString, eventDate);
        QFETCH(int, key);
        QCOMPARE(PaymentsModel::sortKey(ReceivedPayment(testing::map({{u"EventDate"_s, eventDate}}))), key);
    }

    // Payments are grouped by the client's currency. In CAD, 100.1 and the text "0.2" add up to
    // $100.30, while whole sums such as $5 show no decimals. Payment 4 has its client replaced by
    // null, so its 7 goes to a card of its own without a currency sign.
    void totalsPerCurrency() {
        Page view(list({payment(1, R"("TotalAmount":100.1,"UnmatchedAmount":25)"),
                        payment(2, R"("TotalAmount":"0.2","UnmatchedAmount":0)"),
                        payment(3, R"("TotalAmount":5,"UnmatchedAmount":5)", "USD"),
                        payment(4, R"("TotalAmount":7,"Client":null)")}));
        QVERIFY(view.loaded());
        QCOMPARE(view.totals(), (QStringList{u"RECEIVED · CURRENCY UNKNOWN / 7 / 0 unapplied"_s,
                                             u"RECEIVED · CAD / $100.30 / $25 unapplied"_s,
                                             u"RECEIVED · USD / $5 / $5 unapplied"_s}));
    }

    void aNewListIsReadAgainAndTheSameListIsNot() {
        Page view;
        QVERIFY(view.loaded());
        // The spy starts after the first load, so the reset of that load is not counted. The
        // signal changed() does not say what changed, so the page has to find out by itself
        // whether the list is a new one.
        QSignalSpy resets(view.page->model(), &QAbstractItemModel::modelReset);
        // A notification about something else leaves the rows and the totals as they were.
        Q_EMIT view.practice.controller->changed();
        QCOMPARE(resets.count(), 0);
        // A reload of as many payments, other ones, is read again: order and totals.
        view.practice.fake.setRouteFallback(
            "GET", paymentsPath,
            FakeAnswer::json(200, list({payment(5, R"("TotalAmount":1,"EventDate":"2026-01-01")"),
                                        payment(6, R"("TotalAmount":2,"EventDate":"2026-04-01")"),
                                        payment(7, R"("TotalAmount":3)"),
                                        payment(8, R"("TotalAmount":4,"EventDate":"2026-03-01")", "USD")})));
        // The new list has four payments like the old one, so comparing the number of payments
        // would not reveal the change.
        view.page->findChild<QAbstractButton*>(u"refresh-payments"_s)->click();
        // Newest first gives April, March, January and then payment 7 without a date. Once the
        // rows are new the totals must be too, as they are compared without another wait: 1, 2 and
        // 3 make $6 in CAD, and a missing unapplied amount counts as 0.
        QTRY_COMPARE(view.references(), (QStringList{u"REF-6"_s, u"REF-8"_s, u"REF-5"_s, u"REF-7"_s}));
        QCOMPARE(view.totals(), (QStringList{u"RECEIVED · CAD / $6 / $0 unapplied"_s,
                                             u"RECEIVED · USD / $4 / $0 unapplied"_s}));
    }

    // 720 is the first width that gets the table; one pixel less gives cards.
    void theCardWidthChoosesTableOrCards_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("table");
        QTest::newRow("719") << 719 << false;
        QTest::newRow("720") << 720 << true;
    }
    void theCardWidthChoosesTableOrCards() {
        QFETCH(int, width);
        QFETCH(bool, table);
        Page view(fourPayments, width);
        QVERIFY(view.loaded());
        // The layout may settle after the window is shown, so this waits until the list has
        // exactly the width under test before asking what it chose.
        QTRY_COMPARE(view.page->findChild<QWidget*>(u"payments-list"_s)->width(), width);
        QCOMPARE(view.page->showsTable(), table);
        auto* stack = view.page->findChild<QStackedWidget*>();
        // The casts give both branches the same type, as the conditional operator needs. The flag
        // and the widget on top of the stack have to agree.
        QCOMPARE(stack->currentWidget(), table ? static_cast<QWidget*>(view.page->table())
                                               : static_cast<QWidget*>(view.page->cards()));
        if (table) {
            QCOMPARE(view.page->table()->rowHeight(0), 72);
            QStringList headers;
            for (int c = 0; c < view.page->model()->columnCount(); ++c)
                headers << view.page->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(headers, (QStringList{u"PAYMENT / CLIENT"_s, u"DATE"_s, u"DEPOSIT TO"_s, u"STATUS"_s,
                                           u"AMOUNT"_s}));
            // Row 3 is payment 3, the undated one at the end. Its status 0 reads as applied and
            // its missing Cleared as uncleared.
            QCOMPARE(view.page->model()->index(3, 1).data().toString(), u"No due date"_s);
            QCOMPARE(view.page->model()->index(3, 3).data().toString(), u"Applied\nUncleared"_s);
        }
    }

    // A list without payments and a failed load use the same widget with different titles, so the
    // pointer found first serves for both halves.
    void theEmptyStates() {
        Page view("[]");
        QVERIFY(view.loaded());
        auto* empty = view.page->findChild<app::EmptyState*>(u"payments-empty"_s);
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->title(), u"Your first receipt starts here."_s);
        QCOMPARE(view.count(), u"0 payments"_s);

        view.practice.fake.setRouteFallback(
            "GET", paymentsPath, FakeAnswer::json(500, R"({"error":{"message":"Payments are down."}})"));
        view.page->findChild<QAbstractButton*>(u"refresh-payments"_s)->click();
        // The controller's error is waited for first and the title after it, so a failure tells
        // whether the load or the page fell short.
        QTRY_VERIFY(view.practice.controller->paymentsError().has_value());
        QTRY_COMPARE(empty->title(), u"Payments unavailable"_s);
        auto* notice = view.page->findChild<app::InlineNotice*>(u"payments-error"_s);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->message(), u"Payments are down."_s);
        // Runs while the error notice is visible, so the controls shown in that state are checked
        // for names as well.
        QVERIFY2(testing::unnamedControls(view.page).isEmpty(),
                 qPrintable(testing::unnamedControls(view.page).join(u", "_s)));
    }

    void detailsRows_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("exchange");
        // The expected rows must be present, but others may be too. The amount after exchange
        // reads in CAD, the bank's currency, and the unapplied one in USD, the client's. With no
        // Status or Cleared given, the payment reads as unapplied and uncleared.
        QTest::newRow("rate 2")
            << QByteArray(
                   R"("ExchangeRate":2,"TotalAfterExchange":200,"TotalAmount":100,"UnmatchedAmount":0)")
            << QStringList{u"Exchange rate=2.0"_s, u"After exchange=$200 CAD"_s, u"Reference=REF-7"_s,
                           u"Status=Unapplied · Uncleared"_s, u"Unapplied=$0 USD"_s}
            << true;
        // A rate of 1 converts nothing, and 0 or unreadable text is no usable rate, so none of
        // these three rows shows an exchange line.
        QTest::newRow("rate 1") << QByteArray(R"("ExchangeRate":1)") << QStringList{} << false;
        QTest::newRow("rate 0") << QByteArray(R"("ExchangeRate":0)") << QStringList{} << false;
        QTest::newRow("rate unreadable") << QByteArray(R"("ExchangeRate":"x","StripeCheckoutId":"cs_1")")
                                         << QStringList{u"Stripe checkout=cs_1"_s} << false;
    }
    void detailsRows() {
        QFETCH(QByteArray, fields);
        QFETCH(QStringList, expected);
        QFETCH(bool, exchange);
        Page view(list({payment(7, fields, "USD")}));
        QVERIFY(view.loaded());
        view.practice.fake.setRouteFallback("GET", detailsPath, FakeAnswer::json(200, "[]"));
        PaymentDetails* dialog = view.openDetails(0);
        QVERIFY(dialog);
        // The rows are read without waiting for the allocations, since they come from the payment
        // itself.
        const QStringList rows = valueRows(dialog);
        for (const QString& row : expected)
            QVERIFY2(rows.contains(row), qPrintable(rows.join(u" | "_s)));
        // Either of the two exchange lines sets the flag, so where none is expected a single
        // leftover line fails the test.
        bool hasRate = false;
        for (const QString& row : rows)
            hasRate = hasRate || row.startsWith(u"Exchange rate="_s) || row.startsWith(u"After exchange="_s);
        QCOMPARE(hasRate, exchange);
    }

    void allocations() {
        // Invoice 41 is the only one held in the controller; 40 and 99 occur just in the
        // allocations.
        testing::Held held;
        held.invoices = {
            testing::invoiceJson(u"41"_s, testing::clientRef(u"5"_s, u"Bloom"_s), 10, u"Sent"_s)};
        Page view(list({payment(7, R"("TotalAmount":100)")}));
        testing::hold(*view.practice.controller, held);
        QVERIFY(view.loaded());
        // The first entry has neither amount nor discount and is left out. The second has its
        // numbers as text, one with blanks around it. In the third the discount "x" counts as 0,
        // and an invoice without a number reads INV-0000.
        view.practice.fake.enqueue("GET", detailsPath, FakeAnswer::json(200, R"([
            {"Oid":1,"AmountReceived":"0","Discount":0,"Invoice":{"Oid":40,"InvoiceNo":12}},
            {"Oid":2,"AmountReceived":"60.5","Discount":" 2 ","Invoice":{"Oid":41,"InvoiceNo":7}},
            {"Oid":3,"AmountReceived":30,"Discount":"x","Invoice":{"Oid":99}}])"));
        PaymentDetails* dialog = view.openDetails(0);
        QTRY_VERIFY(!dialog->state().loading);
        QStringList shown;
        for (QWidget* row : dialog->findChildren<QWidget*>(u"allocation"_s))
            shown << testing::accessibleName(row) + u" / "_s +
                         row->findChild<QLabel*>(u"allocation-discount"_s)->text();
        QCOMPARE(shown, (QStringList{u"INV-0007, $60.50 / Discount $2"_s, u"INV-0000, $30 / Discount $0"_s}));
        QVERIFY(!dialog->findChild<QLabel*>(u"allocations-none"_s)->isVisible());

        // The allocation of a loaded invoice opens that invoice's detail.
        QTest::mouseClick(dialog->findChildren<QWidget*>(u"allocation"_s).first(), Qt::LeftButton);
        QTRY_VERIFY(view.window.findChild<app::RecordDetail*>());
        QCOMPARE(view.window.findChild<app::RecordDetail*>()->current().id(), u"41"_s);
        // One of an invoice that is not loaded does nothing.
        QTest::mouseClick(dialog->findChildren<QWidget*>(u"allocation"_s).last(), Qt::LeftButton);
        // Nothing signals that no dialog came, so a short wait gives an unwanted one time to
        // appear. The one still counted is the detail opened before.
        QTest::qWait(50);
        QCOMPARE(view.window.findChildren<app::RecordDetail*>().size(), 1);
    }

    void onlyZeroAllocations() {
        Page view(list({payment(7, R"("TotalAmount":100)")}));
        QVERIFY(view.loaded());
        // A discount of 0.001 is less than a cent and counts as zero, so with an amount of 0 the
        // entry is left out.
        view.practice.fake.enqueue("GET", detailsPath, FakeAnswer::json(200, R"([
            {"Oid":1,"AmountReceived":0,"Discount":"0.001","Invoice":{"Oid":40,"InvoiceNo":12}}])"));
        PaymentDetails* dialog = view.openDetails(0);
        QTRY_VERIFY(!dialog->state().loading);
        QVERIFY(dialog->findChildren<QWidget*>(u"allocation"_s).isEmpty());
        QVERIFY(dialog->findChild<QLabel*>(u"allocations-none"_s)->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(u"allocations-none"_s)->text(),
                 u"This payment has no invoice allocations."_s);
    }

    void anIdThatIsNotDigitsIsRefusedBeforeSending() {
        // Inside a filter this id would change which records are selected, so it must be turned
        // down before a request is built.
        Page view(list({R"({"Oid":"7) or (1 eq 1","TotalAmount":5})"}));
        QVERIFY(view.loaded());
        // Forgets the load of the list, so the loop at the end sees only requests made since the
        // dialog was opened.
        view.practice.fake.clearRequests();
        PaymentDetails* dialog = view.openDetails(0);
        QTRY_VERIFY(!dialog->state().loading);
        auto* notice = dialog->findChild<app::InlineNotice*>(u"allocations-error"_s);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->message(), u"Choose a saved payment to view its details."_s);
        auto* retry = testing::findAccessible<QPushButton>(notice, u"Retry"_s);
        QVERIFY(retry && retry->isVisible());
        // Trying again runs into the same check. The loop below therefore covers both attempts.
        retry->click();
        QTRY_VERIFY(!dialog->state().loading);
        QVERIFY(notice->isVisible());
        for (const auto& request : view.practice.fake.requests())
            QVERIFY(request.path != detailsPath);
    }

    void editPaymentOpensTheReceiveDialogForIt() {
        Page view(list({payment(7, R"("TotalAmount":100)")}));
        QVERIFY(view.loaded());
        view.practice.fake.setRouteFallback("GET", detailsPath, FakeAnswer::json(200, "[]"));
        // The receive dialog asks for the accounts when it opens, so that path needs an answer as
        // well.
        view.practice.fake.setRouteFallback("GET", u"/api/odata/Accounts"_s, FakeAnswer::json(200, "[]"));
        PaymentDetails* dialog = view.openDetails(0);
        QCOMPARE(dialog->objectName(), u"payment-details"_s);
        dialog->findChild<QPushButton*>(u"edit-payment"_s)->click();
        app::ReceivePaymentDialog* receive = nullptr;
        // The macro evaluates its expression repeatedly, so the assignment runs again until the
        // dialog is found.
        QTRY_VERIFY((receive = view.window.findChild<app::ReceivePaymentDialog*>()));
        QCOMPARE(receive->state().clientId.value_or(QString()), u"5"_s);
    }

    void aClickOutsideOrDoneClosesWithoutEditing() {
        Page view(list({payment(7, R"("TotalAmount":100)")}));
        QVERIFY(view.loaded());
        view.practice.fake.setRouteFallback("GET", detailsPath, FakeAnswer::json(200, "[]"));
        // The dialog may be deleted when it closes. The guarded pointer then turns null, so the
        // check below accepts both a hidden and a deleted dialog.
        QPointer<PaymentDetails> dialog = view.openDetails(0);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // Leaves time for an editing dialog to open by mistake before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!view.window.findChild<app::ReceivePaymentDialog*>());
    }
};

// Provides main() with the application object that widgets need. The include after it brings in
// the meta-object code, which a Q_OBJECT class declared in a source file requires.
QTEST_MAIN(PaymentsPageTest)
#include "tst_payments_page.moc"
