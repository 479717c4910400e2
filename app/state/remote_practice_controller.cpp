/*
 * Carries out the practice operations of a separate window by sending each one as a named message
 * to the main window. request() adds the workspace id, sends, and turns error answers into
 * ApiExceptions. Some operations convert the answer and return it without keeping it; others
 * expect a snapshot, which requestSnapshot() passes to receiveSnapshot() to replace the held state
 * when its revision is newer. The controller can be destroyed while a message is under way, so
 * code that touches it after waiting goes through a QPointer.
 */
#include "state/remote_practice_controller.h"

#include <stdexcept>

#include <QCborArray>

#include "core/api_exception.h"
#include "core/settle.h"
#include "engine/engine.h"
#include "engine/platform_error.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/working_papers/trial_balance_draft.h"
#include "plugins/window_manager.h"
#include "state/frame_release.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// An answer of another shape than the operation reads: not an ApiException, so screens fall back
// to their own sentences.
[[noreturn]] void badAnswer(const char* what) {
    throw std::runtime_error(what);
}

// The type is checked first because toMap() turns anything else into an empty map, which would
// pass for an answer with no fields.
QCborMap answerMap(const QCborValue& answer) {
    if (!answer.isMap())
        badAnswer("The main window answered something other than a map.");
    return answer.toMap();
}

// An empty list is a valid answer; null is not and throws.
QCborArray answerList(const QCborValue& answer) {
    if (!answer.isArray())
        badAnswer("The main window answered something other than a list.");
    return answer.toArray();
}

// One item that is not a map fails the whole list, so callers never get a shortened one.
QList<QCborMap> mapsOf(const QCborValue& answer) {
    QList<QCborMap> maps;
    for (const QCborValue& item : answerList(answer)) {
        if (!item.isMap())
            badAnswer("The main window answered a list of something other than maps.");
        QCborMap copy;
        const QCborMap map = item.toMap();
        // Keys are rewritten as text because lookups here go by text: an integer key 5 becomes
        // "5". If two keys end up with the same text, the later one replaces the earlier.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            copy.insert(it.key().isString() ? it.key().toString() : it.key().toVariant().toString(),
                        it.value());
        maps.append(copy);
    }
    return maps;
}

QString textOf(const QCborValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isInteger())
        return QString::number(value.toInteger());
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    // Null and missing values end here and come out as empty text.
    return value.toVariant().toString();
}

// Rebuilds the exception from its parts. For example, {"error": "Invalid", "statusCode": 422,
// "errors": {"Name": ["Required"]}} gives the message "Invalid", status 422 and one message for
// the field "Name". Without an integer "statusCode" the exception carries no status.
ApiException fromErrorMap(const QCborMap& map) {
    const QCborValue status = map.value(u"statusCode"_s);
    std::optional<int> statusCode;
    if (status.isInteger())
        statusCode = int(status.toInteger());
    FieldErrors errors;
    const QCborValue fields = map.value(u"errors"_s);
    if (fields.isMap()) {
        const QCborMap fieldMap = fields.toMap();
        for (auto it = fieldMap.cbegin(); it != fieldMap.cend(); ++it) {
            // A field whose value is not a list is still reported, with no messages.
            QStringList messages;
            if (it.value().isArray()) {
                for (const QCborValue& message : it.value().toArray())
                    messages.append(textOf(message));
            }
            errors.append({textOf(it.key()), messages});
        }
    }
    return ApiException(textOf(map.value(u"error"_s)), statusCode, errors);
}

// Null means there is nothing to deliver and becomes empty bytes, so callers cannot tell it from a
// report of zero length. Other types throw.
QByteArray bytesOrNothing(const QCborValue& answer) {
    if (answer.isByteArray())
        return answer.toByteArray();
    if (answer.isNull() || answer.isUndefined())
        return {};
    badAnswer("The main window answered something other than bytes.");
}

// An absent text is sent as an explicit null, so the key is present in the message either way.
QCborValue orNull(const std::optional<QString>& text) {
    return text ? QCborValue(*text) : QCborValue(QCborValue::Null);
}

