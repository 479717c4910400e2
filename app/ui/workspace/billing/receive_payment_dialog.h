#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>

#include "models/practice/practice_record.h"
#include "models/practice/received_payment.h"
#include "ui/components/dialog_frame.h"
#include "ui/workspace/billing/receive_payment_state.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

class AllocationSection;
class ChoiceField;
class DateBox;
class FormField;
class InlineNotice;
class LoadingBar;
class PracticeController;
class TextField;

// What the receive-payment dialog is opened with; both optional. Name the value before awaiting.
struct ReceivePaymentArguments {
    // A new payment preset to this invoice.
    std::optional<PracticeRecord> invoice;
    // The stored payment to edit.
    std::optional<ReceivedPayment> payment;
};

// "Receive payment" / "Edit payment": money received from a client, applied to the client's
// outstanding invoices in its currency. Reads and saves only through the controller it is given.
class ReceivePaymentDialog : public DialogFrame {
    Q_OBJECT

public:
    ReceivePaymentDialog(QWidget* context, PracticeController* controller, ReceivePaymentArguments arguments);

    ReceivePaymentDialogState& state() { return m_state; }
    bool saved() const { return m_saved; }

    ChoiceField* clientField() const { return m_client; }
    ChoiceField* accountField() const { return m_account; }
    QLabel* accountHint() const { return m_hint; }
    QPushButton* manageButton() const { return m_manage; }
    TextField* amountField() const { return m_amount; }
    DateBox* dateButton() const { return m_date; }
    ChoiceField* methodField() const { return m_method; }
    TextField* referenceField() const { return m_reference; }
    QCheckBox* clearedBox() const { return m_cleared; }
    AllocationSection* allocationSection() const { return m_section; }
    InlineNotice* loadNotice() const { return m_loadNotice; }
    QPushButton* retryButton() const { return m_retry; }
    InlineNotice* saveNotice() const { return m_saveNotice; }
    LoadingBar* loadingBar() const { return m_bar; }
    QLabel* receivedValue() const { return m_receivedValue; }
    QLabel* appliedValue() const { return m_appliedValue; }
    QLabel* discountsValue() const { return m_discountsValue; }
    QLabel* unappliedValue() const { return m_unappliedValue; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> chooseDate();
    QCoro::Task<> manageAccounts();

    // "$1,250.50 CAD": whole cents in the currency, then its code.
    static QString figure(qint64 cents, const QString& currency);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render(bool structure = false);
    bool alive() const { return !m_closed; }

    QPointer<PracticeController> m_controller;
    ReceivePaymentDialogState m_state;
    bool m_closed = false;
    bool m_saved = false;
    // The client list the dropdown was filled from; refilled only when the controller's changes.
    QList<PracticeRecord> m_shownClients;
    bool m_clientsShown = false;

    LoadingBar* m_bar;
    InlineNotice* m_loadNotice;
    QPushButton* m_retry;
    InlineNotice* m_saveNotice;
    ChoiceField* m_client;
    ChoiceField* m_account;
    QLabel* m_hint;
    QPushButton* m_manage;
    TextField* m_amount;
    FormField* m_dateField;
    QWidget* m_datePair;
    DateBox* m_date;
    ChoiceField* m_method;
    TextField* m_reference;
    QCheckBox* m_cleared;
    AllocationSection* m_section;
    QLabel* m_receivedValue;
    QLabel* m_appliedValue;
    QWidget* m_discountsRow;
    QLabel* m_discountsValue;
    QLabel* m_unappliedValue;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// Opens the receive-payment dialog over the context's window (window-modal; a click outside does
// not close it). Completes with true after a save, else with none; after a save it shows its own
// toast while the context is still on screen.
QCoro::Task<std::optional<bool>> showReceivePayment(QWidget* context, PracticeController* controller,
                                                    ReceivePaymentArguments arguments = {});

} // namespace app
