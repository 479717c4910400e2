/*
 * Shows the received payments with currency totals, filters, a search and a list that is either a
 * table or cards. The controller's changed signal leads to onChanged(), which hands the list to
 * the model, rebuilds the totals if the list is new, and then calls render(). The search field and
 * the pills change the model and call render() as well, so that one method brings notices,
 * buttons, empty text and count up to date. Table and cards share one model, and arrangeList()
 * picks between them by row count and card width. A click on a row starts open(), which can lead
 * on from the details to the receive dialog.
 */
#include "ui/workspace/billing/payments_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/flow_row.h"
#include "ui/components/inline_notice.h"
#include "ui/components/page_heading.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/search_input.h"
#include "ui/components/status_badge.h"
#include "ui/components/surface_card.h"
#include "ui/workspace/billing/loading_bar.h"
#include "ui/workspace/billing/payment_accounts_dialog.h"
#include "ui/workspace/billing/payment_details.h"
#include "ui/workspace/billing/payments_model.h"
#include "ui/workspace/billing/receive_payment_dialog.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The list card's width from which the table is used: 720 shows the table, 719 the cards.
constexpr int tableFrom = 720;
// After the delegate's 12 pixel margins 48 remain, two halves of 24, which just hold the 22 pixel
// badge.
constexpr int tableRowHeight = 72;
// The card delegate's last line starts 66 below its 14 pixel margin and is 22 high, so content and
// margins need 14 + 66 + 22 + 14 = 116. Moving a line down means raising this too.
constexpr int cardRowHeight = 118;

const QColor inkColour = QColor::fromRgba(PracticeColors::ink);
const QColor mutedColour = QColor::fromRgba(PracticeColors::muted);

QString moneyIn(double amount, const QString& currency) {
    return money(amount, false, currency).trimmed();
}

