/*
 * Answers OData-style requests out of rows kept in memory, so client code can be tested over HTTP
 * without a real service. The constructor installs a handler on the fake HTTP service; it passes
 * every request to answer(), which checks path and token and then hands over to list(), rowJson()
 * or write(). Tests seed the same m_sets through add() and the builders on top of it, so seeded
 * and posted rows behave alike. Relations are kept as link texts such as "WorkingPapers(12)" and
 * resolved when a filter or an expansion needs them. The log functions read the requests recorded
 * by the HTTP service, not the rows.
 */
#include "support/fake_working_papers_service.h"

#include <algorithm>

#include <QCborArray>
#include <QRegularExpression>
#include <QUrl>

#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace testing {

namespace {

// Also tells log() and writeBody() which recorded requests belong to this service; others on the
// same fake are passed over.
const QString prefix = u"/api/odata/"_s;
const QString bindSuffix = u"@odata.bind"_s;

// A set not named here is answered 404. "Client" is absent although rows link to it: clients have
// no rows, and expanded() builds them from the link text alone.
const QStringList entitySets{u"WorkingPapers"_s,        u"TrialBalanceEntries"_s,     u"LeadSheet"_s,
                             u"LeadSheetItems"_s,       u"LeadSheetCategory"_s,       u"Mapping"_s,
                             u"MappedAccounts"_s,       u"WorkpaperProcedure"_s,      u"ReviewIssue"_s,
                             u"AdjustedJournalEntry"_s, u"AdjustedJournalEntryLine"_s};

// The listings the repository and the screens send: set, filter (whole text), expansion, order.
struct Listing {
    // Set, expansion and order are compared literally, so the "$" and parentheses in an expansion
    // need no escaping. The filter is a regular expression; an empty one admits only a request
    // without a filter.
    QString set;
    QString filter;
    QString expand;
    QString order;
};

// Keys start at 1 and have no leading zeros, the same form answer() accepts in a path, so a filter
// on "0" or "007" gets 400.
const QString key = u"[1-9][0-9]*"_s;
const QString guidPattern = u"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"_s;

// Adding a query to the client means adding its exact texts here, since list() refuses what it
// does not find. Each order ends in Oid, which makes the sequence total and keeps rows from moving
// between pages.
const QList<Listing>& listings() {
    static const QList<Listing> all{
        {u"WorkingPapers"_s, u"Client/Oid eq "_s + guidPattern, u"Client,PriorYear,LeadSheet"_s,
         u"FinancialYearEndDate desc,Oid"_s},
        {u"TrialBalanceEntries"_s, u"WorkingPaper/Oid eq "_s + key, {}, u"AccountCode,Oid"_s},
        {u"LeadSheetItems"_s, u"LeadSheet/Oid eq "_s + key, u"ParentItem"_s, u"Reference,Oid"_s},
        {u"Mapping"_s, u"WorkingPaper/Oid eq "_s + key, u"TrialBalanceEntry,MappedAccount,LeadSheetItem"_s,
         u"Oid"_s},
        {u"AdjustedJournalEntry"_s, u"WorkingPaper/Oid eq "_s + key, {}, u"Date,Oid"_s},
        {u"AdjustedJournalEntryLine"_s, u"AdjustedJournalEntry/WorkingPaper/Oid eq "_s + key,
         u"Account,AdjustedJournalEntry($select=Oid,Status)"_s, u"Oid"_s},
        {u"ReviewIssue"_s, u"Engagement/Oid eq "_s + key + u"( and Workpaper/Oid eq "_s + key + u")?"_s,
         u"Workpaper"_s, u"RaisedOn,Oid"_s},
        {u"WorkpaperProcedure"_s, u"Workpaper/Oid eq "_s + key, {}, u"Oid"_s},
        {u"MappedAccounts"_s, {}, {}, u"MasterGroupCode,GroupCode,Oid"_s},
    };
    return all;
}

FakeAnswer json(int status, const QCborValue& value) {
    return FakeAnswer::json(status, app::json_text::write(value));
}

FakeAnswer error(int status, const QString& message) {
    QCborMap body;
    body.insert(u"message"_s, message);
    return json(status, body);
}

// A query as the client encodes it ("+" for a space).
QMap<QString, QString> decodeQuery(const QByteArray& query) {
    QMap<QString, QString> items;
    // Splitting comes before percent-decoding, so an encoded "%26" or "%3D" stays inside its
    // value. A name given twice keeps its last value, and a part without "=" gets an empty one.
    for (QByteArray part : query.split('&')) {
        if (part.isEmpty())
            continue;
        // Must run before the percent-decoding below: a literal plus arrives as "%2B" and would
        // otherwise turn into a space too.
        part.replace('+', ' ');
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
    }
    return items;
}

// "Set(key)" split; the key as text (a client's is a GUID).
std::optional<std::pair<QString, QString>> splitLink(const QString& link) {
    // "WorkingPapers(12)" gives {"WorkingPapers", "12"}. Empty text does not match, so callers can
    // pass the result of a missing link straight in and get nullopt.
    static const QRegularExpression pattern(u"\\A([A-Za-z]+)\\(([^()]+)\\)\\z"_s);
    const QRegularExpressionMatch match = pattern.match(link);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1), match.captured(2)};
}