// Keeps no query (null) apart from a query without items (an empty map).
QCborValue queryValue(const std::optional<QueryItems>& query) {
    if (!query)
        return QCborValue(QCborValue::Null);
    QCborMap map;
    for (const auto& [key, value] : *query)
        map.insert(key, value);
    return map;
}

} // namespace

RemotePracticeController::RemotePracticeController(AuthController& auth, engine::Engine* engine,
                                                   QString parentWindow, QString workspaceId, QObject* parent)
    : PracticeController(auth, parent)
    , m_engine(engine)
    , m_release(new FrameRelease(engine, this))
    , m_parentWindow(std::move(parentWindow))
    , m_workspaceId(std::move(workspaceId)) {}

RemotePracticeController::~RemotePracticeController() = default;

QString RemotePracticeController::unavailableMessage() {
    return u"The main workspace is unavailable. Please reopen this client from the main window."_s;
}

// Tells the user to refresh instead of saving again, since the first attempt may have gone
// through.
QString RemotePracticeController::unconfirmedSaveMessage() {
    return u"The main workspace did not confirm the save. Close this form and refresh before continuing."_s;
}

bool RemotePracticeController::isDemo() const {
    return m_isDemo;
}

// Comes from the last accepted snapshot; one without a text identity resets it to empty.
QString RemotePracticeController::workingPapersIdentity() const {
    return m_workingPapersIdentity;
}

// The shared path of the operations here. After the wait it reads only the local answer and no
// member, so it can finish even if the controller is gone; a caller that goes on to use members
// has to check for that itself.
QCoro::Task<QCborValue> RemotePracticeController::request(QString name, QCborMap arguments) {
    QCborMap message;
    message.insert(u"workspaceId"_s, m_workspaceId);
    // Arguments are copied over the workspace id, so none of them may be named "workspaceId": it
    // would replace the real one.
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        message.insert(it.key(), it.value());
    // A missing engine and a missing plugin are reported alike, as an unavailable main workspace,
    // and so are the two send failures caught below.
    plugins::WindowManager* manager = m_engine ? m_engine->plugin<plugins::WindowManager>() : nullptr;
    if (!manager)
        throw ApiException(unavailableMessage());
    QCborValue answer;
    try {
        // No time limit: the main window may be running a long operation.
        answer = co_await manager->sendMessage(*m_engine, m_parentWindow, std::move(name), message);
    } catch (const engine::PlatformError&) {
        throw ApiException(unavailableMessage());
    } catch (const engine::NotImplemented&) {
        throw ApiException(unavailableMessage());
    }
    // Only a map can report an error; lists, bytes and texts go back as they are. A map whose
    // "error" is null counts as a success.
    if (answer.isMap()) {
        const QCborMap map = answer.toMap();
        const QCborValue error = map.value(u"error"_s);
        if (!error.isNull() && !error.isUndefined())
            throw fromErrorMap(map);
    }
    co_return answer;
}

// Returns whether the snapshot was taken. The shape and revision checks come before the first
// assignment, so a malformed or outdated snapshot leaves the members as they were.
bool RemotePracticeController::receiveSnapshot(const QCborValue& value) {
    if (!value.isMap())
        throw FormatError(u"The snapshot is not a map."_s);
    QCborMap snapshot;
    const QCborMap given = value.toMap();
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (it.key().isString())
            snapshot.insert(it.key().toString(), it.value());
    }
    const QCborValue revision = snapshot.value(u"revision"_s);
    if (!revision.isInteger())
        throw FormatError(u"The snapshot has no revision."_s);
    // Answers to overlapping requests can arrive out of order. With revision 7 held, a snapshot
    // numbered 6 or 7 is dropped and 8 is taken, so the state never goes back.
    if (revision.toInteger() <= m_revision)
        return false;
    m_revision = int(revision.toInteger());
    // Only a real true counts; a missing value or one of another type means not a demo.
    m_isDemo = snapshot.value(u"isDemo"_s) == QCborValue(true);
    const QCborValue identity = snapshot.value(u"workingPapersIdentity"_s);
    m_workingPapersIdentity = identity.isString() ? identity.toString() : QString();
    m_release->release(exchangeForWindowSnapshot(snapshot));
    return true;
}

