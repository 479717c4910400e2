/*
 * Checks the dialog for entering or changing a client's API key: its wording, how it hides the
 * key, what it sends and what its caller gets back. DialogFixture starts the entry coroutine,
 * which opens the dialog, and keeps the unfinished task. A test then types and clicks, and
 * result() runs that task to its answer, true for a saved key and false otherwise. Answers the
 * practice service should give must be queued before Save is pressed.
 */
#include <memory>
#include <stdexcept>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/json_text.h"
#include "support/accessibility.h"
#include "support/accounting_fixture.h"
#include "support/stub_accounting_gateway.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/workspace/accounting/api_key_dialog.h"

using namespace Qt::StringLiterals;
using app::ApiKeyDialog;
using testing::FakeAnswer;

namespace {

// Saving a key is a PATCH to this record, and storedKey() reads it back from the same path.
const QString clientPath = u"/api/odata/Client/7"_s;

// A gateway whose key store fails with something other than an ApiException.
class BrokenGateway : public testing::StubAccountingGateway {
public:
    QCoro::Task<> saveApiKey(QString, QString) override {
        throw std::runtime_error("socket on fire");
        // Never reached, but it makes this function a coroutine. The exception is therefore kept
        // in the task and rethrown where it is awaited, instead of leaving the call itself.
        co_return;
    }
    QCoro::Task<QCborValue> taxSlipsRequest(QString, QString, QString, bool, std::optional<QCborValue>,
                                            std::optional<app::QueryItems>) override {
        throw std::logic_error("This test does not use this operation.");
    }
    void dispose() override {}
};

app::PracticeRecord client(const QString& name = u"Acme & Sons"_s) {
    QCborMap json;
    json.insert(u"Oid"_s, 7);
    json.insert(u"CompanyName"_s, name);
    return app::PracticeRecord(app::RecordKind::client, json);
}

// The practice and the accounting gateway over the fakes, a themed window, and the dialog opened
// over it for client 7, which has no key yet.
struct DialogFixture {
    // Declared first and so destroyed last: the window and the dialog in it use its controller.
    testing::AccountingFixture accounting;
    QWidget window;
    // The running entry, empty once result() has taken it.
    std::optional<QCoro::Task<bool>> entry;
    // A plain pointer that does not turn null when the dialog is deleted. After result(), search
    // the window for the dialog instead of using it.
    ApiKeyDialog* dialog = nullptr;

    explicit DialogFixture(bool replaceExisting = false, const QString& name = u"Acme & Sons"_s) {
        // No key is linked, so the client starts out unlinked.
        accounting.link(u"7"_s, std::nullopt);
        app::applyPracticeTheme(&window);
        window.resize(900, 700);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        // The coroutine runs up to its first wait during this call, which is why the dialog can be
        // looked up right after it.
        entry.emplace(app::showQuorvaneApiKeyEntry(&window, client(name), &controller(), replaceExisting));
        dialog = window.findChild<ApiKeyDialog*>();
    }

    app::PracticeController& controller() { return accounting.controller(); }
    testing::FakeService& practiceService() { return accounting.practice.fake; }
    // The key the practice service holds for client 7.
    QString storedKey() {
        app::ApiRequest read{.path = clientPath, .token = u"tok"_s};
        app::ApiClient api(practiceService().origin());
        return testing::run(api.request(std::move(read))).toMap().value(u"ApiKey"_s).toString();
    }
    QLineEdit* field() const { return testing::findAccessible<QLineEdit>(dialog, u"Quorvane API key"_s); }
    QPushButton* saveButton() const {
        return testing::findAccessible<QPushButton>(dialog, u"Save API key"_s);
    }
    QPushButton* cancelButton() const { return testing::findAccessible<QPushButton>(dialog, u"Cancel"_s); }
    app::InlineNotice* notice() const { return dialog->findChild<app::InlineNotice*>(); }
    // The message under the field, used for a blank key. Failures of a save appear in notice()
    // instead.
    QLabel* fieldError() const { return dialog->findChild<app::TextField*>()->messageLabel(); }
    QStringList writes() const { return accounting.practice.writes(); }

    // Moves the task out, so it can be called only once per fixture. The test must already have
    // closed the dialog or started a save, or the task has nothing to finish on.
    bool result() {
        auto task = std::move(*entry);
        entry.reset();
        return testing::run(std::move(task));
    }
};

// The value assistive technology reads, which must be masked just like the text on screen.
QString accessibleValue(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
}

} // namespace

class ApiKeyDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensEmptyWithItsWording_data() {
        QTest::addColumn<bool>("replaceExisting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("enter") << false << u"Enter Quorvane API key"_s
                               << u"Paste the API key from the Quorvane account for <i>Acme</i>."_s;
        QTest::newRow("change")
            << true << u"Change Quorvane API key"_s
            << u"Paste the new Quorvane API key for <i>Acme</i>. Saving replaces this client’s "
               "current key."_s;
    }

