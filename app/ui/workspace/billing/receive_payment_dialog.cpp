/*
 * Builds the payment form, keeps it in step with its state and runs its loading and saving. User
 * edits are written into m_state, then render() pushes the whole state back to the widgets, so the
 * widgets are a view and m_state is what gets checked and saved. Loading, saving, date picking and
 * account management are coroutines that may resume after the dialog has closed or been destroyed,
 * so each tests a guarded pointer and m_closed before touching members again. showReceivePayment()
 * opens the dialog, turns its saved flag into a result and shows the closing toast.
 */
#include "ui/workspace/billing/receive_payment_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "core/formatting.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/date_pickers.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/surface_card.h"
#include "ui/components/toast.h"
#include "ui/workspace/billing/allocation_section.h"
#include "ui/workspace/billing/loading_bar.h"
#include "ui/workspace/billing/payment_accounts_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The body lays the payment fields out in two columns from this width on.
constexpr int twoColumnWidth = 530;

// The maximum height of 100000 is far taller than a screen, which leaves the 0.92 share as the
// working height limit; the width stops at 820.
DialogFrame::Options paymentOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(820, 100000);
    options.maximumHeightShare = 0.92;
    options.closeTooltip = u"Close payment form"_s;
    return options;
}

// Fire and forget: the dialog's own handlers catch every failure.
void start(QCoro::Task<> task) {
    // A QCoro task runs as soon as it is called and goes on after its Task object is dropped, so
    // nothing has to be kept here.
    Q_UNUSED(task);
}

// Each string serves as both the label shown and the value stored in the payment, so rewording one
// changes what is saved.
const QStringList& standardMethods() {
    static const QStringList methods{u"Bank transfer"_s, u"E-transfer"_s, u"Cheque"_s,
                                     u"Cash"_s,          u"Card"_s,       u"Other"_s};
    return methods;
}

// Plain text format makes markup characters show literally; a QLabel left on its default would
// guess whether the text is rich.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QString mutedStyle() {
    return u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';';
}

// Changes the visible caption and the control's accessible name together, so a screen reader hears
// the same currency as the one shown.
void setCaption(FormField* field, const QString& caption) {
    if (field->captionLabel()->text() == caption)
        return;
    field->captionLabel()->setText(caption);
    field->control()->setAccessibleName(caption);
}

// Skips the call when the name already matches, since render() runs on each edit and each
// controller change.
void setObjectNameIfChanged(QObject* object, const QString& name) {
    if (object->objectName() != name)
        object->setObjectName(name);
}

// The cleared tile: the whole tile toggles its box.
class ClearedTile : public QFrame {
public:
    ClearedTile(const QString& text, QWidget* parent)
        : QFrame(parent)
        , m_box(new QCheckBox(text, this)) {
        QCheckBox* box = m_box;
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(2);
        box->setFont(practiceFont(13, QFont::DemiBold));
        column->addWidget(box);
        QLabel* subtitle = plainLabel(u"Confirmed in your bank or cash account."_s, practiceFont(12), this);
        subtitle->setStyleSheet(mutedStyle());
        subtitle->setContentsMargins(30, 0, 0, 0);
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
        // The subtitle is a separate label, so its text is also given to the box for screen
        // readers that focus only the box.
        box->setAccessibleDescription(subtitle->text());
        setObjectName(u"payment-cleared-tile"_s);
        // The rule is tied to the object name because QLabel is itself a QFrame: a bare QFrame
        // rule would draw the border around the subtitle too.
        setStyleSheet(u"QFrame#payment-cleared-tile { border: 1px solid "_s +
                      QColor::fromRgba(PracticeColors::line).name() + u"; border-radius: 15px; }"_s);
    }

    QCheckBox* box() const { return m_box; }

protected:
    // Handles releases on the tile outside the box. A release dragged off the tile does nothing,
    // nor does one while the box is disabled during a load or save. click() is used rather than
    // setChecked() because only click() emits clicked, which the dialog listens to for updating
    // its state.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_box->isEnabled() &&
            rect().contains(event->position().toPoint()))
            m_box->click();
        QFrame::mouseReleaseEvent(event);
    }

