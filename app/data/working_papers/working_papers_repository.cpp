/*
 * Reads and writes accounting records under one OData path, using a request function handed in by
 * the owner. Most public methods only pass that function and their arguments to a coroutine in the
 * unnamed namespace, which does the paging, the checks and the sending. Those coroutines hold a
 * share of the function and their own copies of the arguments, so they do not reach back into the
 * repository object. load builds a complete annual file from several collections, and saveMapping
 * relies on such a file to decide what to send.
 */
#include "data/working_papers/working_papers_repository.h"

#include <exception>

#include <QCborArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "core/api_exception.h"
#include "core/settle.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

using Request = std::shared_ptr<const WorkingPapersRepository::RequestFunction>;

// The pattern in validateRequest spells out the same prefix, so the two must change together.
const QString odata = u"/api/odata/"_s;

// Joins the options without encoding them, as in "$orderby=Oid&$skip=0". The text only serves
// listRows to recognize a query it has already sent; the request gets the items themselves.
QString queryText(const QueryItems& query) {
    QStringList parts;
    parts.reserve(query.size());
    for (const auto& [name, value] : query)
        parts.append(name + u'=' + value);
    return parts.join(u'&');
}

// The count as a decimal integer, or none.
std::optional<qint64> countOf(const QCborValue& value) {
    // Both anchors bind to the whole text, so "12.5" or "12 " gives none, as does a number beyond
    // 64 bits. listRows then judges by the page size instead.
    static const QRegularExpression integer(u"\\A-?[0-9]+\\z"_s);
    const QString text = wpText(value);
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

// Arguments are taken by value so that they live in the coroutine frame until the request ends.
// The shared pointer does the same for the request function.
QCoro::Task<QCborValue> send(Request request, QString method, QString path, std::optional<QueryItems> query,
                             std::optional<QCborValue> body) {
    co_return co_await (*request)(std::move(method), std::move(path), std::move(query), std::move(body));
}

// Reads a whole collection page by page and returns the rows in the order received. A server link
// decides the next page if there is one; otherwise the count does, and without a count a full page
// means going on. If the page size were 100 and the count 250, the skips would be 0, 100 and 200.
// Any irregularity throws, so the caller gets the complete list or none.
QCoro::Task<QList<WpRecord>> listRows(Request request, QString entitySet, std::optional<QString> filter,
                                      std::optional<QString> expand, QString order) {
    const QString path = odata + entitySet;
    // Checked once, since the later pages use the same path and differ only in their query.
    WorkingPapersRepository::validateRequest(u"GET"_s, path);

    // The options shared by the pages. A following query starts again from this list, so an old
    // $skip never stays beside a new one.
    QueryItems base;
    if (filter)
        base.append({u"$filter"_s, *filter});
    if (expand)
        base.append({u"$expand"_s, *expand});
    base.append({u"$orderby"_s, order});
    base.append({u"$top"_s, QString::number(WorkingPapersRepository::pageSize)});
    base.append({u"$count"_s, u"true"_s});

    QueryItems query = base;
    query.append({u"$skip"_s, u"0"_s});
    // Two guards with different tasks: sent stops links that lead back to an earlier query and
    // would loop forever, and keys catches a row that turns up twice because the data moved
    // between two requests.
    QSet<QString> sent;
    QSet<qint64> keys;
    QList<WpRecord> rows;
    while (true) {
        const QString text = queryText(query);
        if (sent.contains(text))
            throw ApiException(WorkingPapersRepository::repeatedPageMessage());
        sent.insert(text);

        const QCborValue answer = co_await send(request, u"GET"_s, path, query, std::nullopt);
        if (!answer.isMap() || !answer.toMap().value(u"value"_s).isArray())
            throw ApiException(WorkingPapersRepository::invalidCollectionMessage());
        const QCborMap page = answer.toMap();
        const QCborArray items = page.value(u"value"_s).toArray();
        for (const QCborValue& item : items) {
            const std::optional<qint64> key =
                item.isMap() ? wpKey(item.toMap().value(u"Oid"_s)) : std::nullopt;
            if (!key)
                throw ApiException(WorkingPapersRepository::missingKeyMessage());
            if (keys.contains(*key))
                throw ApiException(WorkingPapersRepository::changedWhilePagingMessage());
            keys.insert(*key);
            rows.append(WpRecord(item.toMap()));
        }

        const QCborValue linkValue = page.value(u"@odata.nextLink"_s);
        const QString link = linkValue.isUndefined() || linkValue.isNull() ? QString() : wpText(linkValue);
        const std::optional<qint64> count = countOf(page.value(u"@odata.count"_s));

        // A link goes before the count: it is followed even when the count is already reached, and
        // an empty page with a new link is no error.
        if (!link.isEmpty()) {
            // Only the continuation is taken from the link: its path, host and other parameters
            // could lead anywhere. The values are decoded here and encoded again when sent.
            const QUrlQuery linkQuery(QUrl(link).query(QUrl::FullyEncoded));
            const bool hasSkip = linkQuery.hasQueryItem(u"$skip"_s);
            const bool hasToken = linkQuery.hasQueryItem(u"$skiptoken"_s);
            if (!hasSkip && !hasToken)
                throw ApiException(WorkingPapersRepository::invalidContinuationMessage());
            // The rebuilt query goes back to the top of the loop, where a continuation seen before
            // is refused.
            query = base;
            if (hasSkip)
                query.append({u"$skip"_s, linkQuery.queryItemValue(u"$skip"_s, QUrl::FullyDecoded)});
            if (hasToken)
                query.append(
                    {u"$skiptoken"_s, linkQuery.queryItemValue(u"$skiptoken"_s, QUrl::FullyDecoded)});
            continue;
        }

        // Without a count, a collection that ends exactly on a full page costs one more request;
        // its empty answer ends the loop normally.
        const bool goOn = count ? rows.size() < *count : items.size() == WorkingPapersRepository::pageSize;
        if (!goOn)
            co_return rows;
        // Reached when the count promises more rows but the page brought none. Going on would send
        // the same $skip again.
        if (items.isEmpty())
            throw ApiException(WorkingPapersRepository::incompleteMessage());
        query = base;
        query.append({u"$skip"_s, QString::number(rows.size())});
    }
}

// bind checks the set and the key before anything is sent. An answer without a usable Oid counts
// as a missing record, so a returned record has a key.
QCoro::Task<WpRecord> getRow(Request request, QString entitySet, qint64 key, std::optional<QString> expand) {
    const QString path = odata + WorkingPapersRepository::bind(entitySet, key);
    QueryItems query;
    if (expand)
        query.append({u"$expand"_s, *expand});
    const QCborValue answer = co_await send(request, u"GET"_s, path, query, std::nullopt);
    if (!answer.isMap() || !wpKey(answer.toMap().value(u"Oid"_s)))
        throw ApiException(WorkingPapersRepository::missingRecordMessage());
    co_return WpRecord(answer.toMap());
}

// The key in the answer is the only proof of the save. Without it the record may or may not exist,
// so the message asks for a reload before another attempt, which could create it twice.
QCoro::Task<qint64> createRow(Request request, QString entitySet, QCborMap body) {
    const QCborValue answer =
        co_await send(request, u"POST"_s, odata + entitySet, std::nullopt, QCborValue(body));
    const std::optional<qint64> key = answer.isMap() ? wpKey(answer.toMap().value(u"Oid"_s)) : std::nullopt;
    if (!key)
        throw ApiException(WorkingPapersRepository::unconfirmedSaveMessage());
    co_return *key;
}

// The answer is not read; a request that ends without throwing counts as saved.
QCoro::Task<> patchRow(Request request, QString entitySet, qint64 key, QCborMap body) {
    const QString path = odata + WorkingPapersRepository::bind(entitySet, key);
    co_await send(request, u"PATCH"_s, path, std::nullopt, QCborValue(body));
}

QCoro::Task<> removeRow(Request request, QString entitySet, qint64 key) {
    const QString path = odata + WorkingPapersRepository::bind(entitySet, key);
    co_await send(request, u"DELETE"_s, path, std::nullopt, std::nullopt);
}

QString keyEquals(const QString& field, qint64 key) {
    return field + u" eq "_s + QString::number(key);
}

// Loads one annual file: first the record, then its collections side by side, then the prior year
// if asked for. The prior file is loaded by this same function with comparative off, so the chain
// ends after one step back.
QCoro::Task<WorkingPaperFile> loadFile(Request request, qint64 fileKey, std::optional<QString> clientKey,
                                       bool comparative) {
    const WpRecord record =
        co_await getRow(request, u"WorkingPapers"_s, fileKey, u"Client,PriorYear,LeadSheet"_s);
    const std::optional<WpRecord> client = record.ref(u"Client"_s);
    // Checked before the collections are requested. Keys are compared without regard to case, and
    // a file that names no client is refused when one is expected.
    if (clientKey && (!client || client->text(u"Oid"_s).toLower() != clientKey->toLower()))
        throw ApiException(WorkingPapersRepository::otherClientMessage());
    const std::optional<qint64> leadSheet = record.refKey(u"LeadSheet"_s);

    const QString ofFile = keyEquals(u"WorkingPaper/Oid"_s, fileKey);
    // Started together (tasks run as soon as they are made) and all awaited before any failure
    // is raised, so none is left running unobserved.
    QCoro::Task<QList<WpRecord>> entriesTask =
        listRows(request, u"TrialBalanceEntries"_s, ofFile, std::nullopt, u"AccountCode,Oid"_s);
    // Lead sheet items are requested only if the file has a lead sheet, so this task may not
    // exist.
    std::optional<QCoro::Task<QList<WpRecord>>> itemsTask;
    if (leadSheet)
        itemsTask.emplace(listRows(request, u"LeadSheetItems"_s, keyEquals(u"LeadSheet/Oid"_s, *leadSheet),
                                   u"ParentItem"_s, u"Reference,Oid"_s));
    QCoro::Task<QList<WpRecord>> mappingsTask =
        listRows(request, u"Mapping"_s, ofFile, u"TrialBalanceEntry,MappedAccount,LeadSheetItem"_s, u"Oid"_s);
    QCoro::Task<QList<WpRecord>> journalsTask =
        listRows(request, u"AdjustedJournalEntry"_s, ofFile, std::nullopt, u"Date,Oid"_s);
    QCoro::Task<QList<WpRecord>> linesTask =
        listRows(request, u"AdjustedJournalEntryLine"_s,
                 keyEquals(u"AdjustedJournalEntry/WorkingPaper/Oid"_s, fileKey),
                 u"Account,AdjustedJournalEntry($select=Oid,Status)"_s, u"Oid"_s);

    Settled<QList<WpRecord>> entries = co_await settle(std::move(entriesTask));
    Settled<QList<WpRecord>> items;
    // Without a lead sheet an empty list is put in place, so that take below has a value to hand
    // over.
    if (itemsTask)
        items = co_await settle(std::move(*itemsTask));
    else
        items.value.emplace();
    Settled<QList<WpRecord>> mappings = co_await settle(std::move(mappingsTask));
    Settled<QList<WpRecord>> journals = co_await settle(std::move(journalsTask));
    Settled<QList<WpRecord>> lines = co_await settle(std::move(linesTask));
    // Results are taken only once the last task has settled. Moving one of these up between the
    // awaits could leave the function early with tasks still running.
    QList<WpRecord> entryRows = entries.take();
    QList<WpRecord> itemRows = items.take();
    QList<WpRecord> mappingRows = mappings.take();
    QList<WpRecord> journalRows = journals.take();
    QList<WpRecord> lineRows = lines.take();

    std::optional<WorkingPaperFile> prior;
    if (comparative && record.ref(u"PriorYear"_s)) {
        const std::optional<qint64> priorKey = record.refKey(u"PriorYear"_s);
        // A link that is present but has no key is an error, not a missing prior year. A file that
        // names itself is refused as well.
        if (!priorKey || *priorKey == fileKey)
            throw ApiException(WorkingPapersRepository::invalidPriorLinkMessage());
        // Passing on this file's client makes the nested call refuse a prior file of another
        // client. If this file has no client, that check does not take place.
        const std::optional<QString> priorClient =
            client ? std::optional<QString>(client->text(u"Oid"_s)) : std::nullopt;
        prior.emplace(co_await loadFile(request, *priorKey, priorClient, false));
        const std::optional<QDate> yearEnd = record.date(u"FinancialYearEndDate"_s);
        const std::optional<QDate> priorYearEnd = prior->record().date(u"FinancialYearEndDate"_s);
        // The prior year end must be strictly earlier: 2023-12-31 against 2024-12-31 passes, while
        // equal dates or a missing date on either side are refused.
        if (!yearEnd || !priorYearEnd || !(*priorYearEnd < *yearEnd))
            throw ApiException(WorkingPapersRepository::priorNotEarlierMessage());
    }
    co_return WorkingPaperFileBuilder::make(record, std::move(entryRows), std::move(itemRows),
                                            std::move(mappingRows), std::move(journalRows),
                                            std::move(lineRows), std::move(prior));
}

// Lists a client's annual files with the latest year end first. The key stands unquoted in the
// filter, so only the 8-4-4-4-12 form of hexadecimal digits gets through.
QCoro::Task<QList<WpRecord>> engagementRows(Request request, QString clientKey) {
    // Whole text only ("$" would let "...\n" and anything after it into the filter).
    static const QRegularExpression guid(
        u"\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"_s);
    if (!guid.match(clientKey).hasMatch())
        throw FormatError(u"Select an existing client."_s);
    QCoro::Task<QList<WpRecord>> rows =
        listRows(request, u"WorkingPapers"_s, u"Client/Oid eq "_s + clientKey,
                 u"Client,PriorYear,LeadSheet"_s, u"FinancialYearEndDate desc,Oid"_s);
    co_return co_await rows;
}

// Turns a stored failure into text by throwing it again and catching it by type. The two
// application exceptions come first because their own message is wanted rather than what(). An
// unknown type gives an empty text.
QString reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return error.message();
    } catch (const FormatError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return {};
    }
}

