/*
 * Reads and writes practice records over OData on behalf of one session token. Reading goes from
 * fetch through the task fallback to fetchCollection, which walks the pages and gathers plain maps
 * that fetch then wraps as records. Writing goes from save through the bind helpers, which turn
 * embedded references into links, to a PATCH or POST; createEntity is the separate path for
 * callers that need the new id back. The requests share the client pointer and the token, and the
 * client is looked up again at each use because it can disappear while a coroutine waits. The
 * accounting gateway is built on first use and then kept.
 */
#include "data/practice/practice_repository.h"

#include <cmath>
#include <stdexcept>

#include <QCborArray>
#include <QRegularExpression>
#include <QSet>

#include "core/app_config.h"
#include "core/origin.h"
#include "data/practice/accounting_gateway.h"
#include "models/accounting/accounting_export_format.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Sent as $top with each page, and also the measure of a short page: when the service gives no
// count, fewer entries than this mean the end. Both uses must stay in step.
constexpr int pageSize = 50;

// The comma at the end here, and the one at the start of the comments text below, belong to the
// pieces. withTaskDetailsFallback cuts them out by exact match, and what remains must still be a
// well-formed $expand list.
const QString sourceEmailExpansion =
    u"SourceEmail($select=Oid,Subject,From,Date;$expand=Client($select=Oid,CompanyName)),"_s;
const QString commentsExpansion =
    u",Comments($select=Oid,Comments,CommentedOn;$expand=CommentedBy($select=Oid,UserName,FirstName,LastName);$orderby=CommentedOn,Oid)"_s;

// Replaces the value of an equal name in its place, or appends.
void putQuery(QueryItems& items, const QString& key, const QString& value) {
    // Keeps names unique as long as items are added through here, so a later put overrides an
    // earlier one. fetchCollection builds its precedence on that.
    for (auto& item : items) {
        if (item.first == key) {
            item.second = value;
            return;
        }
    }
    items.append({key, value});
}