private:
    QCheckBox* m_box;
};

} // namespace

// Amounts are added and compared as whole cents; the division by 100 happens here for display
// only. For example 125050 becomes 1250.50 before formatting.
QString ReceivePaymentDialog::figure(qint64 cents, const QString& currency) {
    return money(double(cents) / 100.0, false, currency) + u' ' + currency;
}

// Builds all the widgets first, then renders and starts the load, because render() touches nearly
// every one of them. Without a controller the state takes the system time instead of the services'
// clock, and load() ends with an error notice.
ReceivePaymentDialog::ReceivePaymentDialog(QWidget* context, PracticeController* controller,
                                           ReceivePaymentArguments arguments)
    : DialogFrame(context, paymentOptions())
    , m_controller(controller)
    , m_state(controller, std::move(arguments.invoice), std::move(arguments.payment),
              controller ? controller->services().clock.now() : QDateTime::currentDateTime()) {
    setObjectName(u"receive-payment-dialog"_s);
    setTitle(m_state.isEdit() ? u"Edit payment"_s : u"Receive payment"_s);
    setSubtitle(u"Record a receipt and apply it to outstanding invoices."_s);

    // Every widget is made inside the one it stays in: moving one restyles all it holds.
    QWidget* content = body()->parentWidget();
    m_bar = new LoadingBar(content);
    body()->addWidget(m_bar);

    m_retry = new QPushButton(u"Retry"_s, content);
    m_retry->setProperty("variant", u"text"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // would then press one. The dialog's other buttons made here switch it off for the same
    // reason.
    m_retry->setAutoDefault(false);
    // load() has no check for a load already running. Retry relies on render() disabling it while
    // loading is set, and manageAccounts() returns early in that case.
    connect(m_retry, &QPushButton::clicked, this, [this] { start(load()); });
    m_loadNotice = new InlineNotice({}, true, m_retry, content);
    m_loadNotice->setObjectName(u"payment-load-error"_s);
    body()->addWidget(m_loadNotice);
    m_saveNotice = new InlineNotice({}, true, nullptr, content);
    m_saveNotice->setObjectName(u"payment-save-error"_s);
    body()->addWidget(m_saveNotice);

    // ---- Payment fields ----
    auto* clientPair = new FormPair(content, twoColumnWidth);
    m_client = new ChoiceField(u"Client"_s, {}, clientPair);
    // Checks run from validateForm() in save(). This one asks the state for a client record, so an
    // id that no longer resolves to a client fails as well as no choice.
    m_client->setCheck([this]() -> std::optional<QString> {
        if (!m_state.client())
            return u"Choose a client."_s;
        return std::nullopt;
    });
    // Another client brings other invoices, so this render is structural, unlike those after the
    // simple field edits below.
    connect(m_client, &ChoiceField::chosen, this, [this](const QString& id) {
        m_state.changeClient(id);
        render(true);
    });

    // The CAD in this caption and in the amount's is only a starting text; render() replaces it
    // with the state's currency.
    m_account = new ChoiceField(u"Deposit to · CAD"_s, {}, clientPair);
    // An id alone is not enough: the account must still be available, which can stop being so
    // after accounts are reloaded or the client changes.
    m_account->setCheck([this]() -> std::optional<QString> {
        if (!m_state.accountId || !m_state.accountAvailable(*m_state.accountId))
            return u"Choose a deposit account."_s;
        return std::nullopt;
    });
    connect(m_account, &ChoiceField::chosen, this, [this](const QString& id) {
        m_state.accountId = id;
        render();
    });
    clientPair->setPair(m_client, m_account);
    body()->addWidget(clientPair);

    auto* hintRow = new QWidget(content);
    auto* hintLine = new QHBoxLayout(hintRow);
    hintLine->setContentsMargins(0, 0, 0, 0);
    hintLine->setSpacing(12);
    m_hint = plainLabel({}, practiceFont(12), hintRow);
    m_hint->setObjectName(u"payment-account-hint"_s);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(mutedStyle());
    hintLine->addWidget(m_hint, 1);
    m_manage = new QPushButton(u"Manage accounts"_s, hintRow);
    m_manage->setObjectName(u"manage-accounts"_s);
    m_manage->setProperty("variant", u"text"_s);
    m_manage->setAutoDefault(false);
    connect(m_manage, &QPushButton::clicked, this, [this] { start(manageAccounts()); });
    hintLine->addWidget(m_manage, 0, Qt::AlignVCenter);
    body()->addWidget(hintRow);

    TextField::Options amountOptions;
    amountOptions.keyboard = TextField::Keyboard::decimal;
    auto* datePair = new FormPair(content, twoColumnWidth);
    m_datePair = datePair;
    m_amount = new TextField(u"Amount received · CAD"_s, amountOptions, datePair);
    m_amount->lineEdit()->setObjectName(u"payment-amount"_s);
    m_amount->setText(m_state.amountText);
    // The check reads the state's text, not the widget's, which is why the edited handler must
    // copy the text over on each change.
    m_amount->setCheck([this] { return ReceivePaymentDialogState::validateMoney(m_state.amountText, true); });
    connect(m_amount, &TextField::edited, this, [this] {
        m_state.amountText = m_amount->text();
        render();
    });

    m_date = new DateBox(datePair);
    m_date->setObjectName(u"payment-date"_s);
    // The field has no caption of its own because the box's text already begins with "Date".
    // eventFilter() makes up for the missing caption height.
    m_dateField = new FormField(QString(), m_date, datePair);
    connect(m_date, &QAbstractButton::clicked, this, [this] { start(chooseDate()); });
    datePair->setPair(m_amount, m_dateField);
    m_datePair->installEventFilter(this);
    body()->addWidget(m_datePair);

    auto* methodPair = new FormPair(content, twoColumnWidth);
    m_method = new ChoiceField(u"Payment method"_s, {}, methodPair);
    connect(m_method, &ChoiceField::chosen, this, [this](const QString& method) {
        m_state.method = method;
        render();
    });
    m_reference = new TextField(u"Reference number (optional)"_s, methodPair);
    m_reference->lineEdit()->setObjectName(u"payment-reference"_s);
    m_reference->setText(m_state.referenceText);
    connect(m_reference, &TextField::edited, this, [this] {
        m_state.referenceText = m_reference->text();
        render();
    });
    methodPair->setPair(m_method, m_reference);
    body()->addWidget(methodPair);

    auto* clearedTile = new ClearedTile(u"Payment has cleared"_s, content);
    m_cleared = clearedTile->box();
    m_cleared->setObjectName(u"payment-cleared"_s);
    m_cleared->setChecked(m_state.cleared);
    // Connected to clicked, not toggled: render() calls setChecked(), which can emit toggled but
    // not clicked, so rendering does not call itself again.
    connect(m_cleared, &QCheckBox::clicked, this, [this](bool checked) {
        m_state.cleared = checked;
        render();
    });
    body()->addWidget(clearedTile);

    // ---- Invoices ----
    m_section = new AllocationSection(m_state, scrollArea(), content);
    // The section says whether an edit was structural, and that flag is handed on to render(),
    // which passes it back to the section.
    connect(m_section, &AllocationSection::changed, this, [this](bool structural) { render(structural); });
    body()->addWidget(m_section);

    // ---- Summary ----
    auto* card = new SurfaceCard(nullptr, content);
    auto* summary = new QWidget(card);
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(10);
    // Returns the row along with its value label so that a whole line can be hidden; only the
    // discounts line uses the row.
    const auto addFigure = [&](const QString& label, const QString& key, bool strong) {
        auto* row = new QWidget(summary);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QFont font = practiceFont(strong ? 15 : 13, strong ? QFont::Bold : QFont::Medium);
        line->addWidget(plainLabel(label, font, row), 1);
        QLabel* value = plainLabel({}, practiceFont(strong ? 15 : 13, QFont::Bold), row);
        value->setObjectName(key);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        summaryColumn->addWidget(row);
        return std::pair{row, value};
    };
    m_receivedValue = addFigure(u"Payment received"_s, u"summary-received"_s, false).second;
    m_appliedValue = addFigure(u"Applied to invoices"_s, u"summary-applied"_s, false).second;
    std::tie(m_discountsRow, m_discountsValue) = addFigure(u"Discounts"_s, u"summary-discounts"_s, false);
    auto* rule = new QFrame(summary);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: "_s + QColor::fromRgba(PracticeColors::line).name() + u';');
    summaryColumn->addWidget(rule);
    m_unappliedValue = addFigure(u"Unapplied amount"_s, u"summary-unapplied"_s, true).second;
    QLabel* note = plainLabel(u"Any unapplied amount stays on the client’s payment record."_s,
                              practiceFont(12), summary);
    note->setWordWrap(true);
    note->setStyleSheet(mutedStyle());
    summaryColumn->addWidget(note);
    card->setChild(summary);
    card->setObjectName(u"payment-summary"_s);
    card->setPadding(QMargins(18, 16, 18, 16));
    card->setRadius(18);
    card->setColour(QColor::fromRgba(PracticeColors::paleGreen));
    body()->addWidget(card);

    // ---- Footer ----
    footer()->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, footer()->parentWidget());
    m_cancel->setProperty("variant", u"outlined"_s);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer()->addWidget(m_cancel);
    // The button starts without text; render() gives it "Receive payment", "Save changes" or
    // "Saving…" as the state requires.
    m_save = new QPushButton(practiceIcon(PracticeIcon::ArrowDownward, Qt::white, 18), QString(),
                             footer()->parentWidget());
    m_save->setObjectName(u"save-payment"_s);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { start(save()); });
    footer()->addWidget(m_save);

    // The controller can change while the dialog is open, so its signal redraws the form. With
    // this dialog as context, the connection ends when the dialog is destroyed.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, [this] { render(); });
    render(true);
    start(load());
}

