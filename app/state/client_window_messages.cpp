// The main window's answers to its client windows' messages.

#include <stdexcept>

#include <QCborArray>
#include <QCborMap>
#include <QDate>

#include "core/api_exception.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "models/accounting/accounting_report.h"
#include "models/accounting/accounting_sales_tax.h"
#include "models/accounting/client_accounting_status.h"
#include "models/accounting/ledger_account.h"
#include "models/accounting/ledger_page.h"
#include "models/accounting/ledger_query.h"
#include "models/accounting/quorvane_registration_request.h"
#include "models/practice/invoice_tax.h"
#include "models/practice/payment_account.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/record_kind.h"
#include "models/practice/task_comment.h"
#include "models/practice/work_plan.h"
#include "models/working_papers/trial_balance_draft.h"
#include "state/client_window_host_core.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

using Core = ClientWindowHost::Core;

// A message whose arguments break the protocol: it fails as an error, never as an error map.
[[noreturn]] void badArgument(const QString& why) {
    // handle translates only ApiException into an answer, so this type passes through it to the
    // caller.
    throw std::invalid_argument(why.toStdString());
}

// A missing key gives an undefined value, which is not a string, so it fails like a value of the
// wrong type. Empty text is accepted.
QString text(const QCborMap& arguments, const QString& key) {
    const QCborValue value = arguments.value(key);
    if (!value.isString())
        badArgument(u"\"%1\" must be text."_s.arg(key));
    return value.toString();
}

std::optional<QString> optionalText(const QCborMap& arguments, const QString& key) {
    const QCborValue value = arguments.value(key);
    // Null and a missing key both mean no value. Any other type is still refused, so that a
    // malformed argument is not mistaken for an omitted one.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        badArgument(u"\"%1\" must be text or nothing."_s.arg(key));
    return value.toString();
}

// A copy with text keys.
QCborMap map(const QCborMap& arguments, const QString& key) {
    const QCborValue value = arguments.value(key);
    if (!value.isMap())
        badArgument(u"\"%1\" must be a map."_s.arg(key));
    QCborMap copy;
    const QCborMap source = value.toMap();
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        // One key of another type fails the whole map. This is stricter than the top-level
        // arguments, where handle drops such entries.
        if (!it.key().isString())
            badArgument(u"\"%1\" must have text keys."_s.arg(key));
        copy.insert(it.key().toString(), it.value());
    }
    return copy;
}

bool flag(const QCborMap& arguments, const QString& key) {
    // Only the boolean true counts. A missing key, null, the number 1 and the text "true" read as
    // false without an error.
    return arguments.value(key) == QCborValue(true);
}

// A missing query and an empty one stay distinct: the first gives no list, the second an empty
// list.
std::optional<QueryItems> query(const QCborMap& arguments) {
    const QCborValue value = arguments.value(u"query"_s);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isMap())
        badArgument(u"\"query\" must be a map."_s);
    QueryItems items;
    const QCborMap source = value.toMap();
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        const QCborValue& item = it.value();
        // Stays a null string for a null item, which keeps its key in the list; undefined values,
        // arrays and maps are refused. Doubles are written with 17 significant digits so that they
        // read back unchanged: 0.1 becomes 0.10000000000000001.
        QString valueText;
        if (item.isString())
            valueText = item.toString();
        else if (item.isInteger())
            valueText = QString::number(item.toInteger());
        else if (item.isDouble())
            valueText = QString::number(item.toDouble(), 'g', 17);
        else if (item.isBool())
            valueText = item.toBool() ? u"true"_s : u"false"_s;
        else if (!item.isNull())
            badArgument(u"\"query\" values must be plain values."_s);
        // Keys that are not text are converted here instead of refused, so the integer key 5
        // becomes "5".
        const QString keyText = it.key().isString() ? it.key().toString() : it.key().toVariant().toString();
        items.append({keyText, valueText});
    }
    return items;
}

std::optional<QCborValue> body(const QCborMap& arguments) {
    const QCborValue value = arguments.value(u"body"_s);
    // Only null and undefined mean no body. False, 0 and an empty map are passed on as bodies, and
    // the type is not checked here.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return value;
}

AccountingExportFormat format(const QCborMap& arguments) {
    const QCborValue value = arguments.value(u"format"_s);
    // Leaving the format out selects PDF, but a name that is not recognised is an error, so a
    // misspelt format does not quietly produce a PDF.
    if (value.isNull() || value.isUndefined())
        return AccountingExportFormat::pdf;
    const auto parsed = value.isString() ? accountingExportFormatFromName(value.toString()) : std::nullopt;
    if (!parsed)
        badArgument(u"\"format\" is not an export format."_s);
    return *parsed;
}

