/*
 * Runs the payment side of a controller: it loads payments into the held state, stores new or
 * edited ones, and answers queries about what clients owe. Calls to the backend go through the
 * core's paymentRequest, except the reload and preparation around a save. A save claims a key,
 * validates against freshly read state, stores, and then reloads invoices and payments. Because
 * the controller can close during any wait, the longer coroutines keep shared pointers in locals
 * and test isGone before touching the held state again. The two static queries at the end work on
 * the held state alone.
 */
#include "state/payments_area.h"

#include <algorithm>

#include "models/practice/payment_account.h"
#include "models/practice/payment_allocation.h"
#include "models/practice/payment_cents.h"
#include "models/practice/receive_payment_draft.h"
#include "state/app_services.h"
#include "state/controller_core.h"
#include "state/practice_backend.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// One key for both new and edited payments, so two saves exclude each other whichever payment they
// concern.
const QString paymentKey = u"payment:new"_s;

// Turns whole cents back into an amount: 12345 gives 123.45.
double centsToAmount(qint64 cents) {
    return double(cents) / 100.0;
}

// Called after a wait inside a save, since the controller may have closed while the coroutine was
// suspended.
void throwIfGone(const ControllerCore& core) {
    if (core.isGone())
        throw ApiException(ControllerCore::closedMessage());
}

} // namespace

PaymentsArea::PaymentsArea(std::shared_ptr<ControllerCore> core, std::shared_ptr<PracticeBackend> backend)
    : m_core(std::move(core))
    , m_backend(std::move(backend)) {}

// ---- Loading -------------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> PaymentsArea::loadPayments() {
    // The local and the captured copy keep this object, and with it m_paymentsLoad, alive while
    // the load is suspended, even if the owner lets go.
    const std::shared_ptr<PaymentsArea> self = shared_from_this();
    std::function<QCoro::Task<QList<ReceivedPayment>>()> load = [self] {
        return self->runPaymentLoad();
    };
    co_return co_await self->m_paymentsLoad.run(std::move(load));
}

// Does the actual fetch for loadPayments. The result is settled rather than awaited directly, so a
// failure arrives as a value and the loading flag can be cleared and the error held before it goes
// on to the caller.
QCoro::Task<QList<ReceivedPayment>> PaymentsArea::runPaymentLoad() {
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeBackend> backend = m_backend;
    core->held.paymentsLoading = true;
    core->held.paymentsError.reset();
    core->notify();
    std::function<QCoro::Task<QList<ReceivedPayment>>()> operation = [backend] {
        return backend->fetchPayments();
    };
    Settled<QList<ReceivedPayment>> outcome =
        co_await settle(core->paymentRequest<QList<ReceivedPayment>>(std::move(operation)));
    // Once closed, the held state is left untouched. A failed fetch surfaces its own error through
    // take(); a successful one ends with the closed message.
    if (core->isGone()) {
        outcome.take();
        throw ApiException(ControllerCore::closedMessage());
    }
    core->held.paymentsLoading = false;
    if (outcome.failed()) {
        QString message = u"Unable to load payments. Please try again."_s;
        // Rethrown only to learn its type: an ApiException supplies its own text, while anything
        // else keeps the general message.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const ApiException& error) {
            message = error.message();
        } catch (...) {
        }
        core->held.paymentsError = message;
        core->notify();
        // Rethrows the failure, so the lines below run only on success. The payments held from an
        // earlier load stay in place beside the error.
        outcome.take();
    }
    QList<ReceivedPayment> loaded = outcome.take();
    core->held.payments = loaded;
    core->held.paymentsLoaded = true;
    core->notify();
    co_return loaded;
}

// ---- Saving --------------------------------------------------------------------------------------