    void opensEmptyWithItsWording() {
        QFETCH(bool, replaceExisting);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The client's name looks like markup. The expected texts contain the tags as typed, which
        // holds only while the subtitle is plain text.
        DialogFixture f(replaceExisting, u"<i>Acme</i>"_s);
        QVERIFY(f.dialog && f.dialog->isVisible());
        QCOMPARE(f.dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(f.dialog->windowTitle(), title);
        QCOMPARE(f.dialog->titleLabel()->text(), title);
        QCOMPARE(f.dialog->subtitleLabel()->text(), text);
        QCOMPARE(f.dialog->subtitleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(f.dialog->card()->width(), 440);
        // A click outside the card leaves it open.
        QTest::mouseClick(f.dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(f.dialog->isVisible());
        // A stored key is never shown again: the field opens empty, masked and focused.
        QVERIFY(f.field()->text().isEmpty());
        QCOMPARE(f.field()->echoMode(), QLineEdit::Password);
        // Focus arrives through the event loop, so it is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), f.field());
        QCOMPARE(f.field()->inputMethodHints(),
                 Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        // A completer could offer keys typed earlier.
        QVERIFY(!f.field()->completer());
        QVERIFY(f.notice()->isHidden());
        QCOMPARE(testing::unnamedControls(f.dialog), QStringList());
        QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
        QCOMPARE(f.result(), false);
        QVERIFY(f.writes().isEmpty());
    }

    void keyStaysMaskedUntilShown() {
        DialogFixture f;
        QTest::keyClicks(f.field(), u"qv-secret"_s);
        QVERIFY(!accessibleValue(f.field()).contains(u"qv-secret"_s));
        // One mask character for each of the nine typed.
        QCOMPARE(f.field()->displayText().size(), 9);
        QVERIFY(!f.field()->displayText().contains(u"secret"_s));

        auto* show = testing::findAccessible<QToolButton>(f.dialog, u"Show API key"_s);
        QVERIFY(show);
        QCOMPARE(show->toolTip(), u"Show API key"_s);
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(accessibleValue(f.field()), u"qv-secret"_s);
        auto* hide = testing::findAccessible<QToolButton>(f.dialog, u"Hide API key"_s);
        // One button serves both ways and changes its name and tooltip with the state.
        QCOMPARE(hide, show);
        QCOMPARE(hide->toolTip(), u"Hide API key"_s);
        QTest::mouseClick(hide, Qt::LeftButton);
        QVERIFY(!accessibleValue(f.field()).contains(u"qv-secret"_s));

        // Closing clears the field.
        QLineEdit* field = f.field();
        QTest::keyClick(f.dialog, Qt::Key_Escape);
        // Checked before the event loop runs again, so the field is cleared by the closing itself,
        // not by a later deletion.
        QVERIFY(field->text().isEmpty());
        QCOMPARE(f.result(), false);
    }

    void blankKeySendsNothing() {
        DialogFixture f;
        // Three spaces count as blank. The error waits for Save and does not appear while typing.
        QTest::keyClicks(f.field(), u"   "_s);
        QVERIFY(f.fieldError()->isHidden());
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        QVERIFY(f.fieldError()->isVisible());
        QCOMPARE(f.fieldError()->text(), u"Enter a Quorvane API key."_s);
        QVERIFY(f.dialog->isVisible());
        QVERIFY(!f.dialog->state().saving);
        // Gives a request sent by mistake time to reach the service before the log is read.
        QTest::qWait(50);
        QVERIFY(f.writes().isEmpty());
        QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
        QCOMPARE(f.result(), false);
    }

    void enterSavesAndTheClientReadsLinked() {
        DialogFixture f;
        // Reads the status before the save as well, so the last check proves that a status already
        // read is brought up to date.
        QCOMPARE(testing::run(f.controller().accountingStatus(u"7"_s)).linked, false);
        QLineEdit* field = f.field();
        QTest::keyClicks(field, u"  qv-key-1  "_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.result(), true);
        // Comparing the whole list also proves that there was only one write.
        QCOMPARE(f.writes(), QStringList{u"PATCH "_s + clientPath});
        // Trimmed, and sent once although Enter reached the dialog too.
        QCOMPARE(f.storedKey(), u"qv-key-1"_s);
        // The dialog may outlive the result for a moment, so its removal is waited for.
        QTRY_VERIFY(!f.window.findChild<ApiKeyDialog*>());
        QCOMPARE(testing::run(f.controller().accountingStatus(u"7"_s)).linked, true);
    }

    void unauthorizedClosesWithFalse() {
        DialogFixture f;
        // Unlike the failures tested below, a 401 closes the dialog instead of leaving it open
        // with a notice.
        f.practiceService().enqueue("PATCH", clientPath, FakeAnswer::json(401, "{}"));
        QTest::keyClicks(f.field(), u"qv-key"_s);
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        QCOMPARE(f.result(), false);
        // The practice service's own 401 signed the user out.
        QTRY_VERIFY(!f.accounting.practice.auth->session());
    }

    void failureKeepsTheKeyAndShowsWhy_data() {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<bool>("notAnApiError");
        QTest::addColumn<QString>("message");
        // The text in the service's "error" field is displayed unchanged.
        QTest::newRow("service refusal")
            << FakeAnswer::json(400, R"({"error":"That key is not a Quorvane API key."})") << false << false
            << u"That key is not a Quorvane API key."_s;
        // A 204 would mean success, so in this row and the next the failure cannot come from the
        // service's answer.
        QTest::newRow("workspace closed")
            << FakeAnswer{.status = 204} << true << false << u"This workspace has been closed."_s;
        QTest::newRow("not an ApiException") << FakeAnswer{.status = 204} << false << true
                                             << u"Unable to save the API key. Please try again."_s;
    }

    void failureKeepsTheKeyAndShowsWhy() {
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, disposed);
        QFETCH(bool, notAnApiError);
        QFETCH(QString, message);
        DialogFixture f;
        f.practiceService().enqueue("PATCH", clientPath, answer);
        // Exchanged before Save is pressed. The exception's own text, "socket on fire", must not
        // be displayed; the user gets the general message.
        if (notAnApiError)
            f.accounting.practice.auth->services().accountingGatewayFactory =
                [](std::unique_ptr<app::ApiClient>, app::ApiClient&, const QString&) {
                    return std::make_unique<BrokenGateway>();
                };
        if (disposed)
            f.controller().dispose();
        QTest::keyClicks(f.field(), u"qv-typed"_s);
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        // The save ends in the event loop, and only then are the notice and the unlocked controls
        // in place.
        QTRY_VERIFY(!f.dialog->state().saving);
        QVERIFY(f.dialog->isVisible());
        QVERIFY(f.notice()->isVisible());
        QCOMPARE(f.notice()->message(), message);
        QCOMPARE(f.field()->text(), u"qv-typed"_s);
        QVERIFY(f.field()->isEnabled());
        QVERIFY(f.saveButton()->isEnabled());
        // The key appears nowhere but in the field.
        QVERIFY(!f.notice()->message().contains(u"qv-typed"_s));

        // Saving again can succeed.
        if (!disposed && !notAnApiError) {
            // The queued refusal was used up by the first try, so this one succeeds with the key
            // still in the field.
            QTest::mouseClick(f.saveButton(), Qt::LeftButton);
            QCOMPARE(f.result(), true);
        } else {
            QTest::mouseClick(f.cancelButton(), Qt::LeftButton);
            QCOMPARE(f.result(), false);
        }
    }

    void savingLocksTheDialog() {
        DialogFixture f;
        FakeAnswer slow{.status = 204};
        // Keeps the save running long enough to examine the locked dialog.
        slow.delay = std::chrono::milliseconds(600);
        f.practiceService().enqueue("PATCH", clientPath, slow);
        QTest::keyClicks(f.field(), u"qv-key"_s);
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        // The flag is raised within the click, before any answer can arrive.
        QVERIFY(f.dialog->state().saving);

        QPushButton* save = f.saveButton();
        // Found by its accessible name, which stays although the spinner has replaced the visible
        // text.
        QVERIFY(save);
        QVERIFY(!save->isEnabled());
        QVERIFY(save->text().isEmpty());
        QVERIFY(save->findChild<app::ProgressSpinner*>()->isVisible());
        QVERIFY(!f.cancelButton()->isEnabled());
        QVERIFY(!f.field()->isEnabled());
        QVERIFY(!testing::findAccessible<QToolButton>(f.dialog, u"Show API key"_s)->isEnabled());

        QTest::keyClick(f.dialog, Qt::Key_Escape);
        QVERIFY(f.dialog->isVisible());
        // The dialog refuses the close request itself, so a window manager cannot close it during
        // a save either.
        QVERIFY(!f.dialog->close());
        QVERIFY(f.dialog->isVisible());
        // A second save while one runs sends nothing more.
        f.dialog->save();

        QCOMPARE(f.result(), true);
        // One write in all, so the extra save() call was ignored, not queued for later.
        QCOMPARE(f.writes().size(), 1);
    }
};

Q_DECLARE_METATYPE(FakeAnswer)

QTEST_MAIN(ApiKeyDialogTest)
#include "tst_api_key_dialog.moc"
