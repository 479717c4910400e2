/*
 * Answers the accounting routes from public fields that a test fills in. The constructor registers
 * the handlers once, and they read those fields when a request arrives, so a change made later
 * shows in the next answer. A caller authenticates first, which records the new token as valid;
 * the routes added through route() then look for that token before their own handler runs. Ledger
 * and sales tax pages are computed from the query and the scenario, and the other answers are
 * stored values or small generated files.
 */
#include "support/fake_accounting_service.h"

#include <QBuffer>
#include <QCborArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

#include "core/api_exception.h"
#include "core/json_text.h"

using namespace Qt::StringLiterals;

namespace testing {

namespace {

FakeAnswer jsonAnswer(const QCborValue& value, int status = 200) {
    return FakeAnswer::json(status, app::json_text::write(value));
}

QCborValue bodyOf(const RecordedRequest& request) {
    // A body that is not JSON becomes an undefined value instead of an exception inside the
    // handler. The tenant lookup then answers 404, because undefined is not a string.
    try {
        return app::json_text::parse(QString::fromUtf8(request.body));
    } catch (const app::FormatError&) {
        return {};
    }
}

} // namespace

QHash<QString, QString> queryParameters(const RecordedRequest& request) {
    QHash<QString, QString> parameters;
    for (const QByteArray& pair : request.query.split('&')) {
        if (pair.isEmpty())
            continue;
        // A pair without '=' is kept as a name with an empty value. A name that occurs twice keeps
        // its last value, since insert replaces.
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs become spaces before percent decoding; in the other order an encoded plus
        // (%2B) would turn into a space too. So "a+b%2Bc" gives "a b+c".
        parameters.insert(QUrl::fromPercentEncoding(name.replace('+', ' ')),
                          QUrl::fromPercentEncoding(value.replace('+', ' ')));
    }
    return parameters;
}

// Builds header, claims and signature as unpadded base64url joined by dots. The signature is a
// fixed text, so nothing can be verified against it. The serial goes into the claims to keep two
// tokens with the same "exp" different.
QString FakeAccountingService::token(const QCborValue& exp, int serial) {
    const QCborMap claims{{u"sub"_s, u"client"_s}, {u"exp"_s, exp}, {u"n"_s, serial}};
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"none"})") + u'.' + part(app::json_text::write(claims)) + u'.' + part("sig");
}