QCoro::Task<> PaymentsArea::savePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft) {
    // A failure up to and including the store reaches the caller. After that the payment exists,
    // so a closed controller just ends the coroutine and a failed payment reload is not thrown.
    // The pending claim is a local of the whole coroutine and so spans the reloads too.
    m_core->throwIfClosed();
    const auto pending = m_core->claimPending(paymentKey, u"A payment is already being saved."_s);
    const std::shared_ptr<PaymentsArea> self = shared_from_this();
    const std::shared_ptr<ControllerCore> core = m_core;
    co_await self->storePayment(paymentId, std::move(draft));

    // The payment is stored: reloads may fail now without failing the save.
    co_await self->m_backend->reload(RecordKind::invoice);
    if (core->isGone())
        co_return;
    // A load already running may have been asked before the payment was stored, and loadPayments
    // would join it and return a list without that payment. Waiting for it to end first makes the
    // next call start a later request.
    if (auto running = self->m_paymentsLoad.join()) {
        const Settled<QList<ReceivedPayment>> joined = co_await settle(std::move(*running));
        Q_UNUSED(joined);
    }
    if (core->isGone())
        co_return;
    // The outcome can be ignored because runPaymentLoad has already put any error in the held
    // state, where the check below reads it.
    const Settled<QList<ReceivedPayment>> reloaded = co_await settle(self->loadPayments());
    Q_UNUSED(reloaded);
    if (core->isGone())
        co_return;
    // The sync time moves only when both invoices and payments came back without an error.
    if (!core->held.errors.count(RecordKind::invoice) && !core->held.paymentsError)
        core->held.lastSynced = core->services().clock.now();
}

QCoro::Task<> PaymentsArea::storePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft) {
    const std::shared_ptr<PaymentsArea> self = shared_from_this();
    const std::shared_ptr<ControllerCore> core = m_core;
    const std::shared_ptr<PracticeBackend> backend = m_backend;
    // Comes first because it can replace the held payments and invoices that the steps below read.
    co_await backend->prepareForPayment(paymentId.has_value());
    throwIfGone(*core);

    QList<PaymentAllocation> earlier;
    if (paymentId) {
        std::optional<ReceivedPayment> held;
        for (const ReceivedPayment& payment : std::as_const(core->held.payments)) {
            if (payment.id() == *paymentId) {
                held = payment;
                break;
            }
        }
        if (!held)
            throw ApiException(u"This payment is no longer available."_s);
        // An edit may not move a payment to another client. Checked before the details are
        // requested, so a refusal costs no request.
        if (held->clientId() != draft.clientId)
            throw ApiException(u"Keep the original client for this payment."_s);
        const QList<QCborMap> details = co_await self->receivePaymentDetails(*paymentId);
        throwIfGone(*core);
        // What the payment already covers. For a new payment the list stays empty.
        for (const QCborMap& detail : details)
            earlier.append(PaymentAllocation::fromJson(detail));
    }

    // Tested after the waits above, so it reflects the state as it is now. Clients or invoices
    // that are loading or failed to load can't be validated against.
    const PracticeHeldState& state = core->held;
    if (state.loading || state.refreshing || state.errors.count(RecordKind::client) ||
        state.errors.count(RecordKind::invoice))
        throw ApiException(u"Refresh clients and invoices before receiving a payment."_s);

    const QList<PaymentAccount> accounts = co_await self->paymentAccounts();
    throwIfGone(*core);
    // The records are read again here, after the last wait. A returned message means the draft is
    // refused and nothing is stored.
    if (const auto message =
            draft.validate(accounts, core->held.records(RecordKind::client),
                           paymentEditInvoices(core->held.records(RecordKind::invoice), earlier)))
        throw ApiException(*message);

    // Captures everything by value, so the operation doesn't depend on this coroutine's
    // parameters, and it passes copies on, leaving its own values intact.
    std::function<QCoro::Task<>()> store = [backend, paymentId, draft, earlier, accounts] {
        return backend->storePayment(draft, paymentId, earlier, accounts);
    };
    co_await core->paymentRequest<void>(std::move(store));
    throwIfGone(*core);
}

// ---- Details, accounts, currencies and account types ---------------------------------------------

QCoro::Task<QList<QCborMap>> PaymentsArea::receivePaymentDetails(QString paymentId) {
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [backend = m_backend, paymentId] {
        return backend->receivePaymentDetails(paymentId);
    };
    co_return co_await m_core->paymentRequest<QList<QCborMap>>(std::move(operation));
}