bool ReceivePaymentDialog::eventFilter(QObject* watched, QEvent* event) {
    // With a caption 16 high and a spacing of 6, the top margin is 22 from a pair width of 530 and
    // 0 at 529, where the fields are stacked. The margin is set only when it differs, to avoid
    // needless layout passes.
    if (watched == m_datePair && event->type() == QEvent::Resize) {
        // Beside the amount the date box stands level with its field, under its caption.
        const int top = m_datePair->width() >= twoColumnWidth
                            ? m_amount->captionLabel()->sizeHint().height() + m_amount->layout()->spacing()
                            : 0;
        if (m_dateField->layout()->contentsMargins().top() != top)
            m_dateField->layout()->setContentsMargins(0, top, 0, 0);
    }
    return DialogFrame::eventFilter(watched, event);
}

// QDialog's accept() and reject() both end here. The flag is set before the base call so that a
// coroutine woken by the closing already sees the dialog as closed.
void ReceivePaymentDialog::done(int result) {
    m_closed = true;
    DialogFrame::done(result);
}

// Reads the accounts, then refreshes the controller, then fetches the stored allocations when
// editing. The first failure skips the remaining steps and becomes loadError, which keeps Save
// disabled until a later load succeeds.
QCoro::Task<> ReceivePaymentDialog::load() {
    if (m_closed)
        co_return;
    QPointer<ReceivePaymentDialog> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_state.loading = true;
    m_state.loadError.reset();
    render();
    // self is tested first: once the dialog is destroyed, reading m_closed through this would
    // touch freed memory. Both pointers live in the coroutine, not in the dialog.
    const auto closed = [&] {
        return !self || self->m_closed;
    };
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        const QList<PaymentAccount> accounts = co_await controller->paymentAccounts();
        if (closed())
            co_return;
        // The controller may have been destroyed during the wait, so it is tested anew after each
        // await before it is used.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->refresh();
        if (closed())
            co_return;
        QList<QCborMap> details;
        if (m_state.payment()) {
            if (!controller)
                throw ApiException(PracticeController::closedMessage());
            const QString paymentId = m_state.payment()->id();
            details = co_await controller->receivePaymentDetails(paymentId);
            if (closed())
                co_return;
        }
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        // refresh() returning is not taken as success: the controller keeps an error per record
        // kind, and one on clients or invoices stops the load here.
        if (controller->error(RecordKind::client) || controller->error(RecordKind::invoice))
            throw ApiException(u"Unable to load current clients and invoices. Please retry."_s);
        QList<PaymentAllocation> allocations;
        for (const QCborMap& detail : std::as_const(details))
            allocations.append(PaymentAllocation::fromJson(detail));
        // The state is changed only after all reads and the parsing of allocations have succeeded,
        // so a failed reload leaves the earlier accounts and allocations in place. The accounts
        // must be set before one is chosen.
        m_state.accounts = accounts;
        m_state.chooseAccount();
        m_state.setAllocations(allocations);
        m_state.prefill();
    } catch (const ApiException& error) {
        if (!closed())
            m_state.loadError = error.message();
    } catch (...) {
        if (!closed())
            m_state.loadError = u"Unable to load payment options. Please retry."_s;
    }
    if (closed())
        co_return;
    m_state.loading = false;
    render(true);
}

