/*
 * Keeps, for each kind of record, a list of entries with the values that lists need, so the JSON
 * is read once and not at every query. refresh compares the controller's list with the one last
 * read and rebuilds the entries when it differs, reusing those whose JSON tree is unchanged.
 * Amounts and search texts are filled in later, on demand. refreshFigures adds up open works and
 * money owed per client whenever a kind's generation has moved. rows joins it all; order and
 * passes refresh nothing themselves, so the caches must be brought up to date before them.
 */
#include "state/practice_index.h"

#include <algorithm>

#include <QTimeZone>

#include "core/api_exception.h"
#include "core/json_text.h"
#include "models/practice/payment_cents.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

const QString indexName = u"practice-index"_s;

double centsToAmount(qint64 cents) {
    return double(cents) / 100.0;
}

// Sorts records without a readable date behind those with ordinary ones.
qint64 missingDueKey() {
    static const qint64 key = QDateTime(QDate(9999, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    return key;
}

// A record whose embedded references are malformed still lists, with what can be read of it.
template <class F> auto readOr(F read, decltype(read()) fallback) {
    // Only FormatError is caught. The fallback is evaluated before the read is tried, so it must
    // not be able to fail in the same way.
    try {
        return read();
    } catch (const FormatError&) {
        return fallback;
    }
}

} // namespace

PracticeIndex::PracticeIndex(PracticeController& controller)
    : QObject(&controller)
    , m_controller(controller) {
    setObjectName(indexName);
}

// Makes the index on first use and finds it again by its object name. As a child of the controller
// it is deleted with it, so callers never own what they get.
PracticeIndex& PracticeIndex::of(PracticeController& controller) {
    if (auto* index = controller.findChild<PracticeIndex*>(indexName, Qt::FindDirectChildrenOnly))
        return *index;
    return *new PracticeIndex(controller);
}

// The reference points into a hash that the next read may rearrange, so use it before reading
// another text. Unreadable text is kept too, with no date and the missing-date key, so it isn't
// parsed again.
const PracticeIndex::DateReader::Read& PracticeIndex::DateReader::read(const QString& text) {
    auto it = m_current.constFind(text);
    if (it != m_current.constEnd())
        return *it;
    Read read;
    // Texts move over from the last round only when asked for again, so those no record uses any
    // more drop out at the next start.
    if (const auto held = m_previous.constFind(text); held != m_previous.constEnd()) {
        read = *held;
    } else {
        read.at = parseRecordDate(text);
        read.key = read.at ? read.at->toMSecsSinceEpoch() : missingDueKey();
    }
    return *m_current.insert(text, read);
}

// Must run before the reads of a rebuild. When the zone has changed, all earlier results are
// dropped, since their days and keys were worked out in the old local time.
void PracticeIndex::DateReader::start(bool sameZone) {
    m_previous = sameZone ? std::move(m_current) : QHash<QString, Read>();
    m_current = {};
}

namespace {

// Equal texts of many entries share one copy; most already do.
void shareText(QString& text, const QString& shared) {
    if (!text.isSharedWith(shared))
        text = shared;
}

// Gives each distinct text a number, in order of first appearance; equal texts share one copy.
class Slots {
public:
    // The hash starts empty, so the list of names must be empty too, or a text already in it could
    // be added a second time under another number.
    explicit Slots(QStringList& names)
        : m_names(names) {}
    int slot(const QString& text) {
        // Entries kept from the last rebuild hold the very texts of its names.
        for (qsizetype i = 0; i < std::min<qsizetype>(m_names.size(), 8); ++i) {
            // isSharedWith compares the storage, not the characters, so no hashing is needed here.
            // A miss does no harm: the hash below finds equal text in other storage.
            if (m_names.at(i).isSharedWith(text))
                return int(i);
        }
        auto it = m_slots.constFind(text);
        if (it == m_slots.constEnd()) {
            it = m_slots.insert(text, int(m_names.size()));
            m_names.append(text);
        }
        return *it;
    }

private:
    QStringList& m_names;
    QHash<QString, int> m_slots;
};

// What local time the entries' days were read in: the zone's name and its offsets in winter and
// summer, so a change of zone while the program runs shows at the next rebuild.
QByteArray localZone() {
    const int year = QDateTime::currentDateTimeUtc().date().year();
    return QTimeZone::systemTimeZoneId() + ' ' +
           QByteArray::number(QDateTime(QDate(year, 1, 15), QTime(12, 0)).offsetFromUtc()) + ' ' +
           QByteArray::number(QDateTime(QDate(year, 7, 15), QTime(12, 0)).offsetFromUtc());
}

// How far ahead in the previous list a record's tree is looked for: a save changes, adds or
// removes a record or two, and the rest keep their order.
constexpr qsizetype reuseWindow = 4;

} // namespace

// Brings one kind up to date and tells whether its entries were rebuilt. A rebuild renumbers the
// status and currency slots and invalidates references to entries and orders taken earlier.
bool PracticeIndex::refresh(RecordKind kind, bool amounts) {
    KindCache& cache = m_kinds[size_t(kind)];
    const QList<PracticeRecord> held = m_controller.records(kind);
    // The controller replaces or detaches a list to change it, so the same data means no change.
    if (cache.built && held.constData() == cache.source.constData() && held.size() == cache.source.size())
        return false;
    const QByteArray zone = localZone();
    const bool sameZone = cache.built && zone == cache.zone;
    cache.zone = zone;
    cache.dates.start(sameZone);
    // An entry of a record still on the very tree read before is kept as it was read.
    QList<Entry> previous = sameZone ? std::move(cache.entries) : QList<Entry>();
    qsizetype next = 0;
    // This copy also keeps the list's data shared, so a later change has to detach to new storage,
    // and the address can't be reused by another list. The pointer test above depends on both.
    cache.source = held;
    cache.entries = {};
    cache.entries.reserve(held.size());
    // Orders are positions in the entries, so they can't outlive a rebuild.
    cache.orders.clear();
    // Read with the rest while the record's tree is at hand.
    amounts = amounts && (kind == RecordKind::client || kind == RecordKind::invoice);
    // Entries that are kept still have textsRead set, so searchable will read only the new ones.
    cache.textsBuilt = false;
    cache.amountsBuilt = amounts;
    cache.statuses.clear();
    cache.currencies.clear();
    Slots statuses(cache.statuses);
    Slots currencies(cache.currencies);
    for (const PracticeRecord& record : held) {
        bool kept = false;
        // With A B C D before and A C D now, C is looked for from B on and found one place later,
        // and D follows at once. A new record matches nothing and leaves next where it was. After
        // four or more removals in a row the rest is simply read again, which costs time but
        // changes no result.
        const qsizetype end = std::min(previous.size(), next + reuseWindow);
        for (qsizetype j = next; j < end; ++j) {
            if (json_text::sharesTree(previous.at(j).record.json(), record.json())) {
                // The old entry is left moved-from, and next steps past it so it is never compared
                // again.
                cache.entries.append(std::move(previous[j]));
                kept = true;
                next = j + 1;
                break;
            }
        }
        if (!kept) {
            cache.entries.emplaceBack().record = record;
        }
        Entry& entry = cache.entries.last();
        if (!kept) {
            // No screen lays clients out by due date.
            if (kind != RecordKind::client) {
                const DateReader::Read& due =
                    cache.dates.read(jsonValueText(record.json().value("DueDate"_L1)));
                entry.dueKey = due.key;
                if (due.at)
                    entry.dueDay = due.at->date();
            } else {
                entry.dueKey = missingDueKey();
            }
            entry.status = record.status();
            entry.open = PracticeRecord::isOpenStatus(entry.status);
            entry.complete = PracticeRecord::isCompleteStatus(entry.status);
        }
        // Done for kept entries as well, because the names were cleared and the numbers follow the
        // order of this list.
        entry.statusSlot = statuses.slot(entry.status);
        shareText(entry.status, cache.statuses.at(entry.statusSlot));
        if (amounts) {
            if (!entry.amountsRead)
                readAmounts(kind, entry, cache.dates);
            entry.currencySlot = currencies.slot(entry.currency);
            shareText(entry.currency, cache.currencies.at(entry.currencySlot));
        }
    }
    cache.built = true;
    // refreshFigures compares this number to learn that the entries have changed since its last
    // run.
    ++cache.generation;
    return true;
}

// Clients get only their currency; days and sums are read for invoices. The flag at the end lets
// an entry kept by later rebuilds skip this.
void PracticeIndex::readAmounts(RecordKind kind, Entry& entry, DateReader& dates) {
    const PracticeRecord& record = entry.record;
    entry.currency = record.currency();
    if (kind == RecordKind::invoice) {
        if (const auto& issued = dates.read(jsonValueText(record.json().value("Date"_L1))).at)
            entry.issueDay = issued->date();
        entry.dueAmount = jsonNumber(record.json().value("DueAmount"_L1));
        entry.grandTotal = jsonNumber(record.json().value("GrandTotal"_L1));
        entry.receivedPayment = jsonNumber(record.json().value("ReceivedPayment"_L1));
    }
    entry.amountsRead = true;
}

// refresh reads the amounts itself when it rebuilds. If the entries were already current but built
// without amounts, the loop below catches up. Kinds other than clients and invoices come back with
// no amounts read.
const QList<PracticeIndex::Entry>& PracticeIndex::withAmounts(RecordKind kind) {
    refresh(kind, true);
    KindCache& cache = m_kinds[size_t(kind)];
    if (cache.amountsBuilt)
        return cache.entries;
    cache.amountsBuilt = true;
    if (kind != RecordKind::client && kind != RecordKind::invoice)
        return cache.entries;
    Slots currencies(cache.currencies);
    for (Entry& entry : cache.entries) {
        if (!entry.amountsRead)
            readAmounts(kind, entry, cache.dates);
        entry.currencySlot = currencies.slot(entry.currency);
        shareText(entry.currency, cache.currencies.at(entry.currencySlot));
    }
    return cache.entries;
}

const QStringList& PracticeIndex::statusNames(RecordKind kind) {
    refresh(kind);
    return m_kinds[size_t(kind)].statuses;
}

const QStringList& PracticeIndex::currencyNames(RecordKind kind) {
    withAmounts(kind);
    return m_kinds[size_t(kind)].currencies;
}

// Gives -1 when no record of the kind has the status. The number holds only until the next
// rebuild.
int PracticeIndex::statusSlot(RecordKind kind, const QString& status) {
    return int(statusNames(kind).indexOf(status));
}

const QList<PracticeIndex::Entry>& PracticeIndex::searchable(RecordKind kind) {
    refresh(kind);
    KindCache& cache = m_kinds[size_t(kind)];
    if (!cache.textsBuilt) {
        for (Entry& entry : cache.entries) {
            if (entry.textsRead)
                continue;
            entry.textsRead = true;
            const PracticeRecord& record = entry.record;
            // A record whose search text can't be read is still found by its title.
            entry.searchText = readOr([&] { return record.searchText(); }, record.title().toLower());
            // order compares these keys by name, so this function has to run before it.
            entry.titleKey = record.title().toLower();
        }
        cache.textsBuilt = true;
    }
    return cache.entries;
}

const QList<PracticeIndex::Entry>& PracticeIndex::entries(RecordKind kind) {
    refresh(kind);
    return m_kinds[size_t(kind)].entries;
}

void PracticeIndex::refreshFigures() {
    bool changed = !m_figuresBuilt;
    // Goes through every kind without stopping at the first change, so that each one is refreshed
    // and its generation noted.
    for (RecordKind kind : allRecordKinds) {
        refresh(kind);
        const quint64 generation = m_kinds[size_t(kind)].generation;
        changed = changed || generation != m_figuresFrom[size_t(kind)];
        m_figuresFrom[size_t(kind)] = generation;
    }
    if (!changed)
        return;
    for (KindCache& cache : m_kinds) {
        // Currency orders of clients follow the invoices.
        for (auto it = cache.orders.begin(); it != cache.orders.end();) {
            // A changed invoice doesn't rebuild the clients' entries, so refresh would leave these
            // orders in place with old balances.
            if (it.key().startsWith(u"owing:"_s))
                it = cache.orders.erase(it);
            else
                ++it;
        }
    }
    m_figures.clear();
    // The loop above refreshed without asking for amounts; the sums below need the currencies and
    // amounts of both kinds.
    withAmounts(RecordKind::client);
    withAmounts(RecordKind::invoice);
    QStringList currencies;
    for (const Entry& entry : m_kinds[size_t(RecordKind::client)].entries)
        currencies.append(entry.currency);
    for (const Entry& entry : m_kinds[size_t(RecordKind::work)].entries) {
        // Works whose client can't be read are counted under the empty id, so they don't add to
        // another client.
        if (entry.open)
            ++m_figures[readOr([&] { return entry.record.clientId(); }, QString())].openWorks;
    }
    for (const Entry& entry : m_kinds[size_t(RecordKind::invoice)].entries) {
        const PracticeRecord& invoice = entry.record;
        const QString& currency = entry.currency;
        currencies.append(currency);
        const double due = entry.dueAmount;
        // Written as a negation so that a due amount that is not a number is skipped too. The
        // invoice's currency has been listed by then, even for a draft or a paid invoice.
        if (entry.status == u"Draft"_s || !(due > 0))
            continue;
        ClientFigures& figures = m_figures[readOr([&] { return invoice.clientId(); }, QString())];
        ++figures.unpaidInvoices;
        // Sums are kept in whole cents, so no rounding error builds up: 10.50 and 4.25 add up as
        // 1050 and 425 to 1475, which is given out as 14.75. Each currency has its own sum, in the
        // order the invoices bring them up.
        auto it = std::find_if(figures.cents.begin(), figures.cents.end(),
                               [&](const auto& owed) { return owed.first == currency; });
        if (it == figures.cents.end())
            figures.cents.append({currency, paymentCents(due)});
        else
            it->second += paymentCents(due);
    }
    currencies.removeDuplicates();
    std::sort(currencies.begin(), currencies.end());
    m_currencies = currencies;
    // Starts at 1, so the answer is at least one even when nobody owes anything.
    m_mostCurrencies = 1;
    for (const ClientFigures& figures : std::as_const(m_figures))
        m_mostCurrencies = std::max(m_mostCurrencies, figures.cents.size());
    m_figuresBuilt = true;
}

QList<std::pair<QString, double>> PracticeIndex::balances(const QString& clientId) {
    refreshFigures();
    QList<std::pair<QString, double>> out;
    const auto it = m_figures.constFind(clientId);
    if (it == m_figures.constEnd())
        return out;
    for (const auto& [currency, cents] : it->cents)
        out.append({currency, centsToAmount(cents)});
    return out;
}

// The most currencies that any one of these clients owes in, and 1 for an empty list or when none
// of them owes.
qsizetype PracticeIndex::mostCurrencies(const QList<PracticeRecord>& clients) {
    refreshFigures();
    qsizetype most = 1;
    // No list can need more than the most of all, which most practices reach with their first row.
    for (qsizetype i = 0; i < clients.size() && most < m_mostCurrencies; ++i) {
        const auto it = m_figures.constFind(clients.at(i).id());
        if (it != m_figures.constEnd())
            most = std::max(most, it->cents.size());
    }
    return most;
}

int PracticeIndex::openWorks(const QString& clientId) {
    refreshFigures();
    return m_figures.value(clientId).openWorks;
}

int PracticeIndex::unpaidInvoices(const QString& clientId) {
    refreshFigures();
    return m_figures.value(clientId).unpaidInvoices;
}

QStringList PracticeIndex::currencies() {
    refreshFigures();
    return m_currencies;
}

// Reads the figures as they stand, since order calls it for every client in turn; refreshFigures
// must have run before.
double PracticeIndex::amountOwed(const QString& clientId, const QString& currency) {
    const auto it = m_figures.constFind(clientId);
    if (it == m_figures.constEnd())
        return 0;
    for (const auto& [name, cents] : it->cents) {
        if (name == currency)
            return centsToAmount(cents);
    }
    return 0;
}

// Gives positions in the kind's entries, sorted once and then kept under a key. Clients are sorted
// by name or by what they owe, so byName makes no difference for them, and currency counts for
// clients only. The reference holds until the kept orders next change.
const QList<qsizetype>& PracticeIndex::order(RecordKind kind, bool byName,
                                             const std::optional<QString>& currency) {
    KindCache& cache = m_kinds[size_t(kind)];
    const bool clients = kind == RecordKind::client;
    const QString key = clients && currency   ? u"owing:"_s + *currency
                        : (clients || byName) ? u"name"_s
                                              : u"due"_s;
    if (auto it = cache.orders.constFind(key); it != cache.orders.constEnd())
        return *it;
    const QList<Entry>& entries = cache.entries;
    QList<qsizetype> positions(entries.size());
    for (qsizetype i = 0; i < positions.size(); ++i)
        positions[i] = i;
    const auto byTitle = [&](qsizetype a, qsizetype b) {
        return entries.at(a).titleKey.compare(entries.at(b).titleKey, Qt::CaseSensitive) < 0;
    };
    if (clients && currency) {
        // Looked up once per client here rather than at every comparison of the sort.
        QList<double> owed(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            owed[i] = amountOwed(entries.at(i).record.id(), *currency);
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            // Largest debt first, equal debts by title. Comparing doubles exactly works because
            // equal cents always divide to the same value.
            if (owed.at(a) != owed.at(b))
                return owed.at(a) > owed.at(b);
            return byTitle(a, b);
        });
    } else if (key == u"name"_s) {
        std::stable_sort(positions.begin(), positions.end(), byTitle);
    } else {
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            const Entry& x = entries.at(a);
            const Entry& y = entries.at(b);
            // Open records come before the others whatever their dates; within each group the
            // earliest due is first and those without a date are last.
            if (x.open != y.open)
                return x.open;
            return x.dueKey < y.dueKey;
        });
    }
    return *cache.orders.insert(key, positions);
}

