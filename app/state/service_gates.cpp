/*
 * Lets features send raw requests for tax slips, email and working papers, each only after its
 * allow-list has accepted the method and path. Every gate packs its call into a std::function and
 * hands it to a shared runner: AccountingArea for tax slips, the core's paymentRequest for the
 * other two. The operations capture the core and backend pointers and the arguments by copy, so
 * they do not depend on the ServiceGates object. Empty answers come back as CBOR null.
 */
#include "state/service_gates.h"

#include <QRegularExpression>

#include "data/practice/accounting_gateway.h"
#include "state/accounting_area.h"
#include "state/app_services.h"
#include "state/controller_core.h"
#include "state/practice_backend.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QCborValue bodyOf(const ApiResponse& response) {
    // Nothing (an empty answer) travels as null: it must cross windows through the codec.
    return response.body.isUndefined() ? QCborValue(nullptr) : response.body;
}

} // namespace

ServiceGates::ServiceGates(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend,
                           std::shared_ptr<AccountingArea> accounting)
    : m_core(std::move(core))
    , m_backend(std::move(backend))
    , m_accounting(std::move(accounting)) {}

QCoro::Task<QCborValue> ServiceGates::taxSlipsRequest(QString clientId, QString method, QString path,
                                                      std::optional<QueryItems> query,
                                                      std::optional<QCborValue> body, bool binary) {
    // Checked before the runner is entered, so a refusal does not pass through accountingRequest.
    // The other two gates check inside their operation.
    m_core->services().gateChecks.checkTaxSlips(method, path, binary);
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    std::function<QCoro::Task<QCborValue>()> operation = [backend = m_backend, clientId, method, path, query,
                                                          body, binary]() -> QCoro::Task<QCborValue> {
        // The gateway takes binary, body and query in a different order from this method.
        co_return co_await backend->accountingGateway().taxSlipsRequest(clientId, method, path, binary, body,
                                                                        query);
    };
    co_return co_await m_accounting->accountingRequest<QCborValue>(std::move(operation));
}

QCoro::Task<QCborValue> ServiceGates::emailRequest(QString method, QString path,
                                                   std::optional<QueryItems> query,
                                                   std::optional<QCborValue> body, bool binary) {
    std::function<QCoro::Task<QCborValue>()> operation = [core = m_core, backend = m_backend, method, path,
                                                          query, body, binary]() -> QCoro::Task<QCborValue> {
        // The order matters: a path that is not allowed is refused first, then a missing session,
        // and only then is anything sent.
        core->services().gateChecks.checkEmail(method, path);
        backend->requireSession(u"Sign in to use your email manager."_s);
        ApiRequest call{.method = method,
                        .path = path,
                        .body = body,
                        .query = query,
                        .binary = binary,
                        .timeout = core->services().timeLimits.email};
        // No token is set above; the signed-in backend adds it in practiceRequest.
        const ApiResponse response = co_await backend->practiceRequest(std::move(call));
        co_return bodyOf(response);
    };
    co_return co_await m_core->paymentRequest<QCborValue>(std::move(operation));
}

// Works like emailRequest, but a POST answered without a body still yields the new record's id,
// read from the response headers.
QCoro::Task<QCborValue> ServiceGates::workingPapersRequest(QString method, QString path,
                                                           std::optional<QueryItems> query,
                                                           std::optional<QCborValue> body) {
    std::function<QCoro::Task<QCborValue>()> operation = [core = m_core, backend = m_backend, method, path,
                                                          query, body]() -> QCoro::Task<QCborValue> {
        core->services().gateChecks.checkWorkingPapers(method, path);
        backend->requireSession(u"Sign in to use working papers."_s);
        // Compared with case, so only the exact text "POST" asks for the stored record and uses
        // the header fallback.
        const bool post = method == u"POST"_s;
        ApiRequest call{
            .method = method, .path = path, .body = body, .query = query, .preferRepresentation = post};
        const ApiResponse response = co_await backend->practiceRequest(std::move(call));
        // Past this point there is only a POST whose answer had no body.
        if (!post || !response.body.isUndefined())
            co_return bodyOf(response);

        std::optional<QString> header = response.header(u"odata-entityid"_s);
        if (!header)
            header = response.header(u"location"_s);
        if (!header)
            co_return QCborValue(nullptr);
        // The header may be relative or absolute, so it is resolved against the request's address.
        // For path "/api/Item" and header "Item(12)" the result is "/api/Item(12)", and the answer
        // becomes a map with Oid 12.
        const QUrl requestAddress = backend->practiceAddress(path);
        // Throws "The API returned an invalid page address." off the practice origin.
        const QUrl created = backend->practiceAddress(
            requestAddress.resolved(QUrl(header->trimmed())).toString(QUrl::FullyEncoded));
        const QString createdPath = created.path(QUrl::FullyDecoded);
        // Takes a positive whole number in brackets at the very end of the path: "(12)" matches,
        // "(0)", "(012)" and "('a')" do not.
        static const QRegularExpression number(u"\\(([1-9][0-9]*)\\)\\z"_s);
        const QRegularExpressionMatch match = number.match(createdPath);
        // The bracket in the prefix keeps other collections out: for "/api/Item", "/api/Items(3)"
        // does not fit. A mismatch answers null and not an error, as the POST itself has already
        // been answered.
        if (!createdPath.startsWith(path + u'(') || !match.hasMatch())
            co_return QCborValue(nullptr);
        bool ok = false;
        const qint64 oid = match.captured(1).toLongLong(&ok);
        // The pattern sets no limit on digits, so a number above 9223372036854775807 fails to
        // convert and gives null.
        if (!ok)
            co_return QCborValue(nullptr);
        QCborMap result;
        result.insert(u"Oid"_s, oid);
        co_return QCborValue(result);
    };
    co_return co_await m_core->paymentRequest<QCborValue>(std::move(operation));
}

} // namespace app
