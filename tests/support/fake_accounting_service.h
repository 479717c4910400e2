#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include "support/fake_service.h"

namespace testing {

// The accounting service over loopback HTTP, answering from its own data: tenant lookup,
// API-key authentication issuing three-part tokens, and, only with a bearer token it issued and
// has not revoked (401 otherwise), accounts and ledger pages, sales taxes, reports, the trial
// balance and the tax slip routes. Queued answers on `http` come first, for faults of one request.
class FakeAccountingService {
public:
    FakeAccountingService();

    QUrl origin() const { return http.origin(); }

    // ---- Tenants and authentication --------------------------------------------------------

    // The answer of a tenant lookup by the registered company name; unknown names answer 404.
    // A value given as text is answered as a JSON string.
    QHash<QString, QCborValue> tenants;
    // Accepted API keys and the TenantId each must come with (empty: none may be sent).
    QHash<QString, QString> apiKeys;
    // Seconds from `now()` to the "exp" of the tokens issued.
    qint64 tokenLifetime = 3600;
    std::function<QDateTime()> now = [] {
        return QDateTime::currentDateTimeUtc();
    };
    // Issued, in order.
    QStringList tokens;
    // Tokens issued so far are refused from now on.
    void revokeTokens() { m_valid.clear(); }
    // A token with this payload "exp" (a value of any JSON kind), as the service issues them.
    static QString token(const QCborValue& exp, int serial = 0);

    // ---- Books ---------------------------------------------------------------------------

    // Accounts 1..accounts, each with an opening row and rowsPerAccount rows, 200 rows a page.
    struct LedgerScenario {
        int accounts = 2;
        int rowsPerAccount = 3;
        // Faults of one page: another account, every row under one key, one row more in the
        // totals, no rows, the index of another page, the other sales tax flag. missingRows
        // counts one row more on every page than the service sends.
        enum class Fault {
            none,
            otherAccount,
            repeatedKeys,
            changedTotals,
            emptyPage,
            otherPageIndex,
            otherSalesTax,
            missingRows
        };
        Fault fault = Fault::none;
        // The page the fault appears on (of any account).
        qint64 faultPage = 0;
        // Answered "Inactive": true.
        QSet<qint64> inactive;
        // How long each page waits before it is answered (none when unset).
        std::function<std::chrono::milliseconds(qint64 account, qint64 pageIndex)> delay;
    };
    LedgerScenario ledger;
    QCborMap account(qint64 oid) const;

    // Active and inactive taxes; answered as one bare list, or as OData pages of pageSize with a
    // count and, with nextLinks, "@odata.nextLink" instead of $skip paging.
    QList<QCborMap> salesTaxes;
    enum class SalesTaxAnswer { list, odata, nextLinks };
    SalesTaxAnswer salesTaxAnswer = SalesTaxAnswer::list;
    int salesTaxPageSize = 50;

    // A real one-page PDF, a CSV text and bytes with the XLS signature, by the Accept asked for.
    static QByteArray pdf();
    static QByteArray csv();
    static QByteArray xls();
    // A real PDF of A4 pages, each with a title line, text and ruled lines like a ledger report;
    // the first page also has a black square of 100 points whose top left corner is at `mark`
    // (points from the page's top left).
    static QByteArray pdfOfPages(int pages, QPointF mark = QPointF(60, 60));
    // A report download's answer for the format its Accept asks, PDF when none.
    static FakeAnswer reportFile(const RecordedRequest& request, const QByteArray& pdf);

    // The PDF the reports answer with, and how long a report download waits (none when unset).
    QByteArray reportPdf = pdf();
    std::function<std::chrono::milliseconds(const RecordedRequest& request)> reportDelay;

    QCborValue trialBalance;

    // ---- Tax slips -----------------------------------------------------------------------

    // The answers of the JSON routes, as the service writes them (some keys in PascalCase). A
    // prepare answer per slip type; a type without one answers a draft without recipients.
    QCborValue slipSetup;
    QCborValue slipAccounts;
    QCborValue slipJournals;
    QCborValue slipContacts;
    QHash<QString, QCborValue> slipPrepared;
    QCborValue slipValidation;

    QByteArray zip = QByteArray("PK\x03\x04 slips");
    // Sent with every generated file when not empty.
    QByteArray contentDisposition;

    FakeService http;

private:
    bool authorized(const RecordedRequest& request) const;
    FakeAnswer authenticate(const RecordedRequest& request);
    FakeAnswer ledgerPage(const RecordedRequest& request) const;
    FakeAnswer salesTaxPage(const RecordedRequest& request) const;
    FakeAnswer report(const RecordedRequest& request) const;
    FakeAnswer slipFile(const RecordedRequest& request, const QByteArray& bytes,
                        const QByteArray& type) const;
    // Only with a valid bearer token.
    void route(const QByteArray& method, const QString& path,
               std::function<FakeAnswer(const RecordedRequest&)> handler);

    QSet<QString> m_valid;
};

// A query's parameters, decoded.
QHash<QString, QString> queryParameters(const RecordedRequest& request);

} // namespace testing