// Throws when the controller was destroyed during the wait instead of returning quietly, so the
// line after a caller's co_await is reached only if it still existed here.
QCoro::Task<> RemotePracticeController::requestSnapshot(QString name, QCborMap arguments) {
    QPointer<RemotePracticeController> self(this);
    const QCborValue answer = co_await request(std::move(name), std::move(arguments));
    if (!self)
        throw ApiException(closedMessage());
    // The result is not needed: if the snapshot is refused as outdated, the held state is already
    // at least as new.
    receiveSnapshot(answer);
}

// ---- Records -------------------------------------------------------------------------------------

QCoro::Task<> RemotePracticeController::initialize() {
    // Takes the same path as refresh(), so calling it again changes nothing unless the main window
    // answers with a higher revision.
    co_await requestSnapshot(u"snapshot"_s);
}

QCoro::Task<> RemotePracticeController::refresh() {
    co_await requestSnapshot(u"refresh"_s);
}

// Changes no held record itself: the saved values show up here only through the snapshot in the
// answer. The invoice line rules are not run on this side either. A null id stands for a new
// record.
QCoro::Task<> RemotePracticeController::save(RecordKind kind, QCborMap values, std::optional<QString> id) {
    QCborMap arguments;
    arguments.insert(u"kind"_s, name(kind));
    arguments.insert(u"payload"_s, values);
    arguments.insert(u"id"_s, orNull(id));
    co_await requestSnapshot(u"save"_s, arguments);
}

// ---- Raw requests --------------------------------------------------------------------------------

QCoro::Task<QCborValue> RemotePracticeController::taxSlipsRequest(QString clientId, QString method,
                                                                  QString path,
                                                                  std::optional<QueryItems> query,
                                                                  std::optional<QCborValue> body,
                                                                  bool binary) {
    // The answer is returned unconverted, except that request() throws when it is a map with an
    // "error". An absent body and a body that is null look the same in the message.
    QCborMap arguments;
    arguments.insert(u"clientId"_s, clientId);
    arguments.insert(u"method"_s, method);
    arguments.insert(u"path"_s, path);
    arguments.insert(u"query"_s, queryValue(query));
    arguments.insert(u"body"_s, body ? *body : QCborValue(QCborValue::Null));
    arguments.insert(u"binary"_s, binary);
    co_return co_await request(u"taxSlipsRequest"_s, arguments);
}

QCoro::Task<QCborValue> RemotePracticeController::emailRequest(QString method, QString path,
                                                               std::optional<QueryItems> query,
                                                               std::optional<QCborValue> body, bool binary) {
    // Works like taxSlipsRequest() but belongs to no client, so no client id is sent.
    QCborMap arguments;
    arguments.insert(u"method"_s, method);
    arguments.insert(u"path"_s, path);
    arguments.insert(u"query"_s, queryValue(query));
    arguments.insert(u"body"_s, body ? *body : QCborValue(QCborValue::Null));
    arguments.insert(u"binary"_s, binary);
    co_return co_await request(u"emailRequest"_s, arguments);
}

QCoro::Task<QCborValue> RemotePracticeController::workingPapersRequest(QString method, QString path,
                                                                       std::optional<QueryItems> query,
                                                                       std::optional<QCborValue> body) {
    // Has no "binary" entry, unlike the two requests above.
    QCborMap arguments;
    arguments.insert(u"method"_s, method);
    arguments.insert(u"path"_s, path);
    arguments.insert(u"query"_s, queryValue(query));
    arguments.insert(u"body"_s, body ? *body : QCborValue(QCborValue::Null));
    co_return co_await request(u"workingPapersRequest"_s, arguments);
}

