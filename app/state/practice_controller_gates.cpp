/*
 * Sends raw requests for tax slips, the email manager and working papers, and hands out callables
 * bound to those senders so that a repository can use them without knowing the controller. A gate
 * check on the method and path comes before the send, and a guard wrapper runs the call:
 * accountingRequest for tax slips, paymentRequest for the other two. The remaining methods supply
 * the accounting gateway, the portal address and the invoice report, which need a repository and
 * throw without one.
 */
#include <chrono>

#include <QRegularExpression>

#include "data/email/email_repository.h"
#include "data/practice/accounting_gateway.h"
#include "data/practice/practice_repository.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QCborValue bodyOf(const ApiResponse& response) {
    // Nothing (an empty answer) travels as null: it must cross windows through the codec.
    return response.body.isUndefined() ? QCborValue(nullptr) : response.body;
}

} // namespace

// ---- Raw request functions ---------------------------------------------------------------------

QCoro::Task<QCborValue> PracticeController::taxSlipsRequest(QString clientId, QString method, QString path,
                                                            std::optional<QueryItems> query,
                                                            std::optional<QCborValue> body, bool binary) {
    // The check returns nothing that is read here, so it can stop the request only by throwing. It
    // runs before the operation is built, outside accountingRequest, whereas the email and working
    // paper checks run inside their wrapped operation.
    services().gateChecks.checkTaxSlips(method, path, binary);
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    std::function<QCoro::Task<QCborValue>()> operation = [=, this]() -> QCoro::Task<QCborValue> {
        co_return co_await accountingGateway().taxSlipsRequest(clientId, method, path, binary, body, query);
    };
    co_return co_await accountingRequest<QCborValue>(std::move(operation));
}

QCoro::Task<QCborValue> PracticeController::emailRequest(QString method, QString path,
                                                         std::optional<QueryItems> query,
                                                         std::optional<QCborValue> body, bool binary) {
    std::function<QCoro::Task<QCborValue>()> operation = [=, this]() -> QCoro::Task<QCborValue> {
        // The gate comes before the demo test, so a path it refuses fails the same way in demo
        // mode and when signed in. Both throw inside the operation and so pass through
        // paymentRequest.
        services().gateChecks.checkEmail(method, path);
        if (isDemo())
            throw ApiException(u"Sign in to use your email manager."_s);
        // The token and the time limit are read when the operation runs, not when it is built,
        // because they are reached through the captured controller.
        ApiRequest call{.method = method,
                        .path = path,
                        .body = body,
                        .token = m_token,
                        .query = query,
                        .binary = binary,
                        .timeout = services().timeLimits.email};
        const ApiResponse response = co_await m_auth.apiClient().requestWithResponse(std::move(call));
        co_return bodyOf(response);
    };
    co_return co_await paymentRequest<QCborValue>(std::move(operation));
}