// The parameters of an address's query, decoded ("+" is a space, as we write it).
QueryItems queryOf(const QUrl& address) {
    QueryItems items;
    // Splitting works on the encoded form, so an encoded "&" or "=" inside a value does not cut it
    // in two.
    const QString query = address.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        QString key = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // The plus signs go before percent-decoding, or a real plus would be lost: "a%2Bb+c" must
        // become "a+b c". A pair without "=" becomes a name with an empty value.
        key.replace(u'+', u' ');
        value.replace(u'+', u' ');
        putQuery(items, QUrl::fromPercentEncoding(key.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return items;
}

// Reads a count sent as an integer, a finite double or numeric text, so 120, 120.0 and " 120 " all
// give 120. Anything else gives no count, which makes paging fall back to its short-page test.
std::optional<qint64> countOf(const QCborValue& value) {
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Tells whether a failed creation may still have taken effect. No status, a 408 or a 5xx leaves
// that open, and an exception carrying a 2xx means the service accepted the request although its
// answer could not be used. A 400 or 409 counts as a plain refusal.
bool uncertainStatus(std::optional<int> status) {
    return !status || *status == 408 || (*status >= 200 && *status <= 299) || *status >= 500;
}

} // namespace

AccountingGateway::~AccountingGateway() = default;

// The client is not owned, only watched through a QPointer. An empty origin lookup is replaced by
// the configured one, so m_accountingOrigin can be called without a check; the factory may stay
// empty until accounting() needs it.
PracticeRepository::PracticeRepository(ApiClient& api, QString token,
                                       AccountingGateway::Factory accountingFactory,
                                       OriginLookup accountingOrigin)
    : m_api(&api)
    , m_token(std::move(token))
    , m_accountingFactory(std::move(accountingFactory))
    , m_accountingOrigin(accountingOrigin ? std::move(accountingOrigin)
                                          : OriginLookup(&AppConfig::accountingApiOrigin)) {}

PracticeRepository::~PracticeRepository() = default;

ApiClient& PracticeRepository::api() const {
    // The QPointer turns null when the client is destroyed, which can happen between two awaits.
    // Code that resumes must therefore call api() again instead of keeping a reference from before
    // the wait.
    if (!m_api)
        throw ApiException(ApiClient::connectionFailureMessage());
    return *m_api;
}

QString PracticeRepository::defaultInvalidCollectionMessage() {
    return u"The server returned an unexpected collection."_s;
}

QString PracticeRepository::uncertainCreationMessage() {
    return u"The server did not confirm whether this record was created. Close this form and refresh before continuing."_s;
}

// A slash is encoded too, so an id such as "a/b" becomes "a%2Fb" and stays one path segment.
QString PracticeRepository::encodeComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!'()*"));
}

QString PracticeRepository::collectionPath(const QString& entitySet) {
    return u"/api/odata/"_s + entitySet;
}

QString PracticeRepository::entityPath(const QString& entitySet, const QString& id) {
    return collectionPath(entitySet) + u'/' + encodeComponent(id);
}

// ---- Paging ------------------------------------------------------------------------------------

QCoro::Task<QList<QCborMap>> PracticeRepository::fetchCollection(QString entitySet, QueryItems query,
                                                                 CollectionOptions options) {
    // Every page reads the client and token again: the repository stays alive until the last.
    const auto keep = weak_from_this().lock();
    const QString invalidMessage = options.invalidCollectionMessage.isEmpty()
                                       ? defaultInvalidCollectionMessage()
                                       : options.invalidCollectionMessage;
    QList<QCborMap> result;
    // Counts the entries received so far, on top of the caller's starting point, and serves both
    // as the next $skip and for comparison with the service's total.
    qint64 offset = options.initialOffset;
    std::optional<QString> current = options.firstPage;
    QSet<QString> requested;

    while (true) {
        QueryItems pageQuery;
        std::optional<QUrl> handedOver;
        if (current) {
            handedOver = api().uri(*current);
        } else {
            pageQuery.append({u"$skip"_s, QString::number(offset)});
        }
        // Parameters are layered from weakest to strongest: the $count default, then those carried
        // by a page link, then the caller's query. $skip is set only when there is no link, since
        // a link brings its own position.
        putQuery(pageQuery, u"$count"_s, u"true"_s);
        if (handedOver) {
            for (const auto& [key, value] : queryOf(*handedOver))
                putQuery(pageQuery, key, value);
        }
        for (const auto& [key, value] : query)
            putQuery(pageQuery, key, value);
        // Whatever $top the link or the caller supplied is dropped, so the page size stays fixed
        // and the short-page test below holds.
        pageQuery.removeIf([](const auto& item) { return item.first == u"$top"_s; });
        pageQuery.append({u"$top"_s, QString::number(pageSize)});

        const QString pagePath = current ? *current : collectionPath(entitySet);
        // Throws "The API returned an invalid page address." when it leaves the origin.
        const QUrl address = api().uri(pagePath, pageQuery);
        const QString full = address.toString(QUrl::FullyEncoded);
        // A service that hands out a link already followed would otherwise keep this loop running
        // forever.
        if (requested.contains(full))
            throw ApiException(u"The server returned the same data page twice. Please refresh."_s);
        requested.insert(full);

        ApiRequest call{.method = u"GET"_s, .path = pagePath, .token = m_token, .query = pageQuery};
        const QCborValue answer = co_await api().request(std::move(call));

        QCborArray entries;
        // Two shapes are accepted: a bare array, which can carry neither link nor count, and an
        // object with the entries under "value".
        if (answer.isArray()) {
            entries = answer.toArray();
        } else if (answer.isMap() && answer.toMap().value(u"value"_s).isArray()) {
            entries = answer.toMap().value(u"value"_s).toArray();
        } else {
            throw ApiException(invalidMessage);
        }
        for (const QCborValue& entry : entries) {
            if (entry.isMap())
                result.append(entry.toMap());
        }
        // Counts entries that were not objects as well, because $skip counts positions on the
        // service. With 50 entries of which one is null, 49 are kept but the next page starts at
        // 50.
        offset += entries.size();

        QString nextLink;
        std::optional<qint64> count;
        if (answer.isMap()) {
            const QCborMap page = answer.toMap();
            const QCborValue next = page.value(u"@odata.nextLink"_s);
            if (!next.isNull() && !next.isUndefined())
                nextLink = jsonValueText(next);
            count = countOf(page.value(u"@odata.count"_s));
        }

        if (!nextLink.isEmpty()) {
            // A relative link is resolved against the page it came from. The origin is compared
            // before the link is followed because the next request carries the session token.
            const QUrl resolved = api().origin().resolved(address.resolved(QUrl(nextLink)));
            if (!resolved.isValid() || !sameOrigin(resolved, api().origin()))
                throw ApiException(ApiClient::invalidAddressMessage());
            current = resolved.toString(QUrl::FullyEncoded);
            continue;
        }
        // With a count of 120 the offset runs 50, 100, 120 and stops; a short page before that
        // does not end the fetch, since the service may cap its pages. Without a count, a full
        // page of 50 leads to one more request, which may come back empty.
        if (entries.isEmpty() || (count && offset >= *count) || (!count && entries.size() < pageSize))
            co_return result;
        // Without a link the next page is asked for by $skip from the collection itself, even if
        // earlier pages came through links.
        current.reset();
    }
}

// The second attempt runs the whole fetch anew, so pages read before the failure are not mixed
// with reduced ones. If it fails as well, its own exception reaches the caller.
QCoro::Task<QList<QCborMap>> PracticeRepository::withTaskDetailsFallback(RecordKind kind, ExpandFetch fetch) {
    const QString expand = expandFor(kind);
    std::optional<QString> reduced;
    try {
        co_return co_await fetch(expand);
    } catch (const ApiException& error) {
        const auto status = error.statusCode();
        // Only statuses that can come from the service choking on the expansions are retried. A
        // 401, 404 or a failure without a status is rethrown at once, as a smaller $expand would
        // not help.
        const bool retry = kind == RecordKind::task && status &&
                           (*status == 400 || (*status >= 200 && *status <= 299) || *status >= 500);
        if (!retry)
            throw;
        QString next = expand;
        const qsizetype a = next.indexOf(sourceEmailExpansion);
        if (a >= 0)
            next.remove(a, sourceEmailExpansion.size());
        const qsizetype b = next.indexOf(commentsExpansion);
        if (b >= 0)
            next.remove(b, commentsExpansion.size());
        // The text is carried out of the handler because C++ does not allow co_await inside a
        // catch block.
        reduced = next;
    }
    co_return co_await fetch(*reduced);
}

// ---- Records -----------------------------------------------------------------------------------

QString PracticeRepository::selectFor(RecordKind kind) {
    // A new kind needs its own case here and in expandFor; otherwise it falls through to an empty
    // list.
    switch (kind) {
    case RecordKind::client:
        return u"Oid,CompanyName,Email,PhoneNumber,Address,Code,CompanyRegistrationNumber,SalesTaxNumber,Status"_s;
    case RecordKind::work:
        return u"Oid,Title,Description,Status,StartDate,DueDate"_s;
    case RecordKind::task:
        return u"Oid,Position,Subject,Name,Description,Status,IsCompleted,Priority,DueDate,StartOn,EndOn,"
               u"AllDay,"
               u"EnableReminder,RemindBeforeDays,AllocatedHours,AllocatedBudget,Invoiced,IsRecurring,Pattern,"
               u"RecurrenceEndDate"_s;
    case RecordKind::invoice:
        return u"Oid,InvoiceNo,Description,Status,Date,DueDate,GrandTotal,DueAmount,ReceivedPayment,TotalAmount,TotalTax"_s;
    }
    return {};
}

// Nested $select lists keep the linked entities small. The task text must contain the two shared
// pieces word for word, or the fallback would find nothing to remove and repeat the same request.
QString PracticeRepository::expandFor(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"Currency($select=CurrencyName),Contacts($select=Name,Email)"_s;
    case RecordKind::work:
        return u"Client($select=Oid,CompanyName),Type($select=Oid,Name),Tasks($select=Oid,Status,IsCompleted)"_s;
    case RecordKind::task:
        return u"Work($select=Oid,Title;$expand=Client($select=Oid,CompanyName)),"_s + sourceEmailExpansion +
               u"AssignedTo($select=Oid,UserName,FirstName,LastName),TaskType($select=Oid,Name),"
               u"DependeeTask($select=Oid,Name,Subject)"_s +
               commentsExpansion;
    case RecordKind::invoice:
        return u"Client($select=Oid,CompanyName),Currency($select=CurrencyName),"
               u"Details($select=Oid,Amount,TaxAmount,Tax2Amount,TotalAmount;$expand=Task($select=Oid),"
               u"Tax($select=Oid,SalesTaxName,Percent,Tax2Percent,Inactive))"_s;
    }
    return {};
}

