/*
 * Lists a client's outstanding invoices as rows with a check box and, once selected, amount and
 * discount fields. AllocationSection writes the user's edits into the shared
 * ReceivePaymentDialogState and emits changed(); its render() passes the state back down to the
 * rows. InvoiceRowsView works out the position of each listed invoice, but realize() binds
 * InvoiceRow widgets just for those near the visible part of the scroll area and pools the others.
 * Section and view hold the state by reference, so it must outlive them.
 */
#include "ui/workspace/billing/allocation_section.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/billing/receive_payment_state.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Added after each row but the last, so the list's total height doesn't end in a gap.
constexpr int rowGap = 10;
// Rows built beyond the visible part of the body, above and below, so scrolling and Tab find
// their next row ready.
constexpr int overscan = 160;

QLabel* plainLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Setting a line edit's text moves its cursor to the end, and rows are bound again while the user
// may be typing in them, so equal text is left alone.
void setTextIfChanged(TextField* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

// A row's height depends only on whether it is selected and on the messages under its fields.
QString shapeOf(const AllocationFields* fields) {
    // Builds the key for the height cache. The separator keeps the two messages from running
    // together, and the closing letters tell an empty message from an absent one: a selected row
    // with just an amount message ends in "a", one with both in "ad".
    if (!fields || !fields->selected)
        return u"-"_s;
    return u"+"_s + fields->amountMessage.value_or(QString()) + QChar(0x1f) +
           fields->discountMessage.value_or(QString()) + QChar(0x1f) +
           (fields->amountMessage ? u"a"_s : QString()) + (fields->discountMessage ? u"d"_s : QString());
}

} // namespace

// ---- Row -----------------------------------------------------------------------------------------

InvoiceRow::InvoiceRow(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_check = new QCheckBox(this);
    // Uses clicked, which setChecked() doesn't emit, so bind() can set the box without reporting a
    // user's choice. The id is read at the time of the click, so a reused row reports the invoice
    // it shows now.
    connect(m_check, &QCheckBox::clicked, this,
            [this](bool checked) { Q_EMIT toggled(m_invoiceId, checked); });
    top->addWidget(m_check, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(practiceFont(14, QFont::DemiBold), this);
    m_due = plainLabel(practiceFont(12), this);
    m_due->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    // Single lines whatever the width: a row's height must not depend on its texts.
    for (QLabel* label : {m_title, m_due})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_due);
    top->addLayout(texts, 1);
    m_balance = plainLabel(practiceFont(14, QFont::DemiBold), this);
    m_balance->setAlignment(Qt::AlignRight | Qt::AlignTop);
    top->addWidget(m_balance, 0, Qt::AlignTop);
    column->addLayout(top);
}

void InvoiceRow::buildFields() {
    // Made the first time the row shows a selected invoice: most rows never do.
    m_fields = new QWidget(this);
    // Stays hidden until bind() shows it. Whether this widget is hidden also decides the row's
    // background in paintEvent().
    m_fields->hide();
    auto* fields = new QHBoxLayout(m_fields);
    fields->setContentsMargins(30, 0, 0, 0);
    fields->setSpacing(12);
    TextField::Options money;
    money.keyboard = TextField::Keyboard::decimal;
    m_amount = new TextField(u"Apply amount"_s, money, m_fields);
    m_discount = new TextField(u"Discount"_s, money, m_fields);
    fields->addWidget(m_amount, 1, Qt::AlignTop);
    fields->addWidget(m_discount, 1, Qt::AlignTop);
    connect(m_amount, &TextField::edited, this,
            [this] { Q_EMIT amountEdited(m_invoiceId, m_amount->text()); });
    connect(m_discount, &TextField::edited, this,
            [this] { Q_EMIT discountEdited(m_invoiceId, m_discount->text()); });
    layout()->addWidget(m_fields);
    // Tab goes from the box to its fields, as if they had been made with it.
    setTabOrder(m_check, m_amount->lineEdit());
    setTabOrder(m_amount->lineEdit(), m_discount->lineEdit());
    nameFields();
}

