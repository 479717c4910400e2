#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>

#include "models/practice/payment_account.h"
#include "ui/components/dialog_frame.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class InlineNotice;
class LoadingBar;
class PracticeController;

// "Payment accounts": every deposit account, with the account editor to add or change one. The
// list loads on opening, from "Retry" and after each save in the editor.
class AccountsDialog : public DialogFrame {
    Q_OBJECT

public:
    AccountsDialog(QWidget* context, PracticeController* controller);

    const QList<PaymentAccount>& accounts() const { return m_accounts; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }

    QPushButton* addButton() const { return m_add; }
    QPushButton* doneButton() const { return m_done; }
    InlineNotice* loadNotice() const { return m_notice; }
    QLabel* emptyLabel() const { return m_empty; }
    // One card per account, in the loaded order.
    QList<QWidget*> rows() const { return m_rowWidgets; }

    QCoro::Task<> load();
    // Opens the editor for the account (none: a new one) and reloads after a save.
    QCoro::Task<> edit(std::optional<PaymentAccount> account);

    void done(int result) override;

private:
    void render();
    void rebuildRows();

    QPointer<PracticeController> m_controller;
    QList<PaymentAccount> m_accounts;
    bool m_loading = true;
    bool m_closed = false;
    std::optional<QString> m_loadError;
    // The list the rows show; rows are rebuilt only when a load brings another one.
    QList<PaymentAccount> m_shown;
    bool m_rowsBuilt = false;

    LoadingBar* m_bar;
    InlineNotice* m_notice;
    QPushButton* m_retry;
    QLabel* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<QWidget*> m_rowWidgets;
    QPushButton* m_done;
    QPushButton* m_add;
};

// Opens "Payment accounts" over the context's window (window-modal; a click outside closes it) and
// completes when it closes.
QCoro::Task<> showPaymentAccounts(QWidget* context, PracticeController* controller);

} // namespace app
