/*
 * Drives the mail settings dialog the way a user would, by key presses and clicks, against a fake
 * mail service that logs requests and can delay or fail them. A test sets the service's answers,
 * opens the dialog and waits for its load, then edits fields and saves, and finally looks at the
 * dialog's state and the logged requests. Opened bundles these steps; tests that need the result
 * of showMailSettings, or a failing first load, build the same parts by hand. Order matters:
 * answers must be in place before the dialog opens, since that sends the first request.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/json_text.h"
#include "support/accessibility.h"
#include "support/cbor_builders.h"
#include "support/email_fixture.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/email/mail_settings.h"

using namespace Qt::StringLiterals;
using namespace app;
using testing::EmailFixture;
using testing::map;

namespace {

// Both ports differ from the defaults 587 and 993, so a test that sees 465 and 143 knows they came
// from the service.
const QCborMap stored = map({{u"address"_s, u"office@practice.ca"_s},
                             {u"smtpServer"_s, u"smtp.practice.ca"_s},
                             {u"smtpPort"_s, 465},
                             {u"smtpSsl"_s, true},
                             {u"imapServer"_s, u"imap.practice.ca"_s},
                             {u"imapPort"_s, 143},
                             {u"hasPassword"_s, true}});

// The dialog over a window of its own, its first load finished.
struct Opened {
    explicit Opened(QCborMap settings = stored, bool waitForLoad = true) {
        // The settings must be set before open, which starts the load that reads them.
        f.email.settings = std::move(settings);
        window.resize(900, 800);
        window.show();
        dialog = new MailSettings(&window, f.controller.get());
        dialog->open();
        // A timeout here only leaves this constructor, not the test that called it; the test is
        // marked as failed but goes on with a dialog that is still loading.
        if (waitForLoad)
            QTRY_VERIFY(!dialog->loading());
    }
    // The dialog goes before the window and the fixture, whose controller it uses. The pointer
    // turns null if the dialog was deleted earlier, and deleting null does nothing.
    ~Opened() { delete dialog; }

    void type(TextField* field, const QString& text) {
        // The load has filled the field, so it is emptied first; the new text then arrives as
        // single key presses.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void save() {
        dialog->saveButton()->click();
        // If a check stops the save, saving is false at once and the wait ends without any
        // request.
        QTRY_VERIFY(!dialog->saving());
    }
    // The settings sent by the one save, or none.
    std::optional<QCborMap> sent() const {
        const QStringList log = f.email.log();
        for (qsizetype i = 0; i < log.size(); ++i) {
            // Log entries and bodies share one index: with the load at 0, the save is at 1 and its
            // body is body(1).
            if (log[i] == u"PUT /api/Email/Settings"_s)
                return f.email.body(i).toMap();
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order, so the fixture with its controller, declared first,
    // outlives the window and the dialog pointer.
    EmailFixture f;
    QWidget window;
    QPointer<MailSettings> dialog;
};

// Every text the dialog shows or hands to assistive tools.
QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    // The search goes through all levels below root but leaves out root itself.
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        texts << testing::accessibleName(widget) << widget->accessibleDescription() << widget->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        // displayText gives what is seen, which for a password field is a row of mask characters.
        // With text() the typed password would be found in its own field, and the tests that
        // search for it could not pass.
        if (const auto* line = qobject_cast<const QLineEdit*>(widget))
            texts << line->displayText();
    }
    return texts;
}

} // namespace

// This class needs real widgets, so most tests wait with QTRY_VERIFY, which keeps the event loop
// running until the condition holds or time runs out.
class TestMailSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadFillsTheFields_data() {
        QTest::addColumn<QCborMap>("settings");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<QString>("imapPort");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<QString>("passwordCaption");
        QTest::newRow("stored settings")
            << stored << u"465"_s << u"143"_s << true << u"New password (leave blank to keep current)"_s;
        // The text "true" is not the boolean true, so the switch stays off; missing ports give the
        // defaults.
        QTest::newRow("no ports") << map({{u"address"_s, u"a@x.ca"_s}, {u"smtpSsl"_s, u"true"_s}}) << u"587"_s
                                  << u"993"_s << false << u"Password or app password"_s;
        // Null counts like a missing port, and the number 1 is not taken for true, so the caption
        // asks for a password instead of offering to keep one.
        QTest::newRow("null ports, hasPassword not exactly true")
            << map({{u"smtpPort"_s, QCborValue(nullptr)},
                    {u"imapPort"_s, QCborValue(nullptr)},
                    {u"hasPassword"_s, 1}})
            << u"587"_s << u"993"_s << false << u"Password or app password"_s;
    }
    void loadFillsTheFields() {
        QFETCH(QCborMap, settings);
        QFETCH(QString, smtpPort);
        QFETCH(QString, imapPort);
        QFETCH(bool, ssl);
        QFETCH(QString, passwordCaption);
        Opened o(settings);
        QCOMPARE(o.dialog->smtpPortField()->text(), smtpPort);
        QCOMPARE(o.dialog->imapPortField()->text(), imapPort);
        QCOMPARE(o.dialog->sslSwitch()->isChecked(), ssl);
        // The caption is looked up as the field's accessible name, so this also checks that
        // assistive tools get the right one of the two.
        QVERIFY(testing::findAccessible<QLineEdit>(o.dialog, passwordCaption));
        QCOMPARE(o.dialog->passwordField()->text(), QString());
        QVERIFY(o.dialog->saveButton()->isEnabled());
        QVERIFY(o.dialog->addressField()->lineEdit()->isEnabled());
        // Opening must send exactly one request, and filling the fields must not send any.
        QCOMPARE(o.f.email.log(), QStringList{u"GET /api/Email/Settings"_s});
        QVERIFY(testing::unnamedControls(o.dialog).isEmpty());
    }

    void checksOnSave_data() {
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Blanks count as an empty field; the same holds for the port of one blank below.
        QTest::newRow("address of blanks") << true << u"address"_s << u"   "_s << u"Enter Email address."_s;
        QTest::newRow("no SMTP server") << true << u"smtp"_s << QString() << u"Enter SMTP server."_s;
        QTest::newRow("no IMAP port") << true << u"imapPort"_s << u" "_s << u"Enter IMAP SSL port."_s;
        // 0 and 65536 lie just outside the valid ports 1 to 65535.
        QTest::newRow("port 0") << true << u"smtpPort"_s << u"0"_s << u"Enter a valid port."_s;
        QTest::newRow("port 65536") << true << u"imapPort"_s << u"65536"_s << u"Enter a valid port."_s;
        QTest::newRow("port of letters") << true << u"smtpPort"_s << u"smtp"_s << u"Enter a valid port."_s;
        // A value that is a whole number but is written with a decimal point is refused too.
        QTest::newRow("port with a decimal")
            << true << u"smtpPort"_s << u"587.0"_s << u"Enter a valid port."_s;
        QTest::newRow("no stored password, none typed")
            << false << u"password"_s << QString() << u"Enter your mailbox password."_s;
    }
    void checksOnSave() {
        QFETCH(bool, hasPassword);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QCborMap settings = stored;
        // Inserting under an existing key replaces the value, so only hasPassword differs from the
        // stored settings.
        settings.insert(u"hasPassword"_s, hasPassword);
        Opened o(settings);
        // The row names its field by a short word; any word not listed here means the password
        // field.
        TextField* target = field == u"address"_s    ? o.dialog->addressField()
                            : field == u"smtp"_s     ? o.dialog->smtpServerField()
                            : field == u"smtpPort"_s ? o.dialog->smtpPortField()
                            : field == u"imapPort"_s ? o.dialog->imapPortField()
                                                     : o.dialog->passwordField();
        o.type(target, value);
        // Nothing is checked while typing.
        QVERIFY(!target->message());
        o.save();
        QCOMPARE(target->message(), std::optional(message));
        QVERIFY(target->messageLabel()->isVisible());
        // A failed check must stop the save before anything is sent, and the dialog stays open for
        // correction.
        QVERIFY(!o.sent());
        QVERIFY(o.dialog->isVisible());
    }

    void saveSendsTheSettingsInOrder_data() {
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("body");
        // With a stored password and none typed, the body has no password key at all, not an empty
        // one.
        QTest::newRow("stored password kept")
            << true << QString()
            << QByteArray(
                   R"({"address":"new@practice.ca","smtpServer":"smtp.x.ca","smtpPort":587,"smtpSsl":false,)"
                   R"("imapServer":"imap.practice.ca","imapPort":143})");
        QTest::newRow("password exactly as typed")
            << false << u"  s3cret pass "_s
            << QByteArray(
                   R"({"address":"new@practice.ca","password":"  s3cret pass ","smtpServer":"smtp.x.ca",)"
                   R"("smtpPort":587,"smtpSsl":false,"imapServer":"imap.practice.ca","imapPort":143})");
        // Blanks are a valid password and are sent untouched, while blanks alone in the address
        // field are refused.
        QTest::newRow("a password of blanks counts")
            << false << u"   "_s
            << QByteArray(
                   R"({"address":"new@practice.ca","password":"   ","smtpServer":"smtp.x.ca","smtpPort":587,)"
                   R"("smtpSsl":false,"imapServer":"imap.practice.ca","imapPort":143})");
    }
    void saveSendsTheSettingsInOrder() {
        QFETCH(bool, hasPassword);
        QFETCH(QString, password);
        QFETCH(QByteArray, body);
        QCborMap settings = stored;
        settings.insert(u"hasPassword"_s, hasPassword);
        EmailFixture f;
        f.email.settings = settings;
        QWidget window;
        window.resize(900, 800);
        window.show();
        // Unlike Opened, this goes through showMailSettings, because the test also needs the
        // result it gives back.
        auto result = showMailSettings(&window, f.controller.get());
        MailSettings* dialog = nullptr;
        // The dialog is looked up again on every try, and loading is asked only once it exists.
        QTRY_VERIFY((dialog = window.findChild<MailSettings*>()) && !dialog->loading());
        const auto type = [](TextField* field, const QString& text) {
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), text);
        };
        // The blanks around address, server and port are typed on purpose: the expected body has
        // them trimmed, and has 587 as a number, whereas the password keeps its blanks.
        type(dialog->addressField(), u"  new@practice.ca "_s);
        type(dialog->smtpServerField(), u" smtp.x.ca"_s);
        type(dialog->smtpPortField(), u" 587 "_s);
        type(dialog->passwordField(), password);
        // The switch changes only the dialog's value.
        dialog->sslSwitch()->click();
        // Only the load has been sent so far; neither typing nor the switch may save by itself.
        QCOMPARE(f.email.count(), 1);
        dialog->saveButton()->click();
        // A finished save gives true; the cancelled dialog in the last test gives false.
        QVERIFY(testing::run(std::move(result)));
        // Comparing the written text instead of the map also fixes the order of the keys. The IMAP
        // server and port 143 were never touched and must come back as loaded.
        QCOMPARE(json_text::write(f.email.body(1)), body);
    }

    void aFailedFirstLoadOffersRetry() {
        EmailFixture f;
        // The failure has to be in place before open, or the first load would succeed.
        f.email.failNext("GET", u"/api/Email/Settings"_s, 503, u"The mail service is down."_s);
        f.email.settings = stored;
        QWidget window;
        window.resize(900, 800);
        window.show();
        // Declared after the window, this dialog on the stack is destroyed first and leaves its
        // parent's children before the window would try to delete it.
        MailSettings dialog(&window, f.controller.get());
        dialog.open();
        // Loading also ends when the request fails; loaded, used further down, becomes true only
        // on success.
        QTRY_VERIFY(!dialog.loading());
        QVERIFY(dialog.errorNotice()->isVisible());
        QCOMPARE(dialog.errorNotice()->message(), u"The mail service is down."_s);
        QPushButton* retry = testing::findAccessible<QPushButton>(&dialog, u"Retry"_s);
        QVERIFY(retry && retry->isVisible() && retry->isEnabled());
        QVERIFY(!dialog.saveButton()->isEnabled());
        QVERIFY(!dialog.addressField()->lineEdit()->isEnabled());
        QVERIFY(!dialog.sslSwitch()->isEnabled());
        // The default port is there although no settings arrived, so it does not depend on an
        // answer.
        QCOMPARE(dialog.smtpPortField()->text(), u"587"_s);

        // The failure was set for one request, so the second load gets the stored settings.
        retry->click();
        QTRY_VERIFY(dialog.loaded());
        QVERIFY(!dialog.errorNotice()->isVisible());
        QVERIFY(!retry->isVisible());
        QVERIFY(dialog.addressField()->lineEdit()->isEnabled());
        QCOMPARE(dialog.addressField()->text(), u"office@practice.ca"_s);
    }

    // A failed save keeps what was typed, and the password shows nowhere, not even when the service
    // repeats it; it is gone once the dialog closes.
    void aFailedSaveKeepsInputButShowsNoPassword() {
        Opened o;
        const QString password = u"Tr0ub4dor&3"_s;
        o.type(o.dialog->passwordField(), password);
        o.type(o.dialog->imapServerField(), u"imap.other.ca"_s);
        // The message repeats the typed password, as a careless service might, so showing it
        // unchanged would give the password away.
        o.f.email.failNext("PUT", u"/api/Email/Settings"_s, 400,
                           u"Login to imap.other.ca failed with password "_s + password);
        o.save();
        QVERIFY(o.dialog->isVisible());
        // The whole message is replaced by the general one, not just the password within it.
        QCOMPARE(o.dialog->errorNotice()->message(), MailSettings::fallbackMessage());
        // Retry belongs to a failed load; after a failed save the user presses Save again.
        QVERIFY(!o.dialog->retryButton()->isVisible());
        QVERIFY(o.dialog->saveButton()->isEnabled());
        QVERIFY(o.dialog->passwordField()->lineEdit()->isEnabled());
        QCOMPARE(o.dialog->imapServerField()->text(), u"imap.other.ca"_s);
        // Searching from the window covers the dialog as its child, along with anything else shown
        // in that window.
        for (const QString& text : shownTexts(&o.window))
            QVERIFY2(!text.contains(password), qPrintable(text));

        // A service message without the password is shown as it came.
        o.f.email.failNext("PUT", u"/api/Email/Settings"_s, 400, u"Login failed."_s);
        o.save();
        QCOMPARE(o.dialog->errorNotice()->message(), u"Login failed."_s);

        o.dialog->cancelButton()->click();
        // The field can still be read because cancelling closes the dialog without deleting it at
        // once.
        QCOMPARE(o.dialog->passwordField()->text(), QString());
        // Emptying a field can leave its old text in the undo history, from where a key press
        // would bring it back.
        QCOMPARE(o.dialog->passwordField()->lineEdit()->isUndoAvailable(), false);
        // A second dialog on the same controller shows that the password was not kept outside the
        // first one either.
        MailSettings again(&o.window, o.f.controller.get());
        again.open();
        QTRY_VERIFY(again.loaded());
        QCOMPARE(again.passwordField()->text(), QString());
    }

    // The password is typed blind, kept from input helpers, offers no way to show it, and is never
    // filled in from an answer, even one that carries a password.
    void passwordIsHiddenAndNeverFilled() {
        QCborMap answer = stored;
        answer.insert(u"password"_s, u"from-the-service"_s);
        Opened o(answer);
        QLineEdit* secret = o.dialog->passwordField()->lineEdit();
        QCOMPARE(secret->text(), QString());
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
        // testFlags asks for both hints together; having one of them is not enough.
        QVERIFY(secret->inputMethodHints().testFlags(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText));
        // An action in the line edit would show as an icon inside it and a button would sit beside
        // it, so both places are checked for a way to reveal the text.
        QVERIFY(secret->actions().isEmpty());
        QVERIFY(o.dialog->passwordField()->findChildren<QAbstractButton*>().isEmpty());
        for (const QString& text : shownTexts(&o.window))
            QVERIFY2(!text.contains(u"from-the-service"_s), qPrintable(text));
    }

    void noEscapeWhileSaving() {
        Opened o;
        // The delay is set after the load has finished, so it slows only the save and leaves time
        // to look at the dialog meanwhile.
        o.f.email.delay = std::chrono::milliseconds(400);
        o.dialog->saveButton()->click();
        QVERIFY(o.dialog->saving());
        QCOMPARE(o.dialog->saveButton()->text(), u"Saving…"_s);
        QVERIFY(!o.dialog->cancelButton()->isEnabled());
        QVERIFY(!o.dialog->addressField()->lineEdit()->isEnabled());
        // Escape would normally reject a dialog. Here it must do nothing, and the dialog closes
        // later by itself as accepted, once the save is answered.
        QTest::keyClick(o.dialog, Qt::Key_Escape);
        QVERIFY(o.dialog->isVisible());
        QTRY_VERIFY(!o.dialog->isVisible());
        QCOMPARE(o.dialog->result(), int(QDialog::Accepted));
    }

    void closingWhileLoadingIgnoresTheAnswer() {
        EmailFixture f;
        f.email.settings = stored;
        f.email.delay = std::chrono::milliseconds(200);
        QWidget window;
        window.show();
        auto result = showMailSettings(&window, f.controller.get());
        MailSettings* dialog = nullptr;
        // This waits only until the dialog exists, not until it has loaded: the answer takes 200
        // ms, and the test needs to act before that.
        QTRY_VERIFY((dialog = window.findChild<MailSettings*>()));
        QVERIFY(dialog->loading());
        QVERIFY(!dialog->saveButton()->isEnabled());
        dialog->cancelButton()->click();
        // Cancelling ends the call with false at once, without waiting for the load.
        QVERIFY(!testing::run(std::move(result)));
        // The answer arrives after the dialog went.
        QTest::qWait(300);
        // Nothing but the load was ever sent, and the late answer has found no dialog to fill.
        QCOMPARE(f.email.count(), 1);
    }
};

// Widgets need a full application object, so this uses QTEST_MAIN and not the variant without a
// GUI.
QTEST_MAIN(TestMailSettings)
#include "tst_mail_settings.moc"
