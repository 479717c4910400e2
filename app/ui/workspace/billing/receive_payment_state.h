#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/practice/payment_account.h"
#include "models/practice/payment_allocation.h"
#include "models/practice/practice_record.h"
#include "models/practice/receive_payment_draft.h"
#include "models/practice/received_payment.h"

namespace app {

class PracticeController;

// The inputs of one invoice in a payment.
struct AllocationFields {
    QString amount;
    QString discount;
    bool selected = false;
    // What the money check said at the last save attempt; none when it passed.
    std::optional<QString> amountMessage;
    std::optional<QString> discountMessage;
};

// Invoice id to its inputs, in the order the entries were first needed. Entries are never dropped,
// so typed texts come back when an invoice is listed again.
class AllocationEntries {
public:
    // The entry of the invoice, created empty when it has none yet.
    AllocationFields& entry(const QString& invoiceId);
    const AllocationFields* find(const QString& invoiceId) const;
    AllocationFields* find(const QString& invoiceId);
    const QStringList& order() const { return m_order; }
    qsizetype size() const { return m_order.size(); }
    void deselectAll();
    // Drops every entry and its texts.
    void clear();

private:
    QStringList m_order;
    QHash<QString, AllocationFields> m_fields;
};

// The receive payment dialog's state and every rule it follows, free of widgets. What it reads of
// the controller (clients, invoices) is derived again only when those lists, the client or the
// edited payment's allocations change, never per keystroke.
class ReceivePaymentDialogState {
public:
    ReceivePaymentDialogState(PracticeController* controller, std::optional<PracticeRecord> invoice,
                              std::optional<ReceivedPayment> payment, QDateTime now);

    // ---- Money as typed --------------------------------------------------------------------------

    // The trimmed text as a decimal number; 0 when it does not read as a finite amount.
    static double value(const QString& text);
    // "Use up to 2 decimal places." or "Enter a valid amount.", or none when the text passes.
    static std::optional<QString> validateMoney(const QString& text, bool required = false);
    // Whole cents as "1250.50": C locale, always two decimals.
    static QString centsText(qint64 cents);

    // ---- The state -------------------------------------------------------------------------------

    QString amountText;
    QString referenceText;
    AllocationEntries entries;
    QList<PaymentAccount> accounts;
    std::optional<QString> clientId;
    std::optional<QString> accountId;
    QString method = QStringLiteral("Bank transfer");
    QDateTime date;
    bool cleared = false;
    bool loading = true;
    bool saving = false;
    bool initialized = false;
    std::optional<QString> loadError;
    std::optional<QString> saveError;

    const std::optional<PracticeRecord>& invoiceArgument() const { return m_invoice; }
    const std::optional<ReceivedPayment>& payment() const { return m_payment; }
    bool isEdit() const { return m_payment.has_value(); }

    // The edited payment's stored allocations as last loaded.
    const QList<PaymentAllocation>& allocations() const { return m_allocations; }
    void setAllocations(QList<PaymentAllocation> allocations);

    // ---- Derived ---------------------------------------------------------------------------------

    bool hasClient() const { return clientId && !clientId->isEmpty(); }
    // The loaded client record of the client id.
    std::optional<PracticeRecord> client();
    QString currency();
    QList<PaymentAccount> availableAccounts();
    bool accountAvailable(const QString& id);
    qint64 receivedCents() const;

    // Brings the derived lists up to date. Whenever the listed invoices change, entries of
    // invoices no longer listed are deselected (their texts stay): a selection the user can
    // neither see nor untick must not count or be sent. True when the listing changed.
    bool sync();
    // The client's outstanding invoices in the currency, by due date (none last).
    const QList<PracticeRecord>& invoices();
    // Their ids, in the same order.
    const QStringList& invoiceIds();
    // Every invoice with the edited payment's allocations added back.
    const QList<PracticeRecord>& editableInvoices();
    bool isListed(const QString& invoiceId);
    // Cents of the selected entries of listed invoices.
    qint64 allocated();
    qint64 discounted();

    // ---- Changes ---------------------------------------------------------------------------------

    // The check box: selecting fills an empty amount with the invoice's balance.
    void setSelected(const PracticeRecord& invoice, bool selected);
    // Oldest first: each listed invoice takes what remains of the amount received, up to its
    // balance; the others stay unselected.
    void allocate();
    // Once, after the first successful load: the stored allocations of an edit, or the invoice the
    // dialog was opened for when it can receive a payment.
    void prefill();
    // Keep the account while available, else the single available one, else none.
    void chooseAccount();
    void changeClient(const QString& id);
    // After a failed save.
    void deselectUnlisted();
    // Runs the money check of every selected listed entry; true when all pass.
    bool validateAllocations();

    QList<PaymentAllocation> draftAllocations();
    ReceivePaymentDraft draft();

private:
    QPointer<PracticeController> m_controller;
    std::optional<PracticeRecord> m_invoice;
    std::optional<ReceivedPayment> m_payment;
    QList<PaymentAllocation> m_allocations;
    int m_allocationsRevision = 0;

    // Inputs the derived values were made from; a list is unchanged while it shares its data.
    QList<PracticeRecord> m_seenClients;
    QList<PracticeRecord> m_seenInvoices;
    std::optional<QString> m_seenClientId;
    int m_seenRevision = -1;
    bool m_derived = false;

    std::optional<PracticeRecord> m_client;
    QString m_currency;
    QList<PracticeRecord> m_editable;
    QList<PracticeRecord> m_listed;
    QStringList m_listedIdList;
    QSet<QString> m_listedIds;
    // Due dates as read, by their text: a notification lists the same invoices again, and reading
    // a date is the dearest step of listing.
    QHash<QString, qint64> m_dueKeys;

    struct InvoiceMembers;
    bool ofClient(const PracticeRecord& invoice, const QCborValue& wanted, InvoiceMembers& members) const;
    qint64 dueKey(const PracticeRecord& invoice, InvoiceMembers& members);

    void dropUnlisted();
};

} // namespace app
