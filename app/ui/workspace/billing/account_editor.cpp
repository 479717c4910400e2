/*
 * Runs the form that adds a payment account or edits one. The constructor builds the widgets,
 * renders once and starts load(), which fetches the two choice lists; save() checks the fields,
 * sends values() to the controller and accepts on success. Both coroutines record their progress
 * in members and call render(), which turns those members into widget state. Either can resume
 * after the dialog has closed or been deleted, so each tests a QPointer to the editor before
 * touching members after a wait.
 */
#include "ui/workspace/billing/account_editor.h"

#include <exception>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/run_detached.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/billing/loading_bar.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options editorOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(440, 860);
    options.closeButton = false;
    return options;
}

// Ids are compared as text, so the account's own ids, the choice values and the lookups go through
// this one conversion.
QString oidText(const QCborMap& map) {
    return jsonValueText(map.value(u"Oid"_s));
}

// Gives a copy of the whole map, the first match winning. The result is empty both when nothing is
// chosen and when the id is not listed, so callers can treat a stale id like no choice.
std::optional<QCborMap> withOid(const QList<QCborMap>& maps, const std::optional<QString>& id) {
    if (!id)
        return std::nullopt;
    for (const QCborMap& map : maps) {
        if (oidText(map) == *id)
            return map;
    }
    return std::nullopt;
}

// The label key is a parameter because types are labelled by "Name" and currencies by
// "CurrencyName".
QList<Choice> choicesOf(const QList<QCborMap>& maps, const QString& labelKey) {
    QList<Choice> choices;
    choices.reserve(maps.size());
    for (const QCborMap& map : maps)
        choices.append(Choice{oidText(map), jsonValueText(map.value(labelKey))});
    return choices;
}

// Turns an empty id into "nothing chosen", so it isn't looked up as if it were a choice.
std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

AccountEditor::AccountEditor(QWidget* context, PracticeController* controller,
                             std::optional<PaymentAccount> account)
    : DialogFrame(context, editorOptions())
    , m_controller(controller)
    , m_account(std::move(account)) {
    setObjectName(u"account-editor"_s);
    setTitle(m_account ? u"Edit payment account"_s : u"Add payment account"_s);
    // The ids are taken before the lists have arrived; load() later keeps them only if the fetched
    // lists contain them.
    if (m_account) {
        m_typeId = nonEmpty(oidText(m_account->json().value(u"AccountType"_s).toMap()));
        m_currencyId = nonEmpty(oidText(m_account->json().value(u"Currency"_s).toMap()));
    }

    m_bar = new LoadingBar(this);
    body()->addWidget(m_bar);

    m_retry = textButton(u"Retry"_s, this);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_loadNotice = new InlineNotice({}, true, m_retry, this);
    m_loadNotice->setObjectName(u"account-load-error"_s);
    body()->addWidget(m_loadNotice);
    m_saveNotice = new InlineNotice({}, true, nullptr, this);
    m_saveNotice->setObjectName(u"account-save-error"_s);
    body()->addWidget(m_saveNotice);

    m_name = new TextField(u"Account name"_s, this);
    m_name->lineEdit()->setObjectName(u"account-name"_s);
    m_name->setText(m_account ? m_account->name() : QString());
    // Tests the trimmed text, which is also what values() sends, so a name of spaces alone fails.
    m_name->setCheck([this]() -> std::optional<QString> {
        if (m_name->trimmedText().isEmpty())
            return u"Enter an account name."_s;
        return std::nullopt;
    });
    body()->addWidget(m_name);

    m_type = new ChoiceField(u"Account type"_s, {}, this);
    // Looks the id up in the loaded list instead of testing that one is set: values() would send
    // an empty map for an id without a match.
    m_type->setCheck([this]() -> std::optional<QString> {
        if (!withOid(m_types, m_typeId))
            return u"Choose an account type."_s;
        return std::nullopt;
    });
    connect(m_type, &ChoiceField::chosen, this, [this](const QString& value) {
        m_typeId = value;
        render();
    });
    body()->addWidget(m_type);

    m_currency = new ChoiceField(u"Currency"_s, {}, this);
    m_currency->setCheck([this]() -> std::optional<QString> {
        if (!withOid(m_currencies, m_currencyId))
            return u"Choose a currency."_s;
        return std::nullopt;
    });
    connect(m_currency, &ChoiceField::chosen, this, [this](const QString& value) {
        m_currencyId = value;
        render();
    });
    body()->addWidget(m_currency);

    m_active = new ToggleSwitch(u"Active"_s, {}, this);
    m_active->setObjectName(u"account-active"_s);
    m_active->setOn(m_account ? m_account->active() : true);
    body()->addWidget(m_active);
    body()->addStretch(1);

    m_cancel = addFooterCancel();
    m_save = addFooterButton(u"Save account"_s, u"save-account"_s, [this] { runDetached(save()); });

    // Rendered before load() starts: m_loading is true from the outset, so the dialog opens with
    // its bar showing and Save disabled.
    render();
    runDetached(load());
}

// The flag is set before the frame handles the result, so a load() or save() that resumes later
// returns without rendering a closed form.
void AccountEditor::done(int result) {
    m_closed = true;
    DialogFrame::done(result);
}

// Sends the complete type and currency maps as they were loaded, not just their ids. Without a
// match the value is an empty map, which is why save() validates first.
QCborMap AccountEditor::values() const {
    QCborMap values;
    values.insert(u"AccountName"_s, m_name->trimmedText());
    values.insert(u"AccountType"_s, withOid(m_types, m_typeId).value_or(QCborMap()));
    values.insert(u"Currency"_s, withOid(m_currencies, m_currencyId).value_or(QCborMap()));
    values.insert(u"Status"_s, m_active->isChecked() ? u"Active"_s : u"Inactive"_s);
    return values;
}

