/*
 * Draws and fills the cards of the Overview: metric figures, work progress, the billing chart and
 * upcoming tasks. Each card builds its widgets once in the constructor; a setter then brings in
 * figures already computed elsewhere and updates texts, bars and visibility. The billing card
 * holds state of its own, the period and the selected month, and its handlers for these change
 * that state and run its render() again. A currency choice instead goes out through a callback,
 * and the card shows it when new data comes back. Fixed colours are shared between the bars and
 * their legends.
 */
#include "ui/dashboard/dashboard_parts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/practice_controller.h"
#include "ui/components/card_kit.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/elided_label.h"
#include "ui/components/empty_state.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A small dot in a colour, for legends.
class Dot : public QWidget {
public:
    Dot(QColor colour, int size, QWidget* parent)
        : QWidget(parent)
        , m_colour(std::move(colour)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// An icon in a small outlined circle; decoration only.
class OutlinedIcon : public QWidget {
public:
    OutlinedIcon(PracticeIcon icon, int size, QWidget* parent)
        : QWidget(parent)
        , m_pixmap(practicePixmap(icon, QColor::fromRgba(PracticeColors::ink), size / 2)) {
        // The icon was rendered at half this size, so a circle of 36 holds an icon of 18.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path; moving the edge in by half a pixel keeps
        // the full line inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The size without the device pixel ratio is needed for centring: a pixmap of 36 pixels at
        // ratio 2 counts as 18, so in a circle of 36 it starts at 9.
        const QSizeF size = m_pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// Takes over the label by moving it into the new entry. The caller may keep its pointer to change
// the text later, as WorkSummary does.
QWidget* legendEntry(const QColor& colour, QLabel* label, QWidget* parent) {
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Dot(colour, 8, entry), 0, Qt::AlignVCenter);
    label->setParent(entry);
    row->addWidget(label);
    return entry;
}

const QColor doneColour = QColor::fromRgba(PracticeColors::seed);
const QColor progressColour(0xB7, 0xC8, 0x8C);
const QColor readyColour(0xE3, 0xD5, 0xC4);
const QColor billedColour(0xD9, 0xE2, 0xC6);
const QColor billedSelectedColour(0xB7, 0xC8, 0x8C);
const QColor paidColour = QColor::fromRgba(PracticeColors::seed);

} // namespace

// ---- FitLabel ------------------------------------------------------------------------------------

FitLabel::FitLabel(int pixelSize, QFont::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_size(pixelSize)
    , m_weight(weight) {
    // The text has no say in the width, so a long amount shrinks instead of widening its card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height is that of the full-size font, so the card keeps its height when the text is
    // drawn smaller.
    setFixedHeight(QFontMetrics(practiceFont(pixelSize, weight)).height());
}

void FitLabel::setText(const QString& text) {
    // An unchanged text needs neither a new layout nor a repaint, which matters because each
    // render of the page sets it again.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

// Goes down from the full size one pixel at a time until the text fits the present width. At 8 it
// stops, and the text is drawn at that size even if it is still too wide. A label of size 34 whose
// text measures 200 in a width of 150 tries 33, 32 and so on until the measure is at most 150.
int FitLabel::shownSize() const {
    int size = m_size;
    while (size > 8 && QFontMetrics(practiceFont(size, m_weight)).horizontalAdvance(m_text) > width())
        --size;
    return size;
}

QSize FitLabel::sizeHint() const {
    // Reports the width at full size, not at the size shown, so the hint does not depend on the
    // current width.
    return {QFontMetrics(practiceFont(m_size, m_weight)).horizontalAdvance(m_text), height()};
}

QSize FitLabel::minimumSizeHint() const {
    return {0, height()};
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The size is worked out at every paint, so a resize needs no stored result to be refreshed.
    painter.setFont(practiceFont(shownSize(), m_weight));
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    // Bottom alignment makes shrunken text sit low in the fixed height, keeping its distance to
    // the caption below.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignBottom, m_text);
}

// ---- MetricCard ----------------------------------------------------------------------------------

MetricCard::MetricCard(const QString& label, PracticeIcon icon, bool highlighted, std::function<void()> onTap,
                       QWidget* parent)
    : TapSurface(parent) {
    setAccessibleName(label);
    setFill(highlighted ? QColor::fromRgba(PracticeColors::paleGreen) : QColor(Qt::white));
    setRadius(26);
    // The callback is moved into the connection, which lives as long as the card. It may be empty,
    // so it is tested before the call.
    connect(this, &TapSurface::tapped, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(new OutlinedIcon(icon, 36, this));
    top->addStretch(1);
    auto* arrow = new DecorationIcon(
        practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::muted), 16), this);
    arrow->setFixedSize(16, 16);
    top->addWidget(arrow);
    column->addLayout(top);
    column->addSpacing(6);
    column->addWidget(textLabel(label, 13, QFont::DemiBold, PracticeColors::muted, this));
    m_value = new FitLabel(34, QFont::Bold, this);
    column->addWidget(m_value);
    m_caption = new ElidedLabel(QString(), this);
    // The caption is limited to two lines, which bounds the height the card can ask for.
    m_caption->setMaximumLines(2);
    m_caption->setFont(practiceFont(12));
    m_caption->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_caption);
    // The summary row gives both cards the height of the tallest; the stretch collects the extra
    // space at the bottom instead of spreading the contents apart.
    column->addStretch(1);
}

void MetricCard::setFigures(const QString& value, const QString& caption) {
    m_value->setText(value);
    m_caption->setText(caption);
    // Both figures are joined into one description for assistive technology, as in "12, 30
    // relationships, connected", beside the label that serves as the accessible name.
    setAccessibleDescription(value + u", "_s + caption);
}

QString MetricCard::value() const {
    return m_value->text();
}

QString MetricCard::caption() const {
    return m_caption->text();
}

// ---- WorkSummary ---------------------------------------------------------------------------------

SegmentBar::SegmentBar(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentBar::setCounts(int done, int inProgress, int ready) {
    // The order done, in progress, ready is fixed: the colour arrays in segments() and
    // paintEvent() are indexed the same way.
    m_counts[0] = done;
    m_counts[1] = inProgress;
    m_counts[2] = ready;
    update();
}

// Tells which colours the bar shows, following the same rule as paintEvent(): a part with no count
// is left out, and the track colour stands alone when all are zero. The two must be changed
// together.
QList<QColor> SegmentBar::segments() const {
    const QColor colours[3] = {doneColour, progressColour, readyColour};
    QList<QColor> shown;
    for (int i = 0; i < 3; ++i) {
        if (m_counts[i] > 0)
            shown << colours[i];
    }
    if (shown.isEmpty())
        shown << QColor::fromRgba(PracticeColors::track);
    return shown;
}

void SegmentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The parts are plain rectangles; clipping them to one rounded shape rounds the outer ends
    // only and leaves the inner borders straight.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setClipPath(clip);
    const int total = m_counts[0] + m_counts[1] + m_counts[2];
    // Without this return an empty bar would lead to a division by zero in the width of a part.
    if (total == 0) {
        painter.fillRect(rect(), QColor::fromRgba(PracticeColors::track));
        return;
    }
    const QColor colours[3] = {doneColour, progressColour, readyColour};
    qreal x = 0;
    for (int i = 0; i < 3; ++i) {
        if (m_counts[i] == 0)
            continue;
        // Multiplying as qreal avoids integer division. With counts 5, 3 and 2 in a width of 200
        // the parts are 100, 60 and 40 wide and start at 0, 100 and 160, so they fill the bar
        // without gaps.
        const qreal w = qreal(width()) * m_counts[i] / total;
        painter.fillRect(QRectF(x, 0, w, height()), colours[i]);
        x += w;
    }
}

// The base card starts without a child; the finished body is handed over by setChild() at the end.
WorkSummary::WorkSummary(std::function<void()> onOpen, QWidget* parent)
    : SurfaceCard(nullptr, parent) {
    setObjectName(u"work-summary"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* open = new QPushButton(u"Practice at a glance"_s, body);
    open->setObjectName(u"practice-at-a-glance"_s);
    open->setProperty("variant", u"outlined"_s);
    open->setIcon(practiceIcon(PracticeIcon::ChevronRight, QColor::fromRgba(PracticeColors::ink), 16));
    // A button puts its icon before the text; the reversed direction moves the chevron behind it.
    open->setLayoutDirection(Qt::RightToLeft);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(
        u"QPushButton { min-height: 34px; max-height: 34px; border-radius: 17px; padding: 0px 14px; }"_s);
    connect(open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen();
    });
    auto* top = new QHBoxLayout;
    top->addWidget(open);
    top->addStretch(1);
    column->addLayout(top);
    auto* figure = new QHBoxLayout;
    figure->setSpacing(2);
    m_percent = textLabel(QString(), 44, QFont::Bold, PracticeColors::ink, body);
    m_percent->setObjectName(u"work-summary-percent"_s);
    // The sign is a label of its own so that it can be smaller than the number and vanish when
    // there is no percentage.
    m_percentSign = textLabel(u"%"_s, 20, QFont::DemiBold, PracticeColors::ink, body);
    figure->addWidget(m_percent, 0, Qt::AlignBottom);
    figure->addWidget(m_percentSign, 0, Qt::AlignBottom);
    figure->addStretch(1);
    column->addLayout(figure);
    m_line = textLabel(QString(), 13, QFont::Normal, PracticeColors::muted, body);
    m_line->setWordWrap(true);
    column->addWidget(m_line);
    m_bar = new SegmentBar(body);
    column->addWidget(m_bar);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    const QColor colours[3] = {doneColour, progressColour, readyColour};
    // The labels are stored in the order done, in progress, ready, and setCounts() relies on those
    // positions when it writes to them.
    for (const QColor& colour : colours) {
        auto* label = textLabel(QString(), 12, QFont::Normal, PracticeColors::ink, body);
        m_legend << label;
        legend->addWidget(legendEntry(colour, label, body));
    }
    legend->addStretch(1);
    column->addLayout(legend);
    column->addStretch(1);
    setChild(body);
}

void WorkSummary::setCounts(const dashboard::WorkCounts& counts) {
    // No percentage is different from zero: it shows a dash without the sign, while 0 is shown as
    // "0%".
    m_percent->setText(counts.percent ? QString::number(*counts.percent) : u"—"_s);
    m_percentSign->setVisible(counts.percent.has_value());
    m_line->setText(QString::number(counts.done) + u" of "_s + QString::number(counts.total) +
                    u" engagements completed"_s);
    // The bar divides by the sum of these three counts, not by the total named in the line above
    // it.
    m_bar->setCounts(counts.done, counts.inProgress, counts.ready);
    m_legend[0]->setText(u"Done "_s + QString::number(counts.done));
    m_legend[1]->setText(u"In progress "_s + QString::number(counts.inProgress));
    m_legend[2]->setText(u"Ready "_s + QString::number(counts.ready));
}

QString WorkSummary::percentText() const {
    // Asks whether the sign would be visible inside this card, so the answer is right even while
    // the card itself is not on screen.
    return m_percent->text() + (m_percentSign->isVisibleTo(this) ? u"%"_s : QString());
}

QString WorkSummary::line() const {
    return m_line->text();
}

QStringList WorkSummary::legend() const {
    QStringList texts;
    for (const QLabel* label : m_legend)
        texts << label->text();
    return texts;
}

// ---- BillingOverview -----------------------------------------------------------------------------

ChartColumn::ChartColumn(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The column can be reached with Tab, but a mouse click does not give it focus, so clicking
    // leaves no focus highlight behind.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(145);
    // Ignoring the width hint lets the equal stretch factors in the chart's row give each month
    // the same width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The scale must be the same for all columns of one chart, or their bars could not be compared.
// Bar heights are worked out here, so painting only draws stored values.
void ChartColumn::setMonth(const dashboard::BillingMonth& month, double scale, bool selected,
                           const QString& currency) {
    m_label = usLocale().toString(month.month, u"MMM"_s);
    const QString full = usLocale().toString(month.month, u"MMM yyyy"_s);
    setAccessibleName(full);
    setToolTip(full + u"\nBilled: "_s + money(month.billed, false, currency) + u"\nPaid toward invoices: "_s +
               money(month.paid, false, currency));
    m_billedHeight = dashboard::barHeight(month.billed, scale);
    m_paidHeight = dashboard::barHeight(month.paid, scale);
    m_selected = selected;
    update();
}

void ChartColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection has its own pale green; hovering and keyboard focus share a faint grey, used only
    // when the column is not selected.
    if (m_selected || underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? QColor::fromRgba(PracticeColors::paleGreen) : QColor(36, 40, 32, 10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 0, -2, 0), 12, 12);
    }
    // The lowest 26 pixels are kept for the month name, so in a height of 145 the bars stand on a
    // line at 119.
    const qreal base = height() - 26;
    // Two bars of 18 with a gap of 4 take 40, so the pair starts 20 left of the middle. In a width
    // of 60 they cover 10 to 28 and 32 to 50.
    const qreal left = width() / 2.0 - 20;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? billedSelectedColour : billedColour);
    // Y grows downwards, so the top is the base less the height; both bars stand on the same line
    // whatever their value.
    painter.drawRoundedRect(QRectF(left, base - m_billedHeight, 18, m_billedHeight), 4, 4);
    painter.setBrush(paidColour);
    painter.drawRoundedRect(QRectF(left + 22, base - m_paidHeight, 18, m_paidHeight), 4, 4);
    painter.setFont(practiceFont(11, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(QColor::fromRgba(m_selected ? PracticeColors::ink : PracticeColors::muted));
    painter.drawText(QRectF(0, base + 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop, m_label);
}

// Builds the card without figures. Nothing is shown in it until setData() supplies the months, the
// currency and the date.
BillingOverview::BillingOverview(std::function<void(const QString&)> onCurrencyChanged, QWidget* parent)
    : SurfaceCard(nullptr, parent)
    , m_onCurrencyChanged(std::move(onCurrencyChanged)) {
    setObjectName(u"billing-overview"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    // The stretch on the title pushes the two buttons to the right edge.
    title->addWidget(textLabel(u"Billing overview"_s, 17, QFont::DemiBold, PracticeColors::ink, body), 1);
    const QString pill =
        u"QPushButton { min-height: 32px; max-height: 32px; border-radius: 16px; padding: 0px 12px; }"_s;
    m_currency = new QPushButton(body);
    m_currency->setObjectName(u"billing-currency"_s);
    m_currency->setToolTip(u"Billing currency"_s);
    m_currency->setAccessibleName(u"Billing currency"_s);
    m_currency->setProperty("variant", u"outlined"_s);
    m_currency->setStyleSheet(pill);
    m_currency->setCursor(Qt::PointingHandCursor);
    connect(m_currency, &QPushButton::clicked, this, &BillingOverview::openCurrencyMenu);
    title->addWidget(m_currency);
    m_period = new QPushButton(body);
    m_period->setObjectName(u"billing-period"_s);
    m_period->setToolTip(u"Billing period"_s);
    m_period->setAccessibleName(u"Billing period"_s);
    m_period->setProperty("variant", u"outlined"_s);
    m_period->setStyleSheet(pill);
    m_period->setIcon(practiceIcon(PracticeIcon::ChevronDown, QColor::fromRgba(PracticeColors::ink), 14));
    m_period->setLayoutDirection(Qt::RightToLeft);
    m_period->setCursor(Qt::PointingHandCursor);
    connect(m_period, &QPushButton::clicked, this, &BillingOverview::openPeriodMenu);
    title->addWidget(m_period);
    column->addLayout(title);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(10);
    m_amount = textLabel(QString(), 30, QFont::Bold, PracticeColors::ink, body);
    m_amount->setObjectName(u"billing-amount"_s);
    // The amount and caption differ in size, 30 and 13, so they are aligned on the baseline to
    // read as one line.
    amountRow->addWidget(m_amount, 0, Qt::AlignBaseline);
    m_caption = textLabel(QString(), 13, QFont::Normal, PracticeColors::muted, body);
    amountRow->addWidget(m_caption, 0, Qt::AlignBaseline);
    auto* clear = new QToolButton(body);
    clear->setObjectName(u"billing-clear-month"_s);
    clear->setIcon(practiceIcon(PracticeIcon::Close, QColor::fromRgba(PracticeColors::ink), 14));
    clear->setToolTip(u"Show all months"_s);
    clear->setAccessibleName(u"Show all months"_s);
    clear->setFixedSize(24, 24);
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, &BillingOverview::clearSelection);
    m_clear = clear;
    amountRow->addWidget(clear, 0, Qt::AlignVCenter);
    amountRow->addStretch(1);
    column->addLayout(amountRow);
    m_paid = textLabel(QString(), 13, QFont::Normal, PracticeColors::muted, body);
    m_paid->setObjectName(u"billing-paid"_s);
    column->addWidget(m_paid);
    column->addSpacing(6);

    m_chart = new QWidget(body);
    m_chart->setObjectName(u"billing-chart"_s);
    m_chart->setFixedHeight(145);
    m_chartRow = new QHBoxLayout(m_chart);
    m_chartRow->setContentsMargins(0, 0, 0, 0);
    m_chartRow->setSpacing(0);
    column->addWidget(m_chart);
    // The placeholder and the chart lie in the same column, and render() shows just one of them.
    m_placeholder = textLabel(u"Your billing picture will take shape here."_s, 13, QFont::Normal,
                              PracticeColors::muted, body);
    m_placeholder->setObjectName(u"billing-placeholder"_s);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setFixedHeight(130);
    column->addWidget(m_placeholder);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addWidget(legendEntry(
        billedColour, textLabel(u"Billed"_s, 12, QFont::Normal, PracticeColors::ink, body), body));
    legend->addWidget(
        legendEntry(paidColour, textLabel(u"Paid"_s, 12, QFont::Normal, PracticeColors::ink, body), body));
    legend->addStretch(1);
    legend->addWidget(textLabel(u"By invoice issue month"_s, 12, QFont::Normal, PracticeColors::muted, body));
    column->addLayout(legend);
    setChild(body);
}

void BillingOverview::setData(const dashboard::MonthList& months, const QString& currency,
                              const QStringList& currencies, const QDate& today) {
    // The selected position and the period are left alone, so new data does not undo what the user
    // picked as long as the position still exists.
    m_sums = months;
    m_chosen = currency;
    m_currencies = currencies;
    m_today = today;
    render();
}

void BillingOverview::setMonths(int months) {
    // Only 12 selects the long period; any other number gives 6.
    m_months = months == 12 ? 12 : 6;
    // The selection is a position in the list, and the same position means another month once the
    // period changes.
    m_selected.reset();
    render();
}

// The stored position is trusted only if it lies within the current list; otherwise the card
// behaves as if nothing were selected. Use this rather than m_selected when reading from the list.
std::optional<int> BillingOverview::selectedMonth() const {
    if (m_selected && *m_selected >= 0 && *m_selected < m_list.size())
        return m_selected;
    return std::nullopt;
}

void BillingOverview::selectMonth(int index) {
    // A second click on the same month clears it: choosing 3 selects it, choosing 3 again returns
    // to the totals. An empty selection equals no index, so the first click always selects.
    if (selectedMonth() == index)
        m_selected.reset();
    else
        m_selected = index;
    render();
}

void BillingOverview::clearSelection() {
    m_selected.reset();
    render();
}

QString BillingOverview::amount() const {
    return m_amount->text();
}

QString BillingOverview::amountCaption() const {
    return m_caption->text();
}

QString BillingOverview::paidLine() const {
    return m_paid->text();
}

bool BillingOverview::showsPlaceholder() const {
    // Looks at the label's own hidden flag, so the answer does not depend on the card being on
    // screen.
    return !m_placeholder->isHidden();
}

void BillingOverview::render() {
    // The list has to be rebuilt before selectedMonth() is asked, because that checks the position
    // against its length.
    m_list = dashboard::billingMonths(m_sums, m_months, m_today);
    double scale = 0;
    double billed = 0;
    double paid = 0;
    for (const auto& month : m_list) {
        // Billed amounts of 300, 900 and 600 give a scale of 900 and a total of 1800. A selected
        // month then replaces both totals, while the scale stays, so the bars keep their heights.
        scale = std::max(scale, month.billed);
        billed += month.billed;
        paid += month.paid;
    }
    const std::optional<int> selected = selectedMonth();
    if (selected) {
        billed = m_list.at(*selected).billed;
        paid = m_list.at(*selected).paid;
    }
    // With one currency or none there is nothing to choose, so the button is hidden.
    m_currency->setVisible(m_currencies.size() > 1);
    m_currency->setText(m_chosen + u" ⌄"_s);
    m_period->setText(QString::number(m_months) + u" months"_s);
    m_amount->setText(money(billed, false, m_chosen));
    m_caption->setText(selected ? QString(usLocale().toString(m_list.at(*selected).month, u"MMM yyyy"_s) +
                                          u" · "_s + m_chosen)
                                : QString(u"billed · "_s + m_chosen));
    m_clear->setVisible(selected.has_value());
    m_paid->setText(money(paid, false, m_chosen) + u" paid toward these invoices"_s);

    // The chart gives way to the placeholder when no month has a billed amount above zero.
    const bool empty = scale == 0;
    m_chart->setVisible(!empty);
    m_placeholder->setVisible(empty);
    // Columns are reused and removed from the end only, so each remaining one keeps the index its
    // click handler captured. Deleting a column also takes it out of the chart's layout.
    while (m_columns.size() > m_list.size())
        delete m_columns.takeLast();
    while (m_columns.size() < m_list.size()) {
        auto* column = new ChartColumn(m_chart);
        // Taken before the column is appended, so it equals the position the column is about to
        // get. Growing from 6 to 12 creates 6 to 11.
        const int index = int(m_columns.size());
        connect(column, &QAbstractButton::clicked, this, [this, index] { selectMonth(index); });
        m_chartRow->addWidget(column, 1);
        m_columns << column;
    }
    // The two loops above have made the lengths equal, so both lists can be read with one index.
    // Without a selection the comparison is false for every column.
    for (qsizetype i = 0; i < m_list.size(); ++i)
        m_columns[i]->setMonth(m_list.at(i), scale, selected == int(i), m_chosen);
}

void BillingOverview::openCurrencyMenu() {
    auto* menu = new QMenu(m_currency);
    menu->setObjectName(u"billing-currency-menu"_s);
    // A new menu is made for each click and deleted when it closes; otherwise old menus would pile
    // up as children of the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& code : m_currencies) {
        // The choice only goes out through the callback. m_chosen stays as it is until the owner
        // answers with setData(). The code is copied because popup() returns before anything is
        // picked.
        QAction* action = menu->addAction(code, this, [this, code] {
            if (m_onCurrencyChanged)
                m_onCurrencyChanged(code);
        });
        action->setCheckable(true);
        action->setChecked(code == m_chosen);
    }
    // Opens 4 pixels below the button's lower left corner, in screen coordinates as popup()
    // requires.
    menu->popup(m_currency->mapToGlobal(QPoint(0, m_currency->height() + 4)));
}

void BillingOverview::openPeriodMenu() {
    auto* menu = new QMenu(m_period);
    menu->setObjectName(u"billing-period-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // These are the two values that setMonths() accepts as they are; another entry would need a
    // change there too.
    for (const int months : {6, 12}) {
        QAction* action = menu->addAction(u"Last "_s + QString::number(months) + u" months"_s, this,
                                          [this, months] { setMonths(months); });
        action->setCheckable(true);
        action->setChecked(months == m_months);
    }
    menu->popup(m_period->mapToGlobal(QPoint(0, m_period->height() + 4)));
}

// ---- UpcomingTasks -------------------------------------------------------------------------------

namespace {

// A task row of the upcoming card: circle, title over client, due date at the end.
class UpcomingRow : public TapSurface {
public:
    // Lays out the row with empty labels. They are public so that the fill function in
    // UpcomingTasks can write to them directly, which lets a row be filled again for another task.
    explicit UpcomingRow(QWidget* parent = nullptr)
        : TapSurface(parent) {
        setRadius(14);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 10, 6, 10);
        row->setSpacing(12);
        auto* circle = new DecorationIcon(
            practicePixmap(PracticeIcon::CircleOutline, QColor::fromRgba(PracticeColors::muted), 20), this);
        circle->setFixedSize(20, 20);
        row->addWidget(circle, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = new ElidedLabel(QString(), this);
        title->setFont(practiceFont(14, QFont::DemiBold));
        client = new ElidedLabel(QString(), this);
        client->setFont(practiceFont(12));
        client->setStyleSheet(u"color: #858B80;"_s);
        texts->addWidget(title);
        texts->addWidget(client);
        row->addLayout(texts, 1);
        due = new QLabel(this);
        due->setFont(practiceFont(12, QFont::DemiBold));
        row->addWidget(due, 0, Qt::AlignVCenter);
    }

    ElidedLabel* title;
    ElidedLabel* client;
    QLabel* due;
};

} // namespace

// The callbacks for viewing and creating are moved into their buttons' connections, and the one
// for opening a record goes to the rows.
UpcomingTasks::UpcomingTasks(PracticeController* controller,
                             std::function<void(const PracticeRecord&)> onOpenRecord,
                             std::function<void()> onViewTasks, std::function<void()> onNewTask,
                             QWidget* parent)
    : SurfaceCard(nullptr, parent) {
    setObjectName(u"upcoming-tasks"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->addWidget(textLabel(u"A clear next step"_s, 17, QFont::DemiBold, PracticeColors::ink, body), 1);
    auto* view = textButton(u"View tasks"_s, PracticeIcon::ArrowForward, body);
    view->setObjectName(u"upcoming-view-tasks"_s);
    connect(view, &QPushButton::clicked, this, [onViewTasks = std::move(onViewTasks)] {
        if (onViewTasks)
            onViewTasks();
    });
    title->addWidget(view);
    column->addLayout(title);
    // The rows get two functions, one that creates a row and one that fills it with a task. The
    // second reads m_today through the card, so it uses the date stored by the latest setTasks().
    m_rows = new TaskRows(
        controller, u"dashboard-task-menu-"_s,
        [](const PracticeRecord&) -> QWidget* { return new UpcomingRow; },
        [this](QWidget* widget, const PracticeRecord& task) {
            // The cast holds because the creating function above returns nothing but UpcomingRow;
            // both must change together.
            auto* row = static_cast<UpcomingRow*>(widget);
            row->setAccessibleName(task.title());
            row->title->setText(task.title());
            row->client->setText(task.clientName());
            // Hiding the empty line lets the title sit in the vertical middle of the row.
            row->client->setVisible(!task.clientName().isEmpty());
            row->due->setText(relativeDue(task.dueDate(), m_today));
            const bool overdue = task.isOverdue(m_today);
            setStyleSheetIfChanged(row->due, overdue ? u"color: #AF503F;"_s : u"color: #858B80;"_s);
        },
        body);
    m_rows->setOnOpen(std::move(onOpenRecord));
    column->addWidget(m_rows);
    auto* newTask = outlinedButton(u"New task"_s, PracticeIcon::Add);
    newTask->setObjectName(u"upcoming-new-task"_s);
    connect(newTask, &QPushButton::clicked, this, [onNewTask = std::move(onNewTask)] {
        if (onNewTask)
            onNewTask();
    });
    m_empty = new EmptyState(u"A little breathing room."_s, u"No open tasks. Add one when you’re ready."_s,
                             PracticeIcon::DoneAll, newTask, body);
    column->addWidget(m_empty);
    setChild(body);
}

void UpcomingTasks::setTasks(const QList<PracticeRecord>& tasks, const QDate& today) {
    // The date must be stored before the tasks are passed on, because filling the rows compares
    // due dates with it.
    m_today = today;
    m_rows->setTasks(tasks);
    // The rows and the empty state exclude each other, so an empty list shows the message with its
    // button for a new task.
    m_rows->setVisible(!tasks.isEmpty());
    m_empty->setVisible(tasks.isEmpty());
}

} // namespace app