FakeAccountingService::FakeAccountingService() {
    // This route and the authentication below go straight to http, not through route(), because
    // the caller has no token yet at this point.
    http.setRouteHandler("POST", u"/api/MultiTenancy/GetTenantId"_s, [this](const RecordedRequest& request) {
        const QCborValue name = bodyOf(request);
        // The request body is a bare JSON string, not an object with a name field.
        if (!name.isString() || !tenants.contains(name.toString()))
            return jsonAnswer(QCborMap{{u"message"_s, u"No such company."_s}}, 404);
        return jsonAnswer(tenants.value(name.toString()));
    });
    http.setRouteHandler("POST", u"/api/Authentication/AuthenticateApiKey"_s,
                         [this](const RecordedRequest& request) { return authenticate(request); });

    // The list is built per request, with ids starting at 1, the same range ledgerPage accepts.
    route("GET", u"/api/GeneralLedger/Accounts"_s, [this](const RecordedRequest&) {
        QCborArray list;
        for (int oid = 1; oid <= ledger.accounts; ++oid)
            list.append(account(oid));
        return jsonAnswer(list);
    });
    route("GET", u"/api/GeneralLedger"_s,
          [this](const RecordedRequest& request) { return ledgerPage(request); });
    route("GET", u"/api/odata/SalesTax"_s,
          [this](const RecordedRequest& request) { return salesTaxPage(request); });
    route("GET", u"/api/TrialBalance"_s, [this](const RecordedRequest&) { return jsonAnswer(trialBalance); });
    // The service writes some keys in PascalCase; box codes stay as they are.
    slipSetup = QCborMap{{u"Company"_s, QCborMap{{u"Name"_s, u"Acme Ltd"_s}}},
                         {u"YearEnd"_s, u"2024-12-31"_s},
                         {u"BoxLabels"_s, QCborMap{{u"T4a"_s, QCborMap{{u"048"_s, u"Fees for services"_s}}}}},
                         {u"Amounts"_s, QCborMap{{u"Box14"_s, 100}}}};
    slipAccounts = QCborMap{{u"Accounts"_s, QCborArray{QCborMap{{u"Id"_s, 5}, {u"Code"_s, u"5000"_s}}}}};
    slipJournals = QCborMap{{u"Journals"_s, QCborArray{}}};
    slipContacts = QCborMap{{u"Recipients"_s, QCborArray{}}};
    slipPrepared.insert(
        u"T4"_s,
        QCborMap{{u"Draft"_s,
                  QCborMap{{u"Slips"_s, QCborArray{QCborMap{{u"Amounts"_s, QCborMap{{u"16A"_s, 1}}}}}}}}});
    slipValidation = QCborMap{{u"IsValid"_s, true}, {u"Errors"_s, QCborMap{}}};
    // Keeps the address of the member, not its value, so a test can assign a new answer after
    // construction. Like the handlers that capture this, it ties the routes to this very object,
    // which must stay where it is while http serves.
    const auto answered = [](const QCborValue* value) {
        return [value](const RecordedRequest&) {
            return jsonAnswer(*value);
        };
    };
    route("GET", u"/api/TaxSlips/Setup"_s, answered(&slipSetup));
    route("GET", u"/api/TaxSlips/Accounts"_s, answered(&slipAccounts));
    route("GET", u"/api/TaxSlips/T5/Journals"_s, answered(&slipJournals));
    route("GET", u"/api/TaxSlips/T5/Contacts"_s, answered(&slipContacts));
    route("PUT", u"/api/TaxSlips/Settings"_s, [](const RecordedRequest&) { return jsonAnswer(QCborMap{}); });
    route("POST", u"/api/TaxSlips/T5/Contacts"_s,
          [](const RecordedRequest&) { return jsonAnswer(QCborMap{}); });
    for (const QString& type : {u"T4"_s, u"T4A"_s, u"T5"_s, u"T5018"_s}) {
        // The two contractor types get their draft from "/Contractors", the other two from
        // "/Prepare". All four share one validation answer.
        const bool contractors = type == u"T4A"_s || type == u"T5018"_s;
        route("POST", u"/api/TaxSlips/"_s + type + (contractors ? u"/Contractors"_s : u"/Prepare"_s),
              [this, type](const RecordedRequest&) {
                  // Names the empty list of the default draft: T4 holds its entries under "Slips",
                  // the other types under "Recipients".
                  const QString list = type == u"T4"_s ? u"Slips"_s : u"Recipients"_s;
                  return jsonAnswer(
                      slipPrepared.value(type, QCborMap{{u"Draft"_s, QCborMap{{list, QCborArray{}}}}}));
              });
        route("POST", u"/api/TaxSlips/"_s + type + u"/Validate"_s, answered(&slipValidation));
    }
    route("POST", u"/api/TaxSlips/T4/Generate"_s,
          [this](const RecordedRequest& request) { return slipFile(request, zip, "application/zip"); });
    route("POST", u"/api/TaxSlips/T4A/Generate"_s,
          [this](const RecordedRequest& request) { return slipFile(request, zip, "application/zip"); });
    route("POST", u"/api/TaxSlips/T5018/Generate"_s,
          [this](const RecordedRequest& request) { return slipFile(request, zip, "application/zip"); });
    // T5 is the one type whose generated file is a PDF; the three above answer with the zip bytes.
    route("POST", u"/api/TaxSlips/T5/Generate"_s,
          [this](const RecordedRequest& request) { return slipFile(request, pdf(), "application/pdf"); });
    route("POST", u"/api/TaxSlips/T4A/GenerateXml"_s, [this](const RecordedRequest& request) {
        return slipFile(request, "<?xml version=\"1.0\"?><Return/>", "application/xml");
    });
    for (const QString& title :
         {u"Profit and Loss"_s, u"Balance Sheet"_s, u"Aged Payables"_s, u"Aged Receivables"_s,
          u"Trial Balance"_s, u"Cash Flow Report"_s, u"Sales Tax"_s, u"PD7A Report"_s,
          u"Sales By Customer Summary"_s, u"Sales By Customer Detail"_s, u"Purchases By Vendor Summary"_s,
          u"Purchases By Vendor Detail"_s}) {
        // The report title is part of the path, so each title needs a route of its own, though one
        // handler serves them all.
        route("GET", u"/api/Reports/DownloadByName("_s + title + u')',
              [this](const RecordedRequest& request) { return report(request); });
    }
}