// A status pill drawn the way StatusBadge draws it; returns its width.
int paintBadge(QPainter* painter, const QPoint& topLeft, const QString& status) {
    const StatusBadge::Tone tone = StatusBadge::toneOf(status);
    QFont font = practiceFont(11, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // The 24 are the 18 pixels before the text, which hold the dot, and the 6 after it. The same
    // two numbers inset the text rectangle below, so they must change together.
    const int width = 24 + metrics.horizontalAdvance(status);
    const QRectF pill(topLeft, QSizeF(width, 22));
    QPainterPath path;
    // A radius of 11 is half the height of 22, which makes the ends full half circles.
    path.addRoundedRect(pill, 11, 11);
    painter->fillPath(path, StatusBadge::groundColour(tone));
    // The dot is filled without an outline; the pen has to be set again afterwards or the text
    // would not be drawn. Pen, brush and font stay changed on return, so callers save and restore
    // the painter.
    painter->setPen(Qt::NoPen);
    painter->setBrush(StatusBadge::textColour(tone));
    painter->drawEllipse(QRectF(pill.left() + 9, pill.center().y() - 2.5, 5, 5));
    painter->setPen(StatusBadge::textColour(tone));
    painter->setFont(font);
    painter->drawText(pill.adjusted(18, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, status);
    return width;
}

// Draws a single line and shortens it with an ellipsis at the right when it is wider than the
// area. The text is measured with the same font it is drawn in, otherwise the cut would miss the
// edge.
void drawLine(QPainter* painter, const QRect& area, const QString& text, const QFont& font,
              const QColor& colour, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(area, flags, QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
}

// Paints the table's cells from the model's display text alone. Cells with two lines arrive as one
// string with a newline, the first part drawn strong or as a badge and the rest small beneath it.
class PaymentsTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor::fromRgba(PracticeColors::fieldFill));
        const QRect r = option.rect.adjusted(12, 12, -12, -12);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString first = text.section(u'\n', 0, 0);
        // Takes everything after the first newline, and is empty for the date and account columns,
        // which use the whole text.
        const QString second = text.section(u'\n', 1);
        const QFont strong = practiceFont(13, QFont::DemiBold);
        const QFont small = practiceFont(11);
        const QRect upper(r.left(), r.top(), r.width(), r.height() / 2);
        const QRect lower(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
        switch (index.column()) {
        case PaymentsModel::paymentColumn: {
            // The column stretches with the window, but its text is kept to 200 pixels, or to the
            // cell when that is narrower.
            const QRect top(upper.left(), upper.top(), std::min(200, upper.width()), upper.height());
            const QRect bottom(lower.left(), lower.top(), std::min(200, lower.width()), lower.height());
            drawLine(painter, top, first, strong, inkColour);
            drawLine(painter, bottom, second, small, mutedColour);
            break;
        }
        case PaymentsModel::dateColumn:
            drawLine(painter, r, text, practiceFont(13), inkColour);
            break;
        case PaymentsModel::accountColumn: {
            painter->setFont(practiceFont(13));
            painter->setPen(inkColour);
            const QRect box(r.left(), r.top(), std::min(150, r.width()), r.height());
            // Account names wrap instead of being shortened, so this cell uses the full height and
            // doesn't go through drawLine().
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
            break;
        }
        case PaymentsModel::statusColumn:
            paintBadge(painter, QPoint(upper.left(), upper.top()), first);
            drawLine(painter, lower, second, small, mutedColour);
            break;
        case PaymentsModel::amountColumn:
            drawLine(painter, upper, first, strong, inkColour, Qt::AlignRight | Qt::AlignVCenter);
            drawLine(painter, lower, second, small, mutedColour, Qt::AlignRight | Qt::AlignVCenter);
            break;
        default:
            break;
        }
        // Each cell draws its own piece along the full cell rectangle, not the inset one, so the
        // pieces meet as one line across the row.
        painter->setPen(QColor::fromRgba(PracticeColors::line));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {120, tableRowHeight};
    }
};

// Paints one payment as a card. A list view shows a single column, so the other fields can't come
// from column text and are read from the payment itself.
class PaymentCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast is unchecked: the view must be given a PaymentsModel directly. With a proxy
        // model in between, both the type and the row would be wrong.
        const auto* model = static_cast<const PaymentsModel*>(index.model());
        const ReceivedPayment& payment = model->payment(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor::fromRgba(PracticeColors::fieldFill));
        const QRect r = option.rect.adjusted(16, 14, -16, -14);
        const QString currency = payment.currency();
        const QString amount = moneyIn(payment.amount(), currency) + u' ' + currency;
        const QFont strong = practiceFont(14, QFont::DemiBold);
        // The amount is measured first and kept whole, while the reference gives way. With 300
        // pixels and an amount 90 wide, 94 are set aside and the reference gets 300 - 94 - 8 = 198
        // before it is shortened.
        const int amountWidth = QFontMetrics(strong).horizontalAdvance(amount) + 4;
        drawLine(painter, QRect(r.left(), r.top(), r.width() - amountWidth - 8, 22),
                 PaymentsModel::referenceText(payment), strong, inkColour);
        drawLine(painter, QRect(r.right() - amountWidth, r.top(), amountWidth, 22), amount, strong, inkColour,
                 Qt::AlignRight | Qt::AlignVCenter);
        drawLine(painter, QRect(r.left(), r.top() + 24, r.width(), 18), payment.clientName(),
                 practiceFont(12), inkColour);
        drawLine(painter, QRect(r.left(), r.top() + 44, r.width(), 18),
                 longDate(payment.date()) + u" · "_s + payment.accountName(), practiceFont(12), mutedColour);
        // The badge is as wide as its status text, so the cleared text starts 10 pixels after the
        // width returned here.
        const int badge = paintBadge(painter, QPoint(r.left(), r.top() + 66), payment.status());
        drawLine(painter, QRect(r.left() + badge + 10, r.top() + 66, 120, 22),
                 PaymentsModel::isCleared(payment) ? u"Cleared"_s : u"Uncleared"_s, practiceFont(11),
                 mutedColour);
        // The arrow is requested for the paint device's pixel ratio, which differs between
        // screens, so it can't be prepared once for all of them.
        const QPixmap arrow =
            practicePixmap(PracticeIcon::NorthEast, mutedColour, 18, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(r.right() - 18, r.top() + 68), arrow);
        painter->setPen(QColor::fromRgba(PracticeColors::line));
        painter->drawLine(option.rect.bottomLeft() + QPoint(16, 0),
                          option.rect.bottomRight() - QPoint(16, 0));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, cardRowHeight};
    }
};

} // namespace

