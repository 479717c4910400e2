/*
 * Holds the tax slip page's data rules: it picks a default year end, turns the chosen slip type
 * and sources into request filters, and keeps the draft, its selection and its check results in
 * step. Data runs from a set-up and the loaded choices through canLoad and filters to a draft, and
 * then through reviewCopy to a reduced copy. T5 is treated apart throughout, because its draft
 * counts as one slip with no list to select from. Selection is kept as positions in the draft's
 * list, so it has meaning only for the draft it was made on. The label functions turn service maps
 * into display text, falling back when a name is absent.
 */
#include "ui/workspace/tax_slips/tax_slips_page_state.h"

#include <QCborArray>

#include "models/accounting/accounting_fields.h"
#include "ui/workspace/tax_slips/tax_slip_maps.h"

using namespace Qt::StringLiterals;

namespace app {

namespace maps = tax_slip_maps;

// On 10 March 2025 this gives 31 December 2024; a year end found by setupYearEnd is not applied
// here.
TaxSlipsPageState::TaxSlipsPageState(QDate today)
    : yearEnd(today.year() - 1, 12, 31) {}

const QStringList& TaxSlipsPageState::slipTypes() {
    static const QStringList types{u"T4"_s, u"T4A"_s, u"T5"_s, u"T5018"_s};
    return types;
}

QString TaxSlipsPageState::typeTooltip(const QString& type) {
    if (type == u"T4"_s)
        return u"Employment income"_s;
    if (type == u"T4A"_s)
        return u"Pension and contractor payments"_s;
    if (type == u"T5"_s)
        return u"Investment income"_s;
    // Every type not matched above lands here, so a type added to slipTypes would show this text
    // until it gets its own branch.
    return u"Construction subcontractors"_s;
}

QString TaxSlipsPageState::listKey() const {
    return slipType == u"T4"_s ? u"slips"_s : u"recipients"_s;
}

// T5 counts the whole draft as one recipient. For the other types a missing or non-array list
// counts as zero.
int TaxSlipsPageState::recipientCount() const {
    if (slipType == u"T5"_s)
        return draft ? 1 : 0;
    if (!draft)
        return 0;
    const QCborValue list = draft->value(listKey());
    return list.isArray() ? int(list.toArray().size()) : 0;
}

// T5 has no list to pick from, so it passes even with nothing selected and without a draft being
// checked.
bool TaxSlipsPageState::hasSelection() const {
    return slipType == u"T5"_s || !selected.isEmpty();
}

QString TaxSlipsPageState::date() const {
    return accountingDate(yearEnd);
}

bool TaxSlipsPageState::canLoad() const {
    // A failed load of the choices blocks as firmly as a running one, since the lists to choose
    // from may be incomplete.
    if (busy() || choicesError)
        return false;
    if (slipType == u"T4A"_s && paymentOptions.isEmpty())
        return false;
    if (slipType == u"T5"_s && !journalId)
        return false;
    return true;
}

QCborValue TaxSlipsPageState::field(const QCborMap& map, const QString& key) {
    return maps::field(map, key);
}

QCborMap TaxSlipsPageState::map(const QCborValue& value) {
    return maps::map(value);
}

// Within the class, maps also names this method, but a name before :: is looked up only among
// namespaces and types, so the call reaches the helper and does not recurse.
QList<QCborMap> TaxSlipsPageState::maps(const QCborValue& value) {
    return maps::maps(value);
}

std::optional<qint64> TaxSlipsPageState::id(const QCborMap& map) {
    for (const QString& key : {u"id"_s, u"oid"_s, u"accountId"_s, u"journalId"_s}) {
        const QCborValue value = field(map, key);
        // The first key with a present value decides. If its text is no whole number, the later
        // keys are not tried.
        if (maps::present(value))
            return maps::wholeNumber(maps::text(value));
    }
    return std::nullopt;
}

// Unlike id, this keeps the text as it is, so identifiers that are not numbers work too.
std::optional<QString> TaxSlipsPageState::contactId(const QCborMap& map) {
    for (const QString& key : {u"id"_s, u"recipientId"_s, u"oid"_s}) {
        const QCborValue value = field(map, key);
        if (maps::present(value))
            return maps::text(value);
    }
    return std::nullopt;
}

QCborMap TaxSlipsPageState::clone(const QCborMap& map) {
    return maps::clone(map);
}

std::optional<QDate> TaxSlipsPageState::setupYearEnd(const QCborMap& setup) {
    const QCborMap company = map(field(setup, u"company"_s));
    QCborValue settingsValue = field(setup, u"settings"_s);
    // Settings directly on the set-up win; the company's own are read only when those are not a
    // map.
    if (!settingsValue.isMap())
        settingsValue = field(company, u"settings"_s);
    const QCborMap settings = map(settingsValue);
    const QCborMap defaults = map(field(setup, u"defaults"_s));
    const QCborMap period = map(field(setup, u"period"_s));
    // Order is precedence: saved settings come first, then the set-up's own values, then defaults,
    // and the period last.
    const QList<QCborValue> candidates{
        field(settings, u"yearEnd"_s),     field(settings, u"companyYearEnd"_s),
        field(setup, u"yearEnd"_s),        field(setup, u"companyYearEnd"_s),
        field(setup, u"defaultYearEnd"_s), field(defaults, u"yearEnd"_s),
        field(period, u"yearEnd"_s)};
    for (const QCborValue& candidate : candidates) {
        if (!maps::present(candidate))
            continue;
        const QString text = maps::text(candidate);
        QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            date = QDateTime::fromString(text, Qt::ISODateWithMs).date();
        if (!date.isValid())
            date = QDateTime::fromString(text, Qt::ISODate).date();
        // The first present candidate ends the search even when it cannot be read as a date, so a
        // malformed saved value gives none and not a lower-ranked default. Time and offset are
        // dropped without conversion.
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    return std::nullopt;
}

// The accounts must be loaded first, as an empty list removes every mapping. Rebuilding in
// iteration order keeps the remaining boxes in their places.
void TaxSlipsPageState::prunePaymentOptions() {
    QSet<qint64> ids;
    for (const QCborMap& account : std::as_const(accounts)) {
        if (const auto accountId = id(account))
            ids.insert(*accountId);
    }
    QCborMap kept;
    for (auto it = paymentOptions.constBegin(); it != paymentOptions.constEnd(); ++it) {
        if (ids.contains(it.value().toInteger()))
            kept.insert(it.key(), it.value());
    }
    paymentOptions = kept;
}

// T5018 adds nothing to the year end. The other types each add only their own keys, so choices
// left over from another type are not sent.
QCborMap TaxSlipsPageState::filters() const {
    QCborMap filters{{u"yearEnd"_s, date()}};
    if (slipType == u"T4"_s) {
        filters.insert(u"includeOpeningBalances"_s, includeOpeningBalances);
    } else if (slipType == u"T4A"_s) {
        QCborArray options;
        for (auto it = paymentOptions.constBegin(); it != paymentOptions.constEnd(); ++it)
            options.append(
                QCborMap{{u"code"_s, it.key().toString()}, {u"accountId"_s, it.value().toInteger()}});
        filters.insert(u"paymentOptions"_s, options);
    } else if (slipType == u"T5"_s) {
        // An unset journal is sent as an explicit null, while an unset recipient below is left out
        // altogether.
        filters.insert(u"journalId"_s, journalId ? QCborValue(*journalId) : QCborValue(nullptr));
        filters.insert(u"dividendType"_s, dividendType);
        if (recipientId)
            filters.insert(u"recipientId"_s, *recipientId);
    }
    return filters;
}

void TaxSlipsPageState::clearDraft() {
    draft.reset();
    prepared.reset();
    validation.reset();
    selected.clear();
    message.reset();
    fieldErrors.clear();
    draftEdited = false;
    // The version rises even when there was no draft, so comparing versions shows that a clear
    // took place. The reset above releases only this object's share of the map.
    ++draftVersion;
}

// The draft, its selection and its version stay; only results that described the earlier content
// go.
void TaxSlipsPageState::edited() {
    draftEdited = true;
    validation.reset();
    message.reset();
    fieldErrors.clear();
}

std::optional<QCborMap> TaxSlipsPageState::reviewCopy() const {
    if (!draft)
        return std::nullopt;
    // The cut is made on a copy, so excluded recipients remain in the draft and can be selected
    // again.
    QCborMap copy = clone(*draft);
    if (slipType == u"T5"_s)
        return copy;
    const QCborValue list = copy.value(listKey());
    const QCborArray items = list.isArray() ? list.toArray() : QCborArray();
    QCborArray kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // With three items and positions 0 and 2 selected, the copy holds the first and third, now
        // at positions 0 and 1. Positions past the end of the list are ignored.
        if (selected.contains(int(i)))
            kept.append(items.at(i));
    }
    copy.insert(listKey(), kept);
    return copy;
}

const QList<std::pair<QString, QString>>& TaxSlipsPageState::paymentBoxes() {
    static const QList<std::pair<QString, QString>> boxes{{u"16"_s, u"Pension / superannuation"_s},
                                                          {u"18"_s, u"Lump-sum payments"_s},
                                                          {u"20"_s, u"Self-employed commissions"_s},
                                                          {u"22"_s, u"Income tax"_s},
                                                          {u"24"_s, u"Annuities"_s},
                                                          {u"48"_s, u"Fees for services"_s}};
    return boxes;
}

// Without a set-up the chain of lookups yields empty maps and ends at the built-in label.
QString TaxSlipsPageState::boxLabel(const QString& code, const QString& builtIn) const {
    const QCborMap labels = map(field(map(field(setup.value_or(QCborMap()), u"boxLabels"_s)), u"t4a"_s));
    const QCborValue value = labels.value(code);
    return maps::present(value) ? maps::text(value) : builtIn;
}

namespace {

QString firstText(const QCborMap& map, const QStringList& keys) {
    for (const QString& key : keys) {
        const QCborValue value = maps::field(map, key);
        if (maps::present(value))
            return maps::text(value);
    }
    return {};
}

// Skipping empty parts avoids stray separators when a field is missing.
QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(u" · "_s);
}

} // namespace