void FakeAccountingService::route(const QByteArray& method, const QString& path,
                                  std::function<FakeAnswer(const RecordedRequest&)> handler) {
    // The token is checked on each request, not at registration, so revokeTokens takes effect from
    // the next request on. A refused request never reaches the handler.
    http.setRouteHandler(method, path, [this, handler = std::move(handler)](const RecordedRequest& request) {
        if (!authorized(request))
            return jsonAnswer(QCborMap{{u"message"_s, u"Invalid token."_s}}, 401);
        return handler(request);
    });
}

bool FakeAccountingService::authorized(const RecordedRequest& request) const {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    // The 7 skips "Bearer " with its space. Being in m_valid is what counts: the "exp" claim is
    // not read here, so a token is accepted until it is revoked, even when the clock has passed
    // its expiry.
    return header.startsWith("Bearer ") && m_valid.contains(QString::fromLatin1(header.mid(7)));
}

FakeAnswer FakeAccountingService::authenticate(const RecordedRequest& request) {
    const QCborMap body = bodyOf(request).toMap();
    const QString key = body.value(u"ApiKey"_s).toString();
    const QString tenant = body.value(u"TenantId"_s).toString();
    // The key must be known and its tenant must match. The last test covers keys with an empty
    // tenant: a body that still carries a TenantId field, even an empty one, passes the comparison
    // but is refused because both sides are then true.
    if (!apiKeys.contains(key) || apiKeys.value(key) != tenant ||
        body.contains(u"TenantId"_s) == apiKeys.value(key).isEmpty())
        return jsonAnswer(QCborMap{{u"message"_s, u"Unknown API key."_s}}, 401);
    // The number of tokens issued so far is the serial: 0 for the first, 1 for the second.
    // Revoking clears m_valid but leaves this list alone, so a token issued afterwards cannot
    // equal a revoked one.
    const QString issued = token(now().toSecsSinceEpoch() + tokenLifetime, int(tokens.size()));
    tokens.append(issued);
    m_valid.insert(issued);
    return jsonAnswer(QCborMap{{u"Token"_s, issued}});
}

QCborMap FakeAccountingService::account(qint64 oid) const {
    // The fields follow from the id: account 2 has code "2000" and the name "Account 2".
    return QCborMap{{u"Oid"_s, oid},
                    {u"Code"_s, QString::number(1000 * oid)},
                    {u"AccountName"_s, QString(u"Account "_s + QString::number(oid))},
                    {u"AccountType"_s, u"Bank"_s},
                    {u"MasterAccountType"_s, u"Asset"_s},
                    {u"Inactive"_s, ledger.inactive.contains(oid)},
                    {u"IsDebitNormal"_s, true}};
}

