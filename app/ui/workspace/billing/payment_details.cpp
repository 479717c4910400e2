/*
 * Shows one received payment: its fixed facts are laid out once in the constructor, while its
 * invoice allocations are fetched afterwards and redrawn as they arrive. load() collects the
 * answer or the failure in locals, writes it to m_state only if the dialog still exists and the
 * load is still the current one, then calls render(), which rebuilds the allocation rows from
 * m_state. The dialog does no editing itself: its two footer buttons close it with different
 * results, and showPaymentDetails() turns these into the caller's answer.
 */
#include "ui/workspace/billing/payment_details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "core/formatting.h"
#include "models/practice/payment_allocation.h"
#include "models/practice/payment_cents.h"
#include "state/practice_controller.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/tap_surface.h"
#include "ui/workspace/billing/loading_bar.h"
#include "ui/workspace/records/record_detail.h"
#include "ui/workspace/records/record_detail_sections.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options detailsOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(540, 860);
    options.closeOnOutsideClick = true;
    options.closeButton = false;
    return options;
}

// Gives the amount without a currency code; the constructor adds the code after it where one is
// wanted, and the allocation rows leave it out.
QString moneyIn(double amount, const QString& currency) {
    return money(amount, false, currency).trimmed();
}

// A whole or decimal number from the value's text form, trimmed; 0 when it does not read.
double textAmount(const QCborValue& value) {
    bool ok = false;
    const double number = jsonValueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// The caption has a fixed width so that the values of all rows start at the same place, and it
// stays at the top when a long value wraps. The value is plain text, so markup in a reference or
// name is shown literally, and it can be selected for copying.
QWidget* valueRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* name = new QLabel(label, row);
    name->setFixedWidth(110);
    name->setFont(practiceFont(12));
    name->setStyleSheet(u"color: #858B80;"_s);
    line->addWidget(name, 0, Qt::AlignTop);
    auto* text = new QLabel(value, row);
    text->setObjectName(u"payment-detail-value"_s);
    text->setAccessibleName(label);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(practiceFont(13));
    line->addWidget(text, 1);
    return row;
}

} // namespace

// Pads the number to at least four characters and never shortens it: "42" becomes "INV-0042",
// "12345" becomes "INV-12345", and an empty number text becomes "INV-0000".
QString PaymentDetails::invoiceLabel(const QCborMap& detail) {
    const QString number = jsonValueText(detail.value(u"Invoice"_s).toMap().value(u"InvoiceNo"_s));
    return u"INV-"_s + number.rightJustified(4, u'0');
}