// ---- Accounting ----------------------------------------------------------------------------------

QCoro::Task<QUrl> RemotePracticeController::accountingPortal(QString clientId) {
    const QCborMap arguments{{u"clientId"_s, clientId}};
    const QCborValue answer = co_await request(u"accountingPortal"_s, arguments);
    if (!answer.isString())
        badAnswer("The main window answered something other than an address.");
    // Strict parsing does not repair a malformed address: the result is then an invalid QUrl and
    // no exception, so the caller has to check isValid().
    co_return QUrl(answer.toString(), QUrl::StrictMode);
}

QCoro::Task<QByteArray> RemotePracticeController::invoiceReport(QString invoiceId,
                                                                AccountingExportFormat format) {
    QCborMap arguments;
    arguments.insert(u"invoiceId"_s, invoiceId);
    arguments.insert(u"format"_s, name(format));
    // Empty bytes mean the main window had no report to give, not that the request failed.
    co_return bytesOrNothing(co_await request(u"invoiceReport"_s, arguments));
}

QCoro::Task<LedgerPage> RemotePracticeController::generalLedger(QString clientId, LedgerQuery query) {
    // The query's own checks fail before anything is sent.
    query.parameters();
    QCborMap arguments;
    arguments.insert(u"clientId"_s, clientId);
    // The query travels as its JSON form, so the receiving side has to rebuild it from that.
    arguments.insert(u"query"_s, query.toJson());
    co_return LedgerPage::fromJson(answerMap(co_await request(u"generalLedger"_s, arguments)));
}

QCoro::Task<QList<LedgerAccount>> RemotePracticeController::ledgerAccounts(QString clientId) {
    QList<LedgerAccount> accounts;
    const QCborMap arguments{{u"clientId"_s, clientId}};
    // mapsOf() returns a list of its own, which the loop keeps alive, and it has checked each item
    // before the first account is read.
    for (const QCborMap& map : mapsOf(co_await request(u"ledgerAccounts"_s, arguments)))
        accounts.append(LedgerAccount::fromJson(map));
    co_return accounts;
}

QCoro::Task<QList<AccountingSalesTax>> RemotePracticeController::accountingSalesTaxes(QString clientId) {
    QList<AccountingSalesTax> taxes;
    const QCborMap arguments{{u"clientId"_s, clientId}};
    // Taxes are asked for on each call and not kept in the held state.
    for (const QCborMap& map : mapsOf(co_await request(u"accountingSalesTaxes"_s, arguments)))
        taxes.append(AccountingSalesTax::fromJson(map));
    co_return taxes;
}

QCoro::Task<QByteArray> RemotePracticeController::accountingReport(QString clientId, AccountingReport report,
                                                                   QDate startDate, QDate endDate,
                                                                   std::optional<qint64> salesTaxOid,
                                                                   AccountingExportFormat format) {
    QCborMap arguments;
    arguments.insert(u"clientId"_s, clientId);
    arguments.insert(u"report"_s, name(report));
    // Dates travel as plain days, such as 2024-03-05, with no time or zone that could shift them.
    // An invalid QDate becomes empty text.
    arguments.insert(u"startDate"_s, startDate.toString(u"yyyy-MM-dd"_s));
    arguments.insert(u"endDate"_s, endDate.toString(u"yyyy-MM-dd"_s));
    // Null means no sales tax was chosen; zero would be sent as a number.
    arguments.insert(u"salesTaxOid"_s, salesTaxOid ? QCborValue(*salesTaxOid) : QCborValue(QCborValue::Null));
    arguments.insert(u"format"_s, name(format));
    co_return bytesOrNothing(co_await request(u"accountingReport"_s, arguments));
}

QCoro::Task<> RemotePracticeController::saveQuorvaneApiKey(QString clientId, QString apiKey) {
    QCborMap arguments;
    arguments.insert(u"clientId"_s, clientId);
    arguments.insert(u"apiKey"_s, apiKey);
    // The answer is ignored, as only an error matters and request() throws for that. No snapshot
    // is read, so the held state does not change.
    co_await request(u"saveQuorvaneApiKey"_s, arguments);
}