// Expansions split at the commas outside parentheses.
QStringList splitExpand(const QString& expand) {
    // "Account,AdjustedJournalEntry($select=Oid,Status)" gives two parts: the comma before
    // "Status" is met at depth 1 and stays in the text.
    QStringList parts;
    QString current;
    int depth = 0;
    for (QChar c : expand) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // An empty expansion thus gives no parts, rather than one empty navigation name.
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

int compareValues(const QCborValue& a, const QCborValue& b) {
    // Integers and doubles are compared as numbers, whichever of the two each side is, so 9 sorts
    // before 10.
    if ((a.isInteger() || a.isDouble()) && (b.isInteger() || b.isDouble())) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A value that is not a string reads as empty text here, so a missing or null field sorts
    // before filled text in ascending order. Dates are compared as text, which follows time as
    // long as they share one ISO format.
    return QString::compare(a.toString(), b.toString());
}

// 12345 cents become 123.45.
QCborValue amount(qint64 cents) {
    return QCborValue(double(cents) / 100.0);
}

} // namespace

FakeWorkingPapersService::FakeWorkingPapersService(FakeService& http, QString token)
    : m_http(http)
    , m_token(std::move(token)) {
    // The handler captures this object, so it must stay alive for as long as the HTTP fake can
    // still call the handler.
    m_http.setHandler([this](const RecordedRequest& request) {
        FakeAnswer reply = answer(request);
        // Read anew for each request, so a test can change the delay midway. An answer that
        // already carries a delay of its own keeps it.
        if (reply.delay.count() == 0)
            reply.delay = delay;
        return reply;
    });
}

QString FakeWorkingPapersService::guid(int number) {
    // guid(7) ends in "000000000007", so a test can name clients by small numbers and still
    // satisfy the GUID pattern of the client filter.
    return u"00000000-0000-4000-8000-"_s + QString::number(number).rightJustified(12, u'0');
}

void FakeWorkingPapersService::failWrite(int n, int status, const QString& message) {
    // A second call for the same n replaces the first. The number counts from the start of this
    // object's life, not from this call; write() does the counting.
    m_failingWrites.insert(n, {status, message});
}

// ---- Rows ----------------------------------------------------------------------------------------

qint64 FakeWorkingPapersService::add(const QString& entitySet, QCborMap fields) {
    Row row;
    qint64 oid = 0;
    // A given key is taken out of the fields because the map key is the one place it is stored;
    // row() and rowJson() put it back. Adding with a key the set already holds replaces that row.
    if (fields.contains(u"Oid"_s)) {
        oid = fields.value(u"Oid"_s).toInteger();
        fields.remove(u"Oid"_s);
    } else {
        oid = m_nextKey;
    }
    // One counter serves every set, so automatic keys do not repeat across sets. A given key of 50
    // moves the next one to 51, while a lower one leaves the counter alone.
    m_nextKey = std::max(m_nextKey, oid + 1);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QString name = it.key().toString();
        if (name.endsWith(bindSuffix)) {
            if (it.value().isString())
                row.links.insert(name.chopped(bindSuffix.size()), it.value().toString());
        } else {
            row.fields.insert(name, it.value());
        }
    }
    m_sets[entitySet].insert(oid, row);
    return oid;
}

