/*
 * Drives the tax slips page through its own widgets and checks what it shows, what it keeps in its
 * state and which requests it sends. SlipsWindow puts a page over a real controller whose service
 * and file dialogs are faked. A test that uses it sets the fake's answers, calls opened(), acts
 * through the click and choose helpers, and waits with idle() before reading anything back. The
 * order matters, because the page asks for its setup as it opens and an answer changed later
 * misses that request. The widgets, TaxSlipsPageState and the recorded requests are three views of
 * one action, and many tests compare two or three of them.
 */
#include <memory>

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine.h"
#include "support/accounting_fixture.h"
#include "support/clock_pin.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_windows.h"
#include "tax_slip_test_support.h"
#include "ui/components/date_pickers.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/tax_slips/tax_slip_editor.h"
#include "ui/workspace/tax_slips/tax_slip_settings.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"
#include "ui/workspace/tax_slips/tax_slips_page.h"

using namespace Qt::StringLiterals;
using namespace tax_slip_tests;
using app::TaxSlipsPage;
using app::TaxSlipsPageState;
using testing::FakeAnswer;

namespace {

// Ends in a slash so that an endpoint such as "T4/Prepare" can be appended as it stands.
const QString slipsPath = u"/api/TaxSlips/"_s;

// The service's own writing: PascalCase keys, as the fake answers them.
QCborValue pascal(const QCborValue& value) {
    if (value.isArray()) {
        QCborArray list;
        for (const QCborValue& item : value.toArray())
            list.append(pascal(item));
        return list;
    }
    if (!value.isMap())
        return value;
    QCborMap out;
    const QCborMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString key = it.key().toString();
        // The key "amounts" is itself capitalised, but its value is copied as it is, so the keys
        // inside it keep their case.
        out.insert(key.left(1).toUpper() + key.mid(1), key == u"amounts"_s ? it.value() : pascal(it.value()));
    }
    return out;
}

// The draft is inserted after the extras, so a "draft" entry in them would be replaced. The extras
// go through pascal() too, which lets callers write camelCase throughout.
QCborValue prepareAnswer(const QCborMap& draft, const QCborMap& more = {}) {
    QCborMap answer = more;
    answer.insert(u"draft"_s, draft);
    return pascal(answer);
}

// The page in a window of its own engine (whose scripted file dialogs the download uses), over a
// real controller and gateway against the fake accounting service, on 10 March 2025. Client
// "c1" is linked.
struct SlipsWindow {
    // Declared before the pin, which takes the fixture's clock, so the clock exists when the pin
    // is made and outlives it.
    testing::AccountingFixture f;
    // Fixes today's date, from which the default year-end of 31 December 2024 follows.
    testing::ClockPin pin{f.clock(), QDateTime(QDate(2025, 3, 10), QTime(9, 30))};
    std::unique_ptr<engine::Engine> engine;
    // Handed over to the engine in opened(), so it is held weakly here: null before opening and
    // null again once the page is destroyed.
    QPointer<TaxSlipsPage> page;
    QTemporaryDir folder;

