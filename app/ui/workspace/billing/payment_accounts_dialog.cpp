/*
 * Lists the deposit accounts as cards and sends every change to them through one reload. Opening
 * the dialog, "Retry" and a saved edit all lead to load(), which fills m_accounts or m_loadError
 * and calls render(); render() alone decides whether the bar, the error notice, the empty sentence
 * or the cards are visible. Code that resumes after an await checks a QPointer to the dialog
 * before touching its members, because the answer can arrive after the dialog has closed or been
 * destroyed.
 */
#include "ui/workspace/billing/payment_accounts_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/workspace/billing/account_editor.h"
#include "ui/workspace/billing/loading_bar.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options accountsOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(560, 860);
    options.closeOnOutsideClick = true;
    options.closeButton = false;
    return options;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Builds the second line of a card: type "Bank", currency "Euro" and an active account give "Bank
// · Euro · Active". toMap() on a missing or non-map value yields an empty map, so incomplete JSON
// does not stop the row from being built.
QString describe(const PaymentAccount& account) {
    const QCborMap json = account.json();
    return jsonValueText(json.value(u"AccountType"_s).toMap().value(u"Name"_s)) + u" · "_s +
           jsonValueText(json.value(u"Currency"_s).toMap().value(u"CurrencyName"_s)) + u" · "_s +
           (account.active() ? u"Active"_s : u"Inactive"_s);
}

// Compares the whole JSON position by position, so a changed field that no card shows, or the same
// accounts in another order, counts as a different list.
bool sameAccounts(const QList<PaymentAccount>& a, const QList<PaymentAccount>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].json() != b[i].json())
            return false;
    }
    return true;
}

} // namespace

AccountsDialog::AccountsDialog(QWidget* context, PracticeController* controller)
    : DialogFrame(context, accountsOptions())
    , m_controller(controller) {
    setObjectName(u"payment-accounts"_s);
    setTitle(u"Payment accounts"_s);

    auto* intro = plainLabel(
        u"Choose where client payments are deposited. Only active accounts in the client’s currency can receive payments."_s,
        practiceFont(13), this);
    intro->setWordWrap(true);
    body()->addWidget(intro);

    m_bar = new LoadingBar(this);
    body()->addWidget(m_bar);
    m_retry = textButton(u"Retry"_s, this);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_notice = new InlineNotice({}, true, m_retry, this);
    m_notice->setObjectName(u"accounts-load-error"_s);
    body()->addWidget(m_notice);
    m_empty = plainLabel(u"No payment accounts yet. Add your first account to receive payments."_s,
                         practiceFont(13), this);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    body()->addWidget(m_empty);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    body()->addWidget(m_list);
    body()->addStretch(1);

    footer()->addStretch(1);
    m_done = new QPushButton(u"Done"_s, this);
    m_done->setProperty("variant", u"outlined"_s);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could then press one of
    // them.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    footer()->addWidget(m_done);
    m_add = new QPushButton(practiceIcon(PracticeIcon::Add, Qt::white, 18), u"Add account"_s, this);
    m_add->setObjectName(u"add-account"_s);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] { runDetached(edit(std::nullopt)); });
    footer()->addWidget(m_add);

    // m_loading starts out true, so this first pass already shows the bar. Both calls come last
    // because render() and the part of load() before its first await use the widgets created
    // above.
    render();
    runDetached(load());
}

// accept() and reject() both end here. The flag is set before the base class closes the dialog, so
// an edit or load that resumes from then on neither reloads nor renders.
void AccountsDialog::done(int result) {
    m_closed = true;
    DialogFrame::done(result);
}

QCoro::Task<> AccountsDialog::load() {
    if (m_closed)
        co_return;
    QPointer<AccountsDialog> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_loading = true;
    m_loadError.reset();
    render();
    // A controller that is already gone becomes an ApiException, so it takes the same path to the
    // notice as a failed request.
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        // The answer waits in a local until the dialog is known to be there. A failed request
        // skips the assignment, so m_accounts keeps the previous list while the notice hides it.
        const QList<PaymentAccount> accounts = co_await controller->paymentAccounts();
        if (self && !self->m_closed)
            m_accounts = accounts;
    } catch (const ApiException& error) {
        if (self)
            m_loadError = error.message();
    } catch (...) {
        if (self)
            m_loadError = u"Unable to load accounts."_s;
    }
    if (!self || self->m_closed)
        co_return;
    m_loading = false;
    render();
}

