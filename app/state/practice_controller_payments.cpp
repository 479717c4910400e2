/*
 * Loads received payments, saves new and edited ones, manages payment accounts and works out what
 * clients owe. Service calls go through paymentRequest; without a repository the same methods read
 * and change the lists held in memory, with saveDemoPayment adjusting the invoices itself. A save
 * claims a pending key, loads what validation needs, checks the draft, stores it and then reloads
 * invoices and payments. Controller state may be touched after an await only once a QPointer has
 * shown that the controller still exists.
 */
#include <QCborArray>
#include <QPointer>

#include "data/practice/demo_data.h"
#include "data/practice/practice_repository.h"
#include "models/practice/payment_cents.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "state/practice_controller_stamp.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// One key covers new payments and edits alike, so just one payment save runs at a time, whichever
// payment it concerns.
const QString paymentKey = u"payment:new"_s;

// Sums are done in whole cents and turned back here at the very end: 12345 becomes 123.45.
double centsToAmount(qint64 cents) {
    return double(cents) / 100.0;
}

} // namespace

QList<PaymentAccount> PracticeController::initialDemoAccounts() {
    return {PaymentAccount(createDemoAccount())};
}

// ---- Loading -------------------------------------------------------------------------------------

QCoro::Task<QList<ReceivedPayment>> PracticeController::loadPayments() {
    // Loads are started through m_paymentsLoad and not by calling runPaymentLoad directly, because
    // savePayment uses the same object to find and wait for a load already under way.
    std::function<QCoro::Task<QList<ReceivedPayment>>()> load = [this] {
        return runPaymentLoad();
    };
    co_return co_await m_paymentsLoad.run(std::move(load));
}

// Does one load and keeps the three payment flags in step: loading goes on and the old error is
// cleared before the request, and afterwards either the error text or the new list is stored. A
// failed load leaves the earlier payments in place. Listeners are told at the start and again at
// the end.
QCoro::Task<QList<ReceivedPayment>> PracticeController::runPaymentLoad() {
    QPointer<PracticeController> self(this);
    m_held.paymentsLoading = true;
    m_held.paymentsError.reset();
    notify();
    PracticeRepository* repository = m_repository.get();
    // The failure is kept so that the loading flag can be reset first and the caller still
    // receives the original exception. The message is the separate text for paymentsError; an
    // exception that isn't an ApiException gets a general one.
    std::exception_ptr failure;
    QString message;
    QList<ReceivedPayment> loaded;
    try {
        std::function<QCoro::Task<QList<ReceivedPayment>>()> operation =
            [this, repository]() -> QCoro::Task<QList<ReceivedPayment>> {
            // In demo mode the held list is returned through the same path, so the flags and
            // notifications behave as in a real load.
            if (repository)
                co_return co_await repository->receivePayments();
            {
                // Copied: GCC 12 moves from a member named in co_return.
                QList<ReceivedPayment> held = m_held.payments;
                co_return held;
            }
        };
        loaded = co_await paymentRequest<QList<ReceivedPayment>>(std::move(operation));
    } catch (const ApiException& error) {
        failure = std::current_exception();
        message = error.message();
    } catch (...) {
        failure = std::current_exception();
        message = u"Unable to load payments. Please try again."_s;
    }
    // This test must come before the writes to m_held below, which would touch a destroyed
    // controller. The caller gets the request's own failure if there was one, otherwise the closed
    // message.
    if (!self)
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(ApiException(closedMessage())));
    m_held.paymentsLoading = false;
    if (failure) {
        m_held.paymentsError = message;
        notify();
        std::rethrow_exception(failure);
    }
    m_held.payments = loaded;
    m_held.paymentsLoaded = true;
    notify();
    co_return loaded;
}

// ---- Saving --------------------------------------------------------------------------------------

QCoro::Task<> PracticeController::receivePayment(ReceivePaymentDraft draft) {
    co_await savePayment(std::nullopt, std::move(draft));
}

