/*
 * Shows a company's tax slip defaults in a collapsible card and hands edited values to the page.
 * The static state functions work on the setup map alone: they find values, fill in defaults,
 * compose the detail lines and check texts. The widget builds its fields from the same table that
 * loading and saving walk, and render() brings details, captions and editability in line with the
 * current state. A save checks the fields, locks the card, awaits the page's callback and unlocks
 * it again. The held setup is not changed by a save.
 */
#include "ui/workspace/tax_slips/tax_slip_settings.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "models/accounting/accounting_fields.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/workspace/tax_slips/tax_slip_maps.h"
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

using namespace Qt::StringLiterals;

namespace app {

namespace maps = tax_slip_maps;
using tax_slip_widgets::ExpandTile;
using tax_slip_widgets::FieldGrid;

// This table drives loading, the grid and the saved map. A key here is also the lookup name, the
// object name suffix and the key handed to the page, and load(), check() and save() compare some
// keys literally, so a renamed key must be changed there too. The list is built once, and the
// reference stays valid afterwards.
const QList<TaxSlipSettingsState::FieldSpec>& TaxSlipSettingsState::fields() {
    using K = TextField::Keyboard;
    static const QList<FieldSpec> specs{
        {u"businessId"_s, u"Business number (9 digits)"_s, K::number},
        {u"rpCode"_s, u"Payroll program code"_s, K::text},
        {u"accountNumber"_s, u"RP account reference (4 digits)"_s, K::number},
        {u"t5018AccountNumber"_s, u"T5018 RZ account reference (4 digits)"_s, K::number},
        {u"filerName"_s, u"Filer name"_s, K::text},
        {u"filerPhone"_s, u"Filer phone"_s, K::phone},
        {u"filerEmail"_s, u"Filer email"_s, K::email},
        {u"yearEnd"_s, u"Company year-end (YYYY-MM-DD)"_s, K::decimal},
    };
    return specs;
}

QCborValue TaxSlipSettingsState::field(const QCborMap& map, const QString& key) {
    return maps::field(map, key);
}

// A null does not end the search, but an empty text does, because it counts as present. With
// "rpCode" null in the setup's settings and "RP" in the company's settings the result is "RP";
// with an empty text in the first place the result is that empty text.
QCborValue TaxSlipSettingsState::saved(const QCborMap& setup, const QString& key) {
    const QCborValue company = field(setup, u"company"_s);
    QList<QCborValue> candidates{field(setup, u"settings"_s)};
    if (company.isMap())
        candidates << field(company.toMap(), u"settings"_s);
    for (const QCborValue& candidate : candidates) {
        if (!candidate.isMap())
            continue;
        const QCborValue value = field(candidate.toMap(), key);
        if (maps::present(value))
            return value;
    }
    const QCborValue own = field(setup, key);
    if (maps::present(own))
        return own;
    if (company.isMap())
        return field(company.toMap(), key);
    return QCborValue(QCborValue::Undefined);
}

// Returns one entry for each field in table order, with an empty text where nothing was found, so
// the constructor can fill every field without gaps.
QList<std::pair<QString, QString>> TaxSlipSettingsState::load(const QCborMap& setup, QDate today) {
    QList<std::pair<QString, QString>> texts;
    for (const FieldSpec& spec : fields()) {
        QCborValue value = saved(setup, spec.key);
        if (spec.key == u"yearEnd"_s) {
            // Each fallback only while nothing was found (a null counts as nothing).
            const auto fallback = [&value](const QCborValue& next) {
                if (!maps::present(value))
                    value = next;
            };
            // The order sets the priority. These two names are searched in all the places saved()
            // knows, before the single "defaults" and "period" maps are tried.
            fallback(saved(setup, u"companyYearEnd"_s));
            fallback(saved(setup, u"defaultYearEnd"_s));
            const QCborValue defaults = field(setup, u"defaults"_s);
            if (defaults.isMap())
                fallback(field(defaults.toMap(), u"yearEnd"_s));
            const QCborValue period = field(setup, u"period"_s);
            if (period.isMap())
                fallback(field(period.toMap(), u"yearEnd"_s));
            // Without any stored date the last day of the previous calendar year is used: on
            // 2025-03-10 that is 2024-12-31. Cutting to ten characters reduces a stored
            // "2024-12-31T00:00:00" to the date form that check() accepts.
            QString text =
                maps::present(value) ? maps::text(value) : accountingDate(QDate(today.year() - 1, 12, 31));
            texts.append({spec.key, text.left(10)});
            continue;
        }
        // Only a missing or null code becomes "RP"; a code saved as empty text stays empty.
        if (spec.key == u"rpCode"_s && !maps::present(value))
            value = u"RP"_s;
        texts.append({spec.key, maps::present(value) ? maps::text(value) : QString()});
    }
    return texts;
}

QString TaxSlipSettingsState::companyDetails(const QCborMap& setup) {
    const QCborValue companyValue = field(setup, u"company"_s);
    const QCborMap company = companyValue.isMap() ? companyValue.toMap() : QCborMap();
    const bool hasCompany = companyValue.isMap();
    // Tries each key in all the places of saved() before going on to the next, so "currencyCode"
    // found in the company outranks "homeCurrencyCode" in the settings. The company's own key is
    // the last resort.
    const auto savedOr = [&](const QStringList& keys, const QString& companyKey) {
        for (const QString& key : keys) {
            const QCborValue value = saved(setup, key);
            if (maps::present(value))
                return value;
        }
        return hasCompany ? field(company, companyKey) : QCborValue(QCborValue::Undefined);
    };
    const QCborValue name = savedOr({u"companyName"_s}, u"name"_s);
    const QCborValue address = savedOr({u"companyAddress"_s}, u"address"_s);
    const QCborValue currency =
        savedOr({u"currencyCode"_s, u"homeCurrencyCode"_s, u"homeCurrency"_s}, u"homeCurrency"_s);

    QString addressText;
    // The address may be a map or ready-made text. A map is joined in postal order without its
    // blank parts: line1 "1 Main St" and city "Ottawa" give "1 Main St, Ottawa". An absent address
    // ends up as empty text and adds no line.
    if (address.isMap()) {
        QStringList parts;
        const QCborMap lines = address.toMap();
        for (const QString& key :
             {u"line1"_s, u"line2"_s, u"city"_s, u"province"_s, u"postalCode"_s, u"country"_s}) {
            const QString part = maps::text(field(lines, key)).trimmed();
            if (!part.isEmpty())
                parts << part;
        }
        addressText = parts.join(u", "_s);
    } else {
        addressText = maps::text(address);
    }
    QStringList lines;
    const QString nameText = maps::text(name);
    if (!nameText.trimmed().isEmpty())
        lines << nameText;
    if (!addressText.isEmpty())
        lines << addressText;
    // Accepts a currency only when it is stored as a string; a value of another kind adds no line.
    if (currency.isString() && !currency.toString().isEmpty())
        lines << u"Home currency: "_s + currency.toString();
    return lines.join(u'\n');
}

// The number fields may be left empty and are checked only once filled, whereas an empty year-end
// fails. Keys not named here, such as the filer's, always pass.
std::optional<QString> TaxSlipSettingsState::check(const QString& key, const QString& text) {
    static const QRegularExpression nineDigits(u"^\\d{9}$"_s);
    static const QRegularExpression fourDigits(u"^\\d{4}$"_s);
    static const QRegularExpression dateForm(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    if (key == u"businessId"_s && !text.isEmpty() && !nineDigits.match(text).hasMatch())
        return u"Enter the 9-digit business number."_s;
    if ((key == u"accountNumber"_s || key == u"t5018AccountNumber"_s) && !text.isEmpty() &&
        !fourDigits.match(text).hasMatch())
        return u"Enter a 4-digit account reference, including leading zeros."_s;
    if (key == u"yearEnd"_s) {
        // The pattern alone would accept 2025-02-30, which the calendar test refuses. Comparing
        // the date written back with the text ensures that what passes is already in the form that
        // gets saved.
        const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
        if (!dateForm.match(text).hasMatch() || !date.isValid() || accountingDate(date) != text)
            return u"Enter a valid date in YYYY-MM-DD format."_s;
    }
    return std::nullopt;
}

TaxSlipSettings::TaxSlipSettings(QCborMap setup, QDate today, SaveFunction onSave, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_onSave(std::move(onSave))
    , m_tile(new ExpandTile(u"Company tax settings"_s, u"Tax accounts, filer details, and year-end"_s))
    , m_details(tax_slip_widgets::textLabel(nullptr, 13))
    , m_save(new QPushButton(u"Save company settings"_s)) {
    setObjectName(u"tax-settings"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SurfaceCard(m_tile, this);
    card->setOutlined(true);
    card->setRadius(18);
    card->setPadding(QMargins(18, 14, 18, 14));
    layout->addWidget(card);

    // The label was created without a parent in the initializer list, before the tile's body could
    // be asked for, so it is attached here.
    m_details->setParent(m_tile->bodyWidget());
    m_details->setObjectName(u"tax-settings-details"_s);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_tile->body()->addWidget(m_details);
    QLabel* note = tax_slip_widgets::textLabel(m_tile->bodyWidget(), 12, false, true);
    note->setText(u"Company name and address come from Company Settings. You can edit them on each draft. "
                  u"Saving here updates the defaults shared with the web tax wizards."_s);
    m_tile->body()->addWidget(note);

    auto* gridHolder = new QWidget(m_tile->bodyWidget());
    auto* grid = new FieldGrid(740, 480, gridHolder);
    for (const TaxSlipSettingsState::FieldSpec& spec : TaxSlipSettingsState::fields()) {
        auto* field = new TextField(spec.label, TextField::Options{.keyboard = spec.keyboard}, gridHolder);
        field->setObjectName(u"tax-settings-"_s + spec.key);
        const QString key = spec.key;
        // Checks the trimmed text, the same form save() sends, so surrounding blanks neither fail
        // the check nor get stored.
        field->setCheck([field, key] { return TaxSlipSettingsState::check(key, field->trimmedText()); });
        if (key == u"t5018AccountNumber"_s) {
            QLabel* helper = tax_slip_widgets::textLabel(field, 11, false, true);
            helper->setText(u"Stored separately from the RP account"_s);
            field->layout()->addWidget(helper);
        }
        grid->addWidget(field);
        // The hash serves lookups by key but has no order, so the list keeps the grid order for
        // validateForm().
        m_fields.insert(key, field);
        m_order.append(field);
    }
    m_tile->body()->addWidget(gridHolder);

    m_save->setObjectName(u"save-tax-settings"_s);
    m_save->setIcon(practiceIcon(PracticeIcon::Check, QColor::fromRgba(PracticeColors::surface), 18));
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, [this] { runDetached(save()); });
    m_tile->body()->addWidget(m_save, 0, Qt::AlignLeft);

    // The parameter has been moved from, so the texts come from m_setup. load() walks the same
    // table as the loop above, which is why each key has a field and value() cannot give null
    // here.
    for (const auto& [key, text] : TaxSlipSettingsState::load(m_setup, today))
        m_fields.value(key)->setText(text);
    render();
}

// Uses isHidden() because isVisible() would also be false while the tile is collapsed, even with
// details to show.
QString TaxSlipSettings::detailsText() const {
    return m_details->isHidden() ? QString() : m_details->text();
}

void TaxSlipSettings::setInputEnabled(bool enabled) {
    m_enabled = enabled;
    render();
}

// Derives everything from m_setup, m_enabled and m_state.saving, so it can be called after any
// change to them, in any order.
void TaxSlipSettings::render() {
    const QString details = TaxSlipSettingsState::companyDetails(m_setup);
    m_details->setText(details);
    m_details->setVisible(!details.isEmpty());
    const bool editable = m_enabled && !m_state.saving;
    for (TextField* field : std::as_const(m_fields))
        field->setEditable(editable);
    m_save->setEnabled(editable);
    m_save->setText(m_state.saving ? u"Saving…"_s : u"Save company settings"_s);
    // The accessible name stays fixed while the visible caption switches to "Saving…".
    m_save->setAccessibleName(u"Save company settings"_s);
}

QCoro::Task<> TaxSlipSettings::save() {
    // A second click during a save ends here, so one edit is not sent twice.
    if (!m_enabled || m_state.saving)
        co_return;
    if (!validateForm(m_order))
        co_return;
    QCborMap settings;
    for (const TaxSlipSettingsState::FieldSpec& spec : TaxSlipSettingsState::fields()) {
        QString text = m_fields.value(spec.key)->trimmedText();
        if (spec.key == u"rpCode"_s)
            text = text.toUpper();
        settings.insert(spec.key, text);
    }
    // Set before the first suspension, so that the guard above and the disabled fields already
    // hold while the page works.
    m_state.saving = true;
    render();
    // The card can be destroyed while the callback runs, since the page builds a new one for each
    // new setup. The guarded pointer detects that, and the local copy keeps the callable and its
    // captures alive until the awaited task ends, which the member could not.
    const QPointer<TaxSlipSettings> self(this);
    const SaveFunction onSave = m_onSave;
    std::exception_ptr failure;
    try {
        co_await onSave(settings);
    } catch (...) {
        // Held back so that the card is unlocked before the failure reaches whoever awaits save();
        // otherwise it would stay stuck in its saving state.
        failure = std::current_exception();
    }
    // No member may be touched after this point if the card is gone.
    if (!self)
        co_return;
    m_state.saving = false;
    render();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace app