QCoro::Task<QList<PaymentAccount>> PaymentsArea::paymentAccounts() {
    std::function<QCoro::Task<QList<PaymentAccount>>()> operation = [backend = m_backend] {
        return backend->paymentAccounts();
    };
    co_return co_await m_core->paymentRequest<QList<PaymentAccount>>(std::move(operation));
}

QCoro::Task<> PaymentsArea::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    const std::shared_ptr<ControllerCore> core = m_core;
    std::function<QCoro::Task<>()> operation = [backend = m_backend, values, accountId]() -> QCoro::Task<> {
        // Tests only that the value is a map with an Oid key, not what the key holds.
        const auto hasOid = [&values](const QString& key) {
            const QCborValue value = values.value(key);
            return value.isMap() && value.toMap().contains(u"Oid"_s);
        };
        // A name of blanks alone counts as empty. The exception is raised inside the operation,
        // before the backend is called.
        if (jsonValueText(values.value(u"AccountName"_s)).trimmed().isEmpty() || !hasOid(u"AccountType"_s) ||
            !hasOid(u"Currency"_s))
            throw ApiException(u"Enter an account name, type and currency."_s);
        co_await backend->savePaymentAccount(values, accountId);
    };
    co_await core->paymentRequest<void>(std::move(operation));
    if (!core->isGone())
        core->notify();
}

QCoro::Task<QList<QCborMap>> PaymentsArea::paymentCurrencies() {
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [backend = m_backend] {
        return backend->paymentCurrencies();
    };
    co_return co_await m_core->paymentRequest<QList<QCborMap>>(std::move(operation));
}

QCoro::Task<QList<QCborMap>> PaymentsArea::paymentAccountTypes() {
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [backend = m_backend] {
        return backend->paymentAccountTypes();
    };
    co_return co_await m_core->paymentRequest<QList<QCborMap>>(std::move(operation));
}

// ---- Local queries -------------------------------------------------------------------------------

bool PaymentsArea::canReceivePayment(const PracticeHeldState& held, const PracticeRecord& record) {
    // The same loading and error conditions make storePayment refuse, so an invoice accepted here
    // isn't turned away there for a state already known.
    if (held.loading || held.refreshing || held.errors.count(RecordKind::invoice) ||
        held.errors.count(RecordKind::client) || record.kind() != RecordKind::invoice)
        return false;
    const QString status = record.status();
    if (status == u"Draft"_s || status == u"Paid"_s)
        return false;
    return record.number(u"DueAmount"_s) > 0 && !record.clientId().isEmpty();
}

// Sums what a client owes per currency, without converting between them. Currencies appear in the
// order their first counted invoice does, and a client who owes nothing gets an empty list.
QList<std::pair<QString, double>> PaymentsArea::clientOutstandingBalances(const PracticeHeldState& held,
                                                                          const QString& clientId) {
    QList<std::pair<QString, qint64>> cents;
    for (const PracticeRecord& invoice : held.records(RecordKind::invoice)) {
        if (jsonValueText(invoice.clientData().value(u"Oid"_s)) != clientId || invoice.status() == u"Draft"_s)
            continue;
        const double due = invoice.number(u"DueAmount"_s);
        // Written as a negation so that a NaN amount is skipped along with zero and negative ones.
        if (!(due > 0))
            continue;
        const QString currency = invoice.currency();
        auto it = std::find_if(cents.begin(), cents.end(),
                               [&](const auto& entry) { return entry.first == currency; });
        // Adding in whole cents keeps the sum exact: dues of 0.10 and 0.20 become 10 + 20 = 30 and
        // then 0.30, where adding the doubles would give slightly more.
        if (it == cents.end())
            cents.append({currency, paymentCents(due)});
        else
            it->second += paymentCents(due);
    }
    QList<std::pair<QString, double>> balances;
    for (const auto& [currency, sum] : cents)
        balances.append({currency, centsToAmount(sum)});
    return balances;
}

} // namespace app