// Filter 0 lets everything through, 1 and 2 have their own test for each kind, and any other
// number takes the kind's last test. For clients that test asks whether they owe in any currency,
// which needs current figures.
bool PracticeIndex::passes(RecordKind kind, int filter, const Entry& entry, const QDate& today) {
    if (filter == 0)
        return true;
    const PracticeRecord& record = entry.record;
    switch (kind) {
    case RecordKind::client:
        if (filter == 1)
            return entry.status == u"Active"_s;
        if (filter == 2)
            return entry.status == u"Inactive"_s;
        return m_figures.value(record.id()).cents.size() > 0;
    case RecordKind::work:
        if (filter == 1)
            return entry.status == u"InProgress"_s;
        if (filter == 2)
            return entry.status == u"ReadyToStart"_s;
        return entry.complete;
    case RecordKind::task:
        if (filter == 1)
            return entry.open;
        // A record without a readable due date never counts as due today.
        if (filter == 2)
            return entry.dueDay && *entry.dueDay == today;
        return entry.complete;
    case RecordKind::invoice:
        if (filter == 1)
            return entry.dueAmount > 0 && entry.status != u"Draft"_s;
        if (filter == 2)
            return entry.status == u"Draft"_s;
        return entry.status == u"Paid"_s;
    }
    return true;
}

QList<PracticeRecord> PracticeIndex::rows(const Query& query) {
    // The figures come first, because they drop outdated orders by debt, and the titles must be
    // read before order sorts by them. Nothing changes the controller's list between these calls,
    // so the positions match the entries in all.
    refreshFigures();
    withAmounts(query.kind);
    const QList<Entry>& all = searchable(query.kind);
    const QList<qsizetype>& positions = order(query.kind, query.sortByName, query.sortCurrency);
    const QString needle = query.query.toLower().trimmed();
    // Judged before trimming. A query of spaces alone leaves an empty needle, which every text
    // contains, so all rows pass.
    const bool searching = !query.query.isEmpty();
    QList<PracticeRecord> out;
    out.reserve(all.size());
    for (qsizetype position : positions) {
        const Entry& entry = all.at(position);
        if (searching && !entry.searchText.contains(needle))
            continue;
        if (!passes(query.kind, query.filter, entry, query.today))
            continue;
        out.append(entry.record);
    }
    return out;
}

} // namespace app