QCoro::Task<ClientAccountingStatus> RemotePracticeController::accountingStatus(QString clientId) {
    const QCborMap arguments{{u"clientId"_s, clientId}};
    co_return ClientAccountingStatus::fromJson(answerMap(co_await request(u"accountingStatus"_s, arguments)));
}

QCoro::Task<TrialBalanceDraft> RemotePracticeController::trialBalance(QString clientId, QDate date) {
    QCborMap arguments;
    arguments.insert(u"clientId"_s, clientId);
    arguments.insert(u"date"_s, date.toString(u"yyyy-MM-dd"_s));
    const QCborMap answer = answerMap(co_await request(u"trialBalance"_s, arguments));
    // The draft is given the date that was asked for, not one read from the answer.
    co_return TrialBalanceDraft::fromJson(answer, date);
}

// ---- Work plans and lookups ----------------------------------------------------------------------

QCoro::Task<> RemotePracticeController::saveWorkPlan(std::shared_ptr<WorkPlan> plan, bool asTemplate) {
    // The plan is shared with the caller and can outlive this controller, so the two are handled
    // separately after the wait.
    QPointer<RemotePracticeController> self(this);
    QCborMap arguments;
    arguments.insert(u"plan"_s, plan->toJson());
    arguments.insert(u"template"_s, asTemplate);
    // settle() keeps a failure as a value, so the plan can be marked before the caller sees an
    // exception.
    Settled<QCborValue> sent = co_await settle(request(u"saveWorkPlan"_s, arguments));
    if (sent.failed()) {
        // Rethrown only to sort it by type: an ApiException becomes the unconfirmed message,
        // anything else passes on unchanged.
        try {
            std::rethrow_exception(sent.error);
        } catch (const ApiException&) {
            // The save may have reached the service: the form must not retry it.
            plan->creationUnidentified = true;
            throw ApiException(unconfirmedSaveMessage());
        }
    }
    const QCborMap answer = answerMap(*sent.value);
    // Progress goes into the plan before the check on the controller, because the caller's plan
    // must learn what was saved even when this window is closing.
    const QCborValue progress = answer.value(u"plan"_s);
    if (progress.isMap())
        plan->receiveProgress(progress.toMap());
    if (!self)
        throw ApiException(closedMessage());
    // Taken before the failure is raised, so whatever a partly successful save did create is
    // already shown when the form reports the problem.
    receiveSnapshot(answer.value(u"snapshot"_s));
    const QCborValue failure = answer.value(u"failure"_s);
    // A failure comes under its own key and not as "error", which request() would throw for at
    // once, losing the progress and the snapshot sent with it.
    if (failure.isMap()) {
        const QCborMap failed = failure.toMap();
        const QCborValue status = failed.value(u"statusCode"_s);
        throw ApiException(textOf(failed.value(u"message"_s)),
                           status.isInteger() ? std::optional<int>(int(status.toInteger())) : std::nullopt);
    }
}

QCoro::Task<QList<WorkTemplate>> RemotePracticeController::loadWorkTemplates(bool refresh) {
    QPointer<RemotePracticeController> self(this);
    const QCborMap arguments{{u"refresh"_s, refresh}};
    co_await requestSnapshot(u"workTemplates"_s, arguments);
    // The list is read from the held state, not from the answer, so it is right even when a newer
    // snapshot arrived first.
    co_return self->workTemplates();
}

QCoro::Task<QList<QCborMap>> RemotePracticeController::loadWorkTypes() {
    QPointer<RemotePracticeController> self(this);
    co_await requestSnapshot(u"workTypes"_s);
    // The types arrive as part of the snapshot, as the templates do above.
    co_return self->workTypes();
}

QCoro::Task<QList<QCborMap>> RemotePracticeController::loadMembers() {
    QPointer<RemotePracticeController> self(this);
    co_await requestSnapshot(u"members"_s);
    co_return self->members();
}