QCoro::Task<QCborValue> PracticeController::workingPapersRequest(QString method, QString path,
                                                                 std::optional<QueryItems> query,
                                                                 std::optional<QCborValue> body) {
    std::function<QCoro::Task<QCborValue>()> operation = [=, this]() -> QCoro::Task<QCborValue> {
        services().gateChecks.checkWorkingPapers(method, path);
        if (isDemo())
            throw ApiException(u"Sign in to use working papers."_s);
        ApiClient& api = m_auth.apiClient();
        // Only a POST asks for the created record in the answer. The server may still reply
        // without a body, and the code after the send covers that case by working out the new id
        // from the headers.
        const bool post = method == u"POST"_s;
        ApiRequest call2{.method = method,
                         .path = path,
                         .body = body,
                         .token = m_token,
                         .query = query,
                         .preferRepresentation = post};
        const ApiResponse response = co_await api.requestWithResponse(std::move(call2));
        // Everything but a POST with an empty body ends here. From this point on the record exists
        // on the server, so a header that can't be read gives null and not an exception.
        if (!post || !response.body.isUndefined())
            co_return bodyOf(response);

        std::optional<QString> header = response.header(u"odata-entityid"_s);
        if (!header)
            header = response.header(u"location"_s);
        if (!header)
            co_return QCborValue(nullptr);
        // The header may hold a relative address, so it is resolved against the address the
        // request went to before its path is compared.
        const QUrl requestAddress = api.uri(path);
        // Throws "The API returned an invalid page address." off the practice origin.
        const QUrl created =
            api.uri(requestAddress.resolved(QUrl(header->trimmed())).toString(QUrl::FullyEncoded));
        const QString createdPath = created.path(QUrl::FullyDecoded);
        // Matches a positive whole number in parentheses at the very end of the path. With a
        // request path of /papers, /papers(42) gives 42, while /papers(0), /papers(042) and
        // /other(42) give null. The \z anchor, unlike $, doesn't accept a trailing line break.
        static const QRegularExpression number(u"\\(([1-9][0-9]*)\\)\\z"_s);
        const QRegularExpressionMatch match = number.match(createdPath);
        if (!createdPath.startsWith(path + u'(') || !match.hasMatch())
            co_return QCborValue(nullptr);
        bool ok = false;
        // Digits alone don't prove that the number fits: a value above the qint64 range clears ok,
        // and the caller gets null in place of a wrong id.
        const qint64 oid = match.captured(1).toLongLong(&ok);
        if (!ok)
            co_return QCborValue(nullptr);
        QCborMap result;
        result.insert(u"Oid"_s, oid);
        co_return QCborValue(result);
    };
    co_return co_await paymentRequest<QCborValue>(std::move(operation));
}

// The callable captures the bare controller pointer without a QPointer, so whoever holds it must
// not call it after the controller is gone. The same goes for the email and working paper
// callables below.
PracticeController::TaxSlipsRequestFunction PracticeController::taxSlipsRequestFunction() {
    return [this](QString clientId, QString method, QString path, std::optional<QueryItems> query,
                  std::optional<QCborValue> body, bool binary) {
        return taxSlipsRequest(std::move(clientId), std::move(method), std::move(path), std::move(query),
                               std::move(body), binary);
    };
}

PracticeController::EmailRequestFunction PracticeController::emailRequestFunction() {
    return [this](QString method, QString path, std::optional<QueryItems> query,
                  std::optional<QCborValue> body, bool binary) {
        return emailRequest(std::move(method), std::move(path), std::move(query), std::move(body), binary);
    };
}

// The repository gets emailRequestFunction() as its way to the service, so its requests pass the
// gate, the demo test and paymentRequest in emailRequest.
EmailRepository& PracticeController::email() {
    return lazyRepository<EmailRepository>(m_email, emailRequestFunction());
}

PracticeController::WorkingPapersRequestFunction PracticeController::workingPapersRequestFunction() {
    return [this](QString method, QString path, std::optional<QueryItems> query,
                  std::optional<QCborValue> body) {
        return workingPapersRequest(std::move(method), std::move(path), std::move(query), std::move(body));
    };
}

// ---- Accounting operations ---------------------------------------------------------------------

AccountingGateway& PracticeController::accountingGateway() {
    // The returned reference belongs to the repository, so fetch it anew for each operation and
    // don't store it.
    if (!m_repository)
        throw AccountingApiException(demoAccountingMessage());
    return m_repository->accounting();
}

QCoro::Task<QUrl> PracticeController::accountingPortal(QString clientId) {
    throwIfClosed();
    if (!m_repository)
        throw ApiException(u"Sign in to open this client’s accounting."_s);
    // The operation captures the repository and not the controller, so it touches no controller
    // state. The null test above must stay ahead of this line because the pointer is used
    // unchecked.
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QUrl>()> operation = [repository, clientId] {
        return repository->accountingPortal(clientId);
    };
    co_return co_await paymentRequest<QUrl>(std::move(operation));
}

QCoro::Task<QByteArray> PracticeController::invoiceReport(QString invoiceId, AccountingExportFormat format) {
    throwIfClosed();
    if (!m_repository)
        throw ApiException(u"Sign in to view the Invoice Report."_s);
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QByteArray>()> operation = [repository, invoiceId, format] {
        return repository->invoiceReport(invoiceId, format);
    };
    // The bytes are returned even when the workspace closed meanwhile.
    co_return co_await withUnauthorizedRule<QByteArray>(std::move(operation));
}

} // namespace app