QCoro::Task<QList<PracticeRecord>> PracticeRepository::fetch(RecordKind kind) {
    // The fallback's fetch function reaches this repository after the first attempt.
    const auto keep = weak_from_this().lock();
    QList<QCborMap> objects;
    try {
        // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
        ExpandFetch fetchPages = [this, kind](QString expand) {
            // The kind's label doubles as the entity set name. Ordering by Oid gives $skip paging
            // a stable sequence; without it a record could turn up on two pages or on none.
            return fetchCollection(
                label(kind),
                {{u"$select"_s, selectFor(kind)}, {u"$expand"_s, expand}, {u"$orderby"_s, u"Oid"_s}});
        };
        objects = co_await withTaskDetailsFallback(kind, std::move(fetchPages));
    } catch (const ApiException& error) {
        // The status is passed on with the new message so that callers can still recognise a 401.
        throw ApiException(u"Unable to load "_s + pluralLabel(kind).toLower() + u". "_s + error.message(),
                           error.statusCode());
    }
    QList<PracticeRecord> records;
    records.reserve(objects.size());
    for (QCborMap& object : objects)
        records.append(PracticeRecord(kind, std::move(object)));
    co_return records;
}

void PracticeRepository::bindReference(QCborMap& body, const QString& property,
                                       const QString& entitySet) const {
    if (!body.contains(property))
        return;
    QCborValue value = body.value(property);
    if (value.isMap())
        value = value.toMap().value(u"Oid"_s);
    // An object without an "Oid" also lands here, so it clears the reference just as an explicit
    // null does.
    const bool clears = value.isNull() || value.isUndefined();
    QString link;
    if (!clears) {
        const QUrl address =
            api().uri(u"/api/odata/"_s + entitySet + u'(' + encodeComponent(jsonValueText(value)) + u')');
        if (!sameOrigin(address, api().origin()))
            throw ApiException(ApiClient::invalidAddressMessage());
        link = address.toString(QUrl::FullyEncoded);
    }
    // The key itself changes, and inserting the new one into the old map would put it at the end,
    // so the map is rebuilt to keep the order.
    QCborMap rebuilt;
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        if (it.key().toString() == property) {
            if (clears)
                rebuilt.insert(property, QCborValue(nullptr));
            else
                rebuilt.insert(property + u"@odata.bind"_s, link);
        } else {
            rebuilt.insert(it.key(), it.value());
        }
    }
    body = rebuilt;
}