// Builds the widgets once; what changes later is set by render() and renderTotals(). The
// controller may be null, so each button checks it when clicked, and the closing onChanged() call
// then shows an empty page.
PaymentsPage::PaymentsPage(PracticeController* controller, ScrollPositions positions, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_positions(std::move(positions))
    , m_model(new PaymentsModel(this)) {
    setObjectName(u"payments-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    auto* accounts = new QPushButton(u"Accounts"_s, buttons);
    accounts->setObjectName(u"payment-accounts"_s);
    accounts->setProperty("variant", u"outlined"_s);
    accounts->setIcon(practiceIcon(PracticeIcon::Bank, inkColour, 18));
    connect(accounts, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(showPaymentAccounts(this, m_controller));
    });
    buttonRow->addWidget(accounts);
    m_receive = new QPushButton(u"Receive payment"_s, buttons);
    m_receive->setObjectName(u"receive-payment"_s);
    m_receive->setIcon(practiceIcon(PracticeIcon::SouthWest, Qt::white, 18));
    connect(m_receive, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(showReceivePayment(this, m_controller));
    });
    buttonRow->addWidget(m_receive);
    layout->addWidget(new PageHeading(u"Payments, received."_s,
                                      u"Every receipt, its deposit account, and the invoices it covers."_s,
                                      buttons, this));

    m_loadingBar = new LoadingBar(this);
    layout->addWidget(m_loadingBar);

    m_retry = new QPushButton(u"Retry"_s, this);
    m_retry->setProperty("variant", u"text"_s);
    m_retry->setObjectName(u"retry-payments"_s);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(m_controller->loadPayments());
    });
    // The retry button is created before the notice because the notice takes it as its action.
    m_paymentsNotice = new InlineNotice({}, true, m_retry, this);
    m_paymentsNotice->setObjectName(u"payments-error"_s);
    layout->addWidget(m_paymentsNotice);

    m_refreshInvoices = new QPushButton(u"Refresh invoices"_s, this);
    m_refreshInvoices->setProperty("variant", u"text"_s);
    m_refreshInvoices->setObjectName(u"refresh-invoices"_s);
    connect(m_refreshInvoices, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(m_controller->refresh());
    });
    m_invoicesNotice =
        new InlineNotice(u"Payment history is available. Refresh invoices to see current balances."_s, true,
                         m_refreshInvoices, this);
    m_invoicesNotice->setObjectName(u"payments-invoices-error"_s);
    layout->addWidget(m_invoicesNotice);

    m_totalsRow = new FlowRow(12, this);
    m_totalsRow->setObjectName(u"payment-totals"_s);
    layout->addWidget(m_totalsRow);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    // A pill's position is the filter number that PaymentsModel::passes() switches on: 1 is
    // "Applied", 2 "Unapplied", 3 "Uncleared". Reordering or inserting pills means changing those
    // cases as well.
    m_pills = new FilterPills(
        {u"All payments"_s, u"Applied"_s, u"Unapplied"_s, u"Uncleared"_s}, 0,
        [this](int index) { setFilter(index); }, this);
    m_pills->setObjectName(u"payment-filters"_s);
    m_pills->setAccessibleName(u"Payment filters"_s);
    tools->addWidget(m_pills, 1);
    m_search = new SearchInput([this](const QString& text) { setQuery(text); }, u"Search payments"_s, this);
    m_search->setObjectName(u"payment-search"_s);
    m_search->setAccessibleName(u"Search payments"_s);
    m_search->setFixedWidth(220);
    tools->addWidget(m_search);
    m_refresh = new CircleAction(
        PracticeIcon::Refresh, u"Refresh payments"_s,
        [this] {
            if (m_controller)
                runDetached(m_controller->loadPayments());
        },
        false, false, 40, this);
    m_refresh->setObjectName(u"refresh-payments"_s);
    m_refresh->setAccessibleName(u"Refresh payments"_s);
    tools->addWidget(m_refresh);
    layout->addLayout(tools);

    // Holds the table, the cards and the empty state, of which arrangeList() shows one at a time.
    // It has no parent yet; the surface card made further down receives it.
    m_listStack = new QStackedWidget;
    m_table = new QTableView(m_listStack);
    m_table->setObjectName(u"payments-table"_s);
    m_table->setAccessibleName(u"Payments"_s);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PaymentsTableDelegate(m_table));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setMouseTracking(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row heights are fixed by the header, so the table doesn't ask the delegate for them. Both
    // use the same constant and agree.
    m_table->verticalHeader()->setDefaultSectionSize(tableRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    // Stretching applies to all sections, so it comes before the two exceptions or it would undo
    // them. With 800 pixels, date and status take 100 + 130 and the other three share 570, 190
    // each. The model must already be set, since the header has no sections without its columns.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(PaymentsModel::dateColumn, QHeaderView::Fixed);
    header->resizeSection(PaymentsModel::dateColumn, 100);
    header->setSectionResizeMode(PaymentsModel::statusColumn, QHeaderView::Fixed);
    header->resizeSection(PaymentsModel::statusColumn, 130);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setFont(practiceFont(10, QFont::Bold));
    header->setStyleSheet(u"QHeaderView { background: transparent; } QHeaderView::section { background: "
                          u"transparent; color: #858B80; border: none; "
                          u"border-bottom: 1px solid #E3E6DD; padding: 12px; }"_s);
    m_table->setStyleSheet(u"QTableView { background: transparent; }"_s);
    m_listStack->addWidget(m_table);

    m_cards = new QListView(m_listStack);
    m_cards->setObjectName(u"payment-cards"_s);
    m_cards->setAccessibleName(u"Payments"_s);
    m_cards->setModel(m_model);
    m_cards->setItemDelegate(new PaymentCardDelegate(m_cards));
    // Lets the view take one card's size for all of them, which holds because the delegate's size
    // hint is constant.
    m_cards->setUniformItemSizes(true);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setMouseTracking(true);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_listStack->addWidget(m_cards);

    // Title and message start empty; render() fills them in when there are no rows.
    m_empty = new EmptyState(QString(), QString(), PracticeIcon::Wallet, nullptr, m_listStack);
    m_empty->setObjectName(u"payments-empty"_s);
    m_listStack->addWidget(m_empty);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_table), static_cast<QAbstractItemView*>(m_cards)}) {
        // Only the row is used, so a click in any table column opens the same payment as a click
        // on its card.
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            if (index.isValid())
                runDetached(open(m_model->payment(index.row())));
        });
        m_positions.track(view, u"payments-page"_s);
    }

    m_listCard = new SurfaceCard(m_listStack, this);
    m_listCard->setObjectName(u"payments-list"_s);
    m_listCard->setPadding(QMargins(4, 4, 4, 4));
    // The choice between table and cards depends on this card's width, so its own resize events
    // are watched.
    m_listCard->installEventFilter(this);
    layout->addWidget(m_listCard, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(u"payments-count"_s);
    m_count->setStyleSheet(u"color: #858B80;"_s);
    layout->addWidget(m_count);

    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &PaymentsPage::onChanged);
    // The model accepts its first list even when that is empty, so this first call also lays out
    // or hides the totals.
    onChanged();
}