QCoro::Task<> PracticeController::updatePayment(QString paymentId, ReceivePaymentDraft draft) {
    co_await savePayment(std::move(paymentId), std::move(draft));
}

// Saves a new payment when paymentId is empty, otherwise edits that payment. Before the store any
// failure ends the save and reaches the caller. After it the payment exists, so a failed reload of
// payments is swallowed and shows only in paymentsError. The pending key is held until the reloads
// are done, so a second save can't start from invoices that still lack this payment.
QCoro::Task<> PracticeController::savePayment(std::optional<QString> paymentId, ReceivePaymentDraft draft) {
    throwIfClosed();
    // Must stay outside the try block: the handler below releases the key, so a second save
    // refused here would otherwise free the key the first one still holds.
    claimPending(paymentKey, u"A payment is already being saved."_s);

    QPointer<PracticeController> self(this);
    PracticeRepository* repository = m_repository.get();
    // Called after each await in the try block, before the next use of a member. It throws if the
    // controller was destroyed in the meantime, and the handler then knows not to touch the key.
    const auto guard = [&] {
        if (!self)
            throw ApiException(closedMessage());
    };
    std::exception_ptr failure;
    try {
        if (repository)
            co_await load(RecordKind::invoice);
        guard();

        QList<PaymentAllocation> earlier;
        // An edit needs the payment's former allocations, since the new ones replace them. The
        // list is reloaded first when there is a repository, so a payment deleted elsewhere is
        // noticed here and not at the store.
        if (paymentId) {
            if (repository)
                co_await loadPayments();
            guard();
            std::optional<ReceivedPayment> held;
            for (const ReceivedPayment& payment : std::as_const(m_held.payments)) {
                if (payment.id() == *paymentId) {
                    held = payment;
                    break;
                }
            }
            if (!held)
                throw ApiException(u"This payment is no longer available."_s);
            if (held->clientId() != draft.clientId)
                throw ApiException(u"Keep the original client for this payment."_s);
            const QList<QCborMap> details = co_await receivePaymentDetails(*paymentId);
            guard();
            for (const QCborMap& detail : details)
                earlier.append(PaymentAllocation::fromJson(detail));
        }

        // Validation reads clients() and invoices(), so a list that is still loading or failed to
        // load would judge the draft by old balances. The save is refused instead.
        if (m_held.loading || m_held.refreshing || m_held.errors.count(RecordKind::client) ||
            m_held.errors.count(RecordKind::invoice))
            throw ApiException(u"Refresh clients and invoices before receiving a payment."_s);

        const QList<PaymentAccount> accounts = co_await paymentAccounts();
        guard();
        // A message from validate means the draft is refused, and its text goes to the caller
        // unchanged. The former allocations go in with the invoices so that an edit can be judged
        // with them in view.
        if (const auto message =
                draft.validate(accounts, clients(), paymentEditInvoices(invoices(), earlier)))
            throw ApiException(*message);

        std::function<QCoro::Task<>()> store = [this, repository, paymentId, draft, earlier,
                                                accounts]() -> QCoro::Task<> {
            if (repository)
                co_await repository->savePayment(draft, paymentId, earlier);
            else
                saveDemoPayment(paymentId, draft, earlier, accounts);
        };
        co_await paymentRequest<void>(std::move(store));
        guard();
    } catch (...) {
        failure = std::current_exception();
    }
    // Releasing the key is a change of controller state, so it is skipped once the controller is
    // gone. The original exception is passed on in both cases.
    if (failure) {
        if (self) {
            leavePending(paymentKey);
            notify();
        }
        std::rethrow_exception(failure);
    }

    // The payment is stored: reloads may fail now without failing the save.
    if (repository && !m_disposed)
        co_await load(RecordKind::invoice);
    if (!self)
        co_return;
    // A load that was already running may have read the list before the payment was stored. It is
    // waited for, whatever its outcome, so that the loadPayments call after it brings in a list
    // that includes the new payment.
    if (auto running = m_paymentsLoad.join()) {
        try {
            co_await *running;
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    try {
        co_await loadPayments();
    } catch (...) {
    }
    if (!self)
        co_return;
    // The sync time moves forward only if neither reload left an error, so it doesn't vouch for
    // lists that are out of date.
    if (!m_held.errors.count(RecordKind::invoice) && !m_held.paymentsError)
        m_held.lastSynced = services().clock.now();
    leavePending(paymentKey);
    notify();
}

// Does in memory what the service does for a real save: builds the stored payment from the draft,
// puts it into the held list and moves the amounts on the affected invoices. Earlier holds the
// allocations before an edit and is empty for a new payment.
void PracticeController::saveDemoPayment(const std::optional<QString>& paymentId,
                                         const ReceivePaymentDraft& draft,
                                         const QList<PaymentAllocation>& earlier,
                                         const QList<PaymentAccount>& accounts) {
    const QCborMap body = draft.toJson();
    QCborArray details;
    for (const QCborValue& entry : body.value(u"Details"_s).toArray()) {
        QCborMap detail = entry.toMap();
        const QString invoiceId = jsonValueText(detail.value(u"Invoice"_s).toMap().value(u"Oid"_s));
        // The detail gets the invoice number and the amount due so that it can be shown without a
        // lookup. The amount is the one before this save, because the invoices are adjusted
        // further down. An unknown invoice leaves the detail as the draft wrote it.
        if (const auto invoice = find(RecordKind::invoice, invoiceId)) {
            QCborMap reference;
            reference.insert(u"Oid"_s, invoice->json().value(u"Oid"_s));
            reference.insert(u"InvoiceNo"_s, invoice->json().value(u"InvoiceNo"_s));
            detail.insert(u"Invoice"_s, reference);
            detail.insert(u"DueAmount"_s, invoice->json().value(u"DueAmount"_s));
        }
        details.append(detail);
    }

    std::optional<ReceivedPayment> held;
    if (paymentId) {
        for (const ReceivedPayment& payment : std::as_const(m_held.payments)) {
            if (payment.id() == *paymentId)
                held = payment;
        }
    }
    const QString storedId = paymentId ? *paymentId : u"demo-payment-"_s + QString::number(demoIdStamp());
    // An edit starts from the held record, so fields the draft doesn't mention survive. The
    // draft's fields are laid over it, and the id is set again afterwards in case the draft
    // brought its own.
    QCborMap stored = held ? held->json() : QCborMap();
    if (!held)
        stored.insert(u"Oid"_s, storedId);
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    stored.insert(u"Oid"_s, storedId);
    if (const auto client = find(RecordKind::client, draft.clientId))
        stored.insert(u"Client"_s, client->json());
    for (const PaymentAccount& account : accounts) {
        if (account.id() == draft.accountId) {
            stored.insert(u"Bank"_s, account.json());
            break;
        }
    }
    // Replaces the plain details copied from the draft with the completed ones built above.
    stored.insert(u"Details"_s, details);

    // The saved payment goes first and its former version is left out, so an edit moves the
    // payment to the top and doesn't duplicate it.
    QList<ReceivedPayment> payments{ReceivedPayment(stored)};
    for (const ReceivedPayment& payment : std::as_const(m_held.payments)) {
        if (payment.id() != storedId)
            payments.append(payment);
    }
    m_held.payments = payments;

    // Collects each invoice once from both the old and the new allocations. An invoice that an
    // edit drops appears only among the old ones and still has to get its amount back.
    QStringList touched;
    for (const PaymentAllocation& allocation : earlier) {
        if (!touched.contains(allocation.invoiceId))
            touched.append(allocation.invoiceId);
    }
    for (const PaymentAllocation& allocation : draft.allocations) {
        if (!touched.contains(allocation.invoiceId))
            touched.append(allocation.invoiceId);
    }
    QList<PracticeRecord>& invoices = m_held.loadedRecords[RecordKind::invoice];
    for (const QString& invoiceId : std::as_const(touched)) {
        for (PracticeRecord& invoice : invoices) {
            if (invoice.id() != invoiceId)
                continue;
            // Example: an invoice with 100.00 due gets 60.00 and a 5.00 discount, which makes 6000
            // received and 10000 - 6000 - 500 = 3500 due. Editing that payment to 90.00 with a
            // 10.00 discount undoes the old figures and applies the new ones together: 6000 + 9000
            // - 6000 = 9000 received and 3500 + 6000 + 500 - 9000 - 1000 = 0 due. A discount
            // lowers the amount due but never counts as received.
            const qint64 due = paymentCents(invoice.number(u"DueAmount"_s));
            const qint64 received = paymentCents(invoice.number(u"ReceivedPayment"_s));
            qint64 oldAmount = 0, oldDiscount = 0, newAmount = 0, newDiscount = 0;
            for (const PaymentAllocation& allocation : earlier) {
                if (allocation.invoiceId == invoiceId) {
                    oldAmount += paymentCents(allocation.amount);
                    oldDiscount += paymentCents(allocation.discount);
                }
            }
            for (const PaymentAllocation& allocation : draft.allocations) {
                if (allocation.invoiceId == invoiceId) {
                    newAmount += paymentCents(allocation.amount);
                    newDiscount += paymentCents(allocation.discount);
                }
            }
            const qint64 newReceived = received + newAmount - oldAmount;
            const qint64 newDue = due + oldAmount + oldDiscount - newAmount - newDiscount;
            QCborMap changes;
            changes.insert(u"ReceivedPayment"_s, centsToAmount(newReceived));
            changes.insert(u"DueAmount"_s, centsToAmount(newDue));
            // Nothing due gives Paid, as at the end of the example. With 3500 left, the received
            // amount or the draft's discount gives PartiallyPaid. An edit that removes the whole
            // allocation, with nothing else received, takes the invoice back to Sent.
            changes.insert(u"Status"_s, newDue == 0                          ? u"Paid"_s
                                        : newReceived > 0 || newDiscount > 0 ? u"PartiallyPaid"_s
                                                                             : u"Sent"_s);
            invoice = invoice.updated(changes);
            break;
        }
    }
}

// ---- Details, accounts, currencies and account types ---------------------------------------------

QCoro::Task<QList<QCborMap>> PracticeController::receivePaymentDetails(QString paymentId) {
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [this, repository,
                                                               paymentId]() -> QCoro::Task<QList<QCborMap>> {
        if (repository)
            co_return co_await repository->receivePaymentDetails(paymentId);
        // The demo details are those saveDemoPayment stored with the payment, and savePayment
        // reads them back as the former allocations of an edit. An unknown payment gives an empty
        // list, and entries that aren't maps are skipped.
        QList<QCborMap> details;
        for (const ReceivedPayment& payment : std::as_const(m_held.payments)) {
            if (payment.id() != paymentId)
                continue;
            for (const QCborValue& detail : payment.json().value(u"Details"_s).toArray()) {
                if (detail.isMap())
                    details.append(detail.toMap());
            }
            break;
        }
        co_return details;
    };
    co_return co_await paymentRequest<QList<QCborMap>>(std::move(operation));
}

QCoro::Task<QList<PaymentAccount>> PracticeController::paymentAccounts() {
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<PaymentAccount>>()> operation =
        [this, repository]() -> QCoro::Task<QList<PaymentAccount>> {
        if (repository)
            co_return co_await repository->paymentAccounts();
        {
            // Copied: GCC 12 moves from a member named in co_return.
            QList<PaymentAccount> held = m_demoAccounts;
            co_return held;
        }
    };
    co_return co_await paymentRequest<QList<PaymentAccount>>(std::move(operation));
}

QCoro::Task<> PracticeController::savePaymentAccount(QCborMap values, std::optional<QString> accountId) {
    PracticeRepository* repository = m_repository.get();
    QPointer<PracticeController> self(this);
    std::function<QCoro::Task<>()> operation = [this, repository, values, accountId]() -> QCoro::Task<> {
        // Type and currency must be maps that carry an Oid key; plain text or a missing value
        // fails. This is checked before the branch, so demo mode and the service refuse the same
        // input.
        const auto hasOid = [&](const QString& key) {
            const QCborValue value = values.value(key);
            return value.isMap() && value.toMap().contains(u"Oid"_s);
        };
        if (jsonValueText(values.value(u"AccountName"_s)).trimmed().isEmpty() || !hasOid(u"AccountType"_s) ||
            !hasOid(u"Currency"_s))
            throw ApiException(u"Enter an account name, type and currency."_s);
        if (repository) {
            co_await repository->savePaymentAccount(values, accountId);
            co_return;
        }
        QCborMap account;
        account.insert(u"Oid"_s,
                       accountId ? *accountId : QString(u"demo-account-"_s + QString::number(demoIdStamp())));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            account.insert(it.key(), it.value());
        const PaymentAccount saved(account);
        // An account with the same id is replaced where it stands, which keeps the order of the
        // list; otherwise the new one is added at the end.
        for (PaymentAccount& held : m_demoAccounts) {
            if (held.id() == saved.id()) {
                held = saved;
                co_return;
            }
        }
        m_demoAccounts.append(saved);
    };
    co_await paymentRequest<void>(std::move(operation));
    // Reached only when the save succeeded, since a failure leaves at the await above. Listeners
    // are told in both modes, although a real account isn't held here and has to be fetched again
    // with paymentAccounts.
    if (self)
        notify();
}

QCoro::Task<QList<QCborMap>> PracticeController::paymentCurrencies() {
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [repository]() -> QCoro::Task<QList<QCborMap>> {
        if (repository)
            co_return co_await repository->paymentCurrencies();
        co_return demoPaymentCurrencies();
    };
    co_return co_await paymentRequest<QList<QCborMap>>(std::move(operation));
}

QCoro::Task<QList<QCborMap>> PracticeController::paymentAccountTypes() {
    PracticeRepository* repository = m_repository.get();
    std::function<QCoro::Task<QList<QCborMap>>()> operation = [repository]() -> QCoro::Task<QList<QCborMap>> {
        if (repository)
            co_return co_await repository->paymentAccountTypes();
        co_return demoPaymentAccountTypes();
    };
    co_return co_await paymentRequest<QList<QCborMap>>(std::move(operation));
}

// ---- Local queries -------------------------------------------------------------------------------

bool PracticeController::canReceivePayment(const PracticeRecord& record) const {
    // Uses the same loading and error tests as savePayment, so a payment isn't offered that the
    // save would refuse for that reason. The invoice must also have an amount due and a client,
    // since a payment is saved for one client.
    if (m_held.loading || m_held.refreshing || m_held.errors.count(RecordKind::invoice) ||
        m_held.errors.count(RecordKind::client) || record.kind() != RecordKind::invoice)
        return false;
    const QString status = record.status();
    if (status == u"Draft"_s || status == u"Paid"_s)
        return false;
    return record.number(u"DueAmount"_s) > 0 && !record.clientId().isEmpty();
}

QList<std::pair<QString, double>>
PracticeController::clientOutstandingBalances(const QString& clientId) const {
    // Adds up the amount due per currency, since sums in different currencies can't be combined.
    // Whole cents keep the totals exact: 0.10 and 0.20 become 10 + 20 = 30 and come back as 0.3,
    // where adding the doubles would give slightly more. Currencies appear in the order in which
    // they are first met.
    QList<std::pair<QString, qint64>> cents;
    for (const PracticeRecord& invoice : records(RecordKind::invoice)) {
        if (jsonValueText(invoice.clientData().value(u"Oid"_s)) != clientId || invoice.status() == u"Draft"_s)
            continue;
        const double due = invoice.number(u"DueAmount"_s);
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // amounts. A currency whose invoices are settled therefore gets no entry at all.
        if (!(due > 0))
            continue;
        const QString currency = invoice.currency();
        auto it = std::find_if(cents.begin(), cents.end(),
                               [&](const auto& entry) { return entry.first == currency; });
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