// Code 5400 and name Fees give "5400 · Fees"; without a name the id takes its place, and without
// either only the code remains.
QString TaxSlipsPageState::accountLabel(const QCborMap& account) {
    QString name = firstText(account, {u"name"_s, u"accountName"_s});
    if (name.isEmpty())
        name = id(account) ? QString::number(*id(account)) : QString();
    return joined({firstText(account, {u"code"_s}), name});
}

QString TaxSlipsPageState::journalLabel(const QCborMap& journal) {
    QString description = firstText(journal, {u"description"_s, u"reference"_s});
    // A journal with id 12 and neither description nor reference reads "Journal 12".
    if (description.isEmpty() && id(journal))
        description = u"Journal "_s + QString::number(*id(journal));
    return joined({firstText(journal, {u"date"_s, u"journalDate"_s}), description,
                   firstText(journal, {u"amount"_s, u"dividendAmount"_s}),
                   firstText(journal, {u"currencyCode"_s})});
}

QString TaxSlipsPageState::recipientLabel(const QCborMap& recipient) {
    const QCborValue name = field(recipient, u"name"_s);
    const QString title = maps::present(name) ? maps::text(name) : u"Recipient"_s;
    const QCborValue number = field(recipient, u"identificationNumber"_s);
    // Without a number the label is the name alone, not one ending in a separator.
    return maps::present(number) ? title + u" · "_s + maps::text(number) : title;
}