PaymentDetails::PaymentDetails(QWidget* context, PracticeController* controller, ReceivedPayment payment)
    : DialogFrame(context, detailsOptions())
    , m_controller(controller)
    , m_payment(std::move(payment)) {
    setObjectName(u"payment-details"_s);
    setTitle(u"Payment details"_s);
    const QString currency = m_payment.currency();
    // The space belongs to the suffix, so a payment without a currency gets no trailing blank.
    const QString suffix = currency.isEmpty() ? QString() : u' ' + currency;

    auto* amount = new QLabel(moneyIn(m_payment.amount(), currency) + suffix, this);
    amount->setObjectName(u"payment-amount"_s);
    amount->setFont(practiceFont(28, QFont::DemiBold));
    body()->addWidget(amount);
    auto* client = new QLabel(m_payment.clientName(), this);
    client->setTextFormat(Qt::PlainText);
    client->setStyleSheet(u"color: #858B80;"_s);
    body()->addWidget(client);

    // Only a JSON boolean true counts as cleared; a missing value, or the text "true", shows as
    // "Uncleared".
    const bool cleared = m_payment.json().value(u"Cleared"_s).isTrue();
    const QString reference = m_payment.reference();
    body()->addWidget(valueRow(u"Date"_s, longDate(m_payment.date()), this));
    body()->addWidget(valueRow(u"Reference"_s, reference.isEmpty() ? u"—"_s : reference, this));
    body()->addWidget(valueRow(u"Deposit to"_s, m_payment.accountName(), this));
    body()->addWidget(valueRow(u"Method"_s, m_payment.method(), this));
    body()->addWidget(valueRow(
        u"Status"_s, m_payment.status() + u" · "_s + (cleared ? u"Cleared"_s : u"Uncleared"_s), this));
    body()->addWidget(valueRow(u"Unapplied"_s, moneyIn(m_payment.unmatched(), currency) + suffix, this));
    const double rate = m_payment.number(u"ExchangeRate"_s);
    // A rate of 1 or one that is not positive says nothing about a conversion, so both rows are
    // left out. A rate of 1.25 shows them, with the converted total in the bank's currency rather
    // than the payment's.
    if (rate > 0 && rate != 1) {
        const QString bank = m_payment.bankCurrency();
        body()->addWidget(valueRow(u"Exchange rate"_s, decimalText(rate), this));
        body()->addWidget(valueRow(u"After exchange"_s,
                                   moneyIn(m_payment.number(u"TotalAfterExchange"_s), bank) +
                                       (bank.isEmpty() ? QString() : u' ' + bank),
                                   this));
    }
    const QString stripe = jsonValueText(m_payment.json().value(u"StripeCheckoutId"_s));
    if (!stripe.isEmpty())
        body()->addWidget(valueRow(u"Stripe checkout"_s, stripe, this));

    auto* allocationsCaption = new QLabel(u"Invoice allocations"_s, this);
    allocationsCaption->setFont(practiceFont(14, QFont::DemiBold));
    body()->addWidget(allocationsCaption);
    m_loadingBar = new LoadingBar(this);
    body()->addWidget(m_loadingBar);
    m_retry = new QPushButton(u"Retry"_s, this);
    m_retry->setObjectName(u"retry-allocations"_s);
    m_retry->setProperty("variant", u"text"_s);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_notice = new InlineNotice({}, true, m_retry, this);
    m_notice->setObjectName(u"allocations-error"_s);
    body()->addWidget(m_notice);
    m_none = new QLabel(u"This payment has no invoice allocations."_s, this);
    m_none->setObjectName(u"allocations-none"_s);
    m_none->setStyleSheet(u"color: #858B80;"_s);
    body()->addWidget(m_none);
    m_allocations = new QWidget(this);
    m_allocations->setObjectName(u"allocations"_s);
    m_allocationsLayout = new QVBoxLayout(m_allocations);
    m_allocationsLayout->setContentsMargins(0, 0, 0, 0);
    m_allocationsLayout->setSpacing(6);
    body()->addWidget(m_allocations);
    body()->addStretch(1);

    footer()->addStretch(1);
    auto* done = new QPushButton(u"Done"_s, this);
    done->setObjectName(u"payment-details-done"_s);
    done->setProperty("variant", u"outlined"_s);
    done->setAutoDefault(false);
    // "Done" rejects and "Edit payment" accepts, because showPaymentDetails() reads acceptance as
    // the wish to edit. Swapping them would open the editor for users who only wanted to close.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    footer()->addWidget(done);
    auto* edit = new QPushButton(u"Edit payment"_s, this);
    edit->setObjectName(u"edit-payment"_s);
    edit->setIcon(practiceIcon(PracticeIcon::Edit, Qt::white, 18));
    edit->setAutoDefault(false);
    connect(edit, &QPushButton::clicked, this, &QDialog::accept);
    footer()->addWidget(edit);

    // The first pass settles what is visible before the request starts; load() also renders, so
    // both must follow the creation of the widgets.
    render();
    runDetached(load());
}

QCoro::Task<> PaymentDetails::load() {
    QPointer<PaymentDetails> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Retrying can overlap an earlier request, so each load takes a ticket and its answer is used
    // only while that ticket is current.
    const LoadNumber::Ticket ticket = m_loads.next();
    m_state.loading = true;
    m_state.error.reset();
    render();
    QList<QCborMap> details;
    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        // The id lives in the coroutine's frame, so it stays valid across the await even if the
        // dialog and its payment are destroyed meanwhile.
        const QString id = m_payment.id();
        details = co_await controller->receivePaymentDetails(id);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load allocations."_s;
    }
    // The dialog is tested first, since everything below writes to its members. An outdated load
    // leaves without clearing the loading flag, which by then belongs to the newer one.
    if (!self || !ticket.isCurrent())
        co_return;
    m_state.loading = false;
    m_state.error = failure;
    // A failure empties the list, so allocations from an earlier load are not kept beside the
    // error.
    m_state.details = failure ? QList<QCborMap>() : details;
    render();
}