// Saves the classification and the workpaper link of one account in two requests. A mapping
// already in the file is patched, otherwise one is created, and the link follows once the
// mapping's key is known. A failure in between leaves the classification saved, which is why the
// second step has a message of its own.
QCoro::Task<> saveMappingRows(Request request, WorkingPaperFile file, qint64 entryKey,
                              qint64 classificationKey, std::optional<qint64> workpaperKey) {
    bool entryFound = false;
    for (const WpRecord& entry : file.entries())
        entryFound = entryFound || entry.key() == entryKey;
    // Choosing no workpaper is valid and counts as found from the start.
    bool workpaperFound = !workpaperKey;
    for (const WpRecord& item : file.items())
        workpaperFound = workpaperFound || item.key() == workpaperKey;
    if (!entryFound || !workpaperFound)
        throw FormatError(WorkingPapersRepository::mappingChoiceMessage());

    // Every link is made before anything is sent, so a bad key sends nothing.
    const QString classification = WorkingPapersRepository::bind(u"MappedAccounts"_s, classificationKey);
    // With no workpaper chosen, the second request sends null for the link.
    const QCborValue workpaper =
        workpaperKey ? QCborValue(WorkingPapersRepository::bind(u"LeadSheetItems"_s, *workpaperKey))
                     : QCborValue(nullptr);
    std::optional<qint64> existing;
    for (const WpRecord& mapping : file.mappings()) {
        // A mapping without an entry reference gives no key and so never equals entryKey. The
        // first match is used.
        if (mapping.refKey(u"TrialBalanceEntry"_s) == entryKey) {
            existing = mapping.key();
            break;
        }
    }

    qint64 mappingKey = 0;
    if (existing) {
        mappingKey = *existing;
        QCborMap body;
        body.insert(u"MappedAccount@odata.bind"_s, classification);
        co_await patchRow(request, u"Mapping"_s, mappingKey, body);
    } else {
        QCborMap body;
        // Only a new mapping names its file and its trial balance entry. A patch leaves both
        // alone, since they were the reason the mapping was matched.
        body.insert(u"WorkingPaper@odata.bind"_s,
                    WorkingPapersRepository::bind(u"WorkingPapers"_s, file.record().id()));
        body.insert(u"TrialBalanceEntry@odata.bind"_s,
                    WorkingPapersRepository::bind(u"TrialBalanceEntries"_s, entryKey));
        body.insert(u"MappedAccount@odata.bind"_s, classification);
        mappingKey = co_await createRow(request, u"Mapping"_s, body);
    }

    // Sent even when no workpaper is chosen, so that null goes over a link set earlier.
    QCborMap link;
    link.insert(u"LeadSheetItem@odata.bind"_s, workpaper);
    QCoro::Task<> second = patchRow(request, u"Mapping"_s, mappingKey, link);
    // settle turns a failure into a value, so it can be reported together with the fact that the
    // first step went through.
    Settled<void> outcome = co_await settle(std::move(second));
    if (outcome.failed())
        throw ApiException(WorkingPapersRepository::mappingLinkMessage() + reasonOf(outcome.error));
}

} // namespace