// Runs in stages: field and allocation checks, then validation of the whole draft, then the
// request. saving is set only for the last stage, so a refused draft leaves the form editable.
QCoro::Task<> ReceivePaymentDialog::save() {
    if (m_state.saving || m_closed)
        co_return;
    QPointer<ReceivePaymentDialog> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Every field's check at once, each failure under its field.
    const bool fieldsPass = validateForm(QList<FormField*>{m_client, m_account, m_amount});
    // Kept as a separate statement so it runs even if the fields failed; joining the two calls
    // with && would hide the allocation messages until the fields were right.
    const bool allocationsPass = m_state.validateAllocations();
    if (!fieldsPass || !allocationsPass) {
        render(true);
        // Scrolls to the first invoice with a message, in the order shown by the entries, and only
        // when the fields above have no failures of their own to show.
        if (fieldsPass) {
            for (const QString& id : m_state.entries.order()) {
                const AllocationFields* fields = m_state.entries.find(id);
                if (fields->amountMessage || fields->discountMessage) {
                    m_section->rows()->ensureVisible(id);
                    break;
                }
            }
        }
        co_return;
    }
    if (!controller)
        co_return;
    // The draft is a fixed copy of the form, so what was validated is exactly what is sent.
    const ReceivePaymentDraft draft = m_state.draft();
    const auto refused = draft.validate(m_state.accounts, controller->clients(), m_state.editableInvoices());
    if (refused) {
        m_state.saveError = refused;
        render();
        co_return;
    }
    m_state.saving = true;
    m_state.saveError.reset();
    setBusy(true);
    render();
    bool saved = false;
    std::optional<QString> failure;
    try {
        if (m_state.payment()) {
            const QString paymentId = m_state.payment()->id();
            co_await controller->updatePayment(paymentId, draft);
        } else {
            co_await controller->receivePayment(draft);
        }
        saved = true;
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to save this payment. Please try again."_s;
    }
    // Must come before any use of m_state, since the dialog may have gone during the request.
    if (!self || self->m_closed)
        co_return;
    m_state.saving = false;
    setBusy(false);
    if (saved) {
        // Set before accept(), because showReceivePayment() reads it once the dialog has closed.
        m_saved = true;
        accept();
        co_return;
    }
    m_state.deselectUnlisted();
    m_state.saveError = failure;
    render(true);
}