QCoro::Task<QList<TaskComment>> RemotePracticeController::loadTaskComments(QString taskId) {
    QPointer<RemotePracticeController> self(this);
    const QCborMap arguments{{u"taskId"_s, taskId}};
    co_await requestSnapshot(u"loadTaskComments"_s, arguments);
    // The task is looked up after the wait because the snapshot may have replaced the records. If
    // it is no longer held, the result is an empty list and not an error.
    const std::optional<PracticeRecord> task = self->find(RecordKind::task, taskId);
    co_return task ? task->comments() : QList<TaskComment>();
}

QCoro::Task<> RemotePracticeController::addTaskComment(QString taskId, QString text) {
    QCborMap arguments;
    arguments.insert(u"taskId"_s, taskId);
    arguments.insert(u"text"_s, text);
    // The new comment reaches the held task only with the snapshot in this answer.
    co_await requestSnapshot(u"addTaskComment"_s, arguments);
}

QCoro::Task<QList<InvoiceTax>> RemotePracticeController::invoiceTaxes() {
    QList<InvoiceTax> taxes;
    // Asks the main window each time; the answer is no snapshot, so nothing is held from it.
    for (const QCborMap& map : mapsOf(co_await request(u"invoiceTaxes"_s)))
        taxes.append(InvoiceTax::fromJson(map));
    co_return taxes;
}

// ---- Payments ------------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> RemotePracticeController::loadPayments() {
    QPointer<RemotePracticeController> self(this);
    co_await requestSnapshot(u"loadPayments"_s);
    // Returns the payments held after the snapshot was handled, whether it was taken or dropped as
    // outdated.
    co_return self->payments();
}

QCoro::Task<> RemotePracticeController::receivePayment(ReceivePaymentDraft draft) {
    // A new payment has no id to send; updatePayment() sends the same form of the draft together
    // with one.
    const QCborMap arguments{{u"draft"_s, draft.toJson()}};
    co_await requestSnapshot(u"receivePayment"_s, arguments);
}

QCoro::Task<> RemotePracticeController::updatePayment(QString paymentId, ReceivePaymentDraft draft) {
    QCborMap arguments;
    arguments.insert(u"paymentId"_s, paymentId);
    arguments.insert(u"draft"_s, draft.toJson());
    co_await requestSnapshot(u"updatePayment"_s, arguments);
}

QCoro::Task<QList<QCborMap>> RemotePracticeController::receivePaymentDetails(QString paymentId) {
    const QCborMap arguments{{u"paymentId"_s, paymentId}};
    // Returned as plain maps with text keys and not kept, so each call asks again.
    co_return mapsOf(co_await request(u"receivePaymentDetails"_s, arguments));
}

QCoro::Task<QList<PaymentAccount>> RemotePracticeController::paymentAccounts() {
    QList<PaymentAccount> accounts;
    for (const QCborMap& map : mapsOf(co_await request(u"paymentAccounts"_s)))
        accounts.append(PaymentAccount(map));
    co_return accounts;
}

QCoro::Task<> RemotePracticeController::savePaymentAccount(QCborMap values,
                                                           std::optional<QString> accountId) {
    QCborMap arguments;
    arguments.insert(u"values"_s, values);
    // A null id asks for a new account. The answer brings no snapshot, so callers see the change
    // by calling paymentAccounts() again.
    arguments.insert(u"id"_s, orNull(accountId));
    co_await request(u"savePaymentAccount"_s, arguments);
}

QCoro::Task<QList<QCborMap>> RemotePracticeController::paymentCurrencies() {
    // A failed request throws, so an empty list here means the main window really answered with
    // none.
    co_return mapsOf(co_await request(u"paymentCurrencies"_s));
}

QCoro::Task<QList<QCborMap>> RemotePracticeController::paymentAccountTypes() {
    co_return mapsOf(co_await request(u"paymentAccountTypes"_s));
}

} // namespace app