// Asks for the payments on the first show only; hiding the page and showing it again doesn't load
// them anew.
void PaymentsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_loadAsked)
        return;
    // Set before the timer fires, so a second show in between can't queue another load.
    m_loadAsked = true;
    // After the first frame: the page paints what is held, then asks for the payments.
    QPointer<PaymentsPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_controller)
            runDetached(self->m_controller->loadPayments());
    });
}

// A resize changes no data, so only the choice of view is made again. The event is passed on and
// the card still handles it itself.
bool PaymentsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listCard && event->type() == QEvent::Resize)
        arrangeList();
    return QWidget::eventFilter(watched, event);
}

bool PaymentsPage::showsTable() const {
    return m_listCard->width() >= tableFrom;
}

// Serves both the search field's callback and a query set from code. The state and the field keep
// the text as typed, while the model trims and lowers its own copy: "Ann " stays in the field and
// "ann" is searched.
void PaymentsPage::setQuery(const QString& query) {
    m_state.query = query;
    // Writing only a differing text keeps the cursor in place while typing, and stops a callback
    // from going round in circles.
    if (m_search->text() != query)
        m_search->setText(query);
    m_model->setQuery(query);
    render();
}

// The pill is set here too, so a filter chosen from code shows as selected. The model ignores a
// number it already has.
void PaymentsPage::setFilter(int filter) {
    m_state.filter = filter;
    m_pills->setSelected(filter);
    m_model->setFilter(filter);
    render();
}