// The function is kept behind a shared pointer that the coroutines copy, so a request under way
// can outlast the repository.
WorkingPapersRepository::WorkingPapersRepository(RequestFunction request)
    : m_request(std::make_shared<const RequestFunction>(std::move(request))) {}

QString WorkingPapersRepository::invalidRequestMessage() {
    return u"Invalid working papers request."_s;
}
QString WorkingPapersRepository::selectRecordMessage() {
    return u"Select an existing record."_s;
}
QString WorkingPapersRepository::repeatedPageMessage() {
    return u"The server repeated a data page. Refresh before continuing."_s;
}
QString WorkingPapersRepository::invalidCollectionMessage() {
    return u"The server returned an invalid accounting collection."_s;
}
QString WorkingPapersRepository::missingKeyMessage() {
    return u"An accounting row is missing its key."_s;
}
QString WorkingPapersRepository::changedWhilePagingMessage() {
    return u"Accounting data changed while paging. Refresh this file."_s;
}
QString WorkingPapersRepository::invalidContinuationMessage() {
    return u"The server returned an invalid continuation."_s;
}
QString WorkingPapersRepository::incompleteMessage() {
    return u"The accounting collection is incomplete. Refresh this file."_s;
}
QString WorkingPapersRepository::missingRecordMessage() {
    return u"This accounting record is missing or inaccessible."_s;
}
QString WorkingPapersRepository::unconfirmedSaveMessage() {
    return u"The save was not confirmed. Reload this file before creating another record."_s;
}
QString WorkingPapersRepository::otherClientMessage() {
    return u"This annual file belongs to another client or is inaccessible."_s;
}
QString WorkingPapersRepository::invalidPriorLinkMessage() {
    return u"The prior-year link is invalid."_s;
}
QString WorkingPapersRepository::priorNotEarlierMessage() {
    return u"The prior-year file must be earlier than this financial year."_s;
}
QString WorkingPapersRepository::mappingChoiceMessage() {
    return u"Choose an account and workpaper from this annual file."_s;
}
// Ends with a space because saveMappingRows puts the reason right behind it.
QString WorkingPapersRepository::mappingLinkMessage() {
    return u"The classification was saved, but the workpaper link was not confirmed. Close this form and "
           u"refresh before continuing. "_s;
}