void PracticeRepository::bindWorkReferences(const QString& entitySet, QCborMap& body) const {
    // Pairs each reference property with the set it points to. The two can differ: "Type" means
    // WorkType on a work but TaskType on a task template. A set not listed here leaves the body
    // unchanged.
    static const QList<std::pair<QString, QList<std::pair<QString, QString>>>> table{
        {u"Work"_s, {{u"Client"_s, u"Client"_s}, {u"Type"_s, u"WorkType"_s}}},
        {u"WorkTemplate"_s, {{u"Type"_s, u"WorkType"_s}}},
        {u"TaskTemplate"_s,
         {{u"Template"_s, u"WorkTemplate"_s},
          {u"Type"_s, u"TaskType"_s},
          {u"DependeeTask"_s, u"TaskTemplate"_s}}},
        {u"Task"_s,
         {{u"Work"_s, u"Work"_s},
          {u"AssignedTo"_s, u"ApplicationUser"_s},
          {u"TaskType"_s, u"TaskType"_s},
          {u"DependeeTask"_s, u"Task"_s}}},
    };
    for (const auto& [set, bindings] : table) {
        if (set != entitySet)
            continue;
        for (const auto& [property, target] : bindings)
            bindReference(body, property, target);
    }
}

QCoro::Task<> PracticeRepository::save(RecordKind kind, QCborMap values, std::optional<QString> id) {
    const QString entitySet = label(kind);
    QCborMap body = values;
    bindWorkReferences(entitySet, body);
    // Invoices are not in the binding table because their references also sit inside each line,
    // which bindWorkReferences does not enter. A malformed line throws before anything is sent.
    if (kind == RecordKind::invoice) {
        bindReference(body, u"Client"_s, u"Client"_s);
        const QCborValue details = body.value(u"Details"_s);
        if (details.isArray()) {
            QCborArray lines;
            for (const QCborValue& entry : details.toArray()) {
                if (!entry.isMap())
                    throw FormatError(u"Each invoice line must be an object."_s);
                QCborMap line = entry.toMap();
                bindReference(line, u"Task"_s, u"Task"_s);
                bindReference(line, u"Tax"_s, u"SalesTax"_s);
                lines.append(line);
            }
            body.insert(u"Details"_s, lines);
        }
    }
    co_await writeEntity(entitySet, id, body);
}

