/*
 * Keeps the figures behind the receive payment dialog: which invoices are listed, what is ticked,
 * and the sums and draft made from the typed texts. Getters of derived values go through sync(),
 * which compares the controller's lists, the client id and the allocations revision with those it
 * last saw and rebuilds the listing only when one differs. Typed texts live in the entries, keyed
 * by invoice id, and count only while the entry is selected and its invoice is in m_listedIds.
 * Money stays text until it is needed; sums are made in whole cents, while the draft carries
 * decimal numbers.
 */
#include "ui/workspace/billing/receive_payment_state.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "models/practice/payment_cents.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A service writes every record of a kind with its members in one order, so a member is looked
// for first where it stood in the record read before, and searched for only when it is not there.
// Listing reads a few members of every invoice of the practice, and a search costs a comparison
// per member standing before the one wanted.
class Member {
public:
    // The key is held twice: as a Latin-1 view for constFind(), and as a ready QCborValue so the
    // check at the remembered position builds no string.
    explicit Member(QLatin1StringView key)
        : m_key(key)
        , m_keyValue(QString(key)) {}

    // Gives an undefined value when the map lacks the member, and keeps the remembered position
    // then, as the next record may well have it again.
    QCborValue in(const QCborMap& map) {
        // The position is -1 until a first find, and a shorter map may end before it.
        if (m_at >= 0 && m_at < map.size()) {
            const auto it = map.constBegin() + m_at;
            if (it.key() == m_keyValue)
                return it.value();
        }
        const auto it = map.constFind(m_key);
        if (it == map.constEnd())
            return {};
        // An index is kept, not an iterator, because the next call brings another map. A member
        // found at index 7 is tried at index 7 there.
        m_at = it - map.constBegin();
        return it.value();
    }

private:
    QLatin1StringView m_key;
    QCborValue m_keyValue;
    qsizetype m_at = -1;
};

} // namespace

// ---- Entries -------------------------------------------------------------------------------------

AllocationFields& AllocationEntries::entry(const QString& invoiceId) {
    // The reference points into the hash, and a later insert may move the nodes, so use it before
    // asking for another new entry.
    auto it = m_fields.find(invoiceId);
    if (it == m_fields.end()) {
        // Order and hash grow together. Loops over order() rely on this when they use the result
        // of find() without a null check.
        m_order.append(invoiceId);
        it = m_fields.insert(invoiceId, AllocationFields());
    }
    return *it;
}

// Null for an invoice that never had an entry. The pointer holds only until the next insert or
// clear().
const AllocationFields* AllocationEntries::find(const QString& invoiceId) const {
    const auto it = m_fields.constFind(invoiceId);
    return it == m_fields.constEnd() ? nullptr : &*it;
}

AllocationFields* AllocationEntries::find(const QString& invoiceId) {
    const auto it = m_fields.find(invoiceId);
    return it == m_fields.end() ? nullptr : &*it;
}

// Texts and messages stay, so ticking an invoice again brings back what was typed.
void AllocationEntries::deselectAll() {
    for (AllocationFields& fields : m_fields)
        fields.selected = false;
}

void AllocationEntries::clear() {
    m_order.clear();
    m_fields.clear();
}

// ---- Money as typed ------------------------------------------------------------------------------

double ReceivePaymentDialogState::value(const QString& text) {
    // Reads in the C locale, so "12.5" gives 12.5 while "1,250" and "abc" give 0. A minus sign is
    // accepted here; validateMoney() is what refuses it.
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // The product is checked as well, since callers turn the number into cents: 1e308 is finite,
    // but a hundred times that is not.
    if (!ok || !std::isfinite(number) || !std::isfinite(number * 100.0))
        return 0;
    return number;
}

// An empty text passes unless an amount is required. "12.5" and "0" pass, "12." and ".5" do not,
// and with required set "0" fails too.
std::optional<QString> ReceivePaymentDialogState::validateMoney(const QString& text, bool required) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && !required)
        return std::nullopt;
    // ASCII digits only: no sign, no grouping, no leading point.
    static const QRegularExpression pattern(u"^[0-9]+(\\.[0-9]{1,2})?$"_s);
    if (!pattern.match(trimmed).hasMatch())
        return u"Use up to 2 decimal places."_s;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    // A very long run of digits matches the pattern yet overflows a double, and is caught here.
    if (!ok || !std::isfinite(number) || (required && !(number > 0)))
        return u"Enter a valid amount."_s;
    return std::nullopt;
}

