/*
 * Takes the receive payment dialog from opening to saving against a fake service, and checks both
 * what the user sees and which requests go out, in which order. Practice holds the fake and the
 * controller, and Opened holds the window, the dialog and its result, so a test creates Practice
 * first. The dialog starts empty, from an invoice or from a stored payment, depending on its
 * arguments. A test waits for loaded(), fills in the form, queues the answer to the write and only
 * then clicks save. A successful save closes the dialog, which the tests notice when opened.dialog
 * turns null.
 */
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "billing_fixture.h"
#include "support/accessibility.h"
#include "support/payment_draft.h"
#include "ui/components/circle_action.h"
#include "ui/components/date_pickers.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/workspace/billing/account_editor.h"
#include "ui/workspace/billing/allocation_section.h"
#include "ui/workspace/billing/payment_accounts_dialog.h"

using namespace Qt::StringLiterals;
using namespace billing_testing;
using app::ReceivePaymentArguments;
using testing::FakeAnswer;

namespace {

// These lists are for the account editor, so only the test that adds an account answers them.
const QString typesPath = u"/api/odata/AccountType"_s;
const QString currenciesPath = u"/api/odata/Currency"_s;

// Leaves the payment unset, so the dialog records a new receipt and takes its client from the
// invoice.
ReceivePaymentArguments forInvoice(const app::PracticeRecord& invoice) {
    ReceivePaymentArguments arguments;
    arguments.invoice = invoice;
    return arguments;
}

// A stored payment of Bloom's, 120.00 by cheque into Operating, with these extra members.
QByteArray storedPayment(const QByteArray& extra = ",\"PaymentType\":\"Cheque\"",
                         const QByteArray& eventDate = "2026-04-02T00:00:00Z") {
    // The extra members bring their own leading comma, so empty text is fine and gives a payment
    // without a method. The result is a whole array, ready to serve as the answer for the list.
    return "[{\"Oid\":40,\"TotalAmount\":120,\"Status\":1,\"EventDate\":\"" + eventDate +
           "\",\"Client\":{\"Oid\":5,\"CompanyName\":\"Bloom\"},\"Bank\":{\"Oid\":9,\"AccountName\":"
           "\"Operating\"}" +
           extra + "}]";
}

// Loads the stored payments and answers its details with none.
ReceivePaymentArguments forPayment(Practice& practice, const QByteArray& payments) {
    // The answers must be set before the payments are loaded, and the log is cleared after that,
    // so a test that reads the log finds only the dialog's own requests. The list given has to
    // hold at least one payment, because the first is taken.
    practice.fake.setRouteFallback("GET", paymentsPath, FakeAnswer::json(200, payments));
    practice.fake.setRouteFallback("GET", detailsPath, FakeAnswer::json(200, "[]"));
    testing::run(practice.controller->loadPayments());
    practice.fake.clearRequests();
    ReceivePaymentArguments arguments;
    arguments.payment = practice.controller->payments().first();
    return arguments;
}

// A missing toast and a hidden one both give empty text, so comparing with an empty string means
// that no message is showing.
QString toastOf(const QWidget& window) {
    const auto* toast = window.findChild<QWidget*>(u"practice-toast"_s);
    return toast && toast->isVisible() ? testing::accessibleName(toast) : QString();
}

// Lists the ticked invoices in the form's order with the text of their amount fields, such as
// "1=100.00". The text is compared as typed or filled in, so "100" would not match. Nothing ticked
// gives an empty string.
QString selected(Opened& opened) {
    QStringList shown;
    for (const QString& id : opened.dialog->state().entries.order()) {
        const app::AllocationFields* fields = opened.dialog->state().entries.find(id);
        if (fields->selected)
            shown << id + u'=' + fields->amount;
    }
    return shown.join(u' ');
}

} // namespace

class ReceivePaymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newPaymentLoadsAndSavesInOrder() {
        Practice practice;
        Opened opened(practice.controller.get());
        QCOMPARE(opened.dialog->titleLabel()->text(), u"Receive payment"_s);
        QCOMPARE(opened.dialog->subtitleLabel()->text(),
                 u"Record a receipt and apply it to outstanding invoices."_s);
        // While the lists are loading the form can be neither saved nor given a client.
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        QVERIFY(!opened.dialog->clientField()->box()->isEnabled());
        QVERIFY(opened.loaded());
        // The load runs in a fixed order, with accounts first and invoices last. Tests that make
        // it fail early rely on this.
        QCOMPARE(practice.log(),
                 (QStringList{u"GET "_s + accountsPath, u"GET "_s + clientsPath, u"GET /api/odata/Work"_s,
                              u"GET /api/odata/Task"_s, u"GET "_s + invoicesPath}));
        // No client yet: the labels read CAD and the account waits for a client.
        QCOMPARE(opened.dialog->accountField()->caption(), u"Deposit to · CAD"_s);
        QCOMPARE(opened.dialog->amountField()->caption(), u"Amount received · CAD"_s);
        QVERIFY(!opened.dialog->accountField()->box()->isEnabled());
        QCOMPARE(opened.dialog->accountHint()->text(), u"Payments use the client’s currency."_s);
        QCOMPARE(opened.dialog->saveButton()->text(), u"Receive payment"_s);