QCoro::Task<> PracticeRepository::writeEntity(QString entitySet, std::optional<QString> id, QCborMap body) {
    // The choice depends on the optional being set, not on its text, so callers must pass no id at
    // all to create. Failures pass through as they are, without the uncertainty handling of
    // createEntity.
    ApiRequest request{.method = id ? u"PATCH"_s : u"POST"_s,
                       .path = id ? entityPath(entitySet, *id) : collectionPath(entitySet),
                       .body = QCborValue(body),
                       .token = m_token,
                       .binary = true};
    co_await api().requestWithResponse(std::move(request));
}

// No result means the id could not be read, not that the creation failed. A blank "Oid" in the
// body counts as missing and the headers are tried next.
std::optional<QString> PracticeRepository::createdId(const QString& entitySet,
                                                     const ApiResponse& response) const {
    if (response.body.isMap()) {
        const QCborValue oid = response.body.toMap().value(u"Oid"_s);
        if (!oid.isNull() && !oid.isUndefined()) {
            const QString text = jsonValueText(oid);
            if (!text.trimmed().isEmpty())
                return text;
        }
    }
    std::optional<QString> header = response.header(u"odata-entityid"_s);
    if (!header)
        header = response.header(u"location"_s);
    if (!header)
        return std::nullopt;
    // The header may hold a relative path, so it is resolved against the service's origin; an
    // address elsewhere is not taken as naming this entity.
    const QUrl address = api().origin().resolved(QUrl(header->trimmed()));
    if (!address.isValid() || address.authority().isEmpty() || !sameOrigin(address, api().origin()))
        return std::nullopt;
    // Matches the whole decoded path in either key style, so "/api/odata/Work(7)",
    // "/api/odata/Work('7')" and "/api/odata/Work/7" all give 7. The path of a different entity
    // set gives no id.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"/api/odata/"_s + QRegularExpression::escape(entitySet) + u"(?:\\(([^)]+)\\)|/([^/]+))/?"_s));
    const QRegularExpressionMatch match = pattern.match(address.path(QUrl::FullyDecoded));
    if (!match.hasMatch())
        return std::nullopt;
    QString captured = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    captured.remove(u'\'');
    if (captured.isEmpty())
        return std::nullopt;
    return captured;
}

QCoro::Task<std::optional<QString>>
PracticeRepository::createEntity(QString entitySet, QCborMap body,
                                 std::function<void()> onUncertainCreation) {
    const auto keep = weak_from_this().lock();
    std::optional<ApiResponse> response;
    std::optional<int> uncertain;
    bool isUncertain = false;
    try {
        ApiRequest call3{.method = u"POST"_s,
                         .path = collectionPath(entitySet),
                         .body = QCborValue(body),
                         .token = m_token,
                         .preferRepresentation = true};
        response = co_await api().requestWithResponse(std::move(call3));
    } catch (const ApiException& error) {
        // A clear refusal reaches the caller unchanged, so the form can be corrected and sent
        // again.
        if (!uncertainStatus(error.statusCode()))
            throw;
        isUncertain = true;
        uncertain = error.statusCode();
    }
    if (isUncertain) {
        // The callback runs before the exception leaves, so the caller can block a second attempt
        // that might create a duplicate. The original status, if there was one, goes along with
        // the new text.
        if (onUncertainCreation)
            onUncertainCreation();
        throw ApiException(uncertainCreationMessage(), uncertain);
    }
    co_return createdId(entitySet, *response);
}