QCborMap FakeWorkingPapersService::row(const QString& entitySet, qint64 key) const {
    const Row* found = find(entitySet, key);
    if (!found)
        return {};
    QCborMap map;
    map.insert(u"Oid"_s, key);
    for (auto it = found->fields.constBegin(); it != found->fields.constEnd(); ++it)
        map.insert(it.key(), it.value());
    for (auto it = found->links.constBegin(); it != found->links.constEnd(); ++it)
        map.insert(it.key() + u"@link"_s, it.value());
    return map;
}

QList<qint64> FakeWorkingPapersService::keys(const QString& entitySet) const {
    // Keys come in ascending order, which is the order of creation when they were assigned
    // automatically. An unknown set gives an empty list.
    return m_sets.value(entitySet).keys();
}

QString FakeWorkingPapersService::link(const QString& entitySet, qint64 key,
                                       const QString& navigation) const {
    const Row* found = find(entitySet, key);
    return found ? found->links.value(navigation) : QString();
}

void FakeWorkingPapersService::setLink(const QString& entitySet, qint64 key, const QString& navigation,
                                       const QString& linkText) {
    auto set = m_sets.find(entitySet);
    // Checked first because the subscripts below would create a missing row. An unknown set or key
    // is ignored silently; empty link text removes the link.
    if (set == m_sets.end() || !set->contains(key))
        return;
    if (linkText.isEmpty())
        (*set)[key].links.remove(navigation);
    else
        (*set)[key].links.insert(navigation, linkText);
}

// The pointer leads into m_sets, so use it before anything adds or removes rows. Looking up an
// unknown set or key does not create it.
const FakeWorkingPapersService::Row* FakeWorkingPapersService::find(const QString& set, qint64 key) const {
    const auto rows = m_sets.constFind(set);
    if (rows == m_sets.constEnd())
        return nullptr;
    const auto found = rows->constFind(key);
    return found == rows->constEnd() ? nullptr : &*found;
}

// ---- Scenario builder ----------------------------------------------------------------------------

qint64 FakeWorkingPapersService::addFile(const QString& clientKey, const QString& yearEnd,
                                         std::optional<qint64> prior) {
    QCborMap fields{{u"FinancialYearEndDate"_s, yearEnd},
                    {u"EngagementType"_s, u"Audit"_s},
                    {u"ReportingFramework"_s, u"ASPE"_s},
                    {u"Client@odata.bind"_s, QString(u"Client("_s + clientKey + u')')}};
    if (prior)
        fields.insert(u"PriorYear@odata.bind"_s,
                      QString(u"WorkingPapers("_s + QString::number(*prior) + u')'));
    const qint64 file = add(u"WorkingPapers"_s, fields);
    // A file takes two keys: on a fresh service the file gets 1 and its lead sheet 2. write()
    // pairs them the same way for a posted file.
    const qint64 sheet = add(u"LeadSheet"_s, {});
    setLink(u"WorkingPapers"_s, file, u"LeadSheet"_s, u"LeadSheet("_s + QString::number(sheet) + u')');
    return file;
}

qint64 FakeWorkingPapersService::leadSheetOf(qint64 file) const {
    const auto target = splitLink(link(u"WorkingPapers"_s, file, u"LeadSheet"_s));
    // Returns 0 for a file that is unknown or has no lead sheet link; automatic keys never have
    // that value.
    return target ? target->second.toLongLong() : 0;
}

qint64 FakeWorkingPapersService::addEntry(qint64 file, const QString& code, qint64 debitCents,
                                          qint64 creditCents, const QString& name) {
    return add(u"TrialBalanceEntries"_s,
               {{u"AccountCode"_s, code},
                {u"AccountName"_s, name.isEmpty() ? QString(u"Account "_s + code) : name},
                {u"DebitAmount"_s, amount(debitCents)},
                {u"CreditAmount"_s, amount(creditCents)},
                {u"WorkingPaper@odata.bind"_s, QString(u"WorkingPapers("_s + QString::number(file) + u')')}});
}

