/*
 * Drives a real TaxSlipEditor in a shown window and checks that the draft, the visible controls
 * and the validation messages agree. A test prepares a draft, bends the part it is about and
 * builds an EditorWindow, which shares its own copy of that draft with the editor. Input goes in
 * through key and mouse events on controls found by accessible name. Results are read back from
 * the shared draft by path, or from a form field's message after a validation run. Recipient cards
 * are opened before their controls are used.
 */
#include <memory>

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "support/accessibility.h"
#include "tax_slip_test_support.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/tax_slips/tax_slip_editor.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

using namespace Qt::StringLiterals;
using namespace tax_slip_tests;
using app::TaxSlipEditor;
using app::TaxSlipEditorState;

namespace {

// The editor over a draft in a themed window, as the page holds it: the draft shared, every
// change counted, a selection handed back stored and given to the editor again.
struct EditorWindow {
    QWidget window;
    std::shared_ptr<QCborMap> draft;
    // The editor is a child of window and dies with it; this pointer only watches it.
    QPointer<TaxSlipEditor> editor;
    // Counts draft edits and selection changes together.
    int changes = 0;

    // The draft is copied into shared storage, so the caller's map keeps its prepared content.
    // selected holds row indexes, counted from 0.
    EditorWindow(const QString& type, const QCborMap& prepared, QSet<int> selected,
                 const QCborMap& setup = {})
        : draft(std::make_shared<QCborMap>(prepared)) {
        app::applyPracticeTheme(&window);
        auto* layout = new QVBoxLayout(&window);
        // Both callbacks capture this, so an EditorWindow must stay where it was built and cannot
        // be copied or moved while the editor lives.
        TaxSlipEditor::Inputs inputs{.type = type,
                                     .draft = draft,
                                     .setup = setup,
                                     .selected = selected,
                                     .enabled = true,
                                     .onChanged = [this] { ++changes; },
                                     .onSelectionChanged =
                                         [this](QSet<int> selection) {
                                             ++changes;
                                             // editor is assigned only once the TaxSlipEditor
                                             // constructor has returned, so this relies on no
                                             // selection being reported while the editor is being
                                             // built.
                                             editor->setSelected(selection);
                                         }};
        editor = new TaxSlipEditor(std::move(inputs), &window);
        layout->addWidget(editor);
        window.resize(1000, 900);
        window.show();
        // Visibility checks need a window that is really on screen. A QVERIFY here would only
        // leave this constructor and let the test run on, so the process is stopped instead.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
    }

    // The card of a recipient, opened.
    QWidget* card(int index) {
        // The index is the row in the draft, whether or not that recipient is selected. The card
        // is set open and not toggled, so calling this twice for one row leaves it open.
        app::tax_slip_widgets::ExpandTile* tile = editor->recipientTile(index);
        tile->setExpanded(true);
        return tile;
    }
    // The scope is the whole editor, cards included, so a name looked up here is not confined to
    // the payer's part of the form.
    QWidget* payer() const { return editor; }
    QCborValue at(const app::DraftPath& path) const { return TaxSlipEditorState::valueAt(*draft, path); }
    // Validates the whole editor first, so the message belongs to the current draft. No message
    // means the field passed; a missing field gives "(no field)" instead, so a mistyped name
    // cannot look like a pass.
    std::optional<QString> message(QWidget* scope, const QString& name) {
        editor->validate();
        app::FormField* field = fieldNamed(scope, name);
        return field ? field->message() : std::optional<QString>(u"(no field)"_s);
    }
};

} // namespace