QDate date(const QCborMap& arguments, const QString& key) {
    // Parsing fails both for text of another shape and for a day that does not exist, so
    // 2023-02-30 is refused like "today".
    const QDate parsed = QDate::fromString(text(arguments, key), u"yyyy-MM-dd"_s);
    if (!parsed.isValid())
        badArgument(u"\"%1\" must be a date."_s.arg(key));
    return parsed;
}

// Carries a failure of the operation back as an ordinary answer, so the window receives the
// message, the status and the texts for each field. statusCode is null when the failure has none,
// and errors is present even when it is empty.
QCborMap errorMap(const ApiException& error) {
    QCborMap fields;
    for (const auto& [field, messages] : error.errors()) {
        QCborArray list;
        for (const QString& message : messages)
            list.append(message);
        fields.insert(field, list);
    }
    QCborMap answer;
    answer.insert(u"error"_s, error.message());
    answer.insert(u"statusCode"_s,
                  error.statusCode() ? QCborValue(*error.statusCode()) : QCborValue(QCborValue::Null));
    answer.insert(u"errors"_s, fields);
    return answer;
}

// Needs an element type with a toJson method; lists that already hold maps go through listOfMaps
// instead.
template <class T> QCborArray listOf(const QList<T>& items) {
    QCborArray list;
    for (const T& item : items)
        list.append(item.toJson());
    return list;
}

QCborArray listOfMaps(const QList<QCborMap>& items) {
    QCborArray list;
    for (const QCborMap& item : items)
        list.append(item);
    return list;
}

// The controller is held by a QPointer, which turns null when the controller is deleted; the
// window then hears the same message as for a closed host. Fetch the controller through here for
// each operation instead of storing the reference.
PracticeController& controllerOf(const std::shared_ptr<Core>& core) {
    if (!core->controller)
        throw ApiException(PracticeController::closedMessage());
    return *core->controller;
}

// The operation's result, unless the host was disposed by the time it finished.
template <class T> QCoro::Task<T> whileOpen(std::shared_ptr<Core> core, QCoro::Task<T> operation) {
    // A void operation leaves no result to keep across the check, hence the two branches. The
    // operation has already started when it is passed in, since QCoro tasks run on being called.
    // If it throws, its own error is passed on and the disposal check is not reached.
    if constexpr (std::is_void_v<T>) {
        co_await std::move(operation);
        if (core->disposed)
            throw ApiException(PracticeController::closedMessage());
    } else {
        T result = co_await std::move(operation);
        if (core->disposed)
            throw ApiException(PracticeController::closedMessage());
        co_return result;
    }
}

// A failed save still answers with the plan and a snapshot, and puts the reason under "failure"
// instead of throwing. Once the arguments are read, the window thus gets an answer of the same
// shape for success and failure.
QCoro::Task<QCborValue> saveWorkPlan(std::shared_ptr<Core> core, QCborMap arguments) {
    // A plan that cannot be read fails the message before the save.
    auto plan = std::make_shared<WorkPlan>(WorkPlan::fromJson(map(arguments, u"plan"_s)));
    const bool asTemplate = flag(arguments, u"template"_s);
    // Null is what tells the window that the save succeeded.
    QCborValue failure(QCborValue::Null);
    try {
        co_await controllerOf(core).saveWorkPlan(plan, asTemplate);
    } catch (const ApiException& error) {
        QCborMap failed;
        failed.insert(u"message"_s, error.message());
        failed.insert(u"statusCode"_s,
                      error.statusCode() ? QCborValue(*error.statusCode()) : QCborValue(QCborValue::Null));
        failure = failed;
    } catch (...) {
        // Other exceptions get a general text and no status, so their own wording does not reach
        // the window and the plan is still returned.
        QCborMap failed;
        failed.insert(u"message"_s, u"Unable to save this work. Please try again."_s);
        failed.insert(u"statusCode"_s, QCborValue(QCborValue::Null));
        failure = failed;
    }
    QCborMap answer;
    answer.insert(u"plan"_s, plan->toJson());
    // Taken after the save has ended, so it shows the controller's state at that point and carries
    // a new revision.
    answer.insert(u"snapshot"_s, core->snapshot());
    answer.insert(u"failure"_s, failure);
    co_return answer;
}