FakeAnswer FakeAccountingService::ledgerPage(const RecordedRequest& request) const {
    const auto query = queryParameters(request);
    qint64 oid = query.value(u"accountOid"_s).toLongLong();
    const qint64 pageIndex = query.value(u"pageIndex"_s).toLongLong();
    const qint64 pageSize = query.value(u"pageSize"_s).toLongLong();
    // Refusing a page size below 1 also protects the division that computes the page count.
    if (oid < 1 || oid > ledger.accounts || pageSize < 1)
        return jsonAnswer(QCborMap{{u"message"_s, u"No such account."_s}}, 404);
    // True on the chosen page only. missingRows is tested without it further down, because that
    // fault shows on every page.
    const bool faulty = ledger.fault != LedgerScenario::Fault::none && pageIndex == ledger.faultPage;
    // The opening row comes first.
    const qint64 total =
        ledger.rowsPerAccount + 1 + (faulty && ledger.fault == LedgerScenario::Fault::changedTotals ? 1 : 0);
    // Rounds up: 450 rows plus the opening row make 451, and at 200 a page (451 + 199) / 200 gives
    // 3 pages.
    const qint64 pageCount = std::max<qint64>(1, (total + pageSize - 1) / pageSize);
    // Kept because the fault below replaces oid, while the delay must still follow the account
    // that was requested.
    const qint64 asked = oid;
    // Moves to the next account and wraps at the end: of two accounts, 1 becomes 2 and 2 becomes
    // 1. With a single account the result is the same account, so this fault needs at least two.
    if (faulty && ledger.fault == LedgerScenario::Fault::otherAccount)
        oid = oid % ledger.accounts + 1;
    const bool salesTax = query.value(u"showSalesTax"_s) == u"true"_s;
    QCborArray items;
    // Rows are numbered across the whole account, so page 1 at 200 a page starts at row 200. A
    // page index past the end runs no iteration and answers an empty list, not an error.
    for (qint64 row = pageIndex * pageSize; row < std::min(total, (pageIndex + 1) * pageSize); ++row) {
        // Only the items go missing; the totals below still count them.
        if (faulty && ledger.fault == LedgerScenario::Fault::emptyPage)
            break;
        const bool opening = row == 0;
        // Account and row together make the key unique over all pages and accounts, as in "k-2-5".
        // The day cycles from 01 to 28 so it stays a valid January date, and the balance grows by
        // 10.5 a row, matching the debits: row 3 stands at 31.5.
        QCborMap item{{u"Key"_s, faulty && ledger.fault == LedgerScenario::Fault::repeatedKeys
                                     ? u"k-repeated"_s
                                     : u"k-%1-%2"_s.arg(oid).arg(row)},
                      {u"Date"_s, u"2024-01-%1T00:00:00"_s.arg(1 + row % 28, 2, 10, QLatin1Char('0'))},
                      {u"EntryType"_s, opening ? u""_s : u"Journal"_s},
                      {u"Description"_s, opening ? QString() : QString(u"Row "_s + QString::number(row))},
                      {u"SplitAccount"_s, u"Sales"_s},
                      {u"Debit"_s, opening ? 0.0 : 10.5},
                      {u"Credit"_s, 0.0},
                      {u"Balance"_s, 10.5 * double(row)}};
        // The opening row stands for no transaction, so it carries neither id. Row 3 of account 2
        // gets transaction 2003.
        if (!opening) {
            item.insert(u"TransactionOid"_s, 1000 * oid + row);
            item.insert(u"DocumentId"_s, row);
        }
        items.append(item);
    }
    const auto fault = [&](LedgerScenario::Fault kind) {
        return faulty && ledger.fault == kind;
    };
    // The sums leave out the opening row: 3 rows give a total of 4, a transaction count of 3 and a
    // closing balance of 31.5, equal to the balance of the last row. A wrong page index wraps
    // within the page count, so on a ledger of one page it stays 0 and that fault cannot show.
    FakeAnswer answer = jsonAnswer(
        QCborMap{{u"Account"_s, account(oid)},
                 {u"OpeningBalance"_s, 0.0},
                 {u"ClosingBalance"_s, 10.5 * double(total - 1)},
                 {u"PeriodDebit"_s, 10.5 * double(total - 1)},
                 {u"PeriodCredit"_s, 0.0},
                 {u"TransactionCount"_s, total - 1},
                 {u"TotalRowCount"_s, total + (ledger.fault == LedgerScenario::Fault::missingRows ? 1 : 0)},
                 {u"PageIndex"_s,
                  fault(LedgerScenario::Fault::otherPageIndex) ? (pageIndex + 1) % pageCount : pageIndex},
                 {u"PageSize"_s, pageSize},
                 {u"PageCount"_s, pageCount},
                 {u"ShowSalesTax"_s, fault(LedgerScenario::Fault::otherSalesTax) ? !salesTax : salesTax},
                 {u"StartDate"_s, QString(query.value(u"startDate"_s) + u"T00:00:00"_s)},
                 {u"EndDate"_s, QString(query.value(u"endDate"_s) + u"T00:00:00"_s)},
                 {u"Items"_s, items}});
    if (ledger.delay)
        answer.delay = ledger.delay(asked, pageIndex);
    return answer;
}