QCoro::Task<> AccountsDialog::edit(std::optional<PaymentAccount> account) {
    if (m_closed)
        co_return;
    QPointer<AccountsDialog> self(this);
    QPointer<AccountEditor> editor = new AccountEditor(this, m_controller, std::move(account));
    const std::optional<int> result = co_await openDialog(editor);
    // The editor can be destroyed while it is open; that counts as not saved, whatever the result
    // says.
    const bool saved = editor && result == QDialog::Accepted;
    if (editor)
        editor->deleteLater();
    if (saved && self && !self->m_closed)
        co_await load();
}

void AccountsDialog::rebuildRows() {
    // Deletion waits for the event loop, so a card whose own signal is still being handled is not
    // destroyed under it.
    for (QWidget* row : std::as_const(m_rowWidgets))
        row->deleteLater();
    m_rowWidgets.clear();
    for (const PaymentAccount& account : std::as_const(m_accounts)) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        auto* icon = new QLabel(content);
        icon->setPixmap(practicePixmap(PracticeIcon::Bank, QColor::fromRgba(PracticeColors::seed), 22));
        icon->setFixedSize(22, 22);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = plainLabel(account.name(), practiceFont(14, QFont::DemiBold), content);
        name->setObjectName(u"account-row-name"_s);
        texts->addWidget(name);
        QLabel* details = plainLabel(describe(account), practiceFont(12), content);
        details->setObjectName(u"account-row-details"_s);
        details->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
        texts->addWidget(details);
        line->addLayout(texts, 1);
        // The button takes a plain callback, which Qt does not disconnect with the dialog as it
        // does the card's signal below, hence the QPointer. Both lambdas hold their own copy of
        // the account, so replacing m_accounts does not change what a click edits.
        QPointer<AccountsDialog> self(this);
        auto* editButton = new CircleAction(
            PracticeIcon::Edit, u"Edit "_s + account.name(),
            [self, account] {
                if (self)
                    runDetached(self->edit(account));
            },
            false, false, 38, content);
        editButton->setObjectName(u"edit-account-"_s + account.id());
        line->addWidget(editButton, 0, Qt::AlignVCenter);

        auto* card = new SurfaceCard(content, m_list);
        card->setObjectName(u"account-"_s + account.id());
        card->setPadding(QMargins(16, 12, 12, 12));
        card->setRadius(18);
        card->setOutlined(true);
        card->setInteractive(true);
        connect(card, &SurfaceCard::tapped, this, [this, account] { runDetached(edit(account)); });
        m_listLayout->addWidget(card);
        m_rowWidgets.append(card);
    }
    m_shown = m_accounts;
    m_rowsBuilt = true;
}

void AccountsDialog::render() {
    m_bar->setVisible(m_loading);
    m_notice->setVisible(!m_loading && m_loadError.has_value());
    if (m_loadError)
        m_notice->setMessage(*m_loadError);
    m_retry->setEnabled(!m_loading);
    // An empty m_accounts means "no accounts" only after a load that succeeded, so the sentence
    // and the cards both wait for that.
    const bool listed = !m_loading && !m_loadError;
    m_empty->setVisible(listed && m_accounts.isEmpty());
    // During a reload m_accounts still holds the old list, so the hidden cards are kept and come
    // back untouched if the answer is equal. m_rowsBuilt lets the very first pass through, when
    // both lists are empty and would compare as equal.
    if (!m_rowsBuilt || !sameAccounts(m_shown, m_accounts))
        rebuildRows();
    m_list->setVisible(listed && !m_accounts.isEmpty());
    m_add->setEnabled(!m_loading);
}

QCoro::Task<> showPaymentAccounts(QWidget* context, PracticeController* controller) {
    // If the dialog is destroyed while open, the pointer reads null after the await and there is
    // nothing left to delete.
    QPointer<AccountsDialog> dialog = new AccountsDialog(context, controller);
    co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

} // namespace app
