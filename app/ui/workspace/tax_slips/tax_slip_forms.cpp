// The T4A, T5018 and T5 forms of the tax slip editor.
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>

#include "ui/components/flow_row.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/tax_slips/tax_slip_editor.h"
#include "ui/workspace/tax_slips/tax_slip_maps.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

using namespace Qt::StringLiterals;

namespace app {

namespace maps = tax_slip_maps;
using tax_slip_widgets::FieldGrid;
using Kind = TaxSlipEditorState::Kind;

namespace {

// Plain text format keeps markup characters in a draft value from being rendered as rich text.
// QColor::name() gives "#rrggbb", so any alpha in the palette value is dropped here.
QLabel* chip(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(practiceFont(12, QFont::Medium));
    label->setStyleSheet(u"background: "_s + QColor::fromRgba(PracticeColors::paleGreen).name() +
                         u"; border-radius: 12px; padding: 4px 10px;"_s);
    return label;
}

} // namespace

// Adds the structured address fields under whatever path the caller supplies, so the T5018 payer
// and the T4A and T5018 recipients share one set of keys. The T5 form does not come through here:
// it keeps each address as one multi-line text.
void TaxSlipEditor::addressMap(QVBoxLayout* into, PathFunction address) {
    map(address());
    FieldGrid* cells = grid(into);
    text(cells, address, u"line1"_s, u"Street address"_s, {.required = true});
    text(cells, address, u"line2"_s, u"Suite or address line 2"_s);
    text(cells, address, u"city"_s, u"City"_s, {.required = true});
    text(cells, address, u"province"_s, u"Province / state"_s, {.hint = u"ON"_s, .required = true});
    text(cells, address, u"country"_s, u"Country code"_s, {.hint = u"CAN"_s, .required = true});
    text(cells, address, u"postalCode"_s, u"Postal / ZIP code"_s, {.required = true});
}

// Builds one of three payer layouts. T5 nests its payer under "payer" and returns early; the other
// two store their payer keys at the top level of the draft. T4A stops after the tax year, while
// T5018 goes on with an address and the filer's contact data.
void TaxSlipEditor::payerForm(QVBoxLayout* into) {
    if (m_in.type == u"T5"_s) {
        const PathFunction payer = [] {
            return DraftPath{u"payer"_s};
        };
        map(payer());
        QVBoxLayout* content = section(into, u"Payer"_s);
        wideText(content, payer, u"name"_s, u"Payer name"_s, {.required = true});
        wideText(content, payer, u"address"_s, u"Payer mailing address"_s, {.required = true, .lines = 3});
        return;
    }
    // From here on any type other than T4A gets the T5018 layout.
    const bool t4a = m_in.type == u"T4A"_s;
    // The empty path stands for the draft itself, so "payerName" is a top-level key and not part
    // of a nested map.
    const PathFunction root = [] {
        return DraftPath{};
    };
    QVBoxLayout* content = section(into, u"Payer"_s);
    FieldGrid* cells = grid(content);
    text(cells, root, u"payerName"_s, u"Payer name"_s, {.required = true});
    // Both types store the account under the same key; only the caption and the sample differ,
    // with RP for T4A and RZ for T5018.
    text(cells, root, u"payerAccount"_s, t4a ? u"RP payroll account"_s : u"RZ information returns account"_s,
         {.hint = t4a ? u"123456789RP0001"_s : u"123456789RZ0001"_s, .required = true});
    // The reporting period has a different key and kind for each type: a whole-number "taxYear"
    // for T4A, a full date in "periodEnding" for T5018.
    if (t4a)
        text(cells, root, u"taxYear"_s, u"Tax year"_s, {.required = true, .kind = Kind::whole});
    else
        text(cells, root, u"periodEnding"_s, u"Period ending (box 20)"_s,
             {.hint = u"YYYY-MM-DD"_s, .required = true, .kind = Kind::date});
    if (!t4a)
        return;
    addressMap(content, [] { return DraftPath{u"address"_s}; });
    FieldGrid* filer = grid(content);
    text(filer, root, u"contactName"_s, u"Filer name"_s, {.required = true});
    text(filer, root, u"contactPhone"_s, u"Filer phone"_s, {.required = true});
    text(filer, root, u"contactEmail"_s, u"Filer email"_s, {.required = true});
}

// Builds the form of one recipient for T4A or T5018. The closures capture the index by value
// because they run after this method has returned. They therefore address a position in
// "recipients", not a particular recipient: after a removal or reordering, a form built for index
// 1 reads whichever row now stands at 1.
void TaxSlipEditor::contractor(QVBoxLayout* into, int index) {
    const bool t4a = m_in.type == u"T4A"_s;
    const PathFunction row = [index] {
        return DraftPath{u"recipients"_s, index};
    };
    // Reads the flag from the draft at each call, so captions and visibility follow the check box.
    // isTrue() holds only for a real CBOR true; a missing flag or the text "true" counts as an
    // individual.
    const std::function<bool()> business = [this, index] {
        return at({u"recipients"_s, index}).value(u"isBusiness"_s).isTrue();
    };
    QVBoxLayout* info = section(into, u"Recipient information"_s);
    check(grid(info), row, u"isBusiness"_s, u"Recipient is a business"_s);
    FieldGrid* cells = grid(info);
    // Only the caption depends on the flag. The value stays under "name" either way, so toggling
    // the check box does not move what was typed to another key.
    text(cells, row, u"name"_s, u"Recipient name"_s, {.required = true, .labelWhen = [business] {
                                                          return business() ? u"Business name"_s
                                                                            : u"Recipient name"_s;
                                                      }});
    // One key holds either number: nine digits for a person, or a 15-character program account
    // such as 987654321RT0001 for a business. Caption and hint must switch on the same test, or
    // the sample would contradict the label.
    text(cells, row, u"referenceNumber"_s, u"Social insurance number"_s,
         {.required = true,
          .labelWhen =
              [business] {
                  return business() ? u"Business program account number"_s : u"Social insurance number"_s;
              },
          .hintWhen =
              [business] {
                  return business() ? u"987654321RT0001"_s : u"123456789"_s;
              }});
    if (t4a) {
        // The exact opposite of business(), so the separate name parts appear for individuals
        // only. It copies the closure, because the local one is gone by the time a field asks.
        const std::function<bool()> person = [business] {
            return !business();
        };
        // The length limits differ, 12 for the first name and 20 for the last name, and the middle
        // name is neither limited nor required here.
        text(cells, row, u"firstName"_s, u"First name"_s,
             {.required = true, .maxLength = 12, .shownWhen = person});
        text(cells, row, u"lastName"_s, u"Last name"_s,
             {.required = true, .maxLength = 20, .shownWhen = person});
        text(cells, row, u"middleName"_s, u"Middle name"_s, {.shownWhen = person});
    }
    addressMap(info, [index] { return DraftPath{u"recipients"_s, index, u"address"_s}; });

    if (t4a) {
        QVBoxLayout* dental = section(
            into, u"Dental coverage"_s,
            u"Choose a dental code from 1 to 5 when reporting pension or superannuation in box 16."_s);
        // The requirement is decided from the whole recipient row and not from this field alone,
        // because it depends on what else the row reports. The row is read again at each call, so
        // later edits count.
        dropdown(grid(dental), row, u"dentalCode"_s, u"Dental coverage"_s,
                 TaxSlipEditorState::choices(m_in.setup, m_in.type, u"dentalCodes"_s,
                                             TaxSlipEditorState::dentalCodes()),
                 {.requiredWhen = [this, index] {
                     return TaxSlipEditorState::needsDentalCode(at({u"recipients"_s, index}));
                 }});
        QVBoxLayout* amounts =
            section(into, u"Amounts in dollars"_s,
                    u"Review each payment box and any amounts reported in more than one box. "
                    u"Optional blank boxes stay blank."_s);
        // Amounts are keyed by box number in a map of their own. For the first recipient, box 16
        // lies at "recipients", 0, "amounts", "16".
        amountBoxes(amounts,
                    [index] {
                        return DraftPath{u"recipients"_s, index, u"amounts"_s};
                    },
                    {{u"16"_s, u"Pension or superannuation"_s},
                     {u"18"_s, u"Lump-sum payments"_s},
                     {u"20"_s, u"Self-employed commissions"_s},
                     {u"22"_s, u"Income tax deducted"_s},
                     {u"24"_s, u"Annuities"_s},
                     {u"48"_s, u"Fees for services"_s}},
                    {});
        return;
    }
    // Reached for T5018 only, since the T4A branch has returned. Its single amount lies directly
    // in the recipient row under "amount", not in an "amounts" map.
    QVBoxLayout* payments =
        section(into, u"Construction payments"_s,
                u"Review the reportable construction payments, including applicable taxes. The "
                u"amount must be greater than zero."_s);
    text(grid(payments), row, u"amount"_s, u"22 · Reportable payments"_s,
         {.required = true, .kind = Kind::amount});
}

// Builds the T5 form from two kinds of data: journal figures that are only shown, and recipient
// fields that can be edited. The chips get their text once, during this call, so new journal
// values need the form to be built again. The parts that depend on the recipient type ask
// individual() instead and can change while the form is open.
void TaxSlipEditor::t5(QVBoxLayout* into) {
    const PathFunction root = [] {
        return DraftPath{};
    };
    const PathFunction recipient = [] {
        return DraftPath{u"recipient"_s};
    };
    map(recipient());
    // The one test behind the captions, the hints, the credit fields and the note. Everything that
    // differs between individuals and organizations should use it, so that the parts cannot
    // disagree.
    const std::function<bool()> individual = [this] {
        return TaxSlipEditorState::individual(at({u"recipient"_s}).value(u"recipientType"_s));
    };

    QVBoxLayout* dividend =
        section(into, u"Dividend from the selected journal"_s,
                u"The dividend amount, currency and tax year come from the selected journal. Choose "
                u"another journal or dividend type above and prepare again to update these values."_s);
    auto* chips = new FlowRow(8);
    chips->setObjectName(u"tax-slip-t5-chips"_s);
    // The reference, and the lambda holding it, are used only during this call. A closure kept for
    // later must go through m_in or at() instead.
    const QCborMap& draft = *m_in.draft;
    // A missing or null value shows as a dash, so the chip never ends after its caption for lack
    // of an entry.
    const auto shown = [&draft](const QString& key) {
        const QCborValue value = draft.value(key);
        return maps::present(value) ? maps::text(value) : u"—"_s;
    };
    QLabel* year = chip(chips);
    year->setText(u"Year: "_s + shown(u"year"_s));
    chips->addWidget(year);
    QLabel* amount = chip(chips);
    amount->setText(u"Amount: "_s + maps::text(draft.value(u"currencyCode"_s)) + u' ' + shown(u"amount"_s));
    chips->addWidget(amount);
    QLabel* kind = chip(chips);
    // The type may be stored as the number 1 or the text "1"; both parse to 1. Another number, or
    // a value that does not parse, compares unequal and reads as non-eligible.
    kind->setText(maps::wholeNumber(maps::text(draft.value(u"dividendType"_s))) == 1
                      ? u"Eligible dividend"_s
                      : u"Non-eligible dividend"_s);
    chips->addWidget(kind);
    dividend->addWidget(chips);
    // Three keys share each caption, and a field is built for each key the draft holds. contains()
    // compares keys exactly, unlike maps::field, so the case must match.
    const QList<std::pair<QString, QString>> credits{
        {u"taxableAmount"_s, u"Taxable dividends"_s},
        {u"taxableDividends"_s, u"Taxable dividends"_s},
        {u"taxableDividendAmount"_s, u"Taxable dividends"_s},
        {u"federalDividendTaxCredit"_s, u"Federal dividend tax credit"_s},
        {u"dividendTaxCredit"_s, u"Federal dividend tax credit"_s},
        {u"federalTaxCredit"_s, u"Federal dividend tax credit"_s}};
    // Created on the first key found, so a draft without credit figures leaves no empty grid in
    // the section.
    FieldGrid* creditCells = nullptr;
    for (const auto& [key, label] : credits) {
        if (!draft.contains(key))
            continue;
        if (!creditCells)
            creditCells = grid(dividend);
        // Read-only because the figures come with the prepared draft, and shown for individuals
        // only, in step with the note at the end of the form.
        text(creditCells, root, key, label, {.readOnly = true, .shownWhen = individual});
    }

    QVBoxLayout* content = section(into, u"Recipient"_s);
    FieldGrid* cells = grid(content);
    text(cells, recipient, u"name"_s, u"Recipient name"_s, {.required = true});
    dropdown(cells, recipient, u"recipientType"_s, u"Recipient type"_s,
             TaxSlipEditorState::choices(m_in.setup, m_in.type, u"recipientTypes"_s,
                                         TaxSlipEditorState::recipientTypes()),
             {.required = true, .after = [this, individual] {
                  // Keeps a flag already in the draft in line with the chosen type, without adding
                  // it to a draft that has none. individual() reads "recipientType" from the
                  // draft, so the new choice must be stored before this hook runs.
                  if (m_in.draft->contains(u"isIndividual"_s))
                      m_in.draft->insert(u"isIndividual"_s, individual());
              }});
    text(cells, recipient, u"identificationNumber"_s, u"Social insurance number"_s,
         {.required = true,
          .labelWhen =
              [individual] {
                  return individual() ? u"Social insurance number"_s : u"Business program account number"_s;
              },
          .hintWhen =
              [individual] {
                  return individual() ? u"123456789"_s : u"987654321RT0001"_s;
              }});
    text(cells, recipient, u"accountNumber"_s, u"Recipient account number"_s);
    wideText(content, recipient, u"address"_s, u"Recipient mailing address"_s,
             {.required = true, .lines = 3});
    QLabel* note = tax_slip_widgets::textLabel(nullptr, 12, false, true);
    note->setObjectName(u"tax-slip-t5-note"_s);
    content->addWidget(note);
    // The renderer is kept in a member list and can outlive the label. QPointer turns null when
    // the label is destroyed, so the closure reports false instead of writing to a deleted widget.
    const QPointer<QLabel> guard(note);
    m_renderers.append([guard, individual] {
        if (!guard)
            return false;
        guard->setText(
            individual()
                ? u"Individuals and joint accounts use a nine-digit SIN. Taxable dividends and federal "
                  u"credits apply."_s
                : u"Organizations use a 15-character business program account number. Taxable dividends "
                  u"and federal credits are omitted from the PDF."_s);
        return true;
    });
}

} // namespace app
