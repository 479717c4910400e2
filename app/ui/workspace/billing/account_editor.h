/*
 * Declares the payment account dialog, whose state is a set of plain members: the loaded lists,
 * the chosen ids, the progress flags and the two error texts. load() and save() are coroutines
 * that change this state, render() shows it, and the getters let callers read it along with the
 * widgets.
 */
#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QList>
#include <QPointer>

#include "models/practice/payment_account.h"
#include "ui/components/dialog_frame.h"

class QPushButton;

namespace app {

class ChoiceField;
class InlineNotice;
class LoadingBar;
class PracticeController;
class TextField;
class ToggleSwitch;

// Adds a payment account or changes one's name, type, currency and active state. Loads the type
// and currency choices together on opening; accepts (closes with Accepted) after a save.
class AccountEditor : public DialogFrame {
    Q_OBJECT

public:
    AccountEditor(QWidget* context, PracticeController* controller, std::optional<PaymentAccount> account);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Exactly the four keys the controller is sent.
    QCborMap values() const;

    TextField* nameField() const { return m_name; }
    ChoiceField* typeField() const { return m_type; }
    ChoiceField* currencyField() const { return m_currency; }
    ToggleSwitch* activeSwitch() const { return m_active; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    InlineNotice* loadNotice() const { return m_loadNotice; }
    InlineNotice* saveNotice() const { return m_saveNotice; }

    QCoro::Task<> load();
    QCoro::Task<> save();

    void done(int result) override;

private:
    void render();
    bool alive() const { return !m_closed; }

    // A guarded pointer, as the controller may be destroyed while the dialog is open; load() and
    // save() then report its closed message.
    QPointer<PracticeController> m_controller;
    // Empty when adding an account.
    std::optional<PaymentAccount> m_account;
    // Complete maps as the controller returned them, since values() sends the chosen one back
    // whole.
    QList<QCborMap> m_types;
    QList<QCborMap> m_currencies;
    // The chosen "Oid" as text. It can be set before the lists arrive and is reset by load() if
    // its list lacks it.
    std::optional<QString> m_typeId;
    std::optional<QString> m_currencyId;
    bool m_loading = true;
    bool m_saving = false;
    // Set by done() and not cleared again.
    bool m_closed = false;
    // While this is set, save() returns at once.
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;

    LoadingBar* m_bar;
    InlineNotice* m_loadNotice;
    QPushButton* m_retry;
    InlineNotice* m_saveNotice;
    TextField* m_name;
    ChoiceField* m_type;
    ChoiceField* m_currency;
    ToggleSwitch* m_active;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace app