QCoro::Task<QCborValue> attach(std::shared_ptr<Core> core, QCborMap arguments) {
    const QString clientId = text(arguments, u"clientId"_s);
    // The message supplies only an id. The record comes from the controller, so the tab opens with
    // the main window's data, and a client it no longer has is reported to the window as
    // unavailable.
    const std::optional<PracticeRecord> client = controllerOf(core).find(RecordKind::client, clientId);
    if (!client)
        throw ApiException(ClientWindowHost::noLongerAvailableMessage());
    // The tab is attached before the window is brought forward, so a failure to focus leaves the
    // attached tab in place.
    if (core->attach)
        core->attach(*client);
    if (core->engine) {
        // The main window comes forward; a window that cannot does not undo the attach.
        co_await settle(
            engine::MethodChannel(*core->engine, u"practice/client_window"_s).invokeMethod(u"focus"_s));
    }
    co_return QCborValue(QCborValue::Null);
}

// Runs one message that passed the refusal test.
QCoro::Task<QCborValue> run(std::shared_ptr<Core> core, QString sender, QString method, QCborMap a) {
    // Called once the operation has finished, so the answer already reflects its effects and the
    // asking window need not wait for the delayed push.
    const auto snapshotAfter = [core]() -> QCborValue {
        return core->snapshot();
    };

    if (method == u"snapshot"_s)
        co_return snapshotAfter();
    if (method == u"ready"_s || method == u"startupFailed"_s) {
        const QString clientId = text(a, u"clientId"_s);
        // "message" is required for startupFailed only. For "ready" the value stays empty, and
        // that emptiness is how runOpen recognises success.
        const std::optional<QString> message =
            method == u"startupFailed"_s ? std::optional<QString>(text(a, u"message"_s)) : std::nullopt;
        // Only the client's own window ends its start-up.
        const auto startup = core->startups.value(clientId);
        // The window entry is made on creation, so even an early report finds its match. A
        // repeated report, one after the time limit, or one from another client's window changes
        // nothing, yet gets the same null answer.
        if (startup && !startup->done->isDone() && core->windows.value(clientId) == sender) {
            // The failure is stored before done completes, because completing it may resume
            // runOpen, which reads the failure next.
            startup->failure = message;
            startup->done->complete();
        }
        co_return QCborValue(QCborValue::Null);
    }
    if (method == u"save"_s) {
        // An unknown kind is refused before the payload is read, so the controller is not called
        // for it.
        const std::optional<RecordKind> kind = recordKindFromName(text(a, u"kind"_s));
        if (!kind)
            badArgument(u"\"kind\" is not a record kind."_s);
        const QCborMap payload = map(a, u"payload"_s);
        co_await controllerOf(core).save(*kind, payload, optionalText(a, u"id"_s));
        co_return snapshotAfter();
    }
    if (method == u"refresh"_s) {
        co_await controllerOf(core).refresh();
        co_return snapshotAfter();
    }
    if (method == u"members"_s) {
        co_await controllerOf(core).loadMembers();
        co_return snapshotAfter();
    }
    if (method == u"loadTaskComments"_s) {
        co_await controllerOf(core).loadTaskComments(text(a, u"taskId"_s));
        co_return snapshotAfter();
    }
    if (method == u"addTaskComment"_s) {
        // Read into a local first because C++ leaves the evaluation order of call arguments open;
        // this way a bad taskId is reported before a bad text. Other branches below do the same
        // with their leading arguments.
        const QString taskId = text(a, u"taskId"_s);
        co_await controllerOf(core).addTaskComment(taskId, text(a, u"text"_s));
        co_return snapshotAfter();
    }
    if (method == u"workTemplates"_s) {
        // Without a "refresh" argument the flag is false.
        co_await controllerOf(core).loadWorkTemplates(flag(a, u"refresh"_s));
        co_return snapshotAfter();
    }
    if (method == u"workTypes"_s) {
        co_await controllerOf(core).loadWorkTypes();
        co_return snapshotAfter();
    }
    if (method == u"saveWorkPlan"_s)
        co_return co_await saveWorkPlan(core, a);
    if (method == u"accountingPortal"_s) {
        const QUrl url = co_await controllerOf(core).accountingPortal(text(a, u"clientId"_s));
        // The same test that whileOpen makes: an address that arrives after the host was disposed
        // is not passed on.
        if (core->disposed)
            throw ApiException(PracticeController::closedMessage());
        // Sent as text in its percent-encoded form, so a space in the path travels as %20.
        co_return url.toString(QUrl::FullyEncoded);
    }
    if (method == u"workingPapersRequest"_s) {
        // The window names the verb and the path itself. Only the types are checked here; what the
        // request means is left to the controller, and its result becomes the answer.
        const QString verb = text(a, u"method"_s);
        const QString path = text(a, u"path"_s);
        co_return co_await whileOpen(core,
                                     controllerOf(core).workingPapersRequest(verb, path, query(a), body(a)));
    }
    if (method == u"emailRequest"_s) {
        const QString verb = text(a, u"method"_s);
        const QString path = text(a, u"path"_s);
        co_return co_await whileOpen(
            core, controllerOf(core).emailRequest(verb, path, query(a), body(a), flag(a, u"binary"_s)));
    }
    if (method == u"taxSlipsRequest"_s) {
        // Unlike the two requests above, this one is made for a particular client, so a message
        // without a clientId fails before the controller is called.
        const QString clientId = text(a, u"clientId"_s);
        const QString verb = text(a, u"method"_s);
        const QString path = text(a, u"path"_s);
        co_return co_await whileOpen(core, controllerOf(core).taxSlipsRequest(clientId, verb, path, query(a),
                                                                              body(a), flag(a, u"binary"_s)));
    }
    if (method == u"registerQuorvane"_s) {
        const QString clientId = text(a, u"clientId"_s);
        const auto request = QuorvaneRegistrationRequest::fromJson(map(a, u"request"_s));
        co_await whileOpen(core, controllerOf(core).registerQuorvane(clientId, request));
        // Null reports plain success; a failure would have left the branch as an exception before
        // this point.
        co_return QCborValue(QCborValue::Null);
    }
    if (method == u"saveQuorvaneApiKey"_s) {
        const QString clientId = text(a, u"clientId"_s);
        co_await whileOpen(core, controllerOf(core).saveQuorvaneApiKey(clientId, text(a, u"apiKey"_s)));
        co_return QCborValue(QCborValue::Null);
    }
    if (method == u"accountingStatus"_s) {
        const ClientAccountingStatus status =
            co_await whileOpen(core, controllerOf(core).accountingStatus(text(a, u"clientId"_s)));
        co_return status.toJson();
    }
    if (method == u"ledgerAccounts"_s)
        co_return listOf(co_await whileOpen(core, controllerOf(core).ledgerAccounts(text(a, u"clientId"_s))));
    if (method == u"generalLedger"_s) {
        const QString clientId = text(a, u"clientId"_s);
        // Here "query" is a map decoded into a LedgerQuery, not the list of key and value texts
        // that query() builds from the same argument name.
        const LedgerQuery ledgerQuery = LedgerQuery::fromJson(map(a, u"query"_s));
        const LedgerPage page =
            co_await whileOpen(core, controllerOf(core).generalLedger(clientId, ledgerQuery));
        co_return page.toJson();
    }
    if (method == u"accountingSalesTaxes"_s)
        co_return listOf(
            co_await whileOpen(core, controllerOf(core).accountingSalesTaxes(text(a, u"clientId"_s))));
    if (method == u"invoiceTaxes"_s)
        co_return listOf(co_await whileOpen(core, controllerOf(core).invoiceTaxes()));
    if (method == u"paymentAccounts"_s) {
        // Converted by hand because the elements are read through json(), while listOf calls
        // toJson().
        const QList<PaymentAccount> accounts = co_await whileOpen(core, controllerOf(core).paymentAccounts());
        QCborArray list;
        for (const PaymentAccount& account : accounts)
            list.append(account.json());
        co_return list;
    }
    if (method == u"paymentAccountTypes"_s)
        co_return listOfMaps(co_await whileOpen(core, controllerOf(core).paymentAccountTypes()));
    if (method == u"paymentCurrencies"_s)
        co_return listOfMaps(co_await whileOpen(core, controllerOf(core).paymentCurrencies()));
    if (method == u"savePaymentAccount"_s) {
        const QCborMap values = map(a, u"values"_s);
        // A missing "id" is passed on as no id, while an id that is not text fails the message.
        co_await whileOpen(core, controllerOf(core).savePaymentAccount(values, optionalText(a, u"id"_s)));
        co_return QCborValue(QCborValue::Null);
    }
    if (method == u"loadPayments"_s) {
        co_await whileOpen(core, controllerOf(core).loadPayments());
        co_return snapshotAfter();
    }
    if (method == u"receivePaymentDetails"_s)
        co_return listOfMaps(
            co_await whileOpen(core, controllerOf(core).receivePaymentDetails(text(a, u"paymentId"_s))));
    if (method == u"updatePayment"_s) {
        const QString paymentId = text(a, u"paymentId"_s);
        const ReceivePaymentDraft draft = ReceivePaymentDraft::fromJson(map(a, u"draft"_s));
        co_await whileOpen(core, controllerOf(core).updatePayment(paymentId, draft));
        // The draft is not echoed; the window sees the outcome through the snapshot taken after
        // the update.
        co_return snapshotAfter();
    }
    if (method == u"receivePayment"_s) {
        const ReceivePaymentDraft draft = ReceivePaymentDraft::fromJson(map(a, u"draft"_s));
        co_await whileOpen(core, controllerOf(core).receivePayment(draft));
        co_return snapshotAfter();
    }
    if (method == u"invoiceReport"_s) {
        const QString invoiceId = text(a, u"invoiceId"_s);
        // The format is optional, so a message with just the invoice id asks for a PDF.
        co_return co_await whileOpen(core, controllerOf(core).invoiceReport(invoiceId, format(a)));
    }
    if (method == u"trialBalance"_s) {
        const QString clientId = text(a, u"clientId"_s);
        // Parsed before the request starts, so an impossible date fails the message without
        // calling the controller.
        const QDate on = date(a, u"date"_s);
        const TrialBalanceDraft draft =
            co_await whileOpen(core, controllerOf(core).trialBalance(clientId, on));
        co_return draft.toJson();
    }
    if (method == u"accountingReport"_s) {
        const QString clientId = text(a, u"clientId"_s);
        const std::optional<AccountingReport> report = accountingReportFromName(text(a, u"report"_s));
        // A report name that is not recognised is a protocol error, not a default as with a
        // missing format.
        if (!report)
            badArgument(u"\"report\" is not an accounting report."_s);
        const QDate start = date(a, u"startDate"_s);
        const QDate end = date(a, u"endDate"_s);
        // Null and a missing key mean no tax is chosen, while 0 is passed on as a value. A number
        // held as a double, such as 5.0, is refused rather than converted.
        const QCborValue taxValue = a.value(u"salesTaxOid"_s);
        std::optional<qint64> salesTaxOid;
        if (taxValue.isInteger())
            salesTaxOid = taxValue.toInteger();
        else if (!taxValue.isNull() && !taxValue.isUndefined())
            badArgument(u"\"salesTaxOid\" must be an integer or nothing."_s);
        co_return co_await whileOpen(
            core, controllerOf(core).accountingReport(clientId, *report, start, end, salesTaxOid, format(a)));
    }
    if (method == u"attach"_s)
        co_return co_await attach(core, a);
    // Names are compared exactly, so "Save" ends up here just like a name that no branch knows.
    throw engine::NotImplemented(method, u"Unknown client window action: "_s + method);
}

} // namespace