        // Bloom pays in CAD and Operating is the one active account in that currency, so it is
        // filled in without a choice by the user.
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        QCOMPARE(opened.dialog->accountField()->box()->currentText(), u"Operating"_s);
        type(opened.find<QLineEdit>(u"payment-amount"_s), u"120"_s);
        // The blanks are typed on purpose; the saved reference must be without them.
        type(opened.find<QLineEdit>(u"payment-reference"_s), u" CHQ-7 "_s);
        pick(opened.dialog->methodField()->box(), u"Cheque"_s);
        // Spreads the 120 received over Bloom's open invoices. Nothing remains, which is why the
        // unmatched amount in the body is 0.
        QTest::mouseClick(opened.dialog->allocationSection()->allocateButton(), Qt::LeftButton);
        // Drops the requests of the load, so the log below shows just those of the save.
        practice.fake.clearRequests();
        practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        QCOMPARE(opened.result(), std::optional<bool>(true));
        // Saving reads the invoices and accounts again before it writes, and the invoices and
        // payments after it. A changed order or an added request fails here.
        QCOMPARE(practice.log(),
                 (QStringList{u"GET "_s + invoicesPath, u"GET "_s + accountsPath, u"POST "_s + paymentsPath,
                              u"GET "_s + invoicesPath, u"GET "_s + paymentsPath}));
        // The body is CBOR, where an integer and a double are different values, so the amounts
        // must be sent as doubles to equal 120.0 and 0.0.
        const QCborMap body = practice.writeBody(0);
        QCOMPARE(body.value(u"ReferenceNo"_s), QCborValue(u"CHQ-7"_s));
        QCOMPARE(body.value(u"PaymentType"_s), QCborValue(u"Cheque"_s));
        QCOMPARE(body.value(u"TotalAmount"_s), QCborValue(120.0));
        QCOMPARE(body.value(u"UnmatchedAmount"_s), QCborValue(0.0));
        // The toast belongs to the window and not to the dialog, so it can still be read after the
        // dialog is gone.
        QCOMPARE(toastOf(opened.window), u"Payment received."_s);
    }

    void openedForAnInvoice_data() {
        QTest::addColumn<QString>("invoiceId");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("amount");
        QTest::newRow("payable") << u"1"_s << u"1=100.00"_s << u"100.00"_s;
        // A draft is not preselected although 40 is open on it.
        QTest::newRow("draft") << u"4"_s << QString() << QString();
        QTest::newRow("paid") << u"5"_s << QString() << QString();
        // The status alone is not enough either: this invoice is sent, but it has nothing left to
        // pay.
        QTest::newRow("without balance") << u"6"_s << QString() << QString();
    }
    void openedForAnInvoice() {
        QFETCH(QString, invoiceId);
        QFETCH(QString, selected);
        QFETCH(QString, amount);
        Practice practice(list(
            {invoiceJson(1, 5, "Sent", "100", "2026-01-10"), invoiceJson(4, 5, "Draft", "40", "2026-01-11"),
             invoiceJson(5, 5, "Paid", "0", "2026-01-12"), invoiceJson(6, 5, "Sent", "0", "2026-01-13")}));
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(invoiceId)));
        QVERIFY(opened.loaded());
        app::ChoiceBox* client = opened.dialog->clientField()->box();
        QCOMPARE(client->currentText(), u"Bloom"_s);
        // The invoice decides the client, so the box shows Bloom but cannot be changed. This holds
        // even when the invoice itself is not selected.
        QVERIFY(!client->isEnabled());
        QCOMPARE(client->objectName(), u"payment-client-5"_s);
        // The local variable hides the helper of the same name, so the call needs the leading
        // colons.
        QCOMPARE(::selected(opened), selected);
        QCOMPARE(opened.find<QLineEdit>(u"payment-amount"_s)->text(), amount);
        // The field keeps two decimals while the summary drops them, so 100.00 reads $100 CAD. An
        // empty amount counts as 0.
        QCOMPARE(opened.dialog->receivedValue()->text(), amount.isEmpty() ? u"$0 CAD"_s : u"$100 CAD"_s);
    }

    void loadErrorsThenRetry_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("clients") << clientsPath;
        QTest::newRow("invoices") << invoicesPath;
    }
    void loadErrorsThenRetry() {
        QFETCH(QString, failing);
        Practice practice;
        // The refresh of the dialog's load fails for one kind.
        practice.fake.enqueue("GET", failing, FakeAnswer::json(500, "{}"));
        // The invoice was loaded before the dialog opens, so it is the dialog's refresh that
        // fails. The queued failure is used once, and the retry further down gets the normal
        // answer.
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        // loaded() means that loading has ended, not that it went well, so the notice is checked
        // separately.
        QVERIFY(opened.loaded());
        QVERIFY(opened.dialog->loadNotice()->isVisibleTo(opened.dialog));
        QCOMPARE(opened.dialog->loadNotice()->message(),
                 u"Unable to load current clients and invoices. Please retry."_s);
        QVERIFY(opened.dialog->retryButton()->isEnabled());
        // After a failed load the invoice is not selected and saving stays off, so old balances
        // cannot be paid.
        QCOMPARE(::selected(opened), QString());
        QVERIFY(!opened.dialog->saveButton()->isEnabled());

        QTest::mouseClick(opened.dialog->retryButton(), Qt::LeftButton);
        QVERIFY(opened.loaded());
        QVERIFY(!opened.dialog->loadNotice()->isVisibleTo(opened.dialog));
        // The retry makes up for what the first load left out: the invoice the dialog was opened
        // for is selected and its amount filled in.
        QCOMPARE(::selected(opened), u"1=100.00"_s);
        QCOMPARE(opened.find<QLineEdit>(u"payment-amount"_s)->text(), u"100.00"_s);
        QVERIFY(opened.dialog->saveButton()->isEnabled());
    }

    void aServiceFailureOfTheLoadIsShown() {
        Practice practice;
        practice.fake.enqueue("GET", accountsPath,
                              FakeAnswer::json(503, "{\"error\":\"Accounts are offline.\"}"));
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        // The service's own text takes the place of the general message used when clients or
        // invoices fail.
        QCOMPARE(opened.dialog->loadNotice()->message(), u"Accounts are offline."_s);
        // The load stopped at its first failure.
        QCOMPARE(practice.log(), QStringList{u"GET "_s + accountsPath});
    }

    void anEditedPaymentWhoseIdIsNotANumberSendsNoFilter() {
        Practice practice;
        // The id holds more than digits and would change the meaning of a filter, so the dialog
        // must not ask for this payment's details.
        ReceivePaymentArguments arguments =
            forPayment(practice, "[{\"Oid\":\"40 or true\",\"TotalAmount\":1,\"Client\":{\"Oid\":5}}]");
        Opened opened(practice.controller.get(), arguments);
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->loadNotice()->message(), u"Choose a saved payment to view its details."_s);
        QVERIFY(opened.dialog->retryButton()->isVisibleTo(opened.dialog));
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        // Other requests of the load may go out; only the details path must be absent.
        for (const QString& line : practice.log())
            QVERIFY2(!line.contains(detailsPath), qPrintable(line));
    }

    void closingDuringTheLoadChangesNothing() {
        Practice practice;
        // The delay keeps the first request open long enough to close the dialog in the middle of
        // the load.
        practice.fake.enqueue("GET", accountsPath,
                              FakeAnswer{.status = 200,
                                         .headers = {{"Content-Type", "application/json"}},
                                         .body = oneAccount,
                                         .delay = std::chrono::milliseconds(300)});
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.dialog->state().loading);
        QVERIFY(opened.dialog->cancelButton()->isEnabled());
        QTest::mouseClick(opened.dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        // A cancelled dialog leaves no result at all, while a saved one gives true.
        QCOMPARE(opened.result(), std::nullopt);
        // Waits beyond the 300 milliseconds of the delayed answer. If the load went on after
        // closing, its next request would now be in the log.
        QTest::qWait(500);
        QCOMPARE(practice.log(), QStringList{u"GET "_s + accountsPath});
        QCOMPARE(toastOf(opened.window), QString());
        // The invoices held before the dialog opened are still there.
        QCOMPARE(practice.controller->invoices().size(), 3);
    }

    void accountChoice_data() {
        QTest::addColumn<QByteArray>("accounts");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("savable");
        const QString sameCurrency = u"Payments use the client’s currency."_s;
        const QString addOne = u"Add an active CAD account to receive this payment."_s;
        // Old drops out as inactive and Dollars for its currency, which leaves one account to fill
        // in.
        QTest::newRow("the one active account")
            << list({accountJson(9, "Operating", "\"Active\""), accountJson(8, "Old", "\"Inactive\""),
                     accountJson(7, "Dollars", "\"Active\"", "USD")})
            << u"Operating"_s << sameCurrency << true;
        QTest::newRow("status 0 is active")
            << list({accountJson(9, "Operating", "0")}) << u"Operating"_s << sameCurrency << true;
        // Two accounts fit, so none is filled in. The save button stays on, and pressing it tells
        // the user what is missing.
        QTest::newRow("two: the user chooses")
            << list({accountJson(9, "Operating", "\"Active\""), accountJson(8, "Savings", "\"Active\"")})
            << QString() << sameCurrency << true;
        // Status 1 means inactive, so neither account can take CAD. The hint then asks for a new
        // account and saving is off.
        QTest::newRow("none in the currency")
            << list({accountJson(8, "Old", "1"), accountJson(7, "Dollars", "\"Active\"", "USD")}) << QString()
            << addOne << false;
    }
    void accountChoice() {
        QFETCH(QByteArray, accounts);
        QFETCH(QString, chosen);
        QFETCH(QString, hint);
        QFETCH(bool, savable);
        Practice practice(threeInvoices, accounts);
        Opened opened(practice.controller.get());
        QVERIFY(opened.loaded());
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        QCOMPARE(opened.dialog->accountField()->box()->currentText(), chosen);
        QCOMPARE(opened.dialog->accountHint()->text(), hint);
        QCOMPARE(opened.dialog->saveButton()->isEnabled(), savable);
        // Only the row with two fitting accounts gets here: nothing is chosen, yet the button can
        // be pressed.
        if (chosen.isEmpty() && savable) {
            // The form's own check asks for a choice.
            type(opened.find<QLineEdit>(u"payment-amount"_s), u"10"_s);
            QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
            QCOMPARE(opened.dialog->accountField()->message(), u"Choose a deposit account."_s);
            // The check comes before the write, so nothing may have been sent.
            QVERIFY(practice.writes().isEmpty());
        }
    }

    void anAccountAddedThroughManageAccountsIsChosen() {
        Practice practice;
        practice.fake.setRouteFallback("GET", typesPath,
                                       FakeAnswer::json(200, "[{\"Oid\":1,\"Name\":\"Bank\"}]"));
        practice.fake.setRouteFallback(
            "GET", currenciesPath,
            FakeAnswer::json(200,
                             "[{\"Oid\":1,\"CurrencyName\":\"CAD\"},{\"Oid\":2,\"CurrencyName\":\"USD\"}]"));
        Opened opened(practice.controller.get());
        QVERIFY(opened.loaded());
        // Atlas pays in USD and there is only a CAD account at first, so the form cannot be saved
        // until one is added.
        pick(opened.dialog->clientField()->box(), u"Atlas"_s);
        QCOMPARE(opened.dialog->accountField()->caption(), u"Deposit to · USD"_s);
        QCOMPARE(opened.dialog->accountHint()->text(),
                 u"Add an active USD account to receive this payment."_s);
        QVERIFY(!opened.dialog->saveButton()->isEnabled());

        QTest::mouseClick(opened.dialog->manageButton(), Qt::LeftButton);
        QPointer<app::AccountsDialog> accounts;
        // The assignment is repeated until the dialog exists, and a null pointer ends the
        // expression before loading() is called on it.
        QTRY_VERIFY((accounts = opened.dialog->findChild<app::AccountsDialog*>()) && !accounts->loading());
        QTest::mouseClick(accounts->addButton(), Qt::LeftButton);
        QPointer<app::AccountEditor> editor;
        QTRY_VERIFY((editor = accounts->findChild<app::AccountEditor*>()) && !editor->loading());
        type(editor->nameField()->lineEdit(), u"Dollars"_s);
        pick(editor->typeField()->box(), u"Bank"_s);
        pick(editor->currencyField()->box(), u"USD"_s);
        // The new list of accounts must be in place before the click, because the reload after the
        // save has to contain Dollars already.
        practice.fake.enqueue("POST", accountsPath, FakeAnswer{.status = 201});
        practice.fake.setRouteFallback(
            "GET", accountsPath,
            FakeAnswer::json(200, list({accountJson(7, "Dollars", "\"Active\"", "USD"),
                                        accountJson(9, "Operating", "\"Active\"")})));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The editor closes first and the list behind it is reloaded, so the two rows get a wait
        // of their own.
        QTRY_VERIFY(!editor);
        QTRY_COMPARE(accounts->rows().size(), 2);
        QTest::mouseClick(accounts->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!accounts);
        // The form may be loading again after the accounts dialog closes, so it has to settle
        // before the choice is read.
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->accountField()->box()->currentText(), u"Dollars"_s);
        // The name contains the client's and the account's id, so it changes with the selection.
        QCOMPARE(opened.dialog->accountField()->box()->objectName(), u"payment-account-6-7-1"_s);
        QVERIFY(opened.dialog->saveButton()->isEnabled());
        // A change of client runs the rule again.
        pick(opened.dialog->clientField()->box(), u"Bloom"_s);
        // Dollars does not stay selected for a client who pays in CAD; the one account that fits
        // takes its place.
        QCOMPARE(opened.dialog->accountField()->box()->currentText(), u"Operating"_s);
    }

    // The list has six fixed methods. A stored method that is not among them is added as a seventh
    // entry, so editing does not change it unnoticed.
    void methodChoices_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("seventh");
        QTest::newRow("a stored method of its own") << QByteArray(",\"PaymentType\":\"Wire\"") << u"Wire"_s;
        // A payment without a method gets an empty seventh entry, which shows the gap and does not
        // pass for one of the fixed methods.
        QTest::newRow("no method stored") << QByteArray() << QString();
    }
    void methodChoices() {
        QFETCH(QByteArray, extra);
        QFETCH(QString, seventh);
        Practice practice;
        Opened opened(practice.controller.get(), forPayment(practice, storedPayment(extra)));
        QVERIFY(opened.loaded());
        app::ChoiceBox* method = opened.dialog->methodField()->box();
        QCOMPARE(itemTexts(method), (QStringList{u"Bank transfer"_s, u"E-transfer"_s, u"Cheque"_s, u"Cash"_s,
                                                 u"Card"_s, u"Other"_s, seventh}));
        // Index 6 is the seventh entry, so the stored value is selected and not the first fixed
        // one.
        QCOMPARE(method->currentIndex(), 6);
        // An edit is a PATCH on the payment's own path, and 40 is the id of the stored payment.
        // The answer is queued for both rows, but the one without a method never sends the write.
        practice.fake.enqueue("PATCH", paymentsPath + u"/40"_s, FakeAnswer{.status = 204});
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // An empty method stops the save with a message in the form, while a method outside the
        // fixed list is sent back as it was stored.
        if (seventh.isEmpty()) {
            QCOMPARE(opened.dialog->saveNotice()->message(), u"Enter a payment method."_s);
            QVERIFY(practice.writes().isEmpty());
        } else {
            QTRY_VERIFY(!opened.dialog);
            QCOMPARE(practice.writeBody(0).value(u"PaymentType"_s), QCborValue(u"Wire"_s));
        }
    }

    void aPaymentOfAClientNotLoadedAsksForAClient() {
        Practice practice;
        Opened opened(practice.controller.get(),
                      forPayment(practice, "[{\"Oid\":41,\"TotalAmount\":5,\"PaymentType\":\"Cash\","
                                           "\"Client\":{\"Oid\":99},\"Bank\":{\"Oid\":9}}]"));
        QVERIFY(opened.loaded());
        // Client 99 is not among the loaded ones, so the box has no selection. It is disabled all
        // the same, because an edited payment keeps its client.
        QCOMPARE(opened.dialog->clientField()->box()->currentIndex(), -1);
        QVERIFY(!opened.dialog->clientField()->box()->isEnabled());
        // The button still responds, and the message at the field explains why nothing is saved.
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(opened.dialog->clientField()->message(), u"Choose a client."_s);
        QVERIFY(practice.writes().isEmpty());
    }

    void toasts_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("paymentsFail");
        QTest::addColumn<QString>("toast");
        QTest::newRow("received") << false << false << u"Payment received."_s;
        QTest::newRow("updated") << true << false << u"Payment updated."_s;
        // The write succeeds and only the reload after it fails, so the text reports both.
        QTest::newRow("received, balances not reloaded")
            << false << true << u"Payment received. Refresh to load the latest balances and history."_s;
    }
    void toasts() {
        QFETCH(bool, edit);
        QFETCH(bool, paymentsFail);
        QFETCH(QString, toast);
        Practice practice;
        // A stored payment makes this an update, an invoice makes it a new receipt, and the toast
        // and the request method follow from that.
        ReceivePaymentArguments arguments =
            edit ? forPayment(practice, storedPayment()) : forInvoice(practice.invoice(u"1"_s));
        Opened opened(practice.controller.get(), arguments);
        QVERIFY(opened.loaded());
        if (edit) {
            // The stored payment has no allocations, so ticking invoice 1 gives the edit a change
            // to save.
            toggle(opened.find<QCheckBox>(u"allocate-1"_s));
            practice.fake.enqueue("PATCH", paymentsPath + u"/40"_s, FakeAnswer{.status = 204});
        } else {
            practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        }
        // Set only now, because forPayment() needs a good answer from the same path. From here on
        // it can affect only the reload after the write.
        if (paymentsFail)
            practice.fake.setRouteFallback("GET", paymentsPath, FakeAnswer::json(500, "{}"));
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog);
        // A failed reload does not turn a saved payment into a failed one: the dialog closes with
        // true, and the write is sent once.
        QCOMPARE(opened.result(), std::optional<bool>(true));
        QCOMPARE(practice.writes().size(), 1);
        QCOMPARE(toastOf(opened.window), toast);
    }

    void savingLocksTheFormAndAFailureKeepsIt() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        type(opened.find<QLineEdit>(u"payment-reference"_s), u"R-1"_s);
        // The delay keeps the save open long enough to inspect the locked form before the failure
        // arrives.
        practice.fake.enqueue("POST", paymentsPath,
                              FakeAnswer{.status = 400,
                                         .headers = {{"Content-Type", "application/json"}},
                                         .body = "{\"error\":\"The bank account is closed.\"}",
                                         .delay = std::chrono::milliseconds(300)});
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QVERIFY(opened.dialog->state().saving);
        QCOMPARE(opened.dialog->saveButton()->text(), u"Saving…"_s);
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        QVERIFY(!opened.dialog->cancelButton()->isEnabled());
        QVERIFY(!opened.dialog->closeButton()->isEnabled());
        QVERIFY(!opened.find<QLineEdit>(u"payment-amount"_s)->isEnabled());
        QVERIFY(!opened.find<QCheckBox>(u"allocate-1"_s)->isEnabled());
        QVERIFY(!opened.find<QLineEdit>(u"allocation-amount-1"_s)->isEnabled());
        // Escape normally closes a dialog. While the save is running it must not, or the outcome
        // would have nowhere to be shown.
        QTest::keyClick(opened.dialog, Qt::Key_Escape);
        QVERIFY(opened.dialog->isVisible());

        QTRY_VERIFY(!opened.dialog->state().saving);
        QVERIFY(opened.dialog->isVisible());
        QCOMPARE(opened.dialog->saveNotice()->message(), u"The bank account is closed."_s);
        // The failure must not cost the user any input: reference, selection and amount are as
        // they were before the click.
        QCOMPARE(opened.find<QLineEdit>(u"payment-reference"_s)->text(), u"R-1"_s);
        QCOMPARE(::selected(opened), u"1=100.00"_s);
        QVERIFY(opened.dialog->saveButton()->isEnabled());
        // The next attempt clears the message first.
        practice.fake.enqueue("POST", paymentsPath, FakeAnswer{.status = 201});
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        // Read right after the click, while the second save is still running, so the old message
        // has to go before the answer comes.
        QVERIFY(!opened.dialog->saveNotice()->isVisibleTo(opened.dialog));
        QTRY_VERIFY(!opened.dialog);
    }

    void anotherPaymentSavingDisablesThePrimaryButton() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        QVERIFY(opened.dialog->saveButton()->isEnabled());
        practice.fake.enqueue("POST", paymentsPath,
                              FakeAnswer{.status = 201, .delay = std::chrono::milliseconds(200)});
        // Starts a second new payment through the controller and not through the dialog. The task
        // is kept so that it can be finished below; its delayed answer leaves time to look at the
        // button in between.
        QCoro::Task<> elsewhere = practice.controller->receivePayment(
            testing::chequeDraft(u"5"_s, u"9"_s, 10, {app::PaymentAllocation{u"2"_s, 10, 0, std::nullopt}}));
        // New payments have no id yet and share this one key, so the dialog treats the other
        // payment as if it were its own.
        QTRY_VERIFY(practice.controller->isPending(u"payment:new"_s));
        QVERIFY(!opened.dialog->saveButton()->isEnabled());
        // Runs the other payment to its end. The button must then come back without any action in
        // the dialog.
        testing::run(std::move(elsewhere));
        QVERIFY(opened.dialog->saveButton()->isEnabled());
    }

    void aStoredDateOutsideThePickersYears() {
        Practice practice;
        // The stored day lies before the years the picker offers, but the form has to show it
        // unchanged.
        Opened opened(practice.controller.get(),
                      forPayment(practice, storedPayment(",\"PaymentType\":\"Cash\"", "1990-05-01")));
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->dateButton()->text(), u"Date · May 1, 1990"_s);
        QCOMPARE(testing::accessibleName(opened.dialog->dateButton()), u"Date · May 1, 1990"_s);

        QTest::mouseClick(opened.dialog->dateButton(), Qt::LeftButton);
        QPointer<app::DatePickerDialog> picker;
        QTRY_VERIFY(picker = opened.dialog->findChild<app::DatePickerDialog*>());
        // The picker cannot select 1990, so it opens on the first day of 2000.
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2000, 1, 1));
        // Cancelling must keep the stored day; taking over the day the picker opened on would move
        // the payment by ten years.
        picker->reject();
        QTRY_VERIFY(!picker);
        QCOMPARE(opened.dialog->dateButton()->text(), u"Date · May 1, 1990"_s);

        QTest::mouseClick(opened.dialog->dateButton(), Qt::LeftButton);
        // The guarded pointer became null when the first picker was deleted, so it can be used
        // again for the second.
        QTRY_VERIFY(picker = opened.dialog->findChild<app::DatePickerDialog*>());
        picker->calendar()->setSelectedDate(QDate(2026, 4, 9));
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_COMPARE(opened.dialog->dateButton()->text(), u"Date · April 9, 2026"_s);
    }

    void twoColumnsFromTheWidthOn() {
        Practice practice;
        // One width on each side of the limit. The dialog is built anew for each, while the
        // practice is shared.
        for (const auto& [width, sideBySide] : {std::pair{1000, true}, std::pair{560, false}}) {
            Opened opened(practice.controller.get(), {}, QSize(width, 900));
            QVERIFY(opened.loaded());
            const QWidget* client = opened.dialog->clientField();
            const QWidget* account = opened.dialog->accountField();
            QTRY_VERIFY(client->width() > 0);
            // Next to each other the fields share a row and differ in x; stacked they share x and
            // differ in y. Positions are relative to the parent, so this compares fields within
            // the same one.
            QCOMPARE(client->y() == account->y(), sideBySide);
            QCOMPARE(client->x() == account->x(), !sideBySide);
        }
    }

    void controlsAreNamedAndKeyed() {
        Practice practice;
        Opened opened(practice.controller.get(), forInvoice(practice.invoice(u"1"_s)));
        QVERIFY(opened.loaded());
        // An unreadable discount stops the save and leaves the dialog open, so the names are
        // checked after a failed attempt too.
        type(opened.find<QLineEdit>(u"allocation-discount-1"_s), u"x"_s);
        QTest::mouseClick(opened.dialog->saveButton(), Qt::LeftButton);
        QCOMPARE(testing::unnamedControls(opened.dialog).join(u", "_s), QString());
        // The keys contain ids, such as client 5 with account 9 or invoice 1. For invoice 2, which
        // is not selected, only the checkbox is looked up.
        for (const QString& key : {u"payment-client-5"_s, u"payment-account-5-9-1"_s, u"payment-amount"_s,
                                   u"payment-reference"_s, u"save-payment"_s, u"allocate-1"_s,
                                   u"allocation-amount-1"_s, u"allocation-discount-1"_s, u"allocate-2"_s})
            QVERIFY2(opened.find<QWidget>(key), qPrintable(key));
        // Looking up the accessible name and the object name must lead to the same widget, so a
        // name on the wrong control fails here.
        QCOMPARE(testing::findAccessible<QCheckBox>(opened.dialog, u"INV-1041"_s),
                 opened.find<QCheckBox>(u"allocate-1"_s));
        QCOMPARE(testing::findAccessible<QLineEdit>(opened.dialog, u"Amount received · CAD"_s),
                 opened.find<QLineEdit>(u"payment-amount"_s));
        QCOMPARE(testing::accessibleName(opened.dialog->closeButton()), u"Close payment form"_s);
    }
};

// A single data row can be run by naming it on the command line, for example toasts:updated.
QTEST_MAIN(ReceivePaymentTest)
#include "tst_receive_payment.moc"