const QList<CurrencyTotal>& PaymentsPage::totals() const {
    return m_model->totals();
}

void PaymentsPage::onChanged() {
    // The order and the totals are worked out again only when the controller's list changed.
    if (m_model->setPayments(m_controller ? m_controller->payments() : QList<ReceivedPayment>()))
        renderTotals();
    // Needed even when the list is the same, because loading and error states can change without
    // it.
    render();
}

// Matches the number of cards to the number of currencies and then refills them all, so existing
// cards are reused. Going from three currencies to one deletes the last two cards and rewrites the
// first.
void PaymentsPage::renderTotals() {
    const QList<CurrencyTotal>& totals = m_model->totals();
    while (m_totalCards.size() > totals.size())
        delete m_totalCards.takeLast();
    while (m_totalCards.size() < totals.size()) {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (int i = 0; i < 3; ++i) {
            auto* line = new QLabel(inner);
            // The caption contains currency text from the data, which must not be interpreted as
            // markup.
            line->setTextFormat(Qt::PlainText);
            column->addWidget(line);
        }
        auto* card = new SurfaceCard(inner, m_totalsRow);
        card->setObjectName(u"payment-total"_s);
        card->setColour(QColor::fromRgba(PracticeColors::paleGreen));
        card->setRadius(20);
        card->setPadding(QMargins(18, 14, 18, 14));
        card->setFixedWidth(240);
        m_totalsRow->addWidget(card);
        m_totalCards.append(card);
    }
    for (qsizetype i = 0; i < totals.size(); ++i) {
        const CurrencyTotal& total = totals.at(i);
        // The labels come back in the order they were created: caption, received, unapplied.
        // Another label placed among them would shift these positions.
        const QList<QLabel*> lines = m_totalCards.at(i)->findChildren<QLabel*>();
        QFont captionFont = practiceFont(10, QFont::Bold);
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        lines.at(0)->setFont(captionFont);
        lines.at(0)->setStyleSheet(u"color: #858B80;"_s);
        lines.at(0)->setText(u"RECEIVED · "_s +
                             (total.currency.isEmpty() ? u"CURRENCY UNKNOWN"_s : total.currency));
        lines.at(1)->setFont(practiceFont(22, QFont::DemiBold));
        lines.at(1)->setText(moneyIn(total.received, total.currency));
        lines.at(2)->setFont(practiceFont(12));
        lines.at(2)->setText(moneyIn(total.unapplied, total.currency) + u" unapplied"_s);
        // The accessible name is the caption, so it has to follow each change of currency on a
        // reused card.
        m_totalCards.at(i)->setAccessibleName(lines.at(0)->text());
    }
    m_totalsRow->setVisible(!totals.isEmpty());
}