FakeAnswer FakeAccountingService::salesTaxPage(const RecordedRequest& request) const {
    QCborArray all;
    for (const QCborMap& tax : salesTaxes)
        all.append(tax);
    // The bare list ignores the paging parameters and holds every tax.
    if (salesTaxAnswer == SalesTaxAnswer::list)
        return jsonAnswer(all);
    const auto query = queryParameters(request);
    const qint64 skip = query.value(u"$skip"_s).toLongLong();
    // The service's own page size caps what the caller asks for. With 120 taxes, a size of 50 and
    // $top=100, the first page holds 50, and a caller that stepped by 100 would miss rows.
    const qint64 top = std::min<qint64>(query.value(u"$top"_s).toLongLong(), salesTaxPageSize);
    QCborArray page;
    for (qint64 i = skip; i < std::min<qint64>(all.size(), skip + top); ++i)
        page.append(all.at(i));
    // The count is the number of all taxes, not of this page, and is written as a string.
    QCborMap answer{{u"@odata.count"_s, QString::number(all.size())}, {u"value"_s, page}};
    // The last page has no link, which is how a caller knows to stop: with 120 taxes at 50 a page,
    // skips 0 and 50 get one and skip 100 does not.
    if (salesTaxAnswer == SalesTaxAnswer::nextLinks && skip + top < all.size())
        answer.insert(u"@odata.nextLink"_s, QString(u"SalesTax?$skip="_s + QString::number(skip + top)));
    return jsonAnswer(answer);
}

QByteArray FakeAccountingService::pdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and then the writer, so the document is complete
        // before the buffer is read.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), u"Profit and Loss"_s);
    }
    return buffer.data();
}

QByteArray FakeAccountingService::csv() {
    return "\xEF\xBB\xBF\"Account\",\"Amount\"\r\n\"Sales\",100.00\r\n";
}

QByteArray FakeAccountingService::xls() {
    // The 8 signature bytes are padded with zeros to 512 bytes; there is no workbook behind them.
    return QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
}

FakeAnswer FakeAccountingService::reportFile(const RecordedRequest& request, const QByteArray& pdf) {
    const QByteArray accept = request.header("Accept").value_or(QByteArray());
    // The header is compared whole, so an Accept value that lists several types falls through to
    // the PDF.
    if (accept == "text/csv")
        return FakeAnswer::text(200, csv(), "text/csv");
    if (accept == "application/vnd.ms-excel")
        return FakeAnswer::text(200, xls(), "application/vnd.ms-excel");
    return FakeAnswer::text(200, pdf, "application/pdf");
}

FakeAnswer FakeAccountingService::report(const RecordedRequest& request) const {
    FakeAnswer answer = reportFile(request, reportPdf);
    // The delay function sees the request, so a test can hold back one report and let others pass.
    if (reportDelay)
        answer.delay = reportDelay(request);
    return answer;
}

QByteArray FakeAccountingService::pdfOfPages(int pages, QPointF mark) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, and with no margins the origin is the
        // corner of the page. The position of `mark` relies on both, and they are set before the
        // painter starts the first page.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        for (int page = 0; page < pages; ++page) {
            // The writer already begins with a page, so a new one is started only between pages.
            if (page > 0)
                writer.newPage();
            painter.drawText(QPointF(40, 30), u"General Ledger, page "_s + QString::number(page + 1));
            for (int row = 0; row < 40; ++row) {
                // The 40 rules run from y = 200 to 200 + 39 * 15 = 785, which fits the 842 points
                // of an A4 page.
                const qreal y = 200 + row * 15;
                painter.drawLine(QPointF(40, y), QPointF(555, y));
                painter.drawText(QPointF(44, y - 3), u"2024-01-%1  Journal  Office supplies  1,234.50"_s.arg(
                                                         row % 28 + 1, 2, 10, QLatin1Char('0')));
            }
            // Painted last, so it covers any text or rule it overlaps. At the default mark it ends
            // at y = 160, above the first row.
            if (page == 0)
                painter.fillRect(QRectF(mark, QSizeF(100, 100)), Qt::black);
        }
    }
    return buffer.data();
}

FakeAnswer FakeAccountingService::slipFile(const RecordedRequest&, const QByteArray& bytes,
                                           const QByteArray& type) const {
    FakeAnswer answer = FakeAnswer::text(200, bytes, type);
    // With an empty field the header is left out altogether, so a test can cover a download that
    // comes without a file name.
    if (!contentDisposition.isEmpty())
        answer.headers.append({"Content-Disposition", contentDisposition});
    return answer;
}

} // namespace testing