// A slot ending in _data fills the table for the slot it is named after, which then runs once per
// row with a new EditorWindow.
class TaxSlipEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The text in place of the employer and the text in place of the second slip both become maps,
    // and that slip gains an otherInformation list. None of this may count as a change, or merely
    // opening a draft would mark it as edited. The repaired row has no name, so its title comes
    // from its position: index 1 gives "Recipient 2".
    void buildingNormalisesWithoutAnEdit() {
        QCborMap prepared = t4Draft(1);
        prepared.insert(u"employer"_s, u"not a map"_s);
        QCborArray slips = prepared.value(u"slips"_s).toArray();
        slips.append(u"not a row"_s);
        prepared.insert(u"slips"_s, slips);
        EditorWindow w(u"T4"_s, prepared, {0, 1});
        QCOMPARE(w.changes, 0);
        QVERIFY(w.draft->value(u"employer"_s).isMap());
        QVERIFY(w.at({u"slips"_s, 1}).isMap());
        QVERIFY(w.at({u"slips"_s, 1, u"otherInformation"_s}).isArray());
        QCOMPARE(w.editor->recipientTile(1)->title(), u"Recipient 2"_s);
        QVERIFY(testing::findAccessible<QCheckBox>(w.editor, u"Include Recipient 2"_s));
    }

    void typedValues_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Holds JSON text, which keeps types apart: the number 15 is written 15, the text is
        // written with quotes.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("failure");
        // Box 44 is an amount, "Tax year" a whole number; both on the first card or the payer.
        QTest::newRow("a third decimal is refused")
            << u"44 · Union dues"_s << u"12.345"_s << u"12.34"_s << QByteArray("12.34") << QString();
        QTest::newRow("a whole amount is an integer")
            << u"44 · Union dues"_s << u"15"_s << u"15"_s << QByteArray("15") << QString();
        // A minus may be the start of a negative amount, so it can be typed. It is not a number
        // yet, so the draft keeps it as text and validation reports it.
        QTest::newRow("a lone minus is text")
            << u"44 · Union dues"_s << u"-"_s << u"-"_s << QByteArray("\"-\"") << u"Enter a valid amount."_s;
        // Only the letter is lost; the digits after it still arrive, so 20a25 ends as 2025.
        QTest::newRow("a letter in a whole field is refused")
            << u"Tax year"_s << u"20a25"_s << u"2025"_s << QByteArray("2025") << QString();
    }
    void typedValues() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, stored);
        QFETCH(QString, failure);
        EditorWindow w(u"T4"_s, t4Draft(1), {0});
        const bool onPayer = field == u"Tax year"_s;
        QWidget* scope = onPayer ? w.payer() : w.card(0);
        QLineEdit* line = lineNamed(scope, field);
        QVERIFY(line);
        retype(line, typed);
        QCOMPARE(line->text(), shown);
        const app::DraftPath path = onPayer ? app::DraftPath{u"employer"_s, u"year"_s}
                                            : app::DraftPath{u"slips"_s, 0, u"amounts"_s, u"44"_s};
        QCOMPARE(app::json_text::write(w.at(path)), stored);
        // One retype sends several keys, so the test asks for some change and not for an exact
        // count.
        QVERIFY(w.changes > 0);
        // An empty failure in the table stands for no message at all.
        QCOMPARE(w.message(scope, field), failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
    }

    // The two-decimal limit applies to typing and not to values that come with the draft: 10.125
    // is shown unrounded.
    void preparedDecimalsShowAsTheyCame() {
        QCborMap prepared = t4Draft(1);
        // CBOR maps and arrays are values, so toMap and toArray give copies. Each altered level
        // has to be put back into its parent, here amounts into slip and slip into slips.
        QCborMap slip = prepared.value(u"slips"_s).toArray().at(0).toMap();
        QCborMap amounts = slip.value(u"amounts"_s).toMap();
        amounts.insert(u"46"_s, 10.125);
        slip.insert(u"amounts"_s, amounts);
        prepared.insert(u"slips"_s, QCborArray{slip});
        EditorWindow w(u"T4"_s, prepared, {0});
        QLineEdit* line = lineNamed(w.card(0), u"46 · Charitable donations"_s);
        QCOMPARE(line->text(), u"10.125"_s);
        line->setFocus();
        line->end(false);
        // At the end of the text a 5 would make 10.1255, so the key has to be refused without
        // cutting the prepared decimals.
        QTest::keyClick(line, Qt::Key_5);
        QCOMPARE(line->text(), u"10.125"_s);
    }

    // An emptied box loses its key instead of keeping an empty text or a zero. What validation
    // says then depends on the box: 44 may be absent, 14 may not.
    void clearingABoxRemovesItsKey() {
        EditorWindow w(u"T4"_s, t4Draft(1), {0});
        QWidget* card = w.card(0);
        QLineEdit* dues = lineNamed(card, u"44 · Union dues"_s);
        retype(dues, u"5"_s);
        QVERIFY(w.at({u"slips"_s, 0, u"amounts"_s}).toMap().contains(u"44"_s));
        retype(dues, QString());
        QVERIFY(!w.at({u"slips"_s, 0, u"amounts"_s}).toMap().contains(u"44"_s));
        QCOMPARE(w.message(card, u"44 · Union dues"_s), std::nullopt);
        retype(lineNamed(card, u"14 · Employment income"_s), QString());
        QVERIFY(!w.at({u"slips"_s, 0, u"amounts"_s}).toMap().contains(u"14"_s));
        QCOMPARE(w.message(card, u"14 · Employment income"_s), u"Enter 14 · Employment income."_s);
    }

    void dentalCodes_data() {
        QTest::addColumn<QCborValue>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("failure");
        const QStringList codes{u"1 · No dental coverage"_s, u"2 · Payee only"_s,
                                u"3 · Payee, spouse and children"_s, u"4 · Payee and spouse"_s,
                                u"5 · Payee and children"_s};
        // The codes are texts, yet a stored number 3 has to find the item for "3".
        QTest::newRow("a stored number selects its code")
            << QCborValue(3) << u"3 · Payee, spouse and children"_s << codes << QString();
        // An unsupported code is added as a sixth item, so the user sees what the draft holds, but
        // validation still refuses it.
        QTest::newRow("an unknown text is an extra item")
            << QCborValue(u"7"_s) << u"7"_s << (QStringList(codes) << u"7"_s)
            << u"Choose a supported value."_s;
        // A default QCborValue is undefined, which the test below takes as a sign to remove the
        // key.
        QTest::newRow("none is required")
            << QCborValue() << QString() << codes << u"Choose Dental coverage."_s;
    }
    void dentalCodes() {
        QFETCH(QCborValue, stored);
        QFETCH(QString, shown);
        QFETCH(QStringList, items);
        QFETCH(QString, failure);
        QCborMap prepared = t4Draft(1);
        QCborMap slip = prepared.value(u"slips"_s).toArray().at(0).toMap();
        if (stored.isUndefined())
            slip.remove(u"dentalCode"_s);
        else
            slip.insert(u"dentalCode"_s, stored);
        prepared.insert(u"slips"_s, QCborArray{slip});
        EditorWindow w(u"T4"_s, prepared, {0});
        auto* box = testing::findAccessible<app::ChoiceBox>(w.card(0), u"Dental coverage"_s);
        QVERIFY(box);
        // An index of -1 means that nothing is chosen and is compared as an empty text.
        QCOMPARE(box->currentIndex() >= 0 ? box->currentText() : QString(), shown);
        QStringList offered;
        for (int row = 0; row < box->count(); ++row)
            offered << box->itemText(row);
        QCOMPARE(offered, items);
        QCOMPARE(w.message(w.card(0), u"Dental coverage"_s),
                 failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
    }

    // Setup can reword a known code but not add one: "2" gets its new label, "9" is dropped and
    // the count stays at 5. For box 14 the label under T4 is used although a blank one stands at
    // the top level; box 22 has no setup label and keeps the fallback.
    void setupRelabels() {
        const QCborMap setup = parsed(R"({"dentalCodes":[{"code":"2","label":"2 · Employee only"},
                                                         {"code":"9","label":"9 · Other"}],
                                          "boxLabels":{"14":"","T4":{"14":"Wages"}}})");
        const TaxSlipEditorState::Choices codes =
            TaxSlipEditorState::choices(setup, u"T4"_s, u"dentalCodes"_s, TaxSlipEditorState::dentalCodes());
        QCOMPARE(codes.size(), 5);
        QCOMPARE(codes.at(1).second, u"2 · Employee only"_s);
        QCOMPARE(codes.at(2).second, u"3 · Payee, spouse and children"_s);
        QCOMPARE(TaxSlipEditorState::boxLabel(setup, u"T4"_s, u"14"_s, u"Employment income"_s), u"Wages"_s);
        QCOMPARE(TaxSlipEditorState::boxLabel(setup, u"T4"_s, u"22"_s, u"Income tax deducted"_s),
                 u"Income tax deducted"_s);
    }

    void otherInformationRows() {
        EditorWindow w(u"T4"_s, t4Draft(1), {0});
        QWidget* card = w.card(0);
        // The button is looked up again for each click because its caption, which is also its
        // accessible name, carries the row count.
        const auto add = [&] {
            return testing::findAccessible<QPushButton>(card, addText(card));
        };
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(add(), Qt::LeftButton);
        QCOMPARE(w.at({u"slips"_s, 0, u"otherInformation"_s}).toArray().size(), 3);
        QList<QLineEdit*> codes = codeLines(card);
        QCOMPARE(codes.size(), 3);
        retype(codes.at(1), u"row two"_s);
        retype(codes.at(2), u"30"_s);
        // Kept to prove below that removing the row above moves this same line up instead of
        // building a new one, which would lose focus and caret while a user types.
        QLineEdit* third = codes.at(2);
        // Row names count from 1, so "row 2" is index 1, the one holding "row two".
        QTest::mouseClick(testing::findAccessible<QToolButton>(card, u"Remove other information row 2"_s),
                          Qt::LeftButton);
        // Runs pending deleteLater calls now, so that widgets of the removed row cannot turn up in
        // the next search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QCborArray rows = w.at({u"slips"_s, 0, u"otherInformation"_s}).toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toMap().value(u"code"_s).toString(), u"30"_s);
        codes = codeLines(card);
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes.at(1), third);
        QCOMPARE(third->text(), u"30"_s);
        // Typing into the former third row now writes the second.
        retype(third, u"31"_s);
        QCOMPARE(w.at({u"slips"_s, 0, u"otherInformation"_s, 1, u"code"_s}).toString(), u"31"_s);
        // The remaining buttons are renumbered: two rows are left, so there is a row 2 and no row
        // 3.
        QVERIFY(testing::findAccessible<QToolButton>(card, u"Remove other information row 2"_s));
        QVERIFY(!testing::findAccessible<QToolButton>(card, u"Remove other information row 3"_s));
        // Two rows and four more make six, the limit, where the button shows 6/6 and goes off.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(add(), Qt::LeftButton);
        QCOMPARE(addText(card), u"Add other information (6/6)"_s);
        QVERIFY(!add()->isEnabled());
        QCOMPARE(w.at({u"slips"_s, 0, u"otherInformation"_s}).toArray().size(), 6);
    }

    // The limit of six stops adding but cuts nothing: a draft that arrives with seven rows shows
    // all seven, and the caption reads 7/6.
    void moreThanSixRowsShowWhole() {
        QCborMap prepared = t4Draft(1);
        QCborMap slip = prepared.value(u"slips"_s).toArray().at(0).toMap();
        QCborArray rows;
        for (int i = 0; i < 7; ++i)
            rows.append(QCborMap{{u"code"_s, QString::number(i)}});
        slip.insert(u"otherInformation"_s, rows);
        prepared.insert(u"slips"_s, QCborArray{slip});
        EditorWindow w(u"T4"_s, prepared, {0});
        QCOMPARE(codeLines(w.card(0)).size(), 7);
        QCOMPARE(addText(w.card(0)), u"Add other information (7/6)"_s);
    }

    // Validation looks only at selected recipients. The second slip lacks a first name, which goes
    // unnoticed until its box is ticked.
    void excludedRecipientsPass() {
        QCborMap prepared = t4Draft(2);
        QCborArray slips = prepared.value(u"slips"_s).toArray();
        QCborMap second = slips.at(1).toMap();
        // employeeName stays "Ben Doe", so the check box below still carries the full name.
        second.insert(u"firstName"_s, QString());
        slips[1] = second;
        prepared.insert(u"slips"_s, slips);
        EditorWindow w(u"T4"_s, prepared, {0});
        QVERIFY(w.editor->validate());
        QCOMPARE(w.editor->recipientTile(1)->subtitle(), u"Excluded from this download"_s);
        // The click travels through onSelectionChanged, which hands the new set back through
        // setSelected; the subtitle and the next validation depend on that round trip.
        QTest::mouseClick(testing::findAccessible<QCheckBox>(w.editor, u"Include Ben Doe"_s), Qt::LeftButton);
        QCOMPARE(w.editor->recipientTile(1)->subtitle(), u"Included · expand to review"_s);
        QVERIFY(!w.editor->validate());
        QCOMPARE(fieldNamed(w.card(1), u"First name"_s)->message(), u"Enter First name."_s);
        // A selection change is not an edit of the draft.
        QCOMPARE(w.draft->value(u"slips"_s).toArray().at(1).toMap().value(u"firstName"_s).toString(),
                 QString());
    }

    // A disabled editor can still be read: the card opens and shows its values while its inputs
    // are off.
    void disabledEditorTakesNoInput() {
        EditorWindow w(u"T4"_s, t4Draft(1), {0});
        w.editor->setInputEnabled(false);
        QWidget* card = w.card(0);
        QVERIFY(!lineNamed(card, u"First name"_s)->isEnabled());
        QVERIFY(!testing::findAccessible<QCheckBox>(w.editor, u"Include Ann Doe"_s)->isEnabled());
        QVERIFY(!testing::findAccessible<QCheckBox>(card, u"EI exempt"_s)->isEnabled());
        QCOMPARE(lineNamed(card, u"First name"_s)->text(), u"Ann"_s);
    }

    // ---- T4A, T5018 and T5 forms -------------------------------------------------------------

    void businessRecipients() {
        QCborMap prepared = t4aDraft();
        QCborArray recipients = prepared.value(u"recipients"_s).toArray();
        QCborMap first = recipients.at(0).toMap();
        // The text "true" is not the boolean true, so the recipient must still be treated as a
        // person.
        first.insert(u"isBusiness"_s, u"true"_s);
        recipients[0] = first;
        prepared.insert(u"recipients"_s, recipients);
        EditorWindow w(u"T4A"_s, prepared, {0});
        QWidget* card = w.card(0);
        auto* business = testing::findAccessible<QCheckBox>(card, u"Recipient is a business"_s);
        QVERIFY(!business->isChecked());
        QVERIFY(lineNamed(card, u"First name"_s)->isVisible());
        QVERIFY(lineNamed(card, u"Social insurance number"_s));
        QCOMPARE(lineNamed(card, u"First name"_s)->maxLength(), 12);
        QCOMPARE(lineNamed(card, u"Last name"_s)->maxLength(), 20);
        // This blank first name fails validation for a person. It stays blank after the switch
        // below, where validation passes because a business has no use for the field.
        retype(lineNamed(card, u"First name"_s), QString());
        QVERIFY(!w.editor->validate());

        QTest::mouseClick(business, Qt::LeftButton);
        // The click replaces the text "true" with a real boolean.
        QVERIFY(w.at({u"recipients"_s, 0, u"isBusiness"_s}).isTrue());
        QVERIFY(!lineNamed(card, u"First name"_s)->isVisible());
        QVERIFY(lineNamed(card, u"Business name"_s));
        QCOMPARE(lineNamed(card, u"Business program account number"_s)->placeholderText(),
                 u"987654321RT0001"_s);
        QVERIFY(w.editor->validate());
        // Switching to a business hides the person's name fields but keeps their values in the
        // draft.
        QCOMPARE(w.at({u"recipients"_s, 0, u"lastName"_s}).toString(), u"Lee"_s);
    }

    // Dental coverage becomes required once box 16 is above zero, so a typed 0 counts like a blank
    // and 0.01 is enough. The draft has no dental code, so being required shows up as a message at
    // once.
    void dentalFollowsBox16_data() {
        QTest::addColumn<QString>("box16");
        QTest::addColumn<bool>("required");
        QTest::newRow("blank") << QString() << false;
        QTest::newRow("zero") << u"0"_s << false;
        QTest::newRow("one cent") << u"0.01"_s << true;
    }
    void dentalFollowsBox16() {
        QFETCH(QString, box16);
        QFETCH(bool, required);
        EditorWindow w(u"T4A"_s, t4aDraft(), {0});
        QWidget* card = w.card(0);
        retype(lineNamed(card, u"16 · Pension or superannuation"_s), box16);
        // The star in the caption has to follow the typing by itself, before message runs any
        // validation.
        QCOMPARE(fieldNamed(card, u"Dental coverage"_s)->captionLabel()->text().endsWith(u" *"_s), required);
        QCOMPARE(w.message(card, u"Dental coverage"_s),
                 required ? std::optional<QString>(u"Choose Dental coverage."_s) : std::nullopt);
    }

    // An address given as one text is not split into parts. It is replaced by an empty map without
    // counting as a change, and validation then asks for the street address.
    void textAddressBecomesAMap() {
        QCborMap prepared = t4aDraft();
        prepared.insert(u"address"_s, u"5 King St"_s);
        EditorWindow w(u"T4A"_s, prepared, {0});
        QCOMPARE(w.draft->value(u"address"_s).toMap(), QCborMap());
        QCOMPARE(w.changes, 0);
        QCOMPARE(w.message(w.payer(), u"Street address"_s), u"Enter Street address."_s);
    }

    // The two failures differ: 2024-02-30 has the right shape but is not in the calendar, while
    // 2024-2-3 is a real day written without its zeros.
    void t5018PeriodEnding_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a real date") << u"2024-12-31"_s << QString();
        QTest::newRow("30 February") << u"2024-02-30"_s << u"Use a valid YYYY-MM-DD date."_s;
        QTest::newRow("no leading zeros") << u"2024-2-3"_s << u"Use a valid YYYY-MM-DD date."_s;
    }
    void t5018PeriodEnding() {
        QFETCH(QString, typed);
        QFETCH(QString, failure);
        QCborMap prepared{{u"payerName"_s, u"Acme"_s},
                          {u"payerAccount"_s, u"123456789RZ0001"_s},
                          {u"recipients"_s, QCborArray{QCborMap{{u"name"_s, u"Builder Co"_s},
                                                                {u"isBusiness"_s, true},
                                                                {u"referenceNumber"_s, u"987654321RT0001"_s},
                                                                {u"address"_s, address()}}}}};
        EditorWindow w(u"T5018"_s, prepared, {0});
        retype(lineNamed(w.payer(), u"Period ending (box 20)"_s), typed);
        QCOMPARE(w.message(w.payer(), u"Period ending (box 20)"_s),
                 failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        // This form is dated by its period ending and offers no tax year.
        QVERIFY(!lineNamed(w.payer(), u"Tax year"_s));
        // The draft has no amounts, so box 22 is reported as missing.
        QCOMPARE(w.message(w.card(0), u"22 · Reportable payments"_s), u"Enter 22 · Reportable payments."_s);
    }

    void t5RecipientTypes() {
        QCborMap prepared = t5Draft();
        QCborMap recipient = prepared.value(u"recipient"_s).toMap();
        // The type is stored as the text "2", which has to select the same item as the number
        // would.
        recipient.insert(u"recipientType"_s, u"2"_s);
        prepared.insert(u"recipient"_s, recipient);
        EditorWindow w(u"T5"_s, prepared, {});
        auto* type = testing::findAccessible<app::ChoiceBox>(w.editor, u"Recipient type"_s);
        QCOMPARE(type->currentText(), u"Joint account"_s);
        QVERIFY(lineNamed(w.editor, u"Social insurance number"_s));
        QLineEdit* taxable = lineNamed(w.editor, u"Taxable dividends"_s);
        QVERIFY(taxable && taxable->isVisible() && taxable->isReadOnly());
        QCOMPARE(taxable->text(), u"2070"_s);
        QVERIFY(w.editor->validate());

        type->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
        // test sends it by hand.
        Q_EMIT type->activated(2);
        // Index 2 is the third item and is stored as the number 3; isIndividual, true in the
        // draft, has to turn false along with it.
        QCOMPARE(w.at({u"recipient"_s, u"recipientType"_s}), QCborValue(3));
        QCOMPARE(w.draft->value(u"isIndividual"_s), QCborValue(false));
        QVERIFY(lineNamed(w.editor, u"Business program account number"_s));
        QVERIFY(!taxable->isVisible());
        // "Organizations" is 13 letters long, so only the first word of the note is compared.
        QCOMPARE(w.editor->findChild<QLabel*>(u"tax-slip-t5-note"_s)->text().left(13), u"Organizations"_s);
    }

    // The same type change as above updates isIndividual only where the draft already has it; a
    // draft without the key must not gain one. The missing year and amount show as dashes, while
    // the currency stays.
    void t5WithoutIsIndividualGainsNone() {
        QCborMap prepared = t5Draft();
        prepared.remove(u"isIndividual"_s);
        prepared.remove(u"year"_s);
        prepared.remove(u"amount"_s);
        EditorWindow w(u"T5"_s, prepared, {});
        auto* type = testing::findAccessible<app::ChoiceBox>(w.editor, u"Recipient type"_s);
        type->setCurrentIndex(2);
        Q_EMIT type->activated(2);
        QVERIFY(!w.draft->contains(u"isIndividual"_s));
        QStringList chips;
        for (QLabel* chip : w.editor->findChild<QWidget*>(u"tax-slip-t5-chips"_s)->findChildren<QLabel*>())
            chips << chip->text();
        QCOMPARE(chips, (QStringList{u"Year: —"_s, u"Amount: CAD —"_s, u"Eligible dividend"_s}));
    }

    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QCborMap>("prepared");
        QTest::newRow("T4") << u"T4"_s << t4Draft(2);
        QTest::newRow("T4A") << u"T4A"_s << t4aDraft();
        QTest::newRow("T5") << u"T5"_s << t5Draft();
    }
    void everyControlIsNamed() {
        QFETCH(QString, type);
        QFETCH(QCborMap, prepared);
        EditorWindow w(type, prepared, {0});
        // A T5 has no recipient cards to open.
        if (type != u"T5"_s) {
            w.card(0);
            // The rows of other information do not exist until one is added, so one click brings
            // their controls under the check.
            if (type == u"T4"_s)
                QTest::mouseClick(testing::findAccessible<QPushButton>(w.card(0), addText(w.card(0))),
                                  Qt::LeftButton);
        }
        // Comparing with an empty list and not just a count makes a failure show the offending
        // entry.
        QCOMPARE(testing::unnamedControls(&w.window), QStringList());
    }

private:
    // Matches by the start of the caption because the count behind it changes. Gives an empty text
    // when the card has no such button.
    static QString addText(QWidget* card) {
        for (auto* button : card->findChildren<QPushButton*>()) {
            if (button->text().startsWith(u"Add other information"_s))
                return button->text();
        }
        return {};
    }
    static QList<QLineEdit*> codeLines(QWidget* card) {
        QList<QLineEdit*> lines;
        for (QWidget* widget : testing::findAllAccessible(card, u"Other information code"_s)) {
            auto* line = qobject_cast<QLineEdit*>(widget);
            // isVisibleTo asks whether the line would show if the card did, so hidden rows are
            // left out even when the card itself is not on screen.
            if (line && line->isVisibleTo(card))
                lines << line;
        }
        return lines;
    }
};

QTEST_MAIN(TaxSlipEditorTest)
#include "tst_tax_slip_editor.moc"