// Splits whole units from cents by integer division: -1205 has magnitude 1205, giving 12 and 5,
// and the padded text "-12.05".
QString ReceivePaymentDialogState::centsText(qint64 cents) {
    const bool negative = cents < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and negating it
    // as signed would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 fraction = magnitude % 100;
    return (negative ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.' +
           (fraction < 10 ? u"0"_s : QString()) + QString::number(fraction);
}

// ---- State ---------------------------------------------------------------------------------------

ReceivePaymentDialogState::ReceivePaymentDialogState(PracticeController* controller,
                                                     std::optional<PracticeRecord> invoice,
                                                     std::optional<ReceivedPayment> payment, QDateTime now)
    : date(std::move(now))
    , m_controller(controller)
    , m_invoice(std::move(invoice))
    , m_payment(std::move(payment)) {
    // An edited payment takes precedence over the invoice. An empty account id leaves accountId
    // unset, and without a stored date the time passed in stays.
    if (m_payment) {
        clientId = m_payment->clientId();
        const QString account = m_payment->accountId();
        if (!account.isEmpty())
            accountId = account;
        amountText = centsText(paymentCents(m_payment->number(u"TotalAmount"_s)));
        referenceText = m_payment->reference();
        method = m_payment->method();
        if (const auto stored = m_payment->date())
            date = *stored;
        // Only a true boolean counts; a missing member or one of another type reads as not
        // cleared.
        cleared = m_payment->json().value(u"Cleared"_s).isTrue();
    } else if (m_invoice) {
        clientId = m_invoice->clientId();
    }
}

void ReceivePaymentDialogState::setAllocations(QList<PaymentAllocation> allocations) {
    // A new payment's empty list changes nothing and must not cost a listing.
    if (allocations.isEmpty() && m_allocations.isEmpty())
        return;
    // The revision is how sync() notices the change. It rises even when the new list equals the
    // old one, so each load costs one new listing.
    m_allocations = std::move(allocations);
    ++m_allocationsRevision;
}

// The members listing reads of every invoice, each keeping where it found its member last.
struct ReceivePaymentDialogState::InvoiceMembers {
    Member dueAmount{QLatin1StringView("DueAmount")};
    Member client{QLatin1StringView("Client")};
    Member clientOid{QLatin1StringView("Oid")};
    Member currency{QLatin1StringView("Currency")};
    Member currencyName{QLatin1StringView("CurrencyName")};
    Member dueDate{QLatin1StringView("DueDate")};
};

// Needs a set clientId, as the last line reads through it; sync() calls this only when hasClient()
// holds.
bool ReceivePaymentDialogState::ofClient(const PracticeRecord& invoice, const QCborValue& wanted,
                                         InvoiceMembers& members) const {
    // No texts made for the common kinds of Oid.
    const QCborValue found = members.client.in(invoice.json());
    const QCborMap client = found.toMap();
    if (!client.isEmpty()) {
        const QCborValue oid = members.clientOid.in(client);
        if (oid.isInteger() && wanted.isInteger())
            return oid.toInteger() == wanted.toInteger();
        if (oid.isString() && wanted.isString())
            return oid.toString() == wanted.toString();
    }
    // Reached when the client is no map, is empty, or its Oid differs in kind from the wanted one,
    // such as 12 against "12". The ids are then compared as text.
    return invoice.clientId() == *clientId;
}

// Gives the sort key in milliseconds. The cache rests on one DueDate text always meaning the same
// moment, so anything else that came to affect dueDate() would have to be part of the cache key.
qint64 ReceivePaymentDialogState::dueKey(const PracticeRecord& invoice, InvoiceMembers& members) {
    // Without a due date an invoice counts as due on the first day of 9999.
    const auto read = [&invoice] {
        const auto due = invoice.dueDate();
        return due ? due->toMSecsSinceEpoch() : QDateTime(QDate(9999, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    };
    const QCborValue value = members.dueDate.in(invoice.json());
    // A value that is no string has no text to be cached under and is read each time.
    if (!value.isString())
        return read();
    const QString text = value.toString();
    const auto it = m_dueKeys.constFind(text);
    if (it != m_dueKeys.constEnd())
        return *it;
    // Bounds the cache over a long session. Everything is dropped at once, and the dates still in
    // use are read again as they come up.
    if (m_dueKeys.size() > 50000)
        m_dueKeys.clear();
    const qint64 key = read();
    m_dueKeys.insert(text, key);
    return key;
}

// Depends on the typed text alone, so no sync is needed. Unreadable text counts as 0 cents.
qint64 ReceivePaymentDialogState::receivedCents() const {
    return paymentCents(value(amountText));
}

bool ReceivePaymentDialogState::sync() {
    // With no controller the values derived before stay as they are.
    if (!m_controller)
        return false;
    const QList<PracticeRecord> clients = m_controller->clients();
    const QList<PracticeRecord> invoices = m_controller->invoices();
    // Compares the data address, not the records. The copies kept in m_seenClients and
    // m_seenInvoices hold on to the old data, so its address cannot be reused, and a change to the
    // controller's list must move it to new data.
    const auto same = [](const QList<PracticeRecord>& a, const QList<PracticeRecord>& b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    const bool clientChanged = !m_derived || !same(clients, m_seenClients) || clientId != m_seenClientId;
    if (clientChanged) {
        // An id that no loaded client has leaves m_client empty; the currency then comes from the
        // invoice, or is CAD.
        m_client.reset();
        if (hasClient()) {
            for (const PracticeRecord& record : clients) {
                if (record.id() == *clientId) {
                    m_client = record;
                    break;
                }
            }
        }
        m_currency = m_client ? m_client->currency() : m_invoice ? m_invoice->currency() : u"CAD"_s;
        m_seenClients = clients;
        m_seenClientId = clientId;
    }
    // Client and currency are settled above, so a changed client always goes on to a new listing,
    // even if the invoices are the same.
    if (!clientChanged && same(invoices, m_seenInvoices) && m_seenRevision == m_allocationsRevision)
        return false;
    m_seenInvoices = invoices;
    m_seenRevision = m_allocationsRevision;
    m_derived = true;

    // Without allocations the list shares the controller's data and copies no records.
    m_editable = m_allocations.isEmpty() ? invoices : paymentEditInvoices(invoices, m_allocations);
    // The id is read while the invoice's record is at hand. No record is held here: a QCborMap
    // has no move, so each move in the sort would write to the record's shared data.
    struct Listed {
        qint64 due;
        qsizetype position;
        QString id;
    };
    QList<Listed> order;
    order.reserve(m_listed.size());
    if (hasClient()) {
        // The client's Oid as the service writes it: a whole number only when it reads back the same.
        QCborValue wanted = integerOrText(*clientId);
        // If "007" was read as the number 7, it would print as "7" and match the wrong client, so
        // it is compared as text.
        if (wanted.isInteger() && QString::number(wanted.toInteger()) != *clientId)
            wanted = QCborValue(*clientId);
        InvoiceMembers members;
        // The record's currency as PracticeRecord::currency() reads it.
        const auto currencyOf = [&members](const QCborMap& json) {
            const QCborValue currency = members.currency.in(json);
            const QString name =
                currency.isMap() ? jsonValueText(members.currencyName.in(currency.toMap())) : QString();
            return name.isEmpty() ? u"CAD"_s : name;
        };
        // Tests run from cheap to dear, and only invoices passing all of them have their due date
        // read. The balance test is written as a negation so that a NaN is skipped too.
        for (qsizetype i = 0; i < m_editable.size(); ++i) {
            const PracticeRecord& invoice = m_editable[i];
            // The balance first: most of a practice's invoices are paid.
            if (!(jsonNumber(members.dueAmount.in(invoice.json())) > 0) ||
                !ofClient(invoice, wanted, members) || currencyOf(invoice.json()) != m_currency)
                continue;
            // These two statuses are left out even if a balance is recorded.
            const QString status = invoice.status();
            if (status == u"Draft"_s || status == u"Paid"_s)
                continue;
            order.append({dueKey(invoice, members), i, invoice.id()});
        }
    }
    // Stable, so invoices due at the same moment keep the order the controller gave them.
    std::stable_sort(order.begin(), order.end(),
                     [](const Listed& a, const Listed& b) { return a.due < b.due; });
    // List, id list and id set are refilled from one order and must stay in step: the lists serve
    // display, the set the membership tests.
    m_listed.clear();
    m_listed.reserve(order.size());
    m_listedIdList.clear();
    m_listedIdList.reserve(order.size());
    m_listedIds.clear();
    m_listedIds.reserve(order.size());
    for (Listed& entry : order) {
        m_listed.append(m_editable[entry.position]);
        // The set takes its copy first, as the next line moves the id out of the entry.
        m_listedIds.insert(entry.id);
        m_listedIdList.append(std::move(entry.id));
    }
    // Has to follow the refill, because it judges selections by the new m_listedIds.
    dropUnlisted();
    return true;
}

std::optional<PracticeRecord> ReceivePaymentDialogState::client() {
    sync();
    return m_client;
}

QString ReceivePaymentDialogState::currency() {
    sync();
    return m_currency;
}

// Filters by the currency sync() derived, so another client can change the result with the same
// accounts loaded.
QList<PaymentAccount> ReceivePaymentDialogState::availableAccounts() {
    const QString wanted = currency();
    QList<PaymentAccount> available;
    for (const PaymentAccount& account : std::as_const(accounts)) {
        if (account.active() && account.currency() == wanted)
            available.append(account);
    }
    return available;
}

bool ReceivePaymentDialogState::accountAvailable(const QString& id) {
    const QList<PaymentAccount> available = availableAccounts();
    return std::any_of(available.begin(), available.end(),
                       [&](const PaymentAccount& account) { return account.id() == id; });
}

// Refers to a member that the next rebuild refills, so do not hold it across a change of client or
// controller data.
const QList<PracticeRecord>& ReceivePaymentDialogState::invoices() {
    sync();
    return m_listed;
}

const QStringList& ReceivePaymentDialogState::invoiceIds() {
    sync();
    return m_listedIdList;
}

const QList<PracticeRecord>& ReceivePaymentDialogState::editableInvoices() {
    sync();
    return m_editable;
}

bool ReceivePaymentDialogState::isListed(const QString& invoiceId) {
    sync();
    return m_listedIds.contains(invoiceId);
}

// Each entry is turned into cents before adding, so 10.10 and 0.20 add up as 1010 + 20 = 1030 with
// no floating point drift.
qint64 ReceivePaymentDialogState::allocated() {
    sync();
    qint64 sum = 0;
    for (const QString& id : entries.order()) {
        const AllocationFields* fields = entries.find(id);
        if (fields->selected && m_listedIds.contains(id))
            sum += paymentCents(value(fields->amount));
    }
    return sum;
}

qint64 ReceivePaymentDialogState::discounted() {
    sync();
    qint64 sum = 0;
    for (const QString& id : entries.order()) {
        const AllocationFields* fields = entries.find(id);
        // The same test as in allocated(), so both totals cover the same invoices.
        if (fields->selected && m_listedIds.contains(id))
            sum += paymentCents(value(fields->discount));
    }
    return sum;
}

// ---- Changes -------------------------------------------------------------------------------------

void ReceivePaymentDialogState::setSelected(const PracticeRecord& invoice, bool selected) {
    AllocationFields& fields = entries.entry(invoice.id());
    fields.selected = selected;
    // A typed amount is kept, even when the box is unticked and ticked again; only an empty one
    // takes the balance.
    if (selected && fields.amount.isEmpty()) {
        fields.amount = centsText(paymentCents(invoice.number(u"DueAmount"_s)));
        fields.amountMessage.reset();
    }
}

// With 150.00 received and balances of 100.00, 80.00 and 20.00, the first takes 100.00, the second
// 50.00 and the third stays unticked. Discounts typed on the invoices it fills are cleared.
void ReceivePaymentDialogState::allocate() {
    qint64 remaining = receivedCents();
    sync();
    // Comes before the loop so that invoices the amount no longer reaches do not keep an earlier
    // tick.
    entries.deselectAll();
    for (const PracticeRecord& invoice : std::as_const(m_listed)) {
        const qint64 share = std::min(remaining, paymentCents(invoice.number(u"DueAmount"_s)));
        // Nothing is left to give, the amount received is zero or negative, or the balance comes
        // to no whole cent.
        if (share <= 0)
            continue;
        AllocationFields& fields = entries.entry(invoice.id());
        fields.selected = true;
        fields.amount = centsText(share);
        fields.discount.clear();
        fields.amountMessage.reset();
        fields.discountMessage.reset();
        remaining -= share;
    }
}

void ReceivePaymentDialogState::prefill() {
    if (initialized)
        return;
    // Set before any lookup, so a later load does not overwrite what the user has typed, even if
    // nothing was filled in here.
    initialized = true;
    if (m_payment) {
        for (const PaymentAllocation& allocation : std::as_const(m_allocations)) {
            const qint64 amount = paymentCents(allocation.amount);
            const qint64 discount = paymentCents(allocation.discount);
            // An allocation of neither amount nor discount would only show as a ticked row of
            // zeros.
            if (amount + discount == 0)
                continue;
            AllocationFields& fields = entries.entry(allocation.invoiceId);
            fields.selected = true;
            fields.amount = centsText(amount);
            fields.discount = centsText(discount);
        }
    } else if (m_invoice && m_controller) {
        // The record is fetched again by id, so the balance and the permission come from the
        // controller's present data rather than the copy passed at opening.
        const auto found = m_controller->find(RecordKind::invoice, m_invoice->id());
        if (found && m_controller->canReceivePayment(*found)) {
            AllocationFields& fields = entries.entry(found->id());
            fields.selected = true;
            fields.amount = centsText(paymentCents(found->number(u"DueAmount"_s)));
            amountText = fields.amount;
        }
    }
    // The entries above were ticked without asking whether their invoices are listed, for instance
    // in the client's currency.
    deselectUnlisted();
}

void ReceivePaymentDialogState::chooseAccount() {
    const QList<PaymentAccount> available = availableAccounts();
    if (accountId && std::any_of(available.begin(), available.end(),
                                 [&](const PaymentAccount& account) { return account.id() == *accountId; }))
        return;
    // With two or more accounts the choice is left to the user instead of being guessed.
    if (available.size() == 1)
        accountId = available.first().id();
    else
        accountId.reset();
}

void ReceivePaymentDialogState::changeClient(const QString& id) {
    // The id goes first, as sync() derives the currency from it and chooseAccount() then filters
    // by that currency. Ticks are cleared last, also when the same client is chosen again.
    clientId = id;
    sync();
    chooseAccount();
    saveError.reset();
    entries.deselectAll();
}

void ReceivePaymentDialogState::deselectUnlisted() {
    // A sync() that rebuilt the listing has already dropped them; otherwise it is done here.
    if (!sync())
        dropUnlisted();
}

// Reads m_listedIds as it stands instead of calling isListed(), since sync() itself calls this
// halfway through its work.
void ReceivePaymentDialogState::dropUnlisted() {
    for (const QString& id : entries.order()) {
        AllocationFields* fields = entries.find(id);
        if (fields->selected && !m_listedIds.contains(id))
            fields->selected = false;
    }
}

bool ReceivePaymentDialogState::validateAllocations() {
    sync();
    bool passed = true;
    for (const QString& id : entries.order()) {
        AllocationFields* fields = entries.find(id);
        if (fields->selected && m_listedIds.contains(id)) {
            // Both fields are checked before passed is combined, so each selected entry gets its
            // messages even after an earlier one failed. Empty texts pass, as neither field is
            // required.
            fields->amountMessage = validateMoney(fields->amount);
            fields->discountMessage = validateMoney(fields->discount);
            passed = passed && !fields->amountMessage && !fields->discountMessage;
        } else {
            // An entry that will not be sent must not keep a message from an earlier attempt.
            fields->amountMessage.reset();
            fields->discountMessage.reset();
        }
    }
    return passed;
}

QList<PaymentAllocation> ReceivePaymentDialogState::draftAllocations() {
    sync();
    QList<PaymentAllocation> allocations;
    // The result follows the order in which entries were first needed, not the due dates. An empty
    // amount or discount goes out as 0.
    for (const QString& id : entries.order()) {
        const AllocationFields* fields = entries.find(id);
        if (fields->selected && m_listedIds.contains(id))
            allocations.append(
                PaymentAllocation{id, value(fields->amount), value(fields->discount), std::nullopt});
    }
    return allocations;
}

// Checks nothing itself: an unset client or account becomes an empty string and an unreadable
// total becomes 0, so validate first. Only the day of the date is passed on.
ReceivePaymentDraft ReceivePaymentDialogState::draft() {
    ReceivePaymentDraft draft;
    draft.clientId = clientId.value_or(QString());
    draft.accountId = accountId.value_or(QString());
    draft.eventDate = date.date();
    draft.totalAmount = value(amountText);
    draft.paymentType = method;
    draft.referenceNo = referenceText;
    draft.cleared = cleared;
    draft.allocations = draftAllocations();
    return draft;
}

} // namespace app