// Throws unless the path names a known entity set and the method suits it. GET may go to a
// collection or a record, POST only to a collection, PATCH and DELETE only to a record. PATCH on
// /api/odata/Mapping(12) passes; DELETE on /api/odata/Mapping does not, and neither does any
// method on Mapping(0) or Mapping(012), because a key starts with 1 to 9.
void WorkingPapersRepository::validateRequest(const QString& method, const QString& path) {
    // Whole text only: "$" would let a trailing line break through.
    static const QRegularExpression pattern(u"\\A/api/odata/([A-Za-z]+)(?:\\(([1-9][0-9]*)\\))?\\z"_s);
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch() || !wpEntitySets().contains(match.captured(1)))
        throw ApiException(invalidRequestMessage());
    const bool keyed = match.hasCaptured(2);
    const bool allowed = method == u"GET"_s || (method == u"POST"_s && !keyed) ||
                         ((method == u"PATCH"_s || method == u"DELETE"_s) && keyed);
    if (!allowed)
        throw ApiException(invalidRequestMessage());
}

// Builds a reference such as Mapping(12), used both as the end of a request path and as the value
// of an @odata.bind member. A key below 1 or an unknown set throws, so neither reaches a request.
QString WorkingPapersRepository::bind(const QString& entitySet, qint64 key) {
    if (key < 1 || !wpEntitySets().contains(entitySet))
        throw FormatError(selectRecordMessage());
    return entitySet + u'(' + QString::number(key) + u')';
}