qint64 FakeWorkingPapersService::addItem(qint64 file, const QString& reference, std::optional<qint64> parent,
                                         const QString& type) {
    QCborMap fields{
        {u"Reference"_s, reference},
        {u"Name"_s, QString(u"Item "_s + reference)},
        {u"ItemType"_s, type},
        {u"Status"_s, u"NotStarted"_s},
        {u"LeadSheet@odata.bind"_s, QString(u"LeadSheet("_s + QString::number(leadSheetOf(file)) + u')')}};
    if (parent)
        fields.insert(u"ParentItem@odata.bind"_s,
                      QString(u"LeadSheetItems("_s + QString::number(*parent) + u')'));
    return add(u"LeadSheetItems"_s, fields);
}

qint64 FakeWorkingPapersService::addClassification(const QString& groupCode, const QString& accountName) {
    return add(u"MappedAccounts"_s, {{u"MasterGroupCode"_s, u"A"_s},
                                     {u"GroupCode"_s, groupCode},
                                     {u"GroupName"_s, QString(u"Group "_s + groupCode)},
                                     {u"AccountName"_s, accountName},
                                     {u"FinancialStatementSection"_s, u"CurrentAssets"_s}});
}

qint64 FakeWorkingPapersService::addMapping(qint64 file, qint64 entry, qint64 classification,
                                            std::optional<qint64> item) {
    QCborMap fields{
        {u"WorkingPaper@odata.bind"_s, QString(u"WorkingPapers("_s + QString::number(file) + u')')},
        {u"TrialBalanceEntry@odata.bind"_s,
         QString(u"TrialBalanceEntries("_s + QString::number(entry) + u')')},
        {u"MappedAccount@odata.bind"_s,
         QString(u"MappedAccounts("_s + QString::number(classification) + u')')}};
    // Without an item there is no link at all, and expanding LeadSheetItem then gives null.
    if (item)
        fields.insert(u"LeadSheetItem@odata.bind"_s,
                      QString(u"LeadSheetItems("_s + QString::number(*item) + u')'));
    return add(u"Mapping"_s, fields);
}

qint64 FakeWorkingPapersService::addJournal(qint64 file, const QString& reference, const QString& date,
                                            const QString& status) {
    return add(u"AdjustedJournalEntry"_s,
               {{u"Reference"_s, reference},
                {u"Description"_s, QString(u"Journal "_s + reference)},
                {u"Date"_s, date},
                {u"Status"_s, status},
                {u"WorkingPaper@odata.bind"_s, QString(u"WorkingPapers("_s + QString::number(file) + u')')}});
}

qint64 FakeWorkingPapersService::addLine(qint64 journal, std::optional<qint64> account, qint64 debitCents,
                                         qint64 creditCents) {
    QCborMap fields{{u"DebitAmount"_s, amount(debitCents)},
                    {u"CreditAmount"_s, amount(creditCents)},
                    {u"AdjustedJournalEntry@odata.bind"_s,
                     QString(u"AdjustedJournalEntry("_s + QString::number(journal) + u')')}};
    if (account)
        fields.insert(u"Account@odata.bind"_s,
                      QString(u"TrialBalanceEntries("_s + QString::number(*account) + u')'));
    return add(u"AdjustedJournalEntryLine"_s, fields);
}

