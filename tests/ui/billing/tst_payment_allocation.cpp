/*
 * Drives the part of the receive payment dialog that spreads a received amount over a client's
 * invoices, and checks the shown totals, the messages and the request body. The dialog's state
 * keeps one entry per invoice id with its selected flag and typed texts; the tests read that state
 * as well as the widgets, because a row may be hidden or not built while its entry lives on. Each
 * test creates a Practice with its invoices, opens the dialog and waits for loaded() before using
 * it. Server answers are queued before the click on Save that consumes them.
 */
#include <QApplication>
#include <QCborArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "billing_fixture.h"
#include "models/practice/payment_cents.h"
#include "support/cbor_builders.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/workspace/billing/allocation_section.h"

using namespace Qt::StringLiterals;
using namespace billing_testing;
using app::ReceivedPayment;
using app::ReceivePaymentArguments;
using testing::FakeAnswer;

namespace {

// The controls are named after the invoice id, so a test can reach one without knowing where its
// row stands.
QLineEdit* amountOf(const Opened& opened, const QString& id) {
    return opened.find<QLineEdit>(u"allocation-amount-"_s + id);
}

QLineEdit* discountOf(const Opened& opened, const QString& id) {
    return opened.find<QLineEdit>(u"allocation-discount-"_s + id);
}

// Can give null when the invoice has no row at the moment, so a test that expects the row to be
// gone checks the pointer first.
QCheckBox* boxOf(const Opened& opened, const QString& id) {
    return opened.find<QCheckBox>(u"allocate-"_s + id);
}

// The message under the form field that holds this control.
QString messageUnder(QWidget* control) {
    // Starts at the control itself and stops at the nearest form field. A field without a message
    // gives an empty string, while no field at all gives a text of its own, so a control outside a
    // field cannot pass as one without a message.
    for (QWidget* up = control; up; up = up->parentWidget()) {
        if (auto* field = qobject_cast<app::FormField*>(up))
            return field->message().value_or(QString());
    }
    return u"(no field)"_s;
}

// "id=amount" for each selected entry, in the rows' order.
QString selection(const Opened& opened) {
    // Walks the listed invoices, not the entries, so an entry that is still selected for an
    // invoice no longer listed does not show up here. An invoice may also have no entry yet.
    QStringList shown;
    for (const app::PracticeRecord& invoice : opened.dialog->state().invoices()) {
        const app::AllocationFields* fields = opened.dialog->state().entries.find(invoice.id());
        if (fields && fields->selected)
            shown << invoice.id() + u'=' + fields->amount;
    }
    return shown.join(u' ');
}

// Each detail names its invoice by address; the part after the last slash is kept, such as
// "Invoice(1)".
QStringList detailInvoices(const QCborMap& body) {
    QStringList invoices;
    for (const QCborValue& detail : body.value(u"Details"_s).toArray())
        invoices << detail.toMap().value(u"Invoice@odata.bind"_s).toString().section(u'/', -1);
    return invoices;
}

// A dialog opened this way starts with the invoice ticked for its balance and the rest of the form
// filled in, so tests can save it right away or change a single field.
ReceivePaymentArguments forInvoice(const app::PracticeRecord& invoice) {
    ReceivePaymentArguments arguments;
    arguments.invoice = invoice;
    return arguments;
}

} // namespace

class PaymentAllocationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row of this table is one run of the slot with the same name without "_data". The
    // practice's invoices owe 100.00, 50.00 and 80.00 CAD, 230.00 in all, with invoice 1 due
    // first.
    void oldestFirst_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("unapplied");
        // 120 pays the 100.00 of invoice 1 and leaves 20.00 for invoice 2; nothing is left for
        // invoice 3, so it is not selected.
        QTest::newRow("covers the oldest, the next takes the rest")
            << u"120"_s << u"1=100.00 2=20.00"_s << u"$120 CAD"_s << u"$0 CAD"_s;
        // All three balances are paid in full, and 300.00 - 230.00 = 70.00 remains.
        QTest::newRow("more than owed stays unapplied")
            << u"300.00"_s << u"1=100.00 2=50.00 3=80.00"_s << u"$230 CAD"_s << u"$70 CAD"_s;
        // In floating point, 100.05 - 100 comes out slightly below 0.05, so this row shows that
        // the last share is still exactly 5 cents.
        QTest::newRow("cents") << u"100.05"_s << u"1=100.00 2=0.05"_s << u"$100.05 CAD"_s << u"$0 CAD"_s;
    }
    void oldestFirst() {
        QFETCH(QString, received);
        QFETCH(QString, selected);
        QFETCH(QString, applied);
        QFETCH(QString, unapplied);
        Practice practice;
        Opened opened(practice.controller.get());
        QVERIFY(opened.loaded());
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        // A discount typed before is cleared where a share lands.
        toggle(boxOf(opened, u"1"_s));
        // Typed before allocating, on an invoice that gets a share in every row of the table.
        type(discountOf(opened, u"1"_s), u"3"_s);
        type(opened.find<QLineEdit>(u"payment-amount"_s), received);
        QTest::mouseClick(opened.dialog->allocationSection()->allocateButton(), Qt::LeftButton);
        QCOMPARE(selection(opened), selected);
        // The share already covers the whole 100.00, so a discount of 3 left beside it would bring
        // the invoice to 103.
        QCOMPARE(discountOf(opened, u"1"_s)->text(), QString());
        // Invoice 3 may be ticked only when the expected text has a share for it.
        QVERIFY(!boxOf(opened, u"3"_s)->isChecked() || selected.contains(u"3="_s));
        // Takes the text between "2=" and the next blank: "1=100.00 2=50.00 3=80.00" gives
        // "50.00".
        QCOMPARE(amountOf(opened, u"2"_s)->text(), selected.section(u"2="_s, 1).section(u' ', 0, 0));
        // Built from the typed text, so the figure needs no column of its own.
        QCOMPARE(opened.dialog->receivedValue()->text(),
                 app::ReceivePaymentDialog::figure(app::paymentCents(received.toDouble()), u"CAD"_s));
        QCOMPARE(opened.dialog->appliedValue()->text(), applied);
        QCOMPARE(opened.dialog->unappliedValue()->text(), unapplied);
        // No discount is left on a selected invoice, so the discounts figure is hidden rather than
        // shown as zero.
        QVERIFY(!opened.dialog->discountsValue()->isVisibleTo(opened.dialog));
    }

    void discountsTickingAndTheAllocateButton() {
        Practice practice;
        Opened opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->allocationSection()->messageLabel()->text(),
                 u"Choose a client to see outstanding invoices."_s);
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        QPushButton* allocate = opened.dialog->allocationSection()->allocateButton();
        auto* amount = opened.find<QLineEdit>(u"payment-amount"_s);
        // Allocating needs an amount above zero: the button stays off for an empty field and for
        // 0, and goes off again when the text is removed.
        QVERIFY(!allocate->isEnabled());
        type(amount, u"0"_s);
        QVERIFY(!allocate->isEnabled());
        type(amount, u"200"_s);
        QVERIFY(allocate->isEnabled());
        type(amount, QString());
        QVERIFY(!allocate->isEnabled());

        // Ticking fills an empty amount with the balance; unticking keeps the texts.
        toggle(boxOf(opened, u"2"_s));
        QCOMPARE(amountOf(opened, u"2"_s)->text(), u"50.00"_s);
        // Both texts differ from what ticking would fill in, so the check after ticking again can
        // tell kept texts from fresh ones.
        type(amountOf(opened, u"2"_s), u"40"_s);
        type(discountOf(opened, u"2"_s), u"5.00"_s);
        type(amount, u"40"_s);
        QCOMPARE(opened.dialog->appliedValue()->text(), u"$40 CAD"_s);
        QVERIFY(opened.dialog->discountsValue()->isVisibleTo(opened.dialog));
        QCOMPARE(opened.dialog->discountsValue()->text(), u"$5 CAD"_s);
        // The discount does not lower the unapplied amount.
        QCOMPARE(opened.dialog->unappliedValue()->text(), u"$0 CAD"_s);
        toggle(boxOf(opened, u"2"_s));
        // Unticking hides the fields and takes the invoice out of the totals, but its texts stay
        // in the entry.
        QVERIFY(!amountOf(opened, u"2"_s)->isVisibleTo(opened.dialog));
        QCOMPARE(opened.dialog->appliedValue()->text(), u"$0 CAD"_s);
        QCOMPARE(opened.dialog->unappliedValue()->text(), u"$40 CAD"_s);
        toggle(boxOf(opened, u"2"_s));
        QCOMPARE(amountOf(opened, u"2"_s)->text(), u"40"_s);
        QCOMPARE(discountOf(opened, u"2"_s)->text(), u"5.00"_s);

        // Applying more than received: a negative figure in the error tone, and the save refused.
        toggle(boxOf(opened, u"1"_s));
        // Ticking invoice 1 fills in its balance of 100.00, so 140 is applied against 40 received.
        // The 5 of discount does not count here: 40 - 140 = -100.
        QCOMPARE(opened.dialog->unappliedValue()->text(), u"-$100 CAD"_s);
        // The name has the form #rrggbb without alpha, which is how the colour must appear in the
        // style sheet.
        QVERIFY(opened.dialog->unappliedValue()->styleSheet().contains(
            QColor::fromRgba(app::PracticeColors::error).name()));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(opened.dialog->saveNotice()->message(),
                 u"The allocated amount exceeds the payment received."_s);
        QVERIFY(opened.dialog->saveNotice()->isVisibleTo(opened.dialog));
        // Checked straight after the click: the save is refused before it starts, so there is
        // nothing to wait for.
        QVERIFY(!opened.dialog->state().saving);
        QVERIFY(practice.writes().isEmpty());
    }

    void moneyMessages_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString places = u"Use up to 2 decimal places."_s;
        // The received amount and the discount follow the same rule for the form of a number. A
        // sign, a thousands separator or a missing leading digit gets the same message as a third
        // decimal place.
        for (const QString& field : {u"payment-amount"_s, u"allocation-discount-1"_s}) {
            QTest::addRow("%s three places", qPrintable(field)) << field << u"12.345"_s << places;
            QTest::addRow("%s negative", qPrintable(field)) << field << u"-1"_s << places;
            QTest::addRow("%s thousands separator", qPrintable(field)) << field << u"1,000"_s << places;
            QTest::addRow("%s leading point", qPrintable(field)) << field << u".5"_s << places;
        }
        // Zero is well formed, so it gets a different message here, while the next row accepts it
        // as a discount. An empty message column means that the save must go through.
        QTest::newRow("zero received") << u"payment-amount"_s << u"0"_s << u"Enter a valid amount."_s;
        QTest::newRow("zero discount") << u"allocation-discount-1"_s << u"0"_s << QString();
        QTest::newRow("empty discount") << u"allocation-discount-1"_s << QString() << QString();
        // Blanks around the number are ignored, and one decimal place is enough.
        QTest::newRow("surrounding blanks") << u"allocation-amount-1"_s << u" 60.5 "_s << QString();
    }
    void moneyMessages() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Practice practice;
        // Queued for every row of the table; the rows that expect a message never use it.
        practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        type(opened.find<QLineEdit>(field), text);
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        if (!message.isEmpty()) {
            // The messages appear only after Save is clicked, and a single one is enough to keep
            // the request from being sent.
            QCOMPARE(messageUnder(opened.find<QLineEdit>(field)), message);
            QVERIFY(practice.writes().isEmpty());
            return;
        }
        // The dialog closes itself after a successful save, and its pointer turning null is the
        // signal to read the result.
        QTRY_VERIFY(!opened.dialog);
        QCOMPARE(opened.result(), std::optional<bool>(true));
        QCOMPARE(practice.writes(), QStringList{u"POST "_s + paymentsPath});
    }

    void selectedWithNeitherAmountNorDiscountIsRefused() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"2"_s)));
        QVERIFY(opened.loaded());
        // Removes the balance filled in at opening while leaving the invoice ticked.
        type(amountOf(opened, u"2"_s), QString());
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // Either field could cure this, so the message goes to the notice by the save button and
        // not under the amount.
        QCOMPARE(messageUnder(amountOf(opened, u"2"_s)), QString());
        QCOMPARE(opened.dialog->saveNotice()->message(),
                 u"Enter a valid amount or discount for each selected invoice."_s);
        // An empty amount with a discount is allowed.
        type(discountOf(opened, u"2"_s), u"5.00"_s);
        practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        // This is the first write of the test, so the refused save above sent nothing. The empty
        // amount goes out as 0.0 beside the discount of 5.0.
        const QCborMap detail = practice.writeBody(0).value(u"Details"_s).toArray().at(0).toMap();
        QCOMPARE(detail.value(u"AmountReceived"_s), QCborValue(0.0));
        QCOMPARE(detail.value(u"Discount"_s), QCborValue(5.0));
    }

    void listing() {
        // Only the client's payable invoices in its currency, by due date, none last; equal due
        // dates side by side.
        Practice practice(list({
            invoiceJson(10, 5, "Sent", "10"),
            invoiceJson(11, 5, "Sent", "11", "2026-05-01"),
            invoiceJson(12, 5, "Draft", "12", "2026-01-01"),
            invoiceJson(13, 5, "Paid", "13", "2026-01-01"),
            invoiceJson(14, 5, "Sent", "0", "2026-01-01"),
            invoiceJson(15, 5, "Sent", "15", "2026-01-01", "USD"),
            invoiceJson(16, 7, "Sent", "16", "2026-01-01"),
            invoiceJson(17, 5, "Overdue", "17", "2025-12-01"),
            invoiceJson(18, 5, "PartiallyPaid", "18", "2026-05-01"),
        }));
        // Each invoice left out fails on one point: 12 is a draft, 13 is paid, 14 owes nothing, 15
        // is in USD and 16 belongs to client 7.
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"17"_s)));
        QVERIFY(opened.loaded());
        QStringList ids;
        for (const app::PracticeRecord& invoice : opened.dialog->state().invoices())
            ids << invoice.id();
        // 17 is due in December 2025, 11 and 18 share a day in May 2026, and 10 has no due date,
        // so it comes last although it stands first in the answer.
        QCOMPARE(ids.join(u' '), u"17 11 18 10"_s);
        auto* row = qobject_cast<app::InvoiceRow*>(boxOf(opened, u"10"_s)->parentWidget());
        QVERIFY(row);
        QVERIFY(row->findChildren<QLabel*>().size() >= 3);
        QStringList texts;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            // Visibility is asked relative to the row, so labels hidden inside it are skipped even
            // if the row itself is scrolled out of view.
            if (label->isVisibleTo(row))
                texts << label->text();
        }
        QVERIFY2(texts.contains(u"INV-1050"_s) && texts.contains(u"Due Not set"_s) &&
                     texts.contains(u"$10 due"_s),
                 qPrintable(texts.join(u'|')));
    }

    void changingClientDeselectsAndKeepsTexts() {
        // One invoice for each client, so a change of client replaces the whole list.
        Practice practice(list({invoiceJson(1, 5, "Sent", "100", "2026-01-10"),
                                invoiceJson(20, 7, "Sent", "70", "2026-01-10")}));
        Opened opened(practice.controller.get());
        QVERIFY(opened.loaded());
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        toggle(boxOf(opened, u"1"_s));
        // Differs from the balance of 100, so the last check can tell a kept text from one filled
        // in again.
        type(amountOf(opened, u"1"_s), u"60"_s);
        pick(opened.dialog->clientField()->box(), u"Cedar"_s);
        QCOMPARE(selection(opened), QString());
        QVERIFY(boxOf(opened, u"20"_s));
        // The row of the other client may be gone or merely hidden; both are fine.
        QVERIFY(!boxOf(opened, u"1"_s) || !boxOf(opened, u"1"_s)->isVisibleTo(opened.dialog));
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        QVERIFY(!boxOf(opened, u"1"_s)->isChecked());
        toggle(boxOf(opened, u"1"_s));
        // Ticking fills in the balance only where the amount is empty, so 60 stays.
        QCOMPARE(amountOf(opened, u"1"_s)->text(), u"60"_s);
    }

    void editListsTheBalanceBeforeThePaymentAndZeroesDroppedDetails() {
        // Payment 40 paid invoice 1 in full and 20.00 with a 5.00 discount of invoice 2; its detail
        // for invoice 3 is a zero one.
        Practice practice(list({invoiceJson(1, 5, "Paid", "0", "2026-01-10"),
                                invoiceJson(2, 5, "PartiallyPaid", "25", "2026-02-10"),
                                invoiceJson(3, 5, "Sent", "80", "2026-03-10")}));
        const QByteArray payment = "[{\"Oid\":40,\"TotalAmount\":120,\"PaymentType\":\"Cheque\",\"Status\":0,"
                                   "\"EventDate\":\"2026-04-02T00:00:00Z\",\"Cleared\":true,"
                                   "\"Client\":{\"Oid\":5,\"CompanyName\":\"Bloom\"},"
                                   "\"Bank\":{\"Oid\":9,\"AccountName\":\"Operating\"}}]";
        // Payments and details need their routes before the load below, and the payment must be
        // loaded before the dialog opens, as its record is what switches the dialog to editing.
        practice.fake.setRouteFallback("GET", paymentsPath, FakeAnswer::json(200, payment));
        practice.fake.setRouteFallback(
            "GET", detailsPath,
            FakeAnswer::json(200,
                             "[{\"Oid\":70,\"AmountReceived\":100,\"Discount\":0,\"Invoice\":{\"Oid\":1}},"
                             "{\"Oid\":71,\"AmountReceived\":20,\"Discount\":5,\"Invoice\":{\"Oid\":2}},"
                             "{\"Oid\":72,\"AmountReceived\":0,\"Discount\":0,\"Invoice\":{\"Oid\":3}}]"));
        testing::run(practice.controller->loadPayments());
        ReceivePaymentArguments arguments;
        arguments.payment = practice.controller->payments().first();
        Opened opened(practice.controller.get(), arguments);
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->titleLabel()->text(), u"Edit payment"_s);
        QCOMPARE(opened.find<QLineEdit>(u"payment-amount"_s)->text(), u"120.00"_s);
        QVERIFY(opened.dialog->clearedBox()->isChecked());
        const app::PracticeRecord first = opened.dialog->state().invoices().first();
        QCOMPARE(first.id(), u"1"_s);
        // The server reports this invoice as paid with nothing due. The payment's own 100 is added
        // back, 0 + 100 = 100.0, and the status changes with it; otherwise a paid invoice would be
        // missing from the list and its share could not be edited.
        QCOMPARE(first.status(), u"PartiallyPaid"_s);
        QCOMPARE(first.number(u"DueAmount"_s), 100.0);
        QCOMPARE(selection(opened), u"1=100.00 2=20.00"_s);
        // Comes from the stored detail, so a discount of 0 is written out here, unlike the empty
        // field of an invoice that was never allocated.
        QCOMPARE(discountOf(opened, u"1"_s)->text(), u"0.00"_s);
        QCOMPARE(discountOf(opened, u"2"_s)->text(), u"5.00"_s);
        // A detail with neither amount nor discount does not count as an allocation.
        QVERIFY(!boxOf(opened, u"3"_s)->isChecked());
        QCOMPARE(opened.dialog->saveButton()->text(), u"Save changes"_s);

        toggle(boxOf(opened, u"2"_s));
        practice.fake.enqueue("PATCH", paymentsPath + u"/40"_s, FakeAnswer{.status = 204});
        // Clears only the recorded requests; the answer queued just above stays in place for the
        // save.
        practice.fake.clearRequests();
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        QCOMPARE(opened.result(), std::optional<bool>(true));
        QCOMPARE(practice.writes(), QStringList{u"PATCH "_s + paymentsPath + u"/40"_s});
        const QCborArray details = practice.writeBody(0).value(u"Details"_s).toArray();
        // All three stored details are sent under their own Oid. The one deselected just now and
        // the one that was already zero go out with zeroes instead of being left out of the array.
        QCOMPARE(details.size(), 3);
        QCOMPARE(details.at(0).toMap().value(u"Oid"_s), QCborValue(70));
        QCOMPARE(details.at(0).toMap().value(u"AmountReceived"_s), QCborValue(100.0));
        // Index 1 is detail 71 and index 2 is detail 72.
        for (int i : {1, 2}) {
            const QCborMap zeroed = details.at(i).toMap();
            QCOMPARE(zeroed.value(u"Oid"_s), QCborValue(70 + i));
            // CBOR values compare by type as well, so this expects the integer 0, while a typed
            // amount such as the 100.0 above is a double.
            QCOMPARE(zeroed.value(u"AmountReceived"_s), QCborValue(0));
            QCOMPARE(zeroed.value(u"Discount"_s), QCborValue(0));
        }
    }

    void anInvoiceThatLeavesTheListIsDeselected() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        // Exactly covers invoices 1 and 2, 100.00 + 50.00, and leaves nothing for invoice 3.
        type(opened.find<QLineEdit>(u"payment-amount"_s), u"150"_s);
        QTest::mouseClick(opened.dialog->allocationSection()->allocateButton(), Qt::LeftButton);
        QCOMPARE(selection(opened), u"1=100.00 2=50.00"_s);
        QCOMPARE(opened.dialog->appliedValue()->text(), u"$150 CAD"_s);

        // Invoice 2 is paid from elsewhere: the next load leaves it out.
        const QByteArray withoutTwo = list({invoiceJson(1, 5, "Sent", "100", "2026-01-10"),
                                            invoiceJson(3, 5, "Overdue", "80", "2026-03-10")});
        practice.fake.setRouteFallback("GET", invoicesPath, FakeAnswer::json(200, withoutTwo));
        // Only the controller is told to reload; the open dialog has to notice the new list by
        // itself.
        testing::run(practice.controller->refresh());
        QCOMPARE(selection(opened), u"1=100.00"_s);
        // The helper skips unlisted invoices, so the entry is read directly to show that it really
        // was deselected. Its amount is kept all the same.
        QVERIFY(!opened.dialog->state().entries.find(u"2"_s)->selected);
        QCOMPARE(opened.dialog->state().entries.find(u"2"_s)->amount, u"50.00"_s);
        QCOMPARE(opened.dialog->appliedValue()->text(), u"$100 CAD"_s);
        // The received amount stays as typed: 150 - 100 = 50 is now unapplied.
        QCOMPARE(opened.dialog->unappliedValue()->text(), u"$50 CAD"_s);

        practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        practice.fake.clearRequests();
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        // Invoice 3 is listed but was never selected, so only invoice 1 is sent.
        QCOMPARE(detailInvoices(practice.writeBody(0)), QStringList{u"Invoice(1)"_s});
    }

    void aFailedSaveDeselectsWhatTheReloadLeftOut() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        // Ticking fills in 50.00, and with the 100.00 of invoice 1 that makes the 150 typed next,
        // so the totals give no reason to refuse the save.
        toggle(boxOf(opened, u"2"_s));
        type(opened.find<QLineEdit>(u"payment-amount"_s), u"150"_s);
        // The controller reloads the invoices before sending: invoice 2 has gone meanwhile.
        practice.fake.enqueue("GET", invoicesPath,
                              FakeAnswer::json(200, list({invoiceJson(1, 5, "Sent", "100", "2026-01-10")})));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // The dialog stays open after this failure, so the end of the save is the signal to wait
        // for.
        QTRY_VERIFY(!opened.dialog->state().saving);
        QCOMPARE(opened.dialog->saveNotice()->message(),
                 u"An invoice is no longer available. Refresh and review the allocation."_s);
        // The deselection happens although the save failed, so the user can correct the allocation
        // against the current list.
        QCOMPARE(selection(opened), u"1=100.00"_s);
        QVERIFY(practice.writes().isEmpty());
    }

    // Tab goes from "Allocate oldest first" through the rows in their order, a selected row's fields
    // after its box, then on past the list: the rows are made after the dialog's footer.
    void tabGoesThroughTheRowsInTheirOrder() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"2"_s)));
        QVERIFY(opened.loaded());
        type(opened.find<QLineEdit>(u"payment-amount"_s), u"10"_s);
        QPushButton* allocate = opened.dialog->allocationSection()->allocateButton();
        // A disabled button cannot take the focus, and the walk below would start somewhere else.
        QVERIFY(allocate->isEnabled());
        allocate->setFocus();
        // Focus arrives only once the window is active, which may take a few turns of the event
        // loop.
        QTRY_COMPARE(QApplication::focusWidget(), allocate);
        QStringList order;
        QWidget* rows = opened.dialog->allocationSection()->rows();
        // Five stops lie inside the rows and the sixth leaves them; the limit keeps a focus loop
        // from running forever.
        for (int step = 0; step < 8; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            // The first stop outside the rows ends the walk and keeps the focus for the step back
            // below.
            if (!rows->isAncestorOf(focus))
                break;
            order << focus->objectName();
        }
        // Only invoice 2 is ticked, so only its two fields take part; the fields of the other rows
        // are not stops.
        QCOMPARE(order, (QStringList{u"allocate-1"_s, u"allocate-2"_s, u"allocation-amount-2"_s,
                                     u"allocation-discount-2"_s, u"allocate-3"_s}));
        // And back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Stepping back from the first control past the list must land on the last row, not on a
        // control made earlier.
        QCOMPARE(QApplication::focusWidget()->objectName(), u"allocate-3"_s);
    }

    void aLongListBuildsOnlyTheRowsInView() {
        QList<QByteArray> invoices;
        // Each invoice is due one day after the one before, so the ids are also the order of the
        // rows and 1000 is the last one.
        for (int i = 1; i <= 1000; ++i)
            invoices << invoiceJson(i, 5, "Sent", "10",
                                    QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate).toLatin1());
        const QByteArray json = "{\"@odata.count\":1000,\"value\":[" + invoices.join(',') + "]}";
        Practice practice(json);
        // The size is fixed because the number of rows that fit, and so the number built, depends
        // on it.
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)), QSize(900, 800));
        QVERIFY(opened.loaded());
        app::InvoiceRowsView* rows = opened.dialog->allocationSection()->rows();
        QCOMPARE(opened.dialog->state().invoices().size(), 1000);
        QVERIFY2(rows->builtRows().size() < 30, qPrintable(QString::number(rows->builtRows().size())));
        // The view takes the height of all 1000 rows, over 60 pixels each, although few are built;
        // the scroll bar needs this to cover the whole list.
        QTRY_VERIFY(rows->height() > 1000 * 60);
        QVERIFY(boxOf(opened, u"1"_s)->isChecked());
        // An invoice without a built row gives null here.
        QVERIFY(!rows->row(u"1000"_s));

        // Scrolled to the end, the last rows are built and the first one is let go.
        QScrollBar* bar = opened.dialog->scrollArea()->verticalScrollBar();
        // The comma expression scrolls again on every poll, because the bar's maximum can still
        // grow while the layout settles.
        QTRY_VERIFY((bar->setValue(bar->maximum()), rows->row(u"1000"_s)));
        QVERIFY(!rows->row(u"1"_s));
        // Rows that leave the view are let go as others are built, so scrolling does not pile them
        // up.
        QVERIFY(rows->builtRows().size() < 30);
        // Allocating through the whole list selects rows out of view as well.
        type(opened.find<QLineEdit>(u"payment-amount"_s), u"10000"_s);
        QTest::mouseClick(opened.dialog->allocationSection()->allocateButton(), Qt::LeftButton);
        // 1000 invoices of 10 each take exactly 10000. A share that reached only the built rows
        // would come to less than 300.
        QCOMPARE(opened.dialog->appliedValue()->text(), u"$10,000 CAD"_s);
        // The body grows once its layout has run.
        QTRY_VERIFY((bar->setValue(bar->maximum()), rows->row(u"1000"_s)));
        // This row was built anew or kept from before; either way its box must follow the entry
        // selected by the allocation.
        QVERIFY(rows->row(u"1000"_s)->checkBox()->isChecked());
    }
};

// Supplies the main function with a QApplication, which the widgets and the focus checks need.
QTEST_MAIN(PaymentAllocationTest)
#include "tst_payment_allocation.moc"