    // Gives each slip type a draft that can be prepared, so a test replaces just the answer it is
    // about. The one journal, id 9, appears in the page as "2024-12-15 · Dividend · 1500 · CAD",
    // the label that tests pass to choose().
    SlipsWindow() {
        f.accounting.apiKeys.insert(u"key-1"_s, QString());
        f.link(u"c1"_s, u"key-1"_s);
        f.accounting.slipJournals =
            parsed(R"({"Journals":[{"Id":9,"Date":"2024-12-15","Description":"Dividend",
                                                             "Amount":1500,"CurrencyCode":"CAD"}]})");
        f.accounting.slipPrepared.insert(u"T4"_s, prepareAnswer(t4Draft(3)));
        f.accounting.slipPrepared.insert(u"T4A"_s, prepareAnswer(t4aDraft()));
        f.accounting.slipPrepared.insert(u"T5"_s, prepareAnswer(t5Draft()));
    }
    // The engine, and the page with it, goes before any member is destroyed, while the controller
    // and the temporary folder are still there.
    ~SlipsWindow() { engine.reset(); }

    // Needs the engine, so it can be called only after opened().
    testing::ScriptedFileDialogs& dialogs() { return testing::TestWindows::fileDialogs(*engine); }

    // Builds the engine, then the page inside it, and returns true once the window is exposed and
    // the first load has ended. Whatever the setup request should meet has to be in the fake
    // before this call.
    [[nodiscard]] bool opened(int width = 1100) {
        engine = testing::makeTestEngine();
        page = new TaxSlipsPage(&f.controller(), u"c1"_s);
        engine->setContent(page);
        QWidget* root = engine->rootView();
        app::applyPracticeTheme(root);
        root->resize(width, 900);
        root->show();
        if (!QTest::qWaitForWindowExposed(root))
            return false;
        return idle();
    }
    QWidget* root() const { return engine->rootView(); }
    const TaxSlipsPageState& state() const { return *page->state(); }
    // Polls the busy flag for up to 15 seconds. It sees just the flag's present value, so it
    // returns at once when work has not begun yet; answerReplace() waits for a version change for
    // that reason. A destroyed page counts as not idle and ends in a timeout.
    [[nodiscard]] bool idle() {
        return QTest::qWaitFor([this] { return page && page->state() && !page->state()->busy(); }, 15000);
    }

    // Finds a control by the name assistive tools read. Widgets of another type or hidden within
    // the root are passed over, and null means that nothing suitable is on show.
    template <class T = QWidget> T* named(const QString& name) const {
        for (QWidget* widget : testing::findAllAccessible(root(), name)) {
            auto* typed = qobject_cast<T*>(widget);
            if (typed && widget->isVisibleTo(root()))
                return typed;
        }
        return nullptr;
    }
    // As named(), but by object name. Hidden widgets are skipped, so a test that expects null
    // asserts "not shown", whether the widget was deleted or merely hidden.
    template <class T = QWidget> T* keyed(const QString& key) const {
        for (T* widget : root()->findChildren<T*>(key)) {
            if (widget->isVisibleTo(root()))
                return widget;
        }
        return nullptr;
    }
    QPushButton* button(const QString& name) const { return named<QPushButton>(name); }
    QPushButton* loadButton() const { return keyed<QPushButton>(u"load-tax-slips"_s); }
    // A failed check returns from this helper and not from the test that called it. The failure is
    // recorded, no click is sent, and the caller runs on to its next check.
    void click(QWidget* widget) {
        QVERIFY2(widget, "no such control");
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // With no argument it returns every request under the tax slip path; otherwise the path must
    // match exactly. The method is not looked at, so for "T5/Contacts" both the reading and the
    // saving requests are counted.
    QList<testing::RecordedRequest> slipRequests(const QString& rest = {}) const {
        QList<testing::RecordedRequest> found;
        for (const auto& request : f.accounting.http.requests()) {
            if (request.path.startsWith(slipsPath) && (rest.isEmpty() || request.path == slipsPath + rest))
                found << request;
        }
        return found;
    }
    // A body that is not a JSON object comes back as an empty map, so comparisons on its values
    // fail instead of crashing.
    QCborMap body(const testing::RecordedRequest& request) const {
        return app::json_text::parse(QString::fromUtf8(request.body)).toMap();
    }

    // Returns after the choices that the new type needs have been fetched, or have failed to be.
    [[nodiscard]] bool chooseType(const QString& type) {
        click(keyed<QPushButton>(u"tax-slip-type-"_s + type));
        return idle();
    }
    // Picks in a choice of the source controls, as a person does.
    void choose(const QString& field, const QString& label) {
        auto* box = named<app::ChoiceBox>(field);
        QVERIFY2(box, qPrintable(field));
        // The label has to be the whole text of the row; a miss gives -1 and fails with the label
        // as the message.
        const int row = box->findText(label);
        QVERIFY2(row >= 0, qPrintable(label));
        box->setCurrentIndex(row);
        // A combo box sends activated only when a person picks a row, not when the index is set in
        // code, so the signal is emitted by hand to make the page react.
        Q_EMIT box->activated(row);
    }
    // True when a draft is held once the page is idle. A draft from an earlier load satisfies this
    // too, so a test of a failing reload clicks the button itself and reads the message.
    [[nodiscard]] bool load() {
        click(loadButton());
        return idle() && page->state()->draft;
    }
    // Searches from the window, not the page, and waits for the dialog to become visible. Gives
    // null if it does not appear in time.
    app::DialogFrame* replaceDialog() const {
        app::DialogFrame* found = nullptr;
        const bool opened = QTest::qWaitFor([&] {
            for (auto* dialog :
                 root()->window()->findChildren<app::DialogFrame*>(u"replace-draft-dialog"_s)) {
                if (dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        });
        return opened ? found : nullptr;
    }
    // Answers the dialog and waits for the source controls built afresh.
    void answerReplace(const QString& answer) {
        // Read before the answer is clicked. Both answers rebuild the source controls and change
        // this number, so "Keep editing" can be waited for in the same way as "Replace draft".
        const int version = state().sourceVersion;
        app::DialogFrame* dialog = replaceDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), u"Replace this draft?"_s);
        click(testing::findAccessible<QPushButton>(dialog, answer));
        QVERIFY(QTest::qWaitFor([this, version] { return state().sourceVersion != version; }));
    }
    void pickYearEnd(QDate date) {
        // The button's name contains the date it shows, so the name is built from the year-end
        // held now. The pointer is weak because choosing a date may rebuild the controls and
        // delete this button.
        QPointer<app::AccountingDateButton> button = named<app::AccountingDateButton>(
            app::AccountingDateButton::faceText(u"Year-end"_s, state().yearEnd));
        click(button);
        QPointer<app::DatePickerDialog> picker;
        QVERIFY(QTest::qWaitFor([&] {
            for (auto* dialog : root()->window()->findChildren<app::DatePickerDialog*>()) {
                if (dialog->isVisible())
                    picker = dialog;
            }
            return picker != nullptr;
        }));
        picker->calendar()->setSelectedDate(date);
        click(picker->okButton());
        // A button that is gone counts as finished. Any loading that the new date starts is left
        // to the caller's idle().
        QVERIFY(QTest::qWaitFor([&] { return !button || !button->picking(); }));
    }
    // On the box itself: a check box wider than its text takes no click beside it.
    void tick(QCheckBox* box) {
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    QString yearEndFace() const {
        auto* date = keyed<app::AccountingDateButton>(u"tax-slips-year-end"_s);
        return date ? date->text() : QString();
    }
    // Gives an empty string both for a notice that is not shown and for one without text. Tests
    // that must prove absence use keyed() instead.
    QString notice(const QString& key) const {
        auto* notice = keyed<app::InlineNotice>(key);
        return notice ? notice->message() : QString();
    }
    // Empty when there is no toast or it is hidden. The toast is looked up from the window, not
    // from the page's root.
    QString toast() const {
        auto* toast = root()->window()->findChild<QWidget*>(u"practice-toast"_s);
        return toast && toast->isVisible() ? toast->findChild<QLabel*>()->text() : QString();
    }
    // Edits the first editable text of the draft's first card (or the T5 recipient's name).
    void editDraft() {
        QLineEdit* line = nullptr;
        if (state().slipType == u"T5"_s) {
            line = lineNamed(page->editor(), u"Recipient name"_s);
        } else {
            page->editor()->recipientTile(0)->setExpanded(true);
            line = lineNamed(page->editor()->recipientTile(0), u"Employee display name"_s);
        }
        QVERIFY(line);
        // Moving to the end without selecting makes the typed text an addition: "Sam Roe" becomes
        // "Sam Roe Jr".
        line->setFocus();
        line->end(false);
        QTest::keyClicks(line, u" Jr"_s);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a page create their own SlipsWindow, so request counts
// and queued answers start afresh in each one.
class TaxSlipsPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Set-up and choices --------------------------------------------------------------------

    void setupYearEnd_data() {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QDate>("yearEnd");
        // Both places hold a date, and the one in the company's settings has to win: 30 June, not
        // 31 January.
        QTest::newRow("the company's settings")
            << QByteArray(R"({"Company":{"Settings":{"YearEnd":"2024-06-30"}},"YearEnd":"2024-01-31"})")
            << QDate(2024, 6, 30);
        // With the clock at 10 March 2025, the last calendar year-end is 31 December 2024. The
        // unreadable "June" below falls back to the same date.
        QTest::newRow("none: last year's end") << QByteArray("{}") << QDate(2024, 12, 31);
        QTest::newRow("unreadable") << QByteArray(R"({"YearEnd":"June"})") << QDate(2024, 12, 31);
        // Only the date part counts, and it is found under another key than in the rows above.
        QTest::newRow("a date and time")
            << QByteArray(R"({"DefaultYearEnd":"2024-09-30T12:00:00Z"})") << QDate(2024, 9, 30);
    }
    void setupYearEnd() {
        QFETCH(QByteArray, setup);
        QFETCH(QDate, yearEnd);
        SlipsWindow w;
        // Must come before opened(), which sends the setup request.
        w.f.accounting.slipSetup = parsed(setup.constData());
        QVERIFY(w.opened());
        QCOMPARE(w.state().yearEnd, yearEnd);
        QCOMPARE(w.yearEndFace(), app::AccountingDateButton::faceText(u"Year-end"_s, yearEnd));
        QCOMPARE(w.loadButton()->text(), u"Load T4 draft"_s);
        // T4 needs no further choice, so its draft can be loaded as soon as setup is done, unlike
        // T5 and T4A.
        QVERIFY(w.loadButton()->isEnabled());
    }

    void failedSetupShowsOnlyItsMessage() {
        SlipsWindow w;
        // A queued answer serves one request. The retry further down therefore gets the fake's
        // ordinary setup and succeeds.
        w.f.accounting.http.enqueue("GET", slipsPath + u"Setup"_s,
                                    FakeAnswer::json(500, R"({"message":"The tax service is down."})"));
        QVERIFY(w.opened());
        auto* failure = w.keyed<app::AccountingFailure>(u"tax-slips-failure"_s);
        QVERIFY(failure);
        // Compared with the state's own error, so the test does not depend on its wording, only on
        // the page showing it and on its not being empty.
        QCOMPARE(failure->message(), *w.state().setupError);
        QVERIFY(!failure->message().isEmpty());
        QVERIFY(!w.keyed(u"tax-slips-scroll"_s));
        QVERIFY(!w.loadButton());
        w.click(w.button(u"Try again"_s));
        QVERIFY(w.idle());
        QVERIFY(!w.keyed(u"tax-slips-failure"_s));
        QVERIFY(w.keyed(u"tax-slips-scroll"_s));
        // One request from opening the page and one from "Try again".
        QCOMPARE(w.slipRequests(u"Setup"_s).size(), 2);
    }

    // An assistive tool reads the slip types as page tabs and picks one by pressing it, as a click does.
    void slipTypesArePressedAsAssistiveToolsPressThem() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QAccessibleInterface* t5 =
            QAccessible::queryAccessibleInterface(w.keyed<QPushButton>(u"tax-slip-type-T5"_s));
        QCOMPARE(t5->role(), QAccessible::PageTab);
        QVERIFY(!t5->state().selected);
        t5->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(w.idle());
        QCOMPARE(w.state().slipType, u"T5"_s);
        // Read through the interface obtained before the press, so the tab button has to survive
        // the change of type. If the page rebuilt its tabs, this pointer would no longer be valid.
        QVERIFY(t5->state().selected);
    }

    void failedT5ChoicesRetryBoth() {
        SlipsWindow w;
        QVERIFY(w.opened());
        // Only the journals fail here. The contacts arrive, yet the retry has to fetch both, which
        // takes each count from 1 to 2.
        w.f.accounting.http.enqueue("GET", slipsPath + u"T5/Journals"_s,
                                    FakeAnswer::json(500, R"({"message":"Journals are unavailable."})"));
        QVERIFY(w.chooseType(u"T5"_s));
        QCOMPARE(w.slipRequests(u"T5/Journals"_s).size(), 1);
        QCOMPARE(w.slipRequests(u"T5/Contacts"_s).size(), 1);
        QVERIFY(!w.notice(u"tax-slips-choices-error"_s).isEmpty());
        QVERIFY(!w.loadButton()->isEnabled());
        w.click(w.button(u"Try again"_s));
        QVERIFY(w.idle());
        QCOMPARE(w.slipRequests(u"T5/Journals"_s).size(), 2);
        QCOMPARE(w.slipRequests(u"T5/Contacts"_s).size(), 2);
        QVERIFY(!w.keyed(u"tax-slips-choices-error"_s));
        // The choices are there again but no journal is picked, so loading stays off until the
        // next step chooses one.
        QVERIFY(!w.loadButton()->isEnabled());
        w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.state().journalId, std::optional<qint64>(9));
        QVERIFY(w.loadButton()->isEnabled());
    }

    void t4aMappingsOfMissingAccountsGo() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.chooseType(u"T4A"_s));
        // T4A needs at least one box mapped to an account before a draft can be loaded.
        QVERIFY(!w.loadButton()->isEnabled());
        w.choose(u"Box 48 · Fees for services"_s, u"5000 · 5"_s);
        w.choose(u"Box 18 · Lump-sum payments"_s, u"5000 · 5"_s);
        QVERIFY(w.idle());
        // The state keeps the account's id, 5, under the box code, not the label that was picked.
        QCOMPARE(w.state().paymentOptions, (QCborMap{{u"48"_s, 5}, {u"18"_s, 5}}));
        // Unmapped and mapped again goes last; a changed account keeps its place.
        w.choose(u"Box 48 · Fees for services"_s, u"Do not include this box"_s);
        w.choose(u"Box 48 · Fees for services"_s, u"5000 · 5"_s);
        QCOMPARE(w.state().paymentOptions.keys().value(0).toString(), u"18"_s);
        QVERIFY(w.load());
        const QCborMap filters = w.body(w.slipRequests(u"T4A/Contractors"_s).constLast());
        // Compared as text, so the order counts. The boxes were mapped as 48, 18; removing 48
        // leaves 18, and mapping it again gives 18, 48. The request turns that map into a list of
        // code and account pairs in the same order.
        QCOMPARE(app::json_text::write(filters),
                 QByteArray(R"({"yearEnd":"2024-12-31","paymentOptions":[{"code":"18","accountId":5},)"
                            R"({"code":"48","accountId":5}]})"));

        QVERIFY(w.chooseType(u"T4"_s));
        // Account 5 is gone from the new list. Leaving T4A and coming back makes the page read the
        // accounts again, and both mappings to 5 must then be dropped, which turns loading off.
        w.f.accounting.slipAccounts = parsed(R"({"Accounts":[{"Id":"6","Code":"6000","Name":"Fees"}]})");
        QVERIFY(w.chooseType(u"T4A"_s));
        QCOMPARE(w.state().paymentOptions, QCborMap());
        QVERIFY(!w.loadButton()->isEnabled());
        QVERIFY(w.named<app::ChoiceBox>(u"Box 18 · Lump-sum payments"_s)->findText(u"6000 · Fees"_s) >= 0);
    }

    void editedDraftAsksBeforeASourceChange() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.chooseType(u"T5"_s));
        w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        QVERIFY(w.idle());
        QVERIFY(w.load());
        // Held as a shared pointer so that identity can be tested. Edits are written into this
        // same map, so it still compares equal after typing while its recipient reads "Sam Roe
        // Jr".
        const std::shared_ptr<QCborMap> draft = w.state().draft;
        w.editDraft();
        QVERIFY(w.state().draftEdited);

        w.choose(u"Dividend type"_s, u"Eligible"_s);
        // The box already shows "Eligible" when the question appears. Refusing has to put it back
        // to "Non-eligible", index 0, and leave the typed text in the draft.
        w.answerReplace(u"Keep editing"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.state().draft, draft);
        QCOMPARE(w.state().dividendType, 0);
        QCOMPARE(w.named<app::ChoiceBox>(u"Dividend type"_s)->currentText(), u"Non-eligible"_s);
        QCOMPARE(w.state().draft->value(u"recipient"_s).toMap().value(u"name"_s).toString(), u"Sam Roe Jr"_s);

        w.choose(u"Dividend type"_s, u"Eligible"_s);
        // Agreeing applies the choice, index 1, and discards the draft along with its editor, so
        // the button offers "Load" again instead of "Reload".
        w.answerReplace(u"Replace draft"_s);
        QVERIFY(w.idle());
        QCOMPARE(w.state().dividendType, 1);
        QVERIFY(!w.state().draft);
        QCOMPARE(w.named<app::ChoiceBox>(u"Dividend type"_s)->currentText(), u"Eligible"_s);
        QCOMPARE(w.loadButton()->text(), u"Load T5 draft"_s);
        QVERIFY(!w.page->editor());
    }

    void unEditedDraftGoesWithoutAsking() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // Nothing was typed into the draft, so the change applies at once. If the page asked
        // first, the draft would still be held at the next check.
        w.tick(w.named<QCheckBox>(u"Include opening YTD balances"_s));
        QVERIFY(w.idle());
        QVERIFY(!w.state().draft);
        QVERIFY(w.state().includeOpeningBalances);
        QVERIFY(w.load());
        QCOMPARE(w.body(w.slipRequests(u"T4/Prepare"_s).constLast()).value(u"includeOpeningBalances"_s),
                 QCborValue(true));
    }

    void yearEndReloadsOnlyForT5() {
        SlipsWindow w;
        QVERIFY(w.opened());
        // Counts requests to any tax slip endpoint, so the equality below shows that a new
        // year-end sends nothing at all for T4.
        const qsizetype before = w.slipRequests().size();
        w.pickYearEnd(QDate(2024, 11, 30));
        QVERIFY(w.idle());
        QCOMPARE(w.state().yearEnd, QDate(2024, 11, 30));
        QCOMPARE(w.slipRequests().size(), before);

        QVERIFY(w.chooseType(u"T5"_s));
        w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        QVERIFY(w.idle());
        QVERIFY(w.loadButton()->isEnabled());
        w.pickYearEnd(QDate(2024, 10, 31));
        QVERIFY(w.idle());
        const auto journals = w.slipRequests(u"T5/Journals"_s);
        // One from choosing T5 and one from the new year-end. The journal list depends on the
        // date, so the chosen journal is dropped with it and loading is off until another is
        // picked.
        QCOMPARE(journals.size(), 2);
        QCOMPARE(testing::queryParameters(journals.constLast()).value(u"yearEnd"_s), u"2024-10-31"_s);
        QCOMPARE(w.slipRequests(u"T5/Contacts"_s).size(), 2);
        QCOMPARE(w.state().journalId, std::nullopt);
        QVERIFY(!w.loadButton()->isEnabled());
    }

    void preparing() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // The selection holds positions in the draft's slips, counted from 0, and a fresh draft
        // starts with everyone selected.
        QCOMPARE(w.state().selected, (QSet<int>{0, 1, 2}));
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-selection"_s)->text(), u"3 of 3 recipients selected"_s);
        QCOMPARE(w.loadButton()->text(), u"Reload T4 draft"_s);
        QCOMPARE(
            w.keyed<QLabel>(u"tax-slips-status"_s)->text(),
            u"Review company details, recipient identification, addresses, and all reportable amounts."_s);
        const std::shared_ptr<QCborMap> draft = w.state().draft;
        // The draft is a copy of the answer's, whose keys came in PascalCase.
        QCOMPARE(draft->value(u"slips"_s).toArray().size(), 3);

        // Valid JSON, but the draft is a string where a map is needed. The page must refuse it and
        // keep the draft and editor it had.
        w.f.accounting.slipPrepared.insert(u"T4"_s, parsed(R"({"Review":{},"Draft":"none"})"));
        // Clicked directly because load() would return true on the strength of the old draft.
        w.click(w.loadButton());
        QVERIFY(w.idle());
        QCOMPARE(w.notice(u"tax-slips-message"_s), u"Quorvane returned an invalid tax slip draft."_s);
        QCOMPARE(w.state().draft, draft);
        QVERIFY(w.page->editor());
    }

    void savingSettings() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.chooseType(u"T4A"_s));
        w.choose(u"Box 48 · Fees for services"_s, u"5000 · 5"_s);
        QVERIFY(w.idle());
        QVERIFY(w.load());
        app::TaxSlipSettings* card = w.page->settingsCard();
        card->tile()->setExpanded(true);
        // The spaces around the number and the lower-case code on the next line are deliberate:
        // the request below must carry "123456789" and "RP".
        retype(lineNamed(card, u"Business number (9 digits)"_s), u" 123456789 "_s);
        retype(lineNamed(card, u"Payroll program code"_s), u"rp"_s);
        retype(lineNamed(card, u"Company year-end (YYYY-MM-DD)"_s), u"2024-09-30"_s);
        // Choosing T4A has already read the accounts, so the later check counts from here.
        const qsizetype accounts = w.slipRequests(u"Accounts"_s).size();
        QPushButton* save = w.button(u"Save company settings"_s);
        w.click(save);
        // Sent without waiting in between, while the first save is still running. The second click
        // must be ignored, so one PUT is expected.
        w.click(save);
        QVERIFY(w.idle());
        const auto puts = w.slipRequests(u"Settings"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.constFirst().method, QByteArray("PUT"));
        QCOMPARE(app::json_text::write(w.body(puts.constFirst())),
                 QByteArray(R"({"businessId":"123456789","rpCode":"RP","accountNumber":"",)"
                            R"("t5018AccountNumber":"","filerName":"","filerPhone":"","filerEmail":"",)"
                            R"("yearEnd":"2024-09-30"})"));
        // The draft was prepared under the old settings, so a successful save drops it. The saved
        // year-end also becomes the page's own, and the accounts are read once more.
        QVERIFY(!w.state().draft);
        QCOMPARE(w.toast(), u"Company tax settings saved."_s);
        QCOMPARE(w.state().yearEnd, QDate(2024, 9, 30));
        QCOMPARE(w.yearEndFace(), u"Year-end: Sep 30, 2024"_s);
        QCOMPARE(w.slipRequests(u"Accounts"_s).size(), accounts + 1);
        // A fresh card over the saved values.
        QVERIFY(w.page->settingsCard() != card);
        QCOMPARE(w.page->settingsCard()->field(u"rpCode"_s)->text(), u"RP"_s);
        // The mapping survives the reload because account 5 is still in the list, unlike in
        // t4aMappingsOfMissingAccountsGo().
        QCOMPARE(w.state().paymentOptions, (QCborMap{{u"48"_s, 5}}));
    }

    void aFailedSettingsSaveKeepsEverything() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        w.f.accounting.http.enqueue(
            "PUT", slipsPath + u"Settings"_s,
            FakeAnswer::json(
                400, R"({"message":"The settings were refused.","errors":{"BusinessId":["Unknown"]}})"));
        // Card and draft are kept as pointers to show that a refused save replaces neither; a
        // rebuilt card would lose what was typed.
        app::TaxSlipSettings* card = w.page->settingsCard();
        const std::shared_ptr<QCborMap> draft = w.state().draft;
        const qsizetype setups = w.slipRequests(u"Setup"_s).size();
        card->tile()->setExpanded(true);
        w.click(w.button(u"Save company settings"_s));
        QVERIFY(w.idle());
        QVERIFY(!w.notice(u"tax-slips-message"_s).isEmpty());
        // The refusal's errors by field are listed as "field: message", apart from the general
        // message.
        QCOMPARE(w.keyed<app::tax_slip_widgets::IssueList>(u"tax-slips-field-errors"_s)->lines(),
                 QStringList{u"BusinessId: Unknown"_s});
        QCOMPARE(w.page->settingsCard(), card);
        QCOMPARE(w.state().draft, draft);
        QCOMPARE(w.slipRequests(u"Setup"_s).size(), setups);
        QCOMPARE(w.button(u"Save company settings"_s)->text(), u"Save company settings"_s);
    }

    void aFileOfAnotherKindIsNotSaved() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // The declared type says ZIP while the body is a web page, so the check has to look at the
        // content itself. No save dialog may open and the draft stays whole.
        w.f.accounting.http.enqueue("POST", slipsPath + u"T4/Generate"_s,
                                    FakeAnswer::text(200, "<html>Sign in</html>", "application/zip"));
        w.click(w.button(u"Download ZIP"_s));
        QVERIFY(w.idle());
        QCOMPARE(w.notice(u"tax-slips-message"_s),
                 u"Quorvane did not return a valid ZIP tax slip file. Please try again."_s);
        QVERIFY(w.dialogs().requests.isEmpty());
        QCOMPARE(w.state().draft->value(u"slips"_s).toArray().size(), 3);
    }

    void invalidSettingsSendNothing() {
        SlipsWindow w;
        QVERIFY(w.opened());
        app::TaxSlipSettings* card = w.page->settingsCard();
        card->tile()->setExpanded(true);
        // One digit where four are needed. The message appears on the field itself and no request
        // leaves the page.
        retype(lineNamed(card, u"RP account reference (4 digits)"_s), u"1"_s);
        w.click(w.button(u"Save company settings"_s));
        QVERIFY(w.idle());
        QCOMPARE(fieldNamed(card, u"RP account reference (4 digits)"_s)->message(),
                 u"Enter a 4-digit account reference, including leading zeros."_s);
        QVERIFY(w.slipRequests(u"Settings"_s).isEmpty());
    }

    // ---- Review, validation and download ---------------------------------------------------------

    void downloadsTheSelection() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // Clears the second of Ann, Ben and Cat. That alone counts as a change to the draft, as
        // the status text shows.
        w.tick(w.named<QCheckBox>(u"Include Ben Doe"_s));
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-selection"_s)->text(), u"2 of 3 recipients selected"_s);
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-status"_s)->text(),
                 u"Draft changed. Validate again before downloading."_s);
        const QString path = w.folder.filePath(u"slips.zip"_s);
        // The answer has to be in place before the click, because the dialog opens while the
        // download runs.
        w.dialogs().answerPath(path);
        w.click(w.button(u"Download ZIP"_s));
        QVERIFY(w.idle());
        QCOMPARE(w.state().message, std::nullopt);
        // Reads the first names out of a request's slips, in the order sent.
        const auto names = [&w](const testing::RecordedRequest& request) {
            QStringList out;
            for (const QCborValue& slip : w.body(request).value(u"slips"_s).toArray())
                out << slip.toMap().value(u"firstName"_s).toString();
            return out;
        };
        // Downloading validates first and then generates, and both requests leave Ben out. The
        // draft in the state still holds three slips, so he can be selected again.
        QCOMPARE(names(w.slipRequests(u"T4/Validate"_s).constLast()), (QStringList{u"Ann"_s, u"Cat"_s}));
        QCOMPARE(names(w.slipRequests(u"T4/Generate"_s).constLast()), (QStringList{u"Ann"_s, u"Cat"_s}));
        QCOMPARE(w.state().draft->value(u"slips"_s).toArray().size(), 3);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), w.f.accounting.zip);
        QCOMPARE(w.dialogs().requests.constLast().options.title, u"Save tax slips"_s);
        QCOMPARE(w.toast(), u"T4 file saved."_s);
        QCOMPARE(w.notice(u"tax-slips-validation"_s),
                 u"The selected draft passed validation and is ready to download."_s);
    }

    void downloads_data() {
        // Each row names the button, the endpoint it must use and the bytes the saved file must
        // begin with. XML has an endpoint of its own, while PDF and ZIP both come from Generate.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("T5 PDF") << u"T5"_s << u"Download PDF"_s << u"T5/Generate"_s << u"pdf"_s
                                << QByteArray("%PDF-");
        QTest::newRow("T4A XML") << u"T4A"_s << u"Download XML"_s << u"T4A/GenerateXml"_s << u"xml"_s
                                 << QByteArray("<?xml");
        QTest::newRow("T4A ZIP") << u"T4A"_s << u"Download ZIP"_s << u"T4A/Generate"_s << u"zip"_s
                                 << QByteArray("PK\x03\x04");
    }
    void downloads() {
        QFETCH(QString, type);
        QFETCH(QString, button);
        QFETCH(QString, request);
        QFETCH(QString, extension);
        QFETCH(QByteArray, head);
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.chooseType(type));
        // Both types need a source before loading is enabled: a journal for T5, at least one
        // mapped box for T4A.
        if (type == u"T5"_s)
            w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        else
            w.choose(u"Box 48 · Fees for services"_s, u"5000 · 5"_s);
        QVERIFY(w.idle());
        QVERIFY(w.load());
        const QString path = w.folder.filePath(u"slip."_s + extension);
        w.dialogs().answerPath(path);
        w.click(w.button(button));
        QVERIFY(w.idle());
        QCOMPARE(w.state().message, std::nullopt);
        QCOMPARE(w.slipRequests(request).size(), 1);
        QCOMPARE(w.dialogs().requests.constLast().options.extension, extension);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compares the opening bytes that identify the format, so the test holds whatever the rest
        // of the file contains.
        QVERIFY(saved.readAll().startsWith(head));
        QCOMPARE(w.toast(), type + u" file saved."_s);
    }

    void aCancelledSaveShowsNothing() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // Cancelling is not an error, so there is neither a toast nor a message. The validation
        // result stays because validation ran before the dialog opened.
        w.dialogs().answerCancel();
        w.click(w.button(u"Download ZIP"_s));
        QVERIFY(w.idle());
        QCOMPARE(w.toast(), QString());
        QCOMPARE(w.state().message, std::nullopt);
        QVERIFY(w.keyed(u"tax-slips-validation"_s));
    }

    void anInvalidDraftIsNotGenerated() {
        SlipsWindow w;
        // Covers two shapes of error: a list of texts under one field, and a map of fields with a
        // text each.
        w.f.accounting.slipValidation =
            parsed(R"({"IsValid":false,"Errors":{"Slips[0].Sin":["Too short","Digits only"],
                                                 "Employer":{"businessId":"Unknown","last_name":"x"}}})");
        QVERIFY(w.opened());
        QVERIFY(w.load());
        w.click(w.button(u"Download ZIP"_s));
        QVERIFY(w.idle());
        QCOMPARE(w.notice(u"tax-slips-validation"_s),
                 u"Review the fields below, edit the draft, then validate again."_s);
        QVERIFY(w.keyed<app::InlineNotice>(u"tax-slips-validation"_s)->isError());
        // A list is joined with commas, a map with semicolons. Inside the map "businessId" reads
        // "business Id" and "last_name" reads "last name", while the outer key "Slips[0].Sin" is
        // left as it came.
        QCOMPARE(w.keyed<app::tax_slip_widgets::IssueList>(u"tax-slips-validation-errors"_s)->lines(),
                 (QStringList{u"Slips[0].Sin: Too short, Digits only"_s,
                              u"Employer: business Id: Unknown; last name: x"_s}));
        QVERIFY(w.dialogs().requests.isEmpty());
        QVERIFY(w.slipRequests(u"T4/Generate"_s).isEmpty());
        // The preparation review gives way to the validation result.
        QVERIFY(!w.keyed(u"tax-slips-preparation-review"_s));
    }

    void anEditAfterValidating() {
        SlipsWindow w;
        // Written in camelCase because prepareAnswer() capitalises the keys, also inside these
        // maps.
        QCborMap more{{u"review"_s, QCborMap{{u"errors"_s, QCborArray{u"Check box 24"_s}},
                                             {u"warnings"_s, QCborArray{u"Two pay runs missing"_s}}}},
                      {u"period"_s, QCborMap{{u"startDate"_s, u"2024-01-01"_s}, {u"payRuns"_s, 24}}}};
        w.f.accounting.slipPrepared.insert(u"T4"_s, prepareAnswer(t4Draft(3), more));
        QVERIFY(w.opened());
        QVERIFY(w.load());
        // The keys arrive as "StartDate" and "PayRuns" and are shown as separate words with a
        // small first letter.
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-period"_s)->text(),
                 u"Source reporting period · start Date: 2024-01-01 · pay Runs: 24"_s);
        auto* review = w.keyed<app::tax_slip_widgets::IssueList>(u"tax-slips-preparation-review"_s);
        QVERIFY(review);
        // Just the review's errors are listed here; the warnings have a notice of their own,
        // checked at the end.
        QCOMPARE(review->lines(), QStringList{u"Check box 24"_s});
        w.click(w.button(u"Validate draft"_s));
        QVERIFY(w.idle());
        QVERIFY(w.keyed(u"tax-slips-validation"_s));
        QVERIFY(!w.keyed(u"tax-slips-preparation-review"_s));
        // Typing makes the validation result out of date, so it goes. The preparation review does
        // not come back in its place, but the source warnings stay in view.
        w.editDraft();
        QVERIFY(!w.keyed(u"tax-slips-validation"_s));
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-status"_s)->text(),
                 u"Draft changed. Validate again before downloading."_s);
        QVERIFY(!w.keyed(u"tax-slips-preparation-review"_s));
        QVERIFY(w.keyed(u"tax-slips-source-warnings"_s));
    }

    void refusals() {
        SlipsWindow w;
        QCborMap draft = t4Draft(2);
        QCborArray slips = draft.value(u"slips"_s).toArray();
        QCborMap first = slips.at(0).toMap();
        first.remove(u"sin"_s);
        // The slips and the first slip were copied out, so each has to be written back into its
        // parent for the removal to reach the draft.
        slips[0] = first;
        draft.insert(u"slips"_s, slips);
        w.f.accounting.slipPrepared.insert(u"T4"_s, prepareAnswer(draft));
        QVERIFY(w.opened());
        QVERIFY(w.load());
        w.click(w.button(u"Validate draft"_s));
        // Read without waiting, since the missing field is found in the page itself and nothing is
        // sent. The recipient's card opens to show where it is.
        QCOMPARE(w.notice(u"tax-slips-message"_s), u"Complete the highlighted fields before continuing."_s);
        QVERIFY(w.page->editor()->recipientTile(0)->expanded());
        QVERIFY(w.slipRequests(u"T4/Validate"_s).isEmpty());
        w.click(w.button(u"Clear selection"_s));
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-selection"_s)->text(), u"0 of 2 recipients selected"_s);
        // With nobody selected there is nothing to validate or download, so both buttons are off.
        QVERIFY(!w.button(u"Validate draft"_s)->isEnabled());
        QVERIFY(!w.button(u"Download ZIP"_s)->isEnabled());
        w.click(w.button(u"Select all"_s));
        QCOMPARE(w.state().selected, (QSet<int>{0, 1}));
    }

    void anEmptyDraft() {
        SlipsWindow w;
        // An empty list is still a valid draft, so load() succeeds and the page explains the lack
        // of recipients instead of reporting an error.
        w.f.accounting.slipPrepared.insert(u"T4"_s, parsed(R"({"Draft":{"Slips":[]}})"));
        QVERIFY(w.opened());
        QVERIFY(w.load());
        QCOMPARE(w.keyed<QLabel>(u"tax-slips-selection"_s)->text(), u"0 of 0 recipients selected"_s);
        QStringList notices;
        // Two notices with different texts must be on show together, so the visible ones are
        // gathered and searched by message.
        for (auto* notice : w.root()->findChildren<app::InlineNotice*>()) {
            if (notice->isVisibleTo(w.root()))
                notices << notice->message();
        }
        QVERIFY(
            notices.contains(u"No qualifying recipients were found for this period. Try another year-end or "
                             u"source selection."_s));
        QVERIFY(notices.contains(u"No qualifying recipients were found for these filters."_s));
        QCOMPARE(w.keyed<QLabel>(u"tax-slip-recipients-heading"_s)->text(), u"Employees"_s);
        QVERIFY(!w.button(u"Validate draft"_s)->isEnabled());
    }

    void savesTheT5Contact() {
        SlipsWindow w;
        QVERIFY(w.opened());
        QVERIFY(w.chooseType(u"T5"_s));
        w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        QVERIFY(w.idle());
        QVERIFY(w.load());
        w.click(w.button(u"Save payer and recipient"_s));
        QVERIFY(w.idle());
        // Holds the request that read the contacts as well as the one that saves them, so the last
        // entry is the one to look at.
        const auto saved = w.slipRequests(u"T5/Contacts"_s);
        QCOMPARE(saved.constLast().method, QByteArray("POST"));
        const QCborMap contact = w.body(saved.constLast());
        // The comparison includes the order: payer, recipient, then the year-end.
        QCOMPARE(contact.keys(), (QList<QCborValue>{u"payer"_s, u"recipient"_s, u"yearEnd"_s}));
        QCOMPARE(contact.value(u"recipient"_s).toMap().value(u"name"_s).toString(), u"Sam Roe"_s);
        QCOMPARE(contact.value(u"yearEnd"_s).toString(), u"2024-12-31"_s);
        QCOMPARE(w.toast(), u"T5 payer and recipient saved for reuse."_s);
    }

    void sourceLabels() {
        // Tests the state class on its own, with no window or service.
        TaxSlipsPageState s(QDate(2025, 3, 10));
        s.draft =
            std::make_shared<QCborMap>(parsed(R"({"slips":[{"name":"Ann"},{"employeeName":"Ben Doe"}]})"));
        // Ann, at position 0, is selected and Ben, at position 1, is not.
        s.selected = {0};
        // The name comes from "employeeName" here because this slip has no "name".
        QCOMPARE(s.sourceLabel(parsed(R"({"recipientIndex":1})")), u"Ben Doe · Excluded"_s);
        // A position written as text is read as a number.
        QCOMPARE(s.sourceLabel(parsed(R"({"recipientIndex":"0"})")), u"Ann · Selected"_s);
        // A source that points to no recipient gets a general name and counts as selected.
        QCOMPARE(s.sourceLabel(parsed(R"({"total":5})")), u"Source · Selected"_s);
        // Position 7 lies past the two slips, so the label falls back to a number counted from
        // one: 7 + 1 = 8.
        QCOMPARE(s.sourceLabel(parsed(R"({"recipientIndex":7})")), u"Recipient 8 · Excluded"_s);
    }

    void readsIds() {
        // An id may come under several keys, as a number or as digits in a string.
        QCOMPARE(TaxSlipsPageState::id(parsed(R"({"id":7})")), std::optional<qint64>(7));
        QCOMPARE(TaxSlipsPageState::id(parsed(R"({"Oid":"7"})")), std::optional<qint64>(7));
        // A fraction is refused, not cut down to 7.
        QCOMPARE(TaxSlipsPageState::id(parsed(R"({"journalId":7.5})")), std::nullopt);
        // Contact ids are handled as text, so the number 12 comes back as "12".
        QCOMPARE(TaxSlipsPageState::contactId(parsed(R"({"recipientId":12})")),
                 std::optional<QString>(u"12"_s));
    }

    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("width");
        QTest::newRow("T4 wide") << u"T4"_s << 1100;
        // The narrow row runs the same check at a width of 420 in place of 1100.
        QTest::newRow("T4A narrow") << u"T4A"_s << 420;
        QTest::newRow("T5 wide") << u"T5"_s << 1100;
    }
    void everyControlIsNamed() {
        QFETCH(QString, type);
        QFETCH(int, width);
        SlipsWindow w;
        QVERIFY(w.opened(width));
        QVERIFY(w.chooseType(type));
        if (type == u"T5"_s)
            w.choose(u"Dividend journal"_s, u"2024-12-15 · Dividend · 1500 · CAD"_s);
        if (type == u"T4A"_s)
            w.choose(u"Box 48 · Fees for services"_s, u"5000 · 5"_s);
        QVERIFY(w.idle());
        QVERIFY(w.load());
        // Opened so that the settings fields are on show when the controls are checked.
        w.page->settingsCard()->tile()->setExpanded(true);
        // Compared with an empty list so that a failure can print what was found.
        QCOMPARE(testing::unnamedControls(w.root()), QStringList());
        // Runs only when the variable is set; its value is the folder for the pictures. The row
        // "T4 wide" gives "tax-slips-T4-wide.png" and "tax-slips-T4-wide-window.png".
        if (qEnvironmentVariableIsSet("QP_SCREENSHOTS")) {
            if (auto* tile = w.page->editor()->findChild<app::tax_slip_widgets::ExpandTile*>())
                tile->setExpanded(true);
            // Leaves time for the tile just opened to be laid out and painted before the pictures
            // are taken.
            QTest::qWait(100);
            // The widget inside the scroll area is grabbed whole, including what lies beyond the
            // visible part; the second picture shows the window as it stands.
            QWidget* content = w.keyed<QScrollArea>(u"tax-slips-scroll"_s)->widget();
            const QString name = qEnvironmentVariable("QP_SCREENSHOTS") + u"/tax-slips-"_s +
                                 QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
            content->grab().save(name + u".png"_s);
            w.root()->grab().save(name + u"-window.png"_s);
        }
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the test class, with its Q_OBJECT, is defined in a source file and not in a header.
QTEST_MAIN(TaxSlipsPageTest)
#include "tst_tax_slips_page.moc"