// In the order Tab should follow, as realize() chains them. Fields that exist but are hidden are
// included; Qt passes over hidden widgets.
QList<QWidget*> InvoiceRow::tabStops() const {
    QList<QWidget*> stops{m_check};
    if (m_fields)
        stops << m_amount->lineEdit() << m_discount->lineEdit();
    return stops;
}

// An empty id, as on the probe or a released row, clears the names. Both fields must exist, so
// callers test m_fields first.
void InvoiceRow::nameFields() {
    const bool named = !m_invoiceId.isEmpty();
    m_amount->lineEdit()->setObjectName(named ? u"allocation-amount-"_s + m_invoiceId : QString());
    m_discount->lineEdit()->setObjectName(named ? u"allocation-discount-"_s + m_invoiceId : QString());
}

// Makes the row show one invoice, whatever it showed before. It runs for the rows in range on each
// scroll step, so texts, messages and names are written only when they differ. The record is kept
// so that refreshRows() can bind again without the listing.
void InvoiceRow::bind(const PracticeRecord& invoice, const QString& id, const AllocationFields& fields,
                      const QString& currency, bool choosable, bool editable) {
    m_invoice = invoice;
    // The new id is stored first because nameFields() builds the names from it.
    if (id != m_invoiceId) {
        m_invoiceId = id;
        m_check->setObjectName(u"allocate-"_s + id);
        if (m_fields)
            nameFields();
    }
    const QString title = invoice.title();
    const QString due = u"Due "_s + longDate(invoice.dueDate());
    const QString balance = money(invoice.number(u"DueAmount"_s), false, currency) + u" due"_s;
    if (m_title->text() != title) {
        m_title->setText(title);
        // The box has no text of its own, so the invoice title serves as its name for assistive
        // tools.
        m_check->setAccessibleName(title);
    }
    if (m_due->text() != due)
        m_due->setText(due);
    if (m_balance->text() != balance)
        m_balance->setText(balance);
    m_check->setAccessibleDescription(due + u", "_s + balance);
    if (m_check->isChecked() != fields.selected)
        m_check->setChecked(fields.selected);
    m_check->setEnabled(choosable);
    // An unselected row without fields is finished here, so the fields are built on its first
    // selected invoice.
    if (!m_fields) {
        if (!fields.selected)
            return;
        buildFields();
    }
    // Equal values mean a mismatch: hidden though selected, or shown though not selected. The
    // repaint is needed because the background colour follows the same condition.
    if (m_fields->isHidden() == fields.selected) {
        m_fields->setVisible(fields.selected);
        update();
    }
    // Done for hidden fields as well, so a reused row doesn't keep the texts or messages of an
    // earlier invoice.
    setTextIfChanged(m_amount, fields.amount);
    setTextIfChanged(m_discount, fields.discount);
    if (m_amount->message() != fields.amountMessage)
        m_amount->setMessage(fields.amountMessage);
    if (m_discount->message() != fields.discountMessage)
        m_discount->setMessage(fields.discountMessage);
    m_amount->setEditable(editable);
    m_discount->setEditable(editable);
}

// Run as a row goes into the pool. Clearing the object names keeps it from being found under its
// former invoice, and clearing the id makes the next bind() set them again, even for that same
// invoice.
void InvoiceRow::release() {
    m_invoice.reset();
    m_invoiceId.clear();
    m_check->setObjectName(QString());
    if (m_fields)
        nameFields();
}

// Falls back to the layout's size hint when its height doesn't depend on the width, so rowHeight()
// gets a usable number either way.
int InvoiceRow::heightForWidth(int width) const {
    QLayout* column = layout();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                       : column->totalSizeHint().height();
}

QSize InvoiceRow::sizeHint() const {
    return {360, heightForWidth(360)};
}

void InvoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on whole pixels: in a row 360 wide it
    // runs from 0.5 to 359.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const bool selected = m_fields && !m_fields->isHidden();
    painter.fillPath(shape, QColor::fromRgba(selected ? PracticeColors::paleGreen : PracticeColors::surface));
    painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
    painter.drawPath(shape);
}

// ---- Rows ----------------------------------------------------------------------------------------

InvoiceRowsView::InvoiceRowsView(ReceivePaymentDialogState& state, QScrollArea* scroll, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(scroll)
    , m_probe(new InvoiceRow(this)) {
    setObjectName(u"outstanding-invoices"_s);
    m_probe->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the parent layout ask heightForWidth(), and the fixed vertical policy then gives the
    // view exactly that height, which the row positions add up to.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_scroll) {
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &InvoiceRowsView::realize);
        m_scroll->viewport()->installEventFilter(this);
    }
}

// Returns null both for an invoice without an entry and for an unselected one, as the two have the
// same height.
const AllocationFields* InvoiceRowsView::selectedFields(const QString& invoiceId) const {
    const AllocationFields* fields = m_state.entries.size() ? m_state.entries.find(invoiceId) : nullptr;
    return fields && fields->selected ? fields : nullptr;
}

int InvoiceRowsView::rowHeight(const AllocationFields* fields, int width) const {
    // Keeps the cache small while a window is being resized: once 17 widths are held, the next new
    // one empties it.
    if (m_shapeHeights.size() > 16 && !m_shapeHeights.contains(width))
        m_shapeHeights.clear();
    QHash<QString, int>& shapes = m_shapeHeights[width];
    const QString shape = shapeOf(fields);
    const auto it = shapes.constFind(shape);
    if (it != shapes.constEnd())
        return *it;
    // Measured once per shape and width on a row that is never shown.
    AllocationFields sample;
    // Copies just what shapeOf() puts into the key. The amounts are left out because they don't
    // affect the height.
    if (fields && fields->selected) {
        sample.selected = true;
        sample.amountMessage = fields->amountMessage;
        sample.discountMessage = fields->discountMessage;
    }
    m_probe->bind(PracticeRecord(RecordKind::invoice, QCborMap()), QString(), sample, u"CAD"_s, true, true);
    m_probe->ensurePolished();
    // Sizes cached for the previous sample would otherwise be returned for this one; the polish
    // before it applies fonts and styles that the measurement depends on.
    m_probe->layout()->invalidate();
    const int height = m_probe->heightForWidth(width);
    shapes.insert(shape, height);
    return height;
}

// Fills one more offset than there are rows: the top of each row, then the total height. Three
// unselected rows 70 high give 0, 80, 160 and 230, the last being 240 less the closing gap.
void InvoiceRowsView::computeOffsets(int width) {
    const QStringList& ids = m_state.invoiceIds();
    m_offsets.resize(ids.size() + 1);
    // Most rows are unselected and share one height.
    const int plain = rowHeight(nullptr, width);
    int y = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        m_offsets[i] = y;
        const AllocationFields* fields = selectedFields(ids[i]);
        y += (fields ? rowHeight(fields, width) : plain) + rowGap;
    }
    m_offsets[ids.size()] = ids.isEmpty() ? 0 : y - rowGap;
    m_offsetsWidth = width;
}

// Layouts may ask about widths that are never applied, so this leaves m_offsets alone. It answers
// from the offsets when width and row count match, then from the totals remembered per width, and
// otherwise adds the heights up. Those totals go stale when a selection or message changes, which
// is why relayout() clears them.
int InvoiceRowsView::heightForWidth(int width) const {
    if (width == m_offsetsWidth && m_offsets.size() == m_state.invoiceIds().size() + 1)
        return m_offsets.last();
    if (const auto it = m_totals.constFind(width); it != m_totals.constEnd())
        return *it;
    const QStringList& ids = m_state.invoiceIds();
    const int plain = rowHeight(nullptr, width);
    int y = 0;
    for (const QString& id : ids) {
        const AllocationFields* fields = selectedFields(id);
        y += (fields ? rowHeight(fields, width) : plain) + rowGap;
    }
    const int total = ids.isEmpty() ? 0 : y - rowGap;
    m_totals.insert(width, total);
    return total;
}