// Takes a window's message through three stages: keep the usable arguments, refuse senders that do
// not belong, then run the action. A refusal is thrown, while an ApiException from the action
// becomes an error map. The core may be null, since the installed handler passes whatever its weak
// pointer still yields.
QCoro::Task<QCborValue> ClientWindowHost::Core::handle(std::shared_ptr<Core> core, QString sender,
                                                       engine::MethodCall call) {
    QCborMap arguments;
    // Arguments that are not a map leave this one empty. It then has no workspaceId, so the test
    // below refuses the message.
    if (call.arguments.isMap()) {
        const QCborMap given = call.arguments.toMap();
        for (auto it = given.cbegin(); it != given.cend(); ++it) {
            if (it.key().isString())
                arguments.insert(it.key().toString(), it.value());
        }
    }
    // Refused before anything else: a closed host, a window this host did not open, or another
    // shell instance's id.
    if (!core || core->disposed || !core->opened(sender) ||
        arguments.value(u"workspaceId"_s) != QCborValue(core->workspaceId))
        throw engine::PlatformError(u"workspace_closed"_s, PracticeController::closedMessage());
    try {
        // Awaited inside the try, so an ApiException thrown after the action has been suspended is
        // still caught here.
        co_return co_await run(core, std::move(sender), call.method, std::move(arguments));
    } catch (const ApiException& error) {
        co_return errorMap(error);
    }
}

} // namespace app
