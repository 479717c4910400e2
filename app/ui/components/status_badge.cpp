/*
 * Draws a status text as a coloured pill. setStatus() stores the text and asks for layout and
 * repaint; the tone is not stored but worked out from the text at each paint, and it picks both
 * the ink and the ground. The size hints and the painting share the same constants and font, so
 * these must change together.
 */
#include "ui/components/status_badge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {
constexpr int padX = 10;
constexpr int dot = 5;
constexpr int dotGap = 6;
constexpr int heightPx = 24;
QFont badgeFont() {
    return practiceFont(10, QFont::DemiBold);
}
} // namespace

StatusBadge::StatusBadge(const QString& status, QWidget* parent)
    : QWidget(parent) {
    // Maximum lets a tight layout squeeze the badge below its hint but not stretch it; when
    // squeezed, the text is elided.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setStatus(status);
}

void StatusBadge::setStatus(const QString& status) {
    // Rows set their badge at every rebuild; an unchanged one asks for no new layout.
    if (status == m_status && accessibleName() == status)
        return;
    m_status = status;
    setAccessibleName(status);
    updateGeometry();
    update();
}

// Tests run in order on the lowercased text and the first match wins. "paid" and "active" must
// match whole, so "Unpaid" and "Inactive" fall to Neutral, while "Partially paid" is Caution by
// its first word and "InProgress" is Moving because it contains "progress".
StatusBadge::Tone StatusBadge::toneOf(const QString& status) {
    const QString s = status.toLower();
    if (s.contains(u"overdue"_s) || s == u"high"_s)
        return Tone::Alert;
    if (s.contains(u"waiting"_s) || s.contains(u"partially"_s) || s == u"medium"_s)
        return Tone::Caution;
    if (s == u"active"_s || s == u"completed"_s || s == u"paid"_s)
        return Tone::Done;
    if (s.contains(u"progress"_s))
        return Tone::Moving;
    return Tone::Neutral;
}

QColor StatusBadge::textColour(Tone tone) {
    switch (tone) {
    case Tone::Alert:
        return QColor::fromRgba(0xFFAD5F49);
    case Tone::Caution:
        return QColor::fromRgba(0xFF9C7A30);
    case Tone::Done:
        return QColor::fromRgba(0xFF5C753E);
    case Tone::Moving:
        return QColor::fromRgba(0xFF6A6C9D);
    case Tone::Neutral:
        break;
    }
    return QColor::fromRgba(0xFF818778);
}

QColor StatusBadge::groundColour(Tone tone) {
    switch (tone) {
    case Tone::Alert:
        return QColor::fromRgba(0xFFF8EBE4);
    case Tone::Caution:
        return QColor::fromRgba(0xFFF7F0DE);
    case Tone::Done:
        return QColor::fromRgba(0xFFEDF3E4);
    case Tone::Moving:
        return QColor::fromRgba(0xFFF0EFF8);
    case Tone::Neutral:
        break;
    }
    return QColor::fromRgba(0xFFF1F3EC);
}

QSize StatusBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    // The fixed parts take 31 pixels and one more is spare, so a text 50 wide asks for 82 and is
    // painted into 51 without being elided.
    return {padX * 2 + dot + dotGap + metrics.horizontalAdvance(m_status) + 1, heightPx};
}

QSize StatusBadge::minimumSizeHint() const {
    return {padX * 2 + dot + dotGap + 12, heightPx};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Tone t = tone();
    QPainterPath pill;
    const QRectF area(rect());
    // At the fixed height of 24 this gives 12, half the height, hence fully round ends.
    const qreal radius = std::min<qreal>(30, area.height() / 2);
    pill.addRoundedRect(area, radius, radius);
    painter.fillPath(pill, groundColour(t));
    const QColor ink = textColour(t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(padX, (height() - dot) / 2.0, dot, dot));
    painter.setPen(ink);
    painter.setFont(badgeFont());
    const QRect textArea(padX + dot + dotGap, 0, width() - padX * 2 - dot - dotGap, height());
    const QString shown = QFontMetrics(badgeFont()).elidedText(m_status, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace app