// Not a coroutine itself: it copies the shared request pointer and returns the inner task, so no
// frame refers to this object. The wrappers below work the same way.
QCoro::Task<QList<WpRecord>> WorkingPapersRepository::list(QString entitySet, std::optional<QString> filter,
                                                           std::optional<QString> expand, QString order) {
    return listRows(m_request, std::move(entitySet), std::move(filter), std::move(expand), std::move(order));
}

QCoro::Task<WpRecord> WorkingPapersRepository::get(QString entitySet, qint64 key,
                                                   std::optional<QString> expand) {
    return getRow(m_request, std::move(entitySet), key, std::move(expand));
}

QCoro::Task<qint64> WorkingPapersRepository::create(QString entitySet, QCborMap body) {
    return createRow(m_request, std::move(entitySet), std::move(body));
}

QCoro::Task<> WorkingPapersRepository::patch(QString entitySet, qint64 key, QCborMap body) {
    return patchRow(m_request, std::move(entitySet), key, std::move(body));
}

QCoro::Task<> WorkingPapersRepository::remove(QString entitySet, qint64 key) {
    return removeRow(m_request, std::move(entitySet), key);
}

QCoro::Task<QList<WpRecord>> WorkingPapersRepository::engagements(QString clientKey) {
    return engagementRows(m_request, std::move(clientKey));
}