FakeWorkingPapersService::Scenario FakeWorkingPapersService::scenario(const ScenarioShape& shape) {
    Scenario made;
    made.client = shape.client;
    const auto code = [](int i) {
        return QString::number(1000 + i);
    };
    // The prior year comes first because the current file links to its key. From there each step
    // uses keys made by the one before: entries and items, then mappings, then journals.
    if (shape.prior) {
        made.prior = addFile(shape.client, u"2023-12-31T00:00:00Z"_s);
        // Even entries are debits and odd ones credits, 10.00 each. The codes equal those of the
        // current year, so accounts can be matched across years, while 9999 exists in the prior
        // year alone.
        for (int i = 0; i < shape.entries; ++i)
            addEntry(*made.prior, code(i), i % 2 == 0 ? 1000 : 0, i % 2 == 0 ? 0 : 1000);
        addEntry(*made.prior, u"9999"_s, 500, 0);
    }
    made.file = addFile(shape.client, u"2024-12-31T00:00:00Z"_s, made.prior);
    made.leadSheet = leadSheetOf(made.file);
    for (int i = 0; i < shape.entries; ++i) {
        // Amounts differ per entry so that mixed-up rows show: entry 0 is a debit of 1.00, entry 1
        // a credit of 2.00, entry 2 a debit of 3.00.
        const qint64 cents = 100 * (i + 1);
        made.entries.append(addEntry(made.file, code(i), i % 2 == 0 ? cents : 0, i % 2 == 0 ? 0 : cents));
    }
    for (int i = 0; i < shape.items; ++i) {
        // With branching 3, items 1 to 3 hang under item 0 and item 4 under item 1. The parent's
        // index is below i, so it has already been made; max() guards against dividing by zero.
        const std::optional<qint64> parent =
            i == 0 ? std::nullopt
                   : std::optional<qint64>(made.items.at((i - 1) / std::max(1, shape.branching)));
        // The number is padded to four digits so that sorting by the text of Reference follows
        // creation: A-0002 comes before A-0010. Of 7 items the first 3 are groups and the other 4
        // accounts.
        made.items.append(addItem(made.file, u"A-%1"_s.arg(i + 1, 4, 10, QChar(u'0')), parent,
                                  i < shape.items / 2 ? u"Group"_s : u"Account"_s));
    }
    if (shape.mappings > 0)
        made.classifications.append(addClassification(u"100"_s));
    // Each entry is mapped at most once, so asking for more mappings than entries gives one per
    // entry.
    for (int i = 0; i < std::min(shape.mappings, int(made.entries.size())); ++i) {
        const std::optional<qint64> item =
            made.items.isEmpty() ? std::nullopt : std::optional<qint64>(made.items.at(i % made.items.size()));
        made.mappings.append(addMapping(made.file, made.entries.at(i), made.classifications.first(), item));
    }
    // Lines need accounts, so no entries means no journals. The indexes wrap: with 3 entries,
    // journal 2 debits entry 2 and credits entry 0, 5.00 each.
    for (int j = 0; j < shape.journals && !made.entries.isEmpty(); ++j) {
        const qint64 journal = addJournal(made.file, u"AJE-%1"_s.arg(j + 1), u"2024-06-30T00:00:00Z"_s);
        made.journals.append(journal);
        made.lines.append(addLine(journal, made.entries.at(j % made.entries.size()), 500, 0));
        made.lines.append(addLine(journal, made.entries.at((j + 1) % made.entries.size()), 0, 500));
    }
    return made;
}

// ---- Answers -------------------------------------------------------------------------------------

FakeAnswer FakeWorkingPapersService::answer(const RecordedRequest& request) {
    static const QRegularExpression path(u"\\A/api/odata/([A-Za-z]+)(?:\\(([1-9][0-9]*)\\))?\\z"_s);
    const QRegularExpressionMatch match = path.match(request.path);
    if (!match.hasMatch() || !entitySets.contains(match.captured(1)))
        return FakeAnswer{.status = 404};
    const QString set = match.captured(1);
    // Comes before the token check, so a request to a silent set hangs whatever token it carries.
    if (neverAnswer && (neverAnswer->isEmpty() || *neverAnswer == set))
        return FakeAnswer{.never = true};
    // A request refused here does not reach write(), so it neither raises the write count nor uses
    // up a number given to failWrite().
    if (request.header("Authorization") != "Bearer " + m_token.toUtf8())
        return error(401, u"Sign in again."_s);
    const std::optional<qint64> key =
        match.hasCaptured(2) ? std::optional<qint64>(match.captured(2).toLongLong()) : std::nullopt;
    const QMap<QString, QString> query = decodeQuery(request.query);
    if (request.method == "GET") {
        // Queries on a whole set are held to the known listings; the expansion of a single row is
        // not checked against them.
        if (!key)
            return list(set, query, request);
        // Needed because rowJson() answers a missing row with its Oid alone, not with an error.
        if (!find(set, *key))
            return error(404, u"Not found."_s);
        return json(200, rowJson(set, *key, query.value(u"$expand"_s)));
    }
    return write(set, key, request);
}