QString TaxSlipsPageState::sourceLabel(const QCborMap& source) const {
    const QCborValue indexValue = field(source, u"recipientIndex"_s);
    const std::optional<qint64> index =
        maps::present(indexValue) ? maps::wholeNumber(maps::text(indexValue)) : std::nullopt;
    QCborMap recipient;
    if (index && draft) {
        const QCborValue list = draft->value(listKey());
        const QCborArray items = list.isArray() ? list.toArray() : QCborArray();
        // The index comes from the service's data, so it is checked against the current list
        // before use.
        if (*index >= 0 && *index < items.size())
            recipient = map(items.at(*index));
    }
    QString name = firstText(recipient, {u"name"_s, u"employeeName"_s});
    // The index counts from zero but is shown from one: index 2 without a name gives "Recipient
    // 3".
    if (name.isEmpty())
        name = index ? u"Recipient "_s + QString::number(*index + 1) : u"Source"_s;
    // A source without a readable index belongs to no single recipient and so counts as selected.
    const bool chosen = !index || selected.contains(int(*index));
    return name + u" · "_s + (chosen ? u"Selected"_s : u"Excluded"_s);
}

QString TaxSlipsPageState::label(const QString& key) {
    return maps::label(key);
}

QString TaxSlipsPageState::display(const QCborValue& value) {
    return maps::display(value);
}

QStringList TaxSlipsPageState::issues(const QCborValue& value) {
    return maps::issues(value);
}

QStringList TaxSlipsPageState::fieldErrorLines(const FieldErrors& errors) {
    QStringList lines;
    for (const auto& [key, messages] : errors) {
        const QString shown = messages.join(u", "_s);
        // A field whose messages join to nothing gets no line, which avoids a bare key and colon.
        if (!shown.isEmpty())
            lines << key + u": "_s + shown;
    }
    return lines;
}

} // namespace app