QSize InvoiceRowsView::sizeHint() const {
    // Until offsets exist for a real width, 400 is assumed.
    const int width = m_offsetsWidth > 0 ? m_offsetsWidth : 400;
    return {width, heightForWidth(width)};
}

// Stores the flags without touching the rows; they take effect at the next bind. The result tells
// render() whether a refresh is needed.
bool InvoiceRowsView::setFlags(bool choosable, bool editable) {
    const bool changed = choosable != m_choosable || editable != m_editable;
    m_choosable = choosable;
    m_editable = editable;
    return changed;
}

// Needed after a change to the listing, a selection or a message, since realize() by itself
// notices just a new width or row count.
void InvoiceRowsView::relayout() {
    // A total is at least 0, so -1 makes the first call report the geometry.
    const int before = m_offsets.isEmpty() ? -1 : m_offsets.last();
    m_totals.clear();
    computeOffsets(width() > 0 ? width() : 400);
    if (m_offsets.last() != before)
        updateGeometry();
    // Runs even when the total is unchanged: selecting one invoice and clearing another can move
    // the rows between them without altering the sum.
    realize();
}

// Binds the built rows again without recomputing heights, so it suits a change of flags but not
// one of selection or messages. Invoices without a row get the current flags when realize() gives
// them one.
void InvoiceRowsView::refreshRows() {
    const QString currency = m_state.currency();
    const AllocationFields none;
    // Built rows keep their records; a new listing binds them afresh in realize().
    for (InvoiceRow* row : std::as_const(m_built)) {
        const AllocationFields* fields = m_state.entries.find(row->invoiceId());
        if (row->invoice())
            row->bind(*row->invoice(), row->invoiceId(), fields ? *fields : none, currency, m_choosable,
                      m_editable);
    }
}

InvoiceRow* InvoiceRowsView::takeRow() {
    if (!m_pool.isEmpty())
        return m_pool.takeLast();
    // Signals are connected once, when the row is made, so a row from the pool doesn't report
    // twice.
    auto* row = new InvoiceRow(this);
    connect(row, &InvoiceRow::toggled, this, &InvoiceRowsView::toggled);
    connect(row, &InvoiceRow::amountEdited, this, &InvoiceRowsView::amountEdited);
    connect(row, &InvoiceRow::discountEdited, this, &InvoiceRowsView::discountEdited);
    return row;
}

