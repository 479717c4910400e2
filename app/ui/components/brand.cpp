#include "ui/components/brand.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {
constexpr int markSize = 30;
constexpr int gap = 11;
QString word() {
    return u"practice."_s;
}
} // namespace

Brand::Brand(bool markOnly, QWidget* parent)
    : QWidget(parent)
    , m_markOnly(markOnly) {
    setAccessibleName(word().chopped(1));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Brand::setMarkOnly(bool markOnly) {
    if (m_markOnly == markOnly)
        return;
    m_markOnly = markOnly;
    updateGeometry();
    update();
}

QFont Brand::wordFont() const {
    QFont font = practiceFont(25, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    return font;
}

QSize Brand::sizeHint() const {
    if (m_markOnly)
        return {markSize, markSize};
    const QFontMetrics metrics(wordFont());
    return {markSize + gap + metrics.horizontalAdvance(word()) + 4, std::max(markSize, metrics.height())};
}

void Brand::paintMark(QPainter& painter) {
    QPen pen(QColor::fromRgba(PracticeColors::ink), 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath first(QPointF(4, 17));
    first.lineTo(4, 12);
    first.cubicTo(4, 3, 17, 3, 17, 12);
    first.lineTo(17, 16);
    QPainterPath second(QPointF(13, 14));
    second.lineTo(13, 18);
    second.cubicTo(13, 27, 27, 27, 27, 18);
    second.lineTo(27, 13);
    painter.drawPath(first);
    painter.drawPath(second);
}

void Brand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - markSize) / 2;
    painter.save();
    painter.translate(0, top);
    paintMark(painter);
    painter.restore();
    if (m_markOnly)
        return;
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    painter.setFont(wordFont());
    painter.drawText(QRect(markSize + gap, 0, width() - markSize - gap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, word());
}

} // namespace app