QCoro::Task<> ReceivePaymentDialog::chooseDate() {
    if (m_state.saving || m_state.loading || m_closed)
        co_return;
    QPointer<ReceivePaymentDialog> self(this);
    const QDate current = m_state.date.date();
    // Outside the offered years the picker opens on the nearer end; the date stays unless a day
    // is picked.
    const std::optional<QDate> picked =
        co_await pickDate(this, current, firstPickableDate(), lastPickableDate());
    if (!self || self->m_closed || !picked)
        co_return;
    // Only the day is replaced: 3 May 14:30 with 10 May picked becomes 10 May 14:30.
    m_state.date = QDateTime(*picked, m_state.date.time());
    render();
}

// Loads again however the accounts dialog ended, because accounts may have been added or changed
// there.
QCoro::Task<> ReceivePaymentDialog::manageAccounts() {
    if (m_state.saving || m_state.loading || m_closed)
        co_return;
    QPointer<ReceivePaymentDialog> self(this);
    co_await showPaymentAccounts(this, m_controller);
    if (self && !self->m_closed)
        co_await load();
}

void ReceivePaymentDialog::render(bool structure) {
    const bool busy = m_state.saving || m_state.loading;
    // sync() stands first so that it always runs; with the operands swapped, a structural render
    // would skip it.
    structure = m_state.sync() || structure;
    const QString currency = m_state.currency();

    m_bar->setVisible(busy);
    m_loadNotice->setVisible(m_state.loadError.has_value());
    if (m_state.loadError)
        m_loadNotice->setMessage(*m_state.loadError);
    m_retry->setEnabled(!m_state.loading);
    // Worked out before the notice is updated below, or the old and new messages could not be told
    // apart. A draft refused twice with the same text is announced once, but a request that fails
    // twice is announced twice, because save() clears the error and hides the notice in between.
    const bool announce =
        m_state.saveError && (m_saveNotice->isHidden() || m_saveNotice->message() != *m_state.saveError);
    m_saveNotice->setVisible(m_state.saveError.has_value());
    if (m_state.saveError)
        m_saveNotice->setMessage(*m_state.saveError);
    if (announce) {
        m_saveNotice->announce();
        // The notice stands at the top of the body: bring it into view from the footer's button.
        scrollArea()->verticalScrollBar()->setValue(0);
    }

    // Client: refilled only when the controller's client list is another one.
    const QList<PracticeRecord> clients = m_controller ? m_controller->clients() : m_shownClients;
    // QList shares its data, so an equal data pointer and size mean the same list without
    // comparing records. m_shownClients keeps that data alive, so its address cannot be reused by
    // another list. The flag forces the first fill, when both lists may be empty.
    if (!m_clientsShown || clients.size() != m_shownClients.size() ||
        clients.constData() != m_shownClients.constData()) {
        QList<Choice> choices;
        choices.reserve(clients.size());
        for (const PracticeRecord& client : clients)
            choices.append(Choice{client.id(), client.title()});
        m_client->setChoices(choices);
        m_shownClients = clients;
        m_clientsShown = true;
    }
    m_client->setValue(m_state.client() ? m_state.clientId : std::nullopt);
    // The client is fixed when the dialog was opened for an invoice or for a stored payment.
    m_client->setChoosable(!busy && !m_state.invoiceArgument() && !m_state.payment());
    setObjectNameIfChanged(m_client->box(), u"payment-client-"_s + m_state.clientId.value_or(QString()));

    const QList<PaymentAccount> available = m_state.availableAccounts();
    setCaption(m_account, u"Deposit to · "_s + currency);
    QList<Choice> accountChoices;
    for (const PaymentAccount& account : available)
        accountChoices.append(Choice{account.id(), account.name()});
    m_account->setChoices(accountChoices);
    m_account->setValue(m_state.accountId);
    m_account->setChoosable(!busy && m_state.hasClient());
    setObjectNameIfChanged(m_account->box(), u"payment-account-"_s + m_state.clientId.value_or(QString()) +
                                                 u'-' + m_state.accountId.value_or(QString()) + u'-' +
                                                 QString::number(available.size()));
    // The request to add an account appears only when a client is set, loading is over and no
    // account is available; otherwise an unfinished load would wrongly suggest there is none.
    const QString hint = !m_state.hasClient() || !available.isEmpty() || m_state.loading
                             ? u"Payments use the client’s currency."_s
                             : u"Add an active "_s + currency + u" account to receive this payment."_s;
    if (m_hint->text() != hint)
        m_hint->setText(hint);
    m_manage->setEnabled(!busy);

    setCaption(m_amount, u"Amount received · "_s + currency);
    // While the user types, the state already equals the field, so the text is not rewritten under
    // the cursor.
    if (m_amount->text() != m_state.amountText)
        m_amount->setText(m_state.amountText);
    m_amount->setEditable(!busy);

    const QString dateText = u"Date · "_s + longDate(std::optional<QDateTime>(m_state.date));
    if (m_date->text() != dateText) {
        m_date->setText(dateText);
        m_date->update();
    }
    m_date->setEnabled(!busy);

    QList<Choice> methods;
    for (const QString& method : standardMethods())
        methods.append(Choice{method, method});
    // A stored payment may carry a method outside the standard six. It is added as a seventh
    // choice so editing can keep it, and drops out at the next render after a standard one is
    // chosen.
    if (!standardMethods().contains(m_state.method))
        methods.append(Choice{m_state.method, m_state.method});
    m_method->setChoices(methods);
    m_method->setValue(m_state.method);
    m_method->setChoosable(!busy);

    if (m_reference->text() != m_state.referenceText)
        m_reference->setText(m_state.referenceText);
    m_reference->setEditable(!busy);
    m_cleared->setChecked(m_state.cleared);
    m_cleared->setEnabled(!busy);

    m_section->render(structure);

    const qint64 received = m_state.receivedCents();
    const qint64 allocated = m_state.allocated();
    const qint64 discounted = m_state.discounted();
    // Shows negative amounts in the error colour. Text and style are set only when they differ, as
    // setting a style sheet restyles the label each time.
    const auto show = [&](QLabel* label, qint64 cents) {
        const QString text = figure(cents, currency);
        if (label->text() != text)
            label->setText(text);
        const QString style =
            cents < 0 ? u"color: "_s + QColor::fromRgba(PracticeColors::error).name() + u';' : QString();
        if (label->styleSheet() != style)
            label->setStyleSheet(style);
    };
    show(m_receivedValue, received);
    show(m_appliedValue, allocated);
    show(m_discountsValue, discounted);
    m_discountsRow->setVisible(discounted > 0);
    // Discounts are not subtracted here. With 50000 cents received and 62000 applied the result is
    // -12000, shown in the error colour, which tells the user that too much is applied.
    show(m_unappliedValue, received - allocated);

    m_cancel->setEnabled(!m_state.saving);
    const bool pending = m_controller && m_controller->isPending(u"payment:new"_s);
    m_save->setText(m_state.saving     ? u"Saving…"_s
                    : m_state.isEdit() ? u"Save changes"_s
                                       : u"Receive payment"_s);
    // Save needs an idle form, a successful load, at least one available account and no new
    // payment still pending in the controller.
    m_save->setEnabled(!busy && !m_state.loadError && !available.isEmpty() && !pending);
    setBusy(m_state.saving);
}

