/*
 * Drives the payment accounts dialog, and the editor it opens, through mouse clicks and typed text
 * against a fake server, then checks the shown texts and the logged requests. Each test builds an
 * AccountsPractice, opens an OpenedList on its controller and waits for loaded() before touching
 * the dialog; editor() makes the same wait for the add or edit form. Fallback routes answer every
 * ordinary load, while an enqueued answer is used up once, ahead of the fallback. Answers must
 * therefore be in place before the click that triggers the request.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "billing_fixture.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/surface_card.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/billing/account_editor.h"
#include "ui/workspace/billing/payment_accounts_dialog.h"

using namespace Qt::StringLiterals;
using namespace billing_testing;
using app::AccountEditor;
using app::AccountsDialog;
using testing::FakeAnswer;

namespace {

// The editor loads both lists as one step: when this one fails, the currency box stays empty too.
const QString typesPath = u"/api/odata/AccountType"_s;
const QString currenciesPath = u"/api/odata/Currency"_s;

// A practice whose account choices are Bank (1) and Cash (2), CAD (1) and USD (2).
struct AccountsPractice : Practice {
    // Both choice lists are set as fallbacks so that a test can replace one by setting the route
    // again, or spoil a single load by enqueuing an answer.
    explicit AccountsPractice(const QByteArray& accounts = oneAccount)
        : Practice(threeInvoices, accounts) {
        fake.setRouteFallback(
            "GET", typesPath,
            FakeAnswer::json(200, "[{\"Oid\":1,\"Name\":\"Bank\"},{\"Oid\":2,\"Name\":\"Cash\"}]"));
        fake.setRouteFallback(
            "GET", currenciesPath,
            FakeAnswer::json(200,
                             "[{\"Oid\":1,\"CurrencyName\":\"CAD\"},{\"Oid\":2,\"CurrencyName\":\"USD\"}]"));
    }
};

// A themed window with "Payment accounts" open over it.
struct OpenedList {
    // Members are destroyed in reverse order, so the window and its dialog go first and this one
    // last.
    Drain drain;
    QWidget window;
    // Turns null when the dialog is deleted, which lets a test tell a closed dialog from an open
    // one without touching freed memory.
    QPointer<AccountsDialog> dialog;

    // The dialog is looked up among the window's children after the call, so it has to exist by
    // the time showPaymentAccounts returns.
    explicit OpenedList(app::PracticeController* controller) {
        app::applyPracticeTheme(&window);
        window.resize(1000, 900);
        window.show();
        app::showPaymentAccounts(&window, controller);
        dialog = window.findChild<AccountsDialog*>();
    }
    // A dialog that has gone away ends the wait at once and gives false, instead of using up the
    // whole timeout.
    bool loaded() {
        return QTest::qWaitFor([this] { return !dialog || !dialog->loading(); }) && dialog;
    }
    // The editor once its choices have loaded (or failed to).
    AccountEditor* editor() {
        AccountEditor* found = nullptr;
        // The lookup runs again on each poll, since the editor may not exist right after the
        // click. A timeout gives null even if an editor was found but was still loading, so
        // callers check the result before using it.
        const bool ready = QTest::qWaitFor(
            [&] { return (found = dialog->findChild<AccountEditor*>()) && !found->loading(); });
        return ready ? found : nullptr;
    }
};

// Gives one text per row, such as "Savings | Bank · CAD · Active", so a single comparison covers
// order, name and details. Every row must hold both labels, as neither lookup is checked for null.
QStringList rowTexts(const AccountsDialog* dialog) {
    QStringList texts;
    for (const QWidget* row : dialog->rows()) {
        texts << row->findChild<QLabel*>(u"account-row-name"_s)->text() + u" | "_s +
                     row->findChild<QLabel*>(u"account-row-details"_s)->text();
    }
    return texts;
}

// Matches whole log entries, so requests for the choice lists or for a single account's path are
// not counted.
int accountLoads(const Practice& practice) {
    return int(practice.log().count(u"GET "_s + accountsPath));
}

} // namespace

// Qt Test runs each private slot as a test of its own. They share no state, since each builds its
// own practice and window.
class PaymentAccountsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsEveryAccount() {
        // The statuses cover both forms the server may send: "Active" and the number 0 both show
        // as Active, while "Closed" shows as Inactive.
        AccountsPractice practice(
            list({accountJson(9, "Operating", "\"Active\""), accountJson(8, "Savings", "0"),
                  accountJson(7, "Petty <b>cash</b>", "\"Closed\"", "USD")}));
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QCOMPARE(opened.dialog->titleLabel()->text(), u"Payment accounts"_s);
        QCOMPARE(rowTexts(opened.dialog),
                 (QStringList{u"Operating | Bank · CAD · Active"_s, u"Savings | Bank · CAD · Active"_s,
                              u"Petty <b>cash</b> | Bank · USD · Inactive"_s}));
        // A label left on automatic format would render the tags in this name as bold text instead
        // of showing them.
        QCOMPARE(opened.dialog->rows().at(2)->findChild<QLabel*>(u"account-row-name"_s)->textFormat(),
                 Qt::PlainText);
        QVERIFY(testing::findAccessible<app::CircleAction>(opened.dialog, u"Edit Operating"_s));
        QVERIFY(!opened.dialog->emptyLabel()->isVisibleTo(opened.dialog));
        // Joined into one string so that a failure prints the controls that lack an accessible
        // name.
        QCOMPARE(testing::unnamedControls(opened.dialog).join(u", "_s), QString());

        // A click outside the card closes the list.
        QTest::mouseClick(opened.dialog, Qt::LeftButton, {}, QPoint(4, 4));
        // Closing may hide the dialog first and delete it later; either state passes.
        QTRY_VERIFY(!opened.dialog || !opened.dialog->isVisible());
    }

    void addingAnAccountSendsItsFourValuesAndReloads() {
        AccountsPractice practice("[]");
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QVERIFY(opened.dialog->emptyLabel()->isVisibleTo(opened.dialog));
        QCOMPARE(opened.dialog->emptyLabel()->text(),
                 u"No payment accounts yet. Add your first account to receive payments."_s);
        QTest::mouseClick(opened.dialog->addButton(), Qt::LeftButton);
        AccountEditor* editor = opened.editor();
        QVERIFY(editor);
        QCOMPARE(editor->titleLabel()->text(), u"Add payment account"_s);
        QVERIFY(editor->activeSwitch()->isChecked());
        QVERIFY(editor->saveButton()->isEnabled());
        // The object name ends in the chosen Oid and the number of choices. Here nothing is chosen
        // out of two, hence the empty part; picking Cash below makes it account-type-2-2.
        QCOMPARE(editor->typeField()->box()->objectName(), u"account-type--2"_s);
        QCOMPARE(testing::unnamedControls(editor).join(u", "_s), QString());

        // Every check at once, each under its field.
        type(editor->nameField()->lineEdit(), u"   "_s);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // A name made only of blanks counts as empty.
        QCOMPARE(editor->nameField()->message(), u"Enter an account name."_s);
        QCOMPARE(editor->typeField()->message(), u"Choose an account type."_s);
        QCOMPARE(editor->currencyField()->message(), u"Choose a currency."_s);
        QVERIFY(practice.writes().isEmpty());

        type(editor->nameField()->lineEdit(), u"  Savings  "_s);
        pick(editor->typeField()->box(), u"Cash"_s);
        pick(editor->currencyField()->box(), u"USD"_s);
        QCOMPARE(editor->typeField()->box()->objectName(), u"account-type-2-2"_s);
        QCOMPARE(editor->currencyField()->box()->objectName(), u"account-currency-2-2"_s);
        // The switch starts on for a new account, so one click makes the status Inactive.
        QTest::mouseClick(editor->activeSwitch(), Qt::LeftButton);
        // The name comes back trimmed, and each choice as its whole record. The request body
        // checked further down refers to the type by address instead.
        QCOMPARE(editor->values(),
                 testing::map({{u"AccountName"_s, u"Savings"_s},
                               {u"AccountType"_s, testing::map({{u"Oid"_s, 2}, {u"Name"_s, u"Cash"_s}})},
                               {u"Currency"_s, testing::map({{u"Oid"_s, 2}, {u"CurrencyName"_s, u"USD"_s}})},
                               {u"Status"_s, u"Inactive"_s}}));
        // Drops the loads made so far, so the log compared below holds just the save and the
        // reload after it.
        practice.fake.clearRequests();
        practice.fake.enqueue("POST", accountsPath, FakeAnswer{.status = 201});
        practice.fake.setRouteFallback(
            "GET", accountsPath,
            FakeAnswer::json(200, list({accountJson(3, "Savings", "\"Inactive\"", "USD")})));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The list was empty, so a first row shows that the reload has finished and the log is
        // complete.
        QTRY_COMPARE(opened.dialog->rows().size(), 1);
        QCOMPARE(practice.log(), (QStringList{u"POST "_s + accountsPath, u"GET "_s + accountsPath}));
        const QCborMap body = practice.writeBody(0);
        QCOMPARE(body.value(u"AccountName"_s), QCborValue(u"Savings"_s));
        QCOMPARE(body.value(u"AccountType@odata.bind"_s),
                 QCborValue(practice.origin() + u"/api/odata/AccountType(2)"_s));
        QCOMPARE(body.value(u"Status"_s), QCborValue(u"Inactive"_s));
        QCOMPARE(rowTexts(opened.dialog), QStringList{u"Savings | Bank · USD · Inactive"_s});
    }

    void editingSendsTheIdAndCancellingReloadsNothing() {
        AccountsPractice practice(list({accountJson(9, "Operating", "0")}));
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        // Taken after the first load, so an equal count later means that cancelling fetched
        // nothing.
        const int loadsBefore = accountLoads(practice);

        auto* row = qobject_cast<app::SurfaceCard*>(opened.dialog->rows().first());
        // The row itself opens the editor as well as its edit button, which the second half of
        // this test uses.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        AccountEditor* editor = opened.editor();
        QVERIFY(editor);
        QCOMPARE(editor->titleLabel()->text(), u"Edit payment account"_s);
        QCOMPARE(editor->nameField()->text(), u"Operating"_s);
        QCOMPARE(editor->typeField()->box()->currentText(), u"Bank"_s);
        QCOMPARE(editor->currencyField()->box()->currentText(), u"CAD"_s);
        QVERIFY(editor->activeSwitch()->isChecked());
        // A click outside the editor does not close it.
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(editor->isVisible());
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!opened.dialog->findChild<AccountEditor*>());
        // There is no event to wait for when nothing should happen, so this gives a stray reload
        // time to reach the log.
        QTest::qWait(50);
        QCOMPARE(accountLoads(practice), loadsBefore);

        QTest::mouseClick(testing::findAccessible<app::CircleAction>(opened.dialog, u"Edit Operating"_s),
                          Qt::LeftButton);
        // Fetched again because the earlier pointer belongs to the cancelled editor, which is
        // gone.
        editor = opened.editor();
        QVERIFY(editor);
        type(editor->nameField()->lineEdit(), u"Main"_s);
        practice.fake.enqueue("PATCH", accountsPath + u"/9"_s, FakeAnswer{.status = 204});
        practice.fake.setRouteFallback("GET", accountsPath,
                                       FakeAnswer::json(200, list({accountJson(9, "Main", "0")})));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(rowTexts(opened.dialog), QStringList{u"Main | Bank · CAD · Active"_s});
        // The only write in the whole test, so the cancelled edit sent nothing either.
        QCOMPARE(practice.writes(), QStringList{u"PATCH "_s + accountsPath + u"/9"_s});
    }

    void aTypeNoLongerOfferedIsCleared() {
        AccountsPractice practice;
        // Set before the dialog opens: the stored account is still of type Bank, which this list
        // no longer has.
        practice.fake.setRouteFallback("GET", typesPath,
                                       FakeAnswer::json(200, "[{\"Oid\":2,\"Name\":\"Cash\"}]"));
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QTest::mouseClick(testing::findAccessible<app::CircleAction>(opened.dialog, u"Edit Operating"_s),
                          Qt::LeftButton);
        AccountEditor* editor = opened.editor();
        QVERIFY(editor);
        QCOMPARE(editor->typeField()->box()->currentIndex(), -1);
        QCOMPARE(editor->typeField()->box()->objectName(), u"account-type--1"_s);
        // The currency is still offered, so CAD stays chosen out of two and only the type needs a
        // new choice.
        QCOMPARE(editor->currencyField()->box()->objectName(), u"account-currency-1-2"_s);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QCOMPARE(editor->typeField()->message(), u"Choose an account type."_s);
        // No value at all means that the field shows no message.
        QCOMPARE(editor->currencyField()->message(), std::nullopt);
    }

    void aFailedChoicesLoadKeepsSaveDisabled() {
        AccountsPractice practice;
        // Used up by the editor's first load; the retry then gets the normal list from the
        // fallback.
        practice.fake.enqueue("GET", typesPath, FakeAnswer::json(500, "{}"));
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QTest::mouseClick(opened.dialog->addButton(), Qt::LeftButton);
        AccountEditor* editor = opened.editor();
        QVERIFY(editor);
        QVERIFY(editor->loadNotice()->isVisibleTo(editor));
        QCOMPARE(editor->loadNotice()->message(),
                 u"The practice server is temporarily unavailable. Please try again."_s);
        QVERIFY(!editor->saveButton()->isEnabled());
        // Neither list is kept from a half-failed load.
        QCOMPARE(editor->currencyField()->box()->count(), 0);
        QTest::mouseClick(testing::findAccessible<QPushButton>(editor, u"Retry"_s), Qt::LeftButton);
        QTRY_VERIFY(!editor->loading());
        QVERIFY(!editor->loadNotice()->isVisibleTo(editor));
        QVERIFY(editor->saveButton()->isEnabled());
        // The retry fetches both lists again, not only the one that failed.
        QCOMPARE(editor->currencyField()->box()->count(), 2);
    }

    void aFailedListLoadOffersRetry() {
        AccountsPractice practice;
        practice.fake.enqueue("GET", accountsPath, FakeAnswer::json(403, "{}"));
        OpenedList opened(practice.controller.get());
        QVERIFY(opened.loaded());
        QVERIFY(opened.dialog->loadNotice()->isVisibleTo(opened.dialog));
        QCOMPARE(opened.dialog->loadNotice()->message(),
                 u"Your account does not have permission to do this."_s);
        QVERIFY(opened.dialog->addButton()->isEnabled());
        // A failed load must not look like a practice without accounts, so the empty text stays
        // hidden.
        QVERIFY(!opened.dialog->emptyLabel()->isVisibleTo(opened.dialog));
        QTest::mouseClick(testing::findAccessible<QPushButton>(opened.dialog, u"Retry"_s), Qt::LeftButton);
        QVERIFY(opened.loaded());
        QCOMPARE(rowTexts(opened.dialog), QStringList{u"Operating | Bank · CAD · Active"_s});
    }
};

// The Q_OBJECT class is defined in this source file, so its moc file has to be included after it
// for the program to link.
QTEST_MAIN(PaymentAccountsTest)
#include "tst_payment_accounts.moc"