void PaymentDetails::render() {
    m_loadingBar->setVisible(m_state.loading);
    m_notice->setVisible(!m_state.loading && m_state.error.has_value());
    // Only a text that differs from the one in the notice is set and announced, so rendering again
    // with the same error does not repeat it to a screen reader.
    if (m_state.error && m_notice->message() != *m_state.error) {
        m_notice->setMessage(*m_state.error);
        m_notice->announce();
    }
    renderAllocations();
}

void PaymentDetails::renderAllocations() {
    // takeAt() hands over the layout item but leaves its widget alive under the parent, so both
    // are deleted here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_allocationsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool loaded = !m_state.loading && !m_state.error;
    QList<QCborMap> shown;
    if (loaded) {
        for (const QCborMap& detail : std::as_const(m_state.details)) {
            const PaymentAllocation allocation = PaymentAllocation::fromJson(detail);
            // A detail is listed when amount and discount together are not zero in cents. An
            // amount of 0 with a discount of 5 therefore stays, while one with 0 for both is
            // dropped.
            if (paymentCents(allocation.amount) + paymentCents(allocation.discount) != 0)
                shown.append(detail);
        }
    }
    // The sentence depends on the filtered list, so it also appears when details arrived but every
    // one of them came to zero. While loading or after an error neither it nor the rows show.
    m_none->setVisible(loaded && shown.isEmpty());
    m_allocations->setVisible(!shown.isEmpty());
    const QString currency = m_payment.currency();
    for (const QCborMap& detail : std::as_const(shown)) {
        auto* row = new TapSurface(m_allocations);
        row->setObjectName(u"allocation"_s);
        row->setOutlined(true);
        row->setRadius(14);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 14, 10);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        const QString label = invoiceLabel(detail);
        auto* number = new QLabel(label, row);
        number->setObjectName(u"allocation-invoice"_s);
        number->setFont(practiceFont(13, QFont::DemiBold));
        column->addWidget(number);
        auto* discount =
            new QLabel(u"Discount "_s + moneyIn(textAmount(detail.value(u"Discount"_s)), currency), row);
        discount->setObjectName(u"allocation-discount"_s);
        discount->setFont(practiceFont(11));
        discount->setStyleSheet(u"color: #858B80;"_s);
        column->addWidget(discount);
        line->addLayout(column, 1);
        const QString received = moneyIn(textAmount(detail.value(u"AmountReceived"_s)), currency);
        auto* amount = new QLabel(received, row);
        amount->setObjectName(u"allocation-amount"_s);
        amount->setFont(practiceFont(13, QFont::DemiBold));
        line->addWidget(amount);
        // Gives the tappable row one spoken name made of invoice and amount received; the discount
        // is not part of it.
        row->setAccessibleName(label + u", "_s + received);
        const QString invoiceId = jsonValueText(detail.value(u"Invoice"_s).toMap().value(u"Oid"_s));
        // Only the id is captured, and the invoice is looked up at the moment of the tap, so the
        // record opened is the one the controller holds then. If the controller is gone or does
        // not find the invoice, the tap does nothing.
        connect(row, &TapSurface::tapped, this, [this, invoiceId] {
            if (!m_controller)
                return;
            if (auto invoice = m_controller->find(RecordKind::invoice, invoiceId))
                runDetached(showRecordDetail(this, m_controller, *invoice));
        });
        m_allocationsLayout->addWidget(row);
    }
}

// Completes with true when the user chose "Edit payment" and with no value for any other ending,
// including a dialog that gave no result. It never yields false, so callers need only test for a
// value.
QCoro::Task<std::optional<bool>> showPaymentDetails(QWidget* context, PracticeController* controller,
                                                    ReceivedPayment payment) {
    QPointer<PaymentDetails> dialog = new PaymentDetails(context, controller, std::move(payment));
    const std::optional<int> result = co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    if (result && *result == QDialog::Accepted)
        co_return true;
    co_return std::nullopt;
}

} // namespace app