bool FakeWorkingPapersService::matches(const QString& set, const Row& row, const QString& filter) const {
    // Every term must hold. For a journal line, "AdjustedJournalEntry/WorkingPaper/Oid eq 4" goes
    // from the line to its journal and compares the key in the journal's WorkingPaper link with
    // "4". The last hop is taken to be Oid without looking, which holds because list() has already
    // matched the filter to a listing.
    for (const QString& term : filter.split(u" and "_s)) {
        const qsizetype eq = term.indexOf(u" eq "_s);
        const QStringList hops = term.left(eq).split(u'/');
        const QString wanted = term.mid(eq + 4);
        const Row* current = &row;
        QString currentSet = set;
        QString found;
        for (qsizetype i = 0; i + 1 < hops.size(); ++i) {
            // A link to a row that does not exist fails only when a further hop must start from
            // it. "Client/Oid" therefore works although clients have no rows.
            if (!current)
                return false;
            const auto target = splitLink(current->links.value(hops.at(i)));
            if (!target)
                return false;
            currentSet = target->first;
            found = target->second;
            current = find(currentSet, found.toLongLong());
        }
        // Case is ignored because GUID keys may be written in either.
        if (found.compare(wanted, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

FakeAnswer FakeWorkingPapersService::list(const QString& set, const QMap<QString, QString>& query,
                                          const RecordedRequest& request) {
    const QString filter = query.value(u"$filter"_s);
    const QString expand = query.value(u"$expand"_s);
    const QString order = query.value(u"$orderby"_s);
    bool allowed = false;
    for (const Listing& listing : listings()) {
        if (listing.set != set || listing.expand != expand || listing.order != order)
            continue;
        // The pattern is anchored so that the whole filter must fit; otherwise a known filter with
        // an extra condition would pass.
        if (listing.filter.isEmpty() ? filter.isEmpty()
                                     : QRegularExpression(QRegularExpression::anchoredPattern(listing.filter))
                                           .match(filter)
                                           .hasMatch())
            allowed = true;
    }
    if (!allowed)
        return error(400, u"This query is not supported."_s);

    QList<qint64> selected;
    const QMap<qint64, Row> rows = m_sets.value(set);
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (filter.isEmpty() || matches(set, *it, filter))
            selected.append(it.key());
    }
    QList<std::pair<QString, bool>> keysOfOrder;
    for (const QString& part : order.split(u',')) {
        // "FinancialYearEndDate desc,Oid" becomes the date descending, then Oid ascending. The 5
        // removed characters are " desc".
        const bool descending = part.endsWith(u" desc"_s);
        keysOfOrder.append({descending ? part.chopped(5) : part, descending});
    }
    const auto valueOf = [&](qint64 oid, const QString& field) {
        // Oid is not among the stored fields, so it is taken from the row's key.
        return field == u"Oid"_s ? QCborValue(oid) : rows.value(oid).fields.value(field);
    };
    std::stable_sort(selected.begin(), selected.end(), [&](qint64 a, qint64 b) {
        for (const auto& [field, descending] : keysOfOrder) {
            const int c = compareValues(valueOf(a, field), valueOf(b, field));
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });

    // Without $top the page runs to the end of the selection, and without $skip it starts at 0.
    const int top = query.contains(u"$top"_s) ? query.value(u"$top"_s).toInt() : int(selected.size());
    int offset = query.value(u"$skip"_s).toInt();
    // A continuation token wins over $skip. "p 20/&x" gives offset 20; a token in another form
    // gives 0, the first page.
    if (query.contains(u"$skiptoken"_s)) {
        static const QRegularExpression token(u"\\Ap ([0-9]+)/"_s);
        offset = token.match(query.value(u"$skiptoken"_s)).captured(1).toInt();
    }
    // Kept before a fault shifts the offset, so emptyFrom and the next link go by what the client
    // asked for and not by the rows it was given.
    const int asked = offset;
    if (offset > 0) {
        // For a request at offset 10 with a page of 10, skip starts at 20, repeat at 0 and overlap
        // at 9.
        if (pageFault == PageFault::skip)
            offset += top;
        else if (pageFault == PageFault::repeat)
            offset = std::max(0, offset - top);
        else if (pageFault == PageFault::overlap)
            offset -= 1;
    }
    QCborArray value;
    if (!emptyFrom || asked < *emptyFrom) {
        for (int i = offset; i < std::min<qsizetype>(selected.size(), qsizetype(offset) + top); ++i) {
            QCborMap item = rowJson(set, selected.at(i), expand);
            // Replaces the numeric key in listed rows only; expanded rows and rows fetched singly
            // keep numbers.
            if (keysAsText)
                item.insert(u"Oid"_s, QString::number(selected.at(i)));
            value.append(item);
        }
    }
    QCborMap page;
    // Counts all rows that passed the filter, not those on this page, and is sent whether or not
    // the client asked for it.
    if (!dropCount)
        page.insert(u"@odata.count"_s, qint64(selected.size()));
    page.insert(u"value"_s, value);
    const int next = asked + top;
    // Sent on every page, the last included, so a client that follows links without noticing the
    // repetition would never finish. The path is appended without a slash, relying on the origin's
    // text to end in one.
    if (nextLinks == NextLinks::backToFirst) {
        page.insert(u"@odata.nextLink"_s, QString(m_http.origin().toString() + u"api/odata/"_s + set +
                                                  u"?$skip="_s + QString::number(top)));
    } else if (next < selected.size() && nextLinks == NextLinks::skip) {
        // Another host, path and parameters: the client must take only the continuation.
        page.insert(
            u"@odata.nextLink"_s,
            QString(u"https://elsewhere.example/api/odata/Other?$top=5&$skip="_s + QString::number(next)));
    } else if (next < selected.size() && nextLinks == NextLinks::skipToken) {
        // The space, slash and ampersand make the token useless unless it is encoded: offset 20
        // goes out as "p%2020%2F%26x". The link's own $top=1 differs from the page size in use, so
        // a client that adopts it gets single rows.
        const QString token = u"p "_s + QString::number(next) + u"/&x"_s;
        page.insert(u"@odata.nextLink"_s, QString(u"/api/odata/"_s + set + u"?$top=1&$skiptoken="_s +
                                                  QString::fromLatin1(QUrl::toPercentEncoding(token))));
    }
    Q_UNUSED(request);
    return json(200, page);
}

QCborValue FakeWorkingPapersService::expanded(const QString& linkText, const QStringList& select) const {
    const auto target = splitLink(linkText);
    // A missing link and a link to a missing row both give null, so the navigation's name still
    // appears in the answer.
    if (!target)
        return QCborValue(nullptr);
    // Clients are keyed by GUID, so the key stays text here while other expanded rows get a
    // number.
    if (target->first == u"Client"_s)
        return QCborMap{{u"Oid"_s, target->second}};
    const Row* found = find(target->first, target->second.toLongLong());
    if (!found)
        return QCborValue(nullptr);
    QCborMap map;
    // Oid is included even when $select leaves it out. The expanded row's own links are not shown.
    map.insert(u"Oid"_s, target->second.toLongLong());
    for (auto it = found->fields.constBegin(); it != found->fields.constEnd(); ++it) {
        if (select.isEmpty() || select.contains(it.key().toString()))
            map.insert(it.key(), it.value());
    }
    return map;
}

QCborMap FakeWorkingPapersService::rowJson(const QString& set, qint64 key, const QString& expand) const {
    const Row* found = find(set, key);
    QCborMap map;
    map.insert(u"Oid"_s, key);
    if (!found)
        return map;
    for (auto it = found->fields.constBegin(); it != found->fields.constEnd(); ++it)
        map.insert(it.key(), it.value());
    // Links reach the client only through this loop; without an expansion a row shows just its key
    // and fields.
    for (const QString& part : splitExpand(expand)) {
        const qsizetype open = part.indexOf(u'(');
        const QString navigation = open < 0 ? part : part.left(open);
        QStringList select;
        if (open >= 0) {
            QString inner = part.mid(open + 1).chopped(1);
            // From "AdjustedJournalEntry($select=Oid,Status)" this leaves the fields Oid and
            // Status; 8 is the length of "$select=". An empty selection means all fields.
            if (inner.startsWith(u"$select="_s))
                select = inner.mid(8).split(u',');
        }
        map.insert(navigation, expanded(found->links.value(navigation), select));
    }
    return map;
}

FakeAnswer FakeWorkingPapersService::write(const QString& set, std::optional<qint64> key,
                                           const RecordedRequest& request) {
    const bool post = request.method == "POST";
    // POST goes to a set, PATCH and DELETE to a single row. Other combinations get 405 and are not
    // counted as writes.
    if ((post && key) || (!post && !key) ||
        (request.method != "POST" && request.method != "PATCH" && request.method != "DELETE"))
        return error(405, u"Not allowed."_s);
    // Counted before the row or the body is looked at, so a write that ends in 404 or 400 uses up
    // a number too. A planned failure returns before any row changes.
    ++m_writes;
    if (const auto failing = m_failingWrites.constFind(m_writes); failing != m_failingWrites.constEnd())
        return error(failing->first, failing->second);

    if (request.method == "DELETE") {
        // Rows that link to the deleted one keep their link text; expanding it then gives null.
        if (!m_sets[set].remove(*key))
            return error(404, u"Not found."_s);
        return FakeAnswer{.status = 204};
    }
    QCborMap body;
    try {
        // Text that cannot be parsed throws and gets 400. Valid JSON that is not an object becomes
        // an empty map, so a POST of it adds a row without fields.
        body = app::json_text::parse(request.body).toMap();
    } catch (...) {
        return error(400, u"Invalid JSON."_s);
    }
    if (post) {
        // The service assigns keys, so one sent by the client is dropped before add() could take
        // it over.
        body.remove(u"Oid"_s);
        const qint64 made = add(set, body);
        if (set == u"WorkingPapers"_s) {
            const qint64 sheet = add(u"LeadSheet"_s, {});
            setLink(set, made, u"LeadSheet"_s, u"LeadSheet("_s + QString::number(sheet) + u')');
        }
        const QByteArray address = "/api/odata/" + set.toUtf8() + '(' + QByteArray::number(made) + ')';
        // The ways a client may learn the new key: from the row itself, from an absolute address
        // in OData-EntityId, or from a path in Location. With empty it is told nothing, though the
        // row has been stored.
        switch (created) {
        case Created::row:
            return json(201, rowJson(set, made, {}));
        case Created::entityId:
            return FakeAnswer{
                .status = 204,
                .headers = {{"OData-EntityId", m_http.origin().toString().toUtf8().chopped(1) + address}}};
        case Created::location:
            return FakeAnswer{.status = 201, .headers = {{"Location", address}}};
        case Created::empty:
            return FakeAnswer{.status = 201};
        }
    }
    // Only PATCH gets this far. Fields and links the body does not name keep their values.
    auto rows = m_sets.find(set);
    if (rows == m_sets.end() || !rows->contains(*key))
        return error(404, u"Not found."_s);
    Row& row = (*rows)[*key];
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        const QString name = it.key().toString();
        if (name.endsWith(bindSuffix)) {
            // Unlike in add(), a bind that is not text removes the link here. A plain field sent
            // as null stays in the row with the value null.
            if (it.value().isString())
                row.links.insert(name.chopped(bindSuffix.size()), it.value().toString());
            else
                row.links.remove(name.chopped(bindSuffix.size()));
        } else if (name != u"Oid"_s) {
            row.fields.insert(name, it.value());
        }
    }
    return FakeAnswer{.status = 204};
}

// ---- What arrived --------------------------------------------------------------------------------

QStringList FakeWorkingPapersService::log() const {
    QStringList lines;
    for (const RecordedRequest& request : m_http.requests()) {
        if (!request.path.startsWith(prefix))
            continue;
        QString line = QString::fromLatin1(request.method) + u' ' + request.path;
        if (!request.query.isEmpty()) {
            QByteArray query = request.query;
            // As in decodeQuery(), plus signs are replaced before decoding. The query is decoded
            // as a whole, so the line suits comparison in a test but cannot be split reliably at
            // "&" again.
            query.replace('+', ' ');
            line += u'?' + QUrl::fromPercentEncoding(query);
        }
        lines.append(line);
    }
    return lines;
}

QStringList FakeWorkingPapersService::writes() const {
    QStringList lines;
    for (const QString& line : log()) {
        if (!line.startsWith(u"GET "_s))
            lines.append(line);
    }
    return lines;
}

QByteArray FakeWorkingPapersService::writeBody(qsizetype index) const {
    qsizetype seen = 0;
    for (const RecordedRequest& request : m_http.requests()) {
        // The counter comes last in the condition, so it moves only for writes. For index 1 the
        // first write compares 0 and the second matches; an index past the last write gives an
        // empty body.
        if (request.path.startsWith(prefix) && request.method != "GET" && seen++ == index)
            return request.body;
    }
    return {};
}

} // namespace testing