// Results are gathered in locals and copied to members only after both waits, so a failed load
// leaves the earlier lists and choices as they were. Retry runs this again.
QCoro::Task<> AccountEditor::load() {
    if (m_closed)
        co_return;
    QPointer<AccountEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_loading = true;
    m_loadError.reset();
    render();
    QList<QCborMap> types;
    QList<QCborMap> currencies;
    std::exception_ptr failure;
    if (!controller) {
        // A controller that is gone takes the same path as a failed request, so its message
        // reaches the load notice through the handler below.
        failure = std::make_exception_ptr(ApiException(PracticeController::closedMessage()));
    } else {
        // Both requests run at once; the load waits for both and fails when either does.
        QCoro::Task<QList<QCborMap>> typesLoad = controller->paymentAccountTypes();
        QCoro::Task<QList<QCborMap>> currenciesLoad = controller->paymentCurrencies();
        try {
            types = co_await std::move(typesLoad);
        } catch (...) {
            // Kept for later instead of handled here: the second request must still be awaited,
            // and co_await isn't allowed inside a handler.
            failure = std::current_exception();
        }
        try {
            currencies = co_await std::move(currenciesLoad);
        } catch (...) {
            // When both requests fail, the one for the account types is reported.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The pointer is tested first, since m_closed can't be read once the editor is deleted. Up to
    // here the code after the waits uses locals alone.
    if (!self || self->m_closed)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& error) {
            m_loadError = error.message();
        } catch (...) {
            m_loadError = u"Unable to load account options."_s;
        }
    } else {
        m_types = types;
        m_currencies = currencies;
        // An account may carry a type or currency that is not in the list. Its id is dropped, so
        // the field's check asks for a new choice.
        if (!withOid(m_types, m_typeId))
            m_typeId.reset();
        if (!withOid(m_currencies, m_currencyId))
            m_currencyId.reset();
    }
    // Reached after a failure too; m_loadError then keeps Save disabled until a retry succeeds.
    m_loading = false;
    render();
}

QCoro::Task<> AccountEditor::save() {
    // The button is disabled in the first three cases, but save() is public, so it guards itself
    // as well. The m_saving test stops a second call from sending the account twice.
    if (m_saving || m_loading || m_loadError || m_closed)
        co_return;
    if (!validateForm(QList<FormField*>{m_name, m_type, m_currency}))
        co_return;
    QPointer<AccountEditor> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_saving = true;
    m_saveError.reset();
    setBusy(true);
    render();
    bool saved = false;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        const QCborMap values = this->values();
        // No id is passed for a new account; an existing one is named by its id.
        const std::optional<QString> id = m_account ? std::optional<QString>(m_account->id()) : std::nullopt;
        co_await controller->savePaymentAccount(values, id);
        saved = true;
    } catch (const ApiException& error) {
        // The request can fail after the editor is deleted, and then there is no member left to
        // write to.
        if (self)
            m_saveError = error.message();
    } catch (...) {
        if (self)
            m_saveError = u"Unable to save this account. Please try again."_s;
    }
    if (!self || self->m_closed)
        co_return;
    m_saving = false;
    setBusy(false);
    // A successful save closes without another render; a failure goes on to the last one, which
    // unlocks the fields and shows the error.
    if (saved) {
        accept();
        co_return;
    }
    render();
}

void AccountEditor::render() {
    m_bar->setVisible(m_loading);
    m_loadNotice->setVisible(m_loadError.has_value());
    if (m_loadError)
        m_loadNotice->setMessage(*m_loadError);
    m_retry->setEnabled(!m_loading);
    // Worked out before the lines below change the notice. A render with the same error still
    // showing, as after picking another currency, stays silent; a repeated failure is announced
    // again because save() cleared the error and hid the notice in between.
    const bool announce =
        m_saveError && (m_saveNotice->isHidden() || m_saveNotice->message() != *m_saveError);
    m_saveNotice->setVisible(m_saveError.has_value());
    if (m_saveError)
        m_saveNotice->setMessage(*m_saveError);
    if (announce)
        m_saveNotice->announce();

    // The name stays editable during a load, which affects only the dropdowns and Save.
    m_name->setEditable(!m_saving);

    // Each dropdown carries its choice and the number of choices in its key, so automation sees
    // it change as a person does.
    m_type->setChoices(choicesOf(m_types, u"Name"_s));
    m_type->setValue(m_typeId);
    m_type->setChoosable(!m_saving && !m_loading);
    // With id 7 chosen out of 3 types the name is "account-type-7-3"; with nothing chosen it is
    // "account-type--3".
    m_type->box()->setObjectName(u"account-type-"_s + m_typeId.value_or(QString()) + u'-' +
                                 QString::number(m_types.size()));
    m_currency->setChoices(choicesOf(m_currencies, u"CurrencyName"_s));
    m_currency->setValue(m_currencyId);
    m_currency->setChoosable(!m_saving && !m_loading);
    m_currency->box()->setObjectName(u"account-currency-"_s + m_currencyId.value_or(QString()) + u'-' +
                                     QString::number(m_currencies.size()));
    m_active->setEnabled(!m_saving);

    m_cancel->setEnabled(!m_saving);
    m_save->setText(m_saving ? u"Saving…"_s : u"Save account"_s);
    m_save->setEnabled(!m_saving && !m_loading && !m_loadError);
}

} // namespace app