// The result is true or empty, never false, so callers need only test whether it has a value.
QCoro::Task<std::optional<bool>> showReceivePayment(QWidget* context, PracticeController* controller,
                                                    ReceivePaymentArguments arguments) {
    QPointer<QWidget> caller(context);
    QPointer<PracticeController> guard(controller);
    // Read before the arguments are moved into the dialog, as the toast below still needs it.
    const bool edit = arguments.payment.has_value();
    QPointer<ReceivePaymentDialog> dialog =
        new ReceivePaymentDialog(context, controller, std::move(arguments));
    co_await openDialog(dialog);
    std::optional<bool> result;
    // The dialog can be destroyed while open, for instance along with its parent window; the
    // guarded pointer is then null and the result stays empty.
    if (dialog) {
        if (dialog->saved())
            result = true;
        dialog->deleteLater();
    }
    if (result && caller && caller->isVisible()) {
        // The save succeeded, but an error on invoices or payments means the lists on screen may
        // be out of date, so the toast asks for a refresh.
        const bool stale = guard && (guard->error(RecordKind::invoice) || guard->paymentsError());
        const QString message = (edit ? u"Payment updated"_s : u"Payment received"_s) +
                                (stale ? u". Refresh to load the latest balances and history."_s : u"."_s);
        showToast(caller, message);
    }
    co_return result;
}

} // namespace app