// ---- Accounting links --------------------------------------------------------------------------

QCoro::Task<QByteArray> PracticeRepository::invoiceReport(QString invoiceId, AccountingExportFormat format) {
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(u"[+-]?[0-9]+"_s));
    bool ok = false;
    // The id becomes part of a filter expression, so only a whole number of 1 or more is let
    // through, and the parsed value is written, not the text: "+007" gives "[Oid] = 7". "12a",
    // "0", "-3" and numbers too large for 64 bits are refused before any request.
    const qint64 number = integer.match(invoiceId).hasMatch() ? invoiceId.toLongLong(&ok) : 0;
    if (!ok || number < 1)
        throw ApiException(u"Choose a saved invoice to view its report."_s);
    const QString path = u"/api/Report/DownloadByName("_s + encodeComponent(u"Invoice Report"_s) + u")"_s;
    QueryItems query;
    query.append({u"fileType"_s, fileType(format)});
    query.append({u"criteria"_s, u"[Oid] = "_s + QString::number(number)});
    ApiRequest call4{
        .path = path, .token = m_token, .query = query, .accept = mediaType(format), .binary = true};
    const QCborValue answer = co_await api().request(std::move(call4));
    // An answer that is not bytes is passed on as empty bytes, leaving the verdict to
    // validateReportExport; the bytes are returned only if it does not throw.
    const QByteArray bytes = answer.isByteArray() ? answer.toByteArray() : QByteArray();
    validateReportExport(bytes, format);
    co_return bytes;
}

QCoro::Task<QUrl> PracticeRepository::accountingPortal(QString clientId) {
    ApiRequest call5{.path = u"/api/Client/"_s + encodeComponent(clientId) + u"/AccountingPortal"_s,
                     .token = m_token};
    const QCborValue answer = co_await api().request(std::move(call5));
    const QCborValue url = answer.isMap() ? answer.toMap().value(u"url"_s) : QCborValue();
    if (url.isString()) {
        const QUrl address(url.toString().trimmed(), QUrl::StrictMode);
        // The link must be https, name a host and carry no user name or password, since text
        // before the host can make an address look like another site. Whatever fails here, or is
        // not text at all, ends in the same message below.
        if (address.isValid() && address.scheme() == u"https"_s && !address.host().isEmpty() &&
            address.userInfo().isEmpty())
            co_return address;
    }
    throw ApiException(u"The server did not return a valid accounting link. Please try again."_s);
}

// The answer's content is ignored; a failure shows only as an exception from the request.
QCoro::Task<> PracticeRepository::registerQuorvane(QString clientId, QCborMap registration) {
    ApiRequest call6{.method = u"POST"_s,
                     .path = u"/api/Client/"_s + encodeComponent(clientId) + u"/RegisterQuorvane"_s,
                     .body = QCborValue(registration),
                     .token = m_token,
                     .binary = true};
    co_await api().requestWithResponse(std::move(call6));
}

AccountingGateway& PracticeRepository::accounting() {
    if (m_accounting)
        return *m_accounting;
    // Tested on every first use: a failure is not remembered, so the next use tests again.
    const QUrl origin = m_accountingOrigin();
    // A missing factory is a setup mistake, so it is not an ApiException and handlers for service
    // failures do not catch it. The origin is looked up first, so its error wins when both are
    // wrong.
    if (!m_accountingFactory)
        throw std::logic_error("No accounting gateway has been registered.");
    // The gateway gets a client of its own for the accounting origin, besides the practice client
    // and the token. The member is set only once the factory has returned, so an exception leaves
    // the next call free to try again.
    m_accounting = m_accountingFactory(std::make_unique<ApiClient>(origin), api(), m_token);
    return *m_accounting;
}

void PracticeRepository::dispose() {
    // Does not create a gateway merely to dispose of it. The object is kept afterwards, so
    // references handed out by accounting() still point to it and hasAccounting() stays true.
    if (m_accounting)
        m_accounting->dispose();
}

} // namespace app