// Relies on the model's current rows, so it must run after a query, filter or list change. No rows
// means the empty state at any width.
void PaymentsPage::arrangeList() {
    QWidget* target = m_empty;
    if (m_model->rowCount() > 0)
        target = showsTable() ? static_cast<QWidget*>(m_table) : static_cast<QWidget*>(m_cards);
    if (m_listStack->currentWidget() != target)
        m_listStack->setCurrentWidget(target);
}

// Can be called at any time and as often as needed, since it derives everything from the
// controller and the model. Without a controller it shows no progress or error and disables
// receiving and refreshing invoices.
void PaymentsPage::render() {
    const bool loading = m_controller && m_controller->paymentsLoading();
    m_receive->setEnabled(m_controller && !m_controller->loading());
    m_loadingBar->setVisible(loading);
    const std::optional<QString> error = m_controller ? m_controller->paymentsError() : std::nullopt;
    m_paymentsNotice->setVisible(error.has_value());
    // Rendering also follows each keystroke in the search, so the error is announced only when its
    // text differs from the one already set.
    if (error && m_paymentsNotice->message() != *error) {
        m_paymentsNotice->setMessage(*error);
        m_paymentsNotice->announce();
    }
    m_retry->setEnabled(!loading);
    m_refresh->setEnabled(!loading);
    m_invoicesNotice->setVisible(m_controller && m_controller->error(RecordKind::invoice).has_value());
    m_refreshInvoices->setEnabled(m_controller && !m_controller->refreshing());

    const int visible = m_model->rowCount();
    // The order decides which reason is given. Loading comes before an error, and an error before
    // "no payments yet", which would be misleading after a failed load. With five payments loaded
    // and none matching, the last case applies. While rows are visible the text is left alone, as
    // it isn't shown.
    if (visible == 0) {
        if (loading) {
            m_empty->setTitle(u"Loading payments…"_s);
            m_empty->setMessage(u"Fetching your payment history."_s);
        } else if (error) {
            m_empty->setTitle(u"Payments unavailable"_s);
            m_empty->setMessage(u"Retry to load payment history."_s);
        } else if (m_model->loadedCount() == 0) {
            m_empty->setTitle(u"Your first receipt starts here."_s);
            m_empty->setMessage(u"Receive a payment here or from an outstanding invoice."_s);
        } else {
            m_empty->setTitle(u"No matching payments"_s);
            m_empty->setMessage(u"Try another search or filter."_s);
        }
    }
    arrangeList();
    // Counts the rows shown, not the payments loaded: "1 payment", but "0 payments".
    m_count->setText(QString::number(visible) + (visible == 1 ? u" payment"_s : u" payments"_s));
}

// Takes the payment by value because the click passes a reference into the model's list, which a
// reload could replace while the dialog is open.
QCoro::Task<> PaymentsPage::open(ReceivedPayment payment) {
    if (!m_controller)
        co_return;
    QPointer<PaymentsPage> self(this);
    const std::optional<bool> edit = co_await showPaymentDetails(this, m_controller, payment);
    // The page may be destroyed while the dialog is open, so self is tested before any member is
    // read. Closing without a result ends here; only true goes on to editing.
    if (!self || !edit || !*edit || !m_controller)
        co_return;
    ReceivePaymentArguments arguments;
    // Carries the payment into the receive dialog, which the "Receive payment" button opens
    // without one.
    arguments.payment = payment;
    co_await showReceivePayment(this, m_controller, arguments);
}

} // namespace app