// Brings the built rows in line with the visible range: rows in range are reused or taken, the
// rest go to the pool. It depends on invoices() and invoiceIds() having the same order, as one
// index serves both.
void InvoiceRowsView::realize() {
    const QList<PracticeRecord>& listed = m_state.invoices();
    if (m_offsets.size() != listed.size() + 1)
        m_totals.clear();
    if (m_offsetsWidth != width() || m_offsets.size() != listed.size() + 1)
        computeOffsets(width() > 0 ? width() : 400);
    // Without a scroll area this range stands, and a visible view builds the whole list.
    int top = 0;
    int bottom = m_offsets.last();
    if (m_scroll && isVisible()) {
        QWidget* viewport = m_scroll->viewport();
        // The view's top as seen from the viewport, negative once scrolled. Scrolled by 500 in a
        // viewport 400 high, the range becomes 340 to 1060.
        const int shift = mapTo(viewport, QPoint(0, 0)).y();
        top = -shift - overscan;
        bottom = -shift + viewport->height() + overscan;
    } else if (!isVisible()) {
        // An empty range, so a hidden view builds no rows and showEvent() has to call this again.
        bottom = -1;
    }

    QHash<QString, InvoiceRow*> kept;
    // The built rows start out as leftovers; each one still in range is taken back out below.
    std::swap(kept, m_built);
    const QString currency = m_state.currency();
    const AllocationFields none;
    QList<std::pair<qsizetype, InvoiceRow*>> placed;
    const auto place = [&](qsizetype index, InvoiceRow* row) {
        placed.append({index, row});
        const QString& id = m_state.invoiceIds()[index];
        const AllocationFields* fields = m_state.entries.find(id);
        row->bind(listed[index], id, fields ? *fields : none, currency, m_choosable, m_editable);
        // The offsets include the gap, which is taken off again except for the last row. With
        // offsets 0, 80, 160 and 230 each row comes out 70 high.
        row->setGeometry(0, m_offsets[index], width(),
                         m_offsets[index + 1] - m_offsets[index] - (index + 1 < listed.size() ? rowGap : 0));
        row->show();
        m_built.insert(id, row);
    };
    if (bottom >= top && !listed.isEmpty()) {
        // First row whose bottom reaches the top of the range.
        qsizetype first = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, top) - m_offsets.begin();
        // The search finds the first row starting below the top, so the one before it reaches
        // across. With tops at 0, 80 and 160 and a range from 100, it finds index 2 and steps back
        // to 1. A range starting above the list would give -1, hence the limit.
        first = std::max<qsizetype>(0, first - 1);
        const QStringList& ids = m_state.invoiceIds();
        for (qsizetype i = first; i < listed.size() && m_offsets[i] <= bottom; ++i) {
            // An invoice that already has a row keeps that same widget, and with it the focus and
            // cursor.
            InvoiceRow* row = kept.take(ids[i]);
            place(i, row ? row : takeRow());
        }
    }
    // A row out of range keeps living while it holds the focus, so typing is never cut off.
    QWidget* focus = QApplication::focusWidget();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        InvoiceRow* row = it.value();
        const bool focused = focus && row->isAncestorOf(focus);
        qsizetype index = -1;
        // The focused invoice may have left the listing; its index is then -1 and the row is
        // pooled like the others.
        if (focused)
            index = m_state.invoiceIds().indexOf(it.key());
        if (index >= 0) {
            place(index, row);
        } else {
            row->hide();
            row->release();
            m_pool.append(row);
        }
    }
    // A row made or taken from the pool later would come after the dialog's footer in Tab order,
    // or before the rows above it: the built rows follow the anchor in their order.
    if (m_tabAnchor) {
        // Focused rows from outside the range were appended last, so the rows must be sorted by
        // index before they are chained.
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QWidget* previous = m_tabAnchor;
        for (const auto& [index, row] : std::as_const(placed)) {
            for (QWidget* stop : row->tabStops()) {
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
}

// Scrolls by the computed offset, so it also works for an invoice that has no row yet. An id that
// isn't listed does nothing.
void InvoiceRowsView::ensureVisible(const QString& invoiceId) {
    const qsizetype index = m_state.invoiceIds().indexOf(invoiceId);
    if (index < 0)
        return;
    if (m_scroll && m_scroll->widget()) {
        const QPoint at = mapTo(m_scroll->widget(), QPoint(0, m_offsets.value(index)));
        m_scroll->ensureVisible(0, at.y(), 0, 120);
    }
    // If the scroll position didn't change, the scroll bar sends no signal, so the rows are
    // brought up to date here.
    realize();
}

// A taller viewport uncovers more rows without resizing this view, so its own resizeEvent()
// wouldn't notice.
bool InvoiceRowsView::eventFilter(QObject* watched, QEvent* event) {
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        realize();
    return QWidget::eventFilter(watched, event);
}

void InvoiceRowsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Until now isVisible() was false and realize() built nothing.
    realize();
}

void InvoiceRowsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Offsets depend on width alone, so a change of height keeps them. A new width can alter the
    // total height, which the parent layout has to learn.
    if (width() != m_offsetsWidth) {
        computeOffsets(width());
        updateGeometry();
    }
    realize();
}

