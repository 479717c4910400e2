// The gateway's operations on a client's books: each checks the answer's shape before anything is
// returned and replaces a malformed answer by a message of its own.

#include <algorithm>

#include <QCborArray>
#include <QCborMap>
#include <QSet>
#include <QUrl>

#include "core/safe_file_name.h"
#include "data/accounting/accounting_files.h"
#include "data/accounting/client_accounting_repository.h"
#include "data/accounting/client_accounting_state.h"
#include "data/accounting/tax_slips_repository.h"
#include "data/practice/practice_repository.h"
#include "models/accounting/accounting_api_exception.h"
#include "models/accounting/accounting_fields.h"

using namespace Qt::StringLiterals;

namespace app {

using namespace accounting_gateway;

namespace {

const QString json = u"application/json"_s;

// A missing key reads as undefined and an explicit null as null; both count as no value.
bool absent(const QCborValue& value) {
    return value.isUndefined() || value.isNull();
}

// -1 is also what QUrl::port gives without a default, so two addresses of another scheme without
// ports still compare equal.
int defaultPort(const QString& scheme) {
    return scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QString scheme = a.scheme().toLower();
    // The scheme of `a` supplies the default for both ports, which holds because the schemes have
    // just been found equal.
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

[[noreturn]] void invalidPageAddress() {
    throw ApiException(ApiClient::invalidAddressMessage());
}

// Puts the parameter in place of one of the same name, or appends it.
void put(QueryItems& query, const QString& name, const QString& value) {
    // Replacing in place keeps the order of the parameters, so asking for the same page again
    // gives the same address text, which salesTaxes relies on to notice a repeat.
    for (auto& item : query) {
        if (item.first == name) {
            item.second = value;
            return;
        }
    }
    query.append({name, value});
}

// The parameters of a page address, decoded ("+" is a blank, as the client writes it).
QueryItems queryOf(const QUrl& address) {
    QueryItems items;
    // Split while still encoded, so an encoded "&" or "=" inside a value is not taken for a
    // separator: "$filter=a%26b" is one parameter with the value "a&b".
    for (const QString& pair : address.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        QString name = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // Before the percent decoding, so that an encoded plus, "%2B", stays a plus.
        name.replace(u'+', u' ');
        value.replace(u'+', u' ');
        put(items, QUrl::fromPercentEncoding(name.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return items;
}

// The parameters are taken by value because the coroutine goes on after its caller's expression
// has ended; a reference could dangle across the await.
QCoro::Task<QList<LedgerAccount>> accountsOf(StatePtr state, QString clientId) {
    const QCborValue answer =
        co_await get(state, clientId, u"/api/GeneralLedger/Accounts"_s, std::nullopt, json);
    QList<LedgerAccount> accounts;
    // The empty FormatErrors serve to reach the handler below, which gives them and those of
    // fromJson the same message. One bad row fails the whole list.
    try {
        if (!answer.isArray())
            throw FormatError({});
        for (const QCborValue& item : answer.toArray()) {
            if (!item.isMap())
                throw FormatError({});
            accounts.append(LedgerAccount::fromJson(item.toMap()));
        }
    } catch (const FormatError&) {
        throw AccountingApiException(u"Quorvane returned an invalid account list. Please try again."_s);
    }
    co_return accounts;
}

// The year the draft covers, for the fallback file name.
std::optional<QString> draftYear(const std::optional<QCborValue>& body) {
    // The first place with a value wins: taxYear, year, the employer's year, then periodEnding up
    // to its first "-", so "2024-12-31" gives "2024".
    if (!body || !body->isMap())
        return std::nullopt;
    const QCborMap map = body->toMap();
    for (const QString& key : {u"taxYear"_s, u"year"_s}) {
        if (!absent(map.value(key)))
            return accounting_fields::text(map.value(key));
    }
    const QCborValue employer = map.value(u"employer"_s);
    if (employer.isMap() && !absent(employer.toMap().value(u"year"_s)))
        return accounting_fields::text(employer.toMap().value(u"year"_s));
    if (!absent(map.value(u"periodEnding"_s)))
        return accounting_fields::text(map.value(u"periodEnding"_s)).section(u'-', 0, 0);
    return std::nullopt;
}

} // namespace

QCoro::Task<QList<LedgerAccount>> ClientAccountingRepository::accounts(QString clientId) {
    return accountsOf(m_state, std::move(clientId));
}

QCoro::Task<LedgerPage> ClientAccountingRepository::ledger(QString clientId, LedgerQuery query) {
    // A copy of the shared pointer keeps the state alive across the awaits, even when the
    // repository is destroyed meanwhile.
    const StatePtr state = m_state;
    // Its refusals reach the caller as they are, before anything is sent.
    const QueryItems parameters = query.parameters();
    const QCborValue answer = co_await get(state, clientId, u"/api/GeneralLedger"_s, parameters, json);
    const QString invalid = u"Quorvane returned an invalid ledger. Please try again."_s;
    if (!answer.isMap())
        throw AccountingApiException(invalid);
    LedgerPage page;
    try {
        page = LedgerPage::fromJson(answer.toMap());
    } catch (const FormatError&) {
        throw AccountingApiException(invalid);
    }
    // The page must belong to the account asked for and be consistent in itself. The index counts
    // from 0, so index 3 of 3 pages is refused, and a page count of 0 is refused as well.
    if (page.account.oid != query.accountOid || page.pageCount <= 0 || page.pageIndex < 0 ||
        page.pageIndex >= page.pageCount || page.pageSize <= 0 || page.pageSize > 200)
        throw AccountingApiException(invalid);
    co_return page;
}

// Reads the list page by page, following the service's next link when there is one and otherwise
// moving on with $skip. Two guards keep a service that repeats itself from causing an endless
// loop: `asked` holds the addresses already requested, and `seen` holds the Oids already met. An
// error on any page fails the whole call, so no partial list is returned.
QCoro::Task<QList<AccountingSalesTax>> ClientAccountingRepository::salesTaxes(QString clientId) {
    const StatePtr state = m_state;
    const QString invalid = u"Quorvane returned an invalid sales tax list."_s;
    QList<AccountingSalesTax> kept;
    QSet<qint64> seen;
    QSet<QString> asked;
    qint64 itemsRead = 0;
    std::optional<QUrl> next;
    for (;;) {
        const QString path = next ? next->toString(QUrl::FullyEncoded) : u"/api/odata/SalesTax"_s;
        // The defaults come first and the link's parameters replace those of the same name, so a
        // link that carries nothing but a position still filters and sorts.
        QueryItems query{{u"$filter"_s, u"Inactive eq false"_s},
                         {u"$select"_s, u"Oid,SalesTaxName,Inactive"_s},
                         {u"$orderby"_s, u"Oid"_s}};
        if (!next) {
            // Counts the rows received, not the taxes kept, because the service skips rows: after
            // a first page of 50 this is 50, even if some were dropped here.
            put(query, u"$skip"_s, QString::number(itemsRead));
        } else {
            for (const auto& [name, value] : queryOf(*next))
                put(query, name, value);
        }
        // Set last, whatever the link says, because the end test below takes a page of fewer than
        // 50 rows for the last one.
        query.removeIf([](const auto& item) { return item.first == u"$top"_s; });
        query.append({u"$top"_s, u"50"_s});

        // Off the origin: a plain ApiException, as the client raises it.
        const QUrl address = state->accounting->uri(path, query);
        const QString full = address.toString(QUrl::FullyEncoded);
        if (asked.contains(full))
            throw AccountingApiException(u"Quorvane repeated a sales tax page. Please try again."_s);
        asked.insert(full);

        const QCborValue answer =
            co_await get(state, clientId, path, query, u"application/json;odata.streaming=false"_s);
        // The list may come bare or wrapped under "value"; a count or a next link can be read from
        // the wrapped form alone.
        const QCborValue items = answer.isMap() ? answer.toMap().value(u"value"_s) : answer;
        if (!items.isArray())
            throw AccountingApiException(u"Unable to load Quorvane sales taxes."_s);
        const QCborArray list = items.toArray();
        try {
            bool anyNew = false;
            for (const QCborValue& item : list) {
                if (!item.isMap())
                    throw FormatError({});
                const QCborMap map = item.toMap();
                const qint64 oid = accounting_fields::whole(map, u"Oid"_s);
                const QString name = accounting_fields::text(map, u"SalesTaxName"_s);
                // Noted before inactive rows are dropped, so a page made up of new inactive taxes
                // still counts as progress.
                if (!seen.contains(oid)) {
                    anyNew = true;
                    seen.insert(oid);
                }
                // The filter already asks for active taxes; this check also covers a service that
                // does not apply it, with either spelling of the key.
                QCborValue inactive = map.value(u"Inactive"_s);
                if (inactive.isUndefined())
                    inactive = map.value(u"inactive"_s);
                if (inactive.isTrue())
                    continue;
                // A tax met again takes the later name and keeps its place, so the result holds
                // one entry per Oid.
                const auto earlier =
                    std::find_if(kept.begin(), kept.end(),
                                 [oid](const AccountingSalesTax& tax) { return tax.oid == oid; });
                if (earlier != kept.end())
                    earlier->salesTaxName = name;
                else
                    kept.append(AccountingSalesTax{oid, name});
            }
            // A page with nothing new means the paging does not advance, for example when $skip is
            // ignored. The address check cannot notice that, since $skip grows with each request.
            // An empty page is no error but the end.
            if (!list.isEmpty() && !anyNew)
                throw FormatError({});
        } catch (const FormatError&) {
            throw AccountingApiException(invalid);
        }
        itemsRead += list.size();

        std::optional<qint64> count;
        QString nextLink;
        if (answer.isMap()) {
            const QCborMap map = answer.toMap();
            bool ok = false;
            // A missing or unreadable count leaves `count` empty, and the end is then judged by
            // the length of the page.
            const qint64 total = accounting_fields::text(map.value(u"@odata.count"_s)).toLongLong(&ok);
            if (ok)
                count = total;
            if (map.contains(u"@odata.nextLink"_s))
                nextLink = accounting_fields::text(map.value(u"@odata.nextLink"_s));
        }
        if (!nextLink.isEmpty()) {
            // Relative to the page just read, and never off the accounting origin.
            const QUrl link = address.resolved(QUrl(nextLink));
            // Checked before the link is followed, because the next request carries the client's
            // token.
            if (!link.isValid() ||
                !sameOrigin(state->accounting->origin().resolved(link), state->accounting->origin()))
                invalidPageAddress();
            next = link;
            continue;
        }
        // With a count of 120, the third page brings itemsRead to 120 and ends the loop. Without a
        // count, a page of 50 rows leads to another request and one of 49 ends it.
        if (list.isEmpty() || (count && itemsRead >= *count) || (!count && list.size() < 50))
            break;
        next.reset();
    }
    // Case does not matter for the order, and the stable sort leaves taxes of equal name in the
    // order they were read.
    std::stable_sort(kept.begin(), kept.end(), [](const AccountingSalesTax& a, const AccountingSalesTax& b) {
        return a.salesTaxName.toLower() < b.salesTaxName.toLower();
    });
    co_return kept;
}

QCoro::Task<QByteArray> ClientAccountingRepository::report(QString clientId, AccountingReport report,
                                                           QDate endDate, QDate startDate,
                                                           std::optional<qint64> salesTaxOid,
                                                           AccountingExportFormat format) {
    const StatePtr state = m_state;
    const QueryItems query = parameters(report, endDate, salesTaxOid, startDate, format);
    // Blanks and other reserved characters encoded, the parentheses not.
    const QString path =
        u"/api/Reports/DownloadByName("_s + PracticeRepository::encodeComponent(title(report)) + u')';
    const QCborValue answer = co_await get(state, clientId, path, query, mediaType(format), true);
    // An answer that is not bytes goes to the validation as empty content.
    const QByteArray bytes = answer.isByteArray() ? answer.toByteArray() : QByteArray();
    // The validator's own wording is dropped for one that names the format the user chose.
    try {
        validateReportExport(bytes, format);
    } catch (const ApiException&) {
        throw AccountingApiException(u"Quorvane did not return a valid "_s + label(format) +
                                     u". Please try again."_s);
    }
    co_return bytes;
}

QCoro::Task<TrialBalanceDraft> ClientAccountingRepository::trialBalance(QString clientId, QDate date) {
    const StatePtr state = m_state;
    const QueryItems query{{u"date"_s, accountingDate(date)}};
    const QCborValue answer = co_await get(state, clientId, u"/api/TrialBalance"_s, query, json);
    // Asked for once the balance has arrived. Both go through get, so each request has its own
    // retry after a 401, and the draft is built when both are there.
    const QList<LedgerAccount> accounts = co_await accountsOf(state, clientId);
    try {
        co_return TrialBalanceDraft::fromJson(answer, date, accounts);
    } catch (const FormatError& error) {
        // The draft's own explanation reaches the caller here, where the account list and the
        // ledger use a fixed message.
        throw AccountingApiException(error.message());
    }
}

// Makes one tax slip call and gives back either its JSON or a checked, named file. It repeats the
// retry loop of get instead of calling it, because get returns the body alone and the file name
// comes from a response header.
QCoro::Task<QCborValue> ClientAccountingRepository::taxSlipsRequest(QString clientId, QString method,
                                                                    QString path, bool binary,
                                                                    std::optional<QCborValue> body,
                                                                    std::optional<QueryItems> query) {
    const StatePtr state = m_state;
    // Runs before a session is asked for, so a call it throws on sends nothing.
    TaxSlipsRepository::validateRequest(method, path, binary);
    // The path alone decides the kind, which then sets the accepted content type, the check of the
    // bytes and the extension of the fallback name.
    const QString kind = path.endsWith(u"/GenerateXml"_s)         ? u"xml"_s
                         : path == u"/api/TaxSlips/T5/Generate"_s ? u"pdf"_s
                                                                  : u"zip"_s;
    const QString contentType = u"application/"_s + kind;
    for (int attempt = 0;; ++attempt) {
        const Session current = co_await session(state, clientId);
        std::optional<ApiException> failure;
        try {
            // dispose may have run during the await. The state outlives it, so the flag is looked
            // at again after each await in this block.
            throwIfClosed(*state);
            ApiRequest call{.method = method,
                            .path = path,
                            .body = body,
                            .token = current.token,
                            .query = query,
                            .accept = binary ? contentType : json,
                            .binary = binary};
            const ApiResponse response = co_await state->accounting->requestWithResponse(std::move(call));
            throwIfClosed(*state);
            if (!binary)
                // Nothing (an empty answer) travels as null: it may cross windows.
                co_return response.body.isUndefined() ? QCborValue(nullptr) : response.body;
            const QByteArray bytes = response.body.isByteArray() ? response.body.toByteArray() : QByteArray();
            validateTaxSlipDownload(bytes, kind);
            const std::optional<QString> year = draftYear(body);
            // The fourth section of the path names the slip: "/api/TaxSlips/T5/Generate" with the
            // year 2024 gives "T5_2024.pdf", and without a year "T5.pdf".
            const QString fallback =
                safeFileName(path.section(u'/', 3, 3) +
                             (year && !year->isEmpty() ? u'_' + *year : QString()) + u'.' + kind);
            const QString filename = taxSlipFilename(response.header(u"content-disposition"_s), fallback);
            co_return TaxSlipDownload{bytes, filename, contentType}.toJson();
        } catch (const ApiException& error) {
            failure = error;
        }
        // A first 401 leads to one more attempt with a new session; a second one, or any other
        // status, goes to the caller.
        if (failure->statusCode() != 401 || attempt > 0)
            throwMapped(*failure);
        state->forget(clientId);
    }
}

} // namespace app