// A clientKey makes the load fail for a file of another client; without one any client's file is
// accepted. comparative asks for the prior year as well.
QCoro::Task<WorkingPaperFile> WorkingPapersRepository::load(qint64 fileKey, std::optional<QString> clientKey,
                                                            bool comparative) {
    return loadFile(m_request, fileKey, std::move(clientKey), comparative);
}

// For file 7 and item 3 the filter reads "Engagement/Oid eq 7 and Workpaper/Oid eq 3"; without an
// item it covers the whole file.
QCoro::Task<QList<WpRecord>> WorkingPapersRepository::issues(qint64 fileKey, std::optional<qint64> itemId) {
    QString filter = keyEquals(u"Engagement/Oid"_s, fileKey);
    if (itemId)
        filter += u" and "_s + keyEquals(u"Workpaper/Oid"_s, *itemId);
    return listRows(m_request, u"ReviewIssue"_s, filter, u"Workpaper"_s, u"RaisedOn,Oid"_s);
}

QCoro::Task<QList<WpRecord>> WorkingPapersRepository::procedures(qint64 itemKey) {
    return listRows(m_request, u"WorkpaperProcedure"_s, keyEquals(u"Workpaper/Oid"_s, itemKey), std::nullopt,
                    u"Oid"_s);
}

// Choices are checked against the file as passed in, and an existing mapping is looked for only
// there. Pass a freshly loaded file and load it again after saving: a mapping created since the
// load would not be found, and a second one would be created for the same entry.
QCoro::Task<> WorkingPapersRepository::saveMapping(WorkingPaperFile file, qint64 entryKey,
                                                   qint64 classificationKey,
                                                   std::optional<qint64> workpaperKey) {
    return saveMappingRows(m_request, std::move(file), entryKey, classificationKey, workpaperKey);
}

} // namespace app