// ---- Section -------------------------------------------------------------------------------------

AllocationSection::AllocationSection(ReceivePaymentDialogState& state, QScrollArea* scroll, QWidget* parent)
    : QWidget(parent)
    , m_state(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    QLabel* title = plainLabel(practiceFont(16, QFont::Bold), this);
    title->setText(u"Outstanding invoices"_s);
    heading->addWidget(title, 1);
    m_allocate = new QPushButton(u"Allocate oldest first"_s, this);
    m_allocate->setObjectName(u"allocate-oldest-first"_s);
    m_allocate->setProperty("variant", u"text"_s);
    // Otherwise Enter in one of the dialog's fields could press this button.
    m_allocate->setAutoDefault(false);
    heading->addWidget(m_allocate);
    column->addLayout(heading);
    m_message = plainLabel(practiceFont(13), this);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    column->addWidget(m_message);
    m_rows = new InvoiceRowsView(state, scroll, this);
    m_rows->setTabAnchor(m_allocate);
    column->addWidget(m_rows);

    // The flag in changed() is true where selections or row heights may differ and false for a
    // keystroke, matching the parameter of render().
    connect(m_allocate, &QPushButton::clicked, this, [this] {
        m_state.allocate();
        Q_EMIT changed(true);
    });
    connect(m_rows, &InvoiceRowsView::toggled, this, [this](const QString& id, bool selected) {
        // The row reports just an id, while setSelected() takes the record, so the record is
        // looked up here. An id that is no longer listed selects nothing.
        for (const PracticeRecord& invoice : m_state.invoices()) {
            if (invoice.id() == id) {
                m_state.setSelected(invoice, selected);
                break;
            }
        }
        Q_EMIT changed(true);
    });
    connect(m_rows, &InvoiceRowsView::amountEdited, this, [this](const QString& id, const QString& text) {
        // The text is stored as typed, without parsing.
        m_state.entries.entry(id).amount = text;
        Q_EMIT changed(false);
    });
    connect(m_rows, &InvoiceRowsView::discountEdited, this, [this](const QString& id, const QString& text) {
        m_state.entries.entry(id).discount = text;
        Q_EMIT changed(false);
    });
}

// Shows the state in the heading, message and rows. Pass true for `structure` after a change to
// the listing, a selection or a row's messages; otherwise the rows keep their old positions.
void AllocationSection::render(bool structure) {
    const QList<PracticeRecord>& listed = m_state.invoices();
    m_allocate->setEnabled(!m_state.saving && !m_state.loading &&
                           ReceivePaymentDialogState::value(m_state.amountText) > 0 && !listed.isEmpty());
    // Stays empty while a chosen client's invoices are loading, so the section doesn't claim there
    // are none before the answer is in.
    QString message;
    if (!m_state.hasClient())
        message = u"Choose a client to see outstanding invoices."_s;
    else if (listed.isEmpty() && !m_state.loading)
        message = u"No outstanding invoices in this currency. You can record this as an unapplied payment."_s;
    if (m_message->text() != message)
        m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    const bool showRows = m_state.hasClient() && !listed.isEmpty();
    // Boxes are locked while loading or saving, but the fields only while saving, so typing can go
    // on during a load.
    const bool flagsChanged = m_rows->setFlags(!m_state.saving && !m_state.loading, !m_state.saving);
    // Equal values mean the view is hidden but should show, or the reverse. A full relayout
    // follows, as a hidden view has pooled its rows and one coming into view needs fresh
    // positions.
    if (m_rows->isHidden() == showRows) {
        m_rows->setVisible(showRows);
        structure = true;
    }
    // A keystroke in a row's field is already on screen: the rows are bound again only when the
    // listing, a selection or the flags change.
    if (structure)
        m_rows->relayout();
    else if (flagsChanged)
        m_rows->refreshRows();
}

} // namespace app
