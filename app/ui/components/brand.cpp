/*
 * Draws a two-part mark and, unless only the mark is wanted, a word to its right, taken either
 * from the font or from a ready-made image. Measuring and painting share one font helper and one
 * test for whether the image may be used, so the size hint agrees with what is painted. A setter
 * that can alter the size calls updateGeometry before update, so the layout asks for the new hint
 * as well as repainting.
 */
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
    // Drops the final full stop, so a screen reader gets "practice".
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

QFont Brand::wordFont() {
    QFont font = practiceFont(25, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    return font;
}

QSize Brand::wordSize() {
    const QFontMetrics metrics(wordFont());
    // The 4 spare pixels give the tightly spaced text some room, and the height never falls below
    // the mark's 30.
    return {metrics.horizontalAdvance(word()) + 4, std::max(markSize, metrics.height())};
}

bool Brand::usesWordImage() const {
    // The ratios must match exactly: an image made at 1.0 is ignored on a 2.0 screen and the font
    // draws instead, as a scaled image would blur.
    return !m_wordImage.isNull() && m_wordImage.devicePixelRatio() == devicePixelRatioF();
}

QSize Brand::sizeHint() const {
    if (m_markOnly)
        return {markSize, markSize};
    const QSize word = usesWordImage() ? m_wordImage.deviceIndependentSize().toSize() : wordSize();
    return {markSize + gap + word.width(), word.height()};
}

void Brand::setWordImage(QImage image) {
    m_wordImage = std::move(image);
    updateGeometry();
    update();
}

void Brand::paintWord(QPainter& painter, const QRect& area) {
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    painter.setFont(wordFont());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, word());
}

QImage Brand::wordImage(qreal devicePixelRatio) {
    const QSize size = wordSize();
    // The buffer is in device pixels: at ratio 2 it is twice wordSize() each way. Setting the
    // ratio before the painter opens lets paintWord keep using logical coordinates.
    QImage image((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, so it must be cleared before text is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintWord(painter, QRect(QPoint(), size));
    return image;
}

void Brand::paintMark(QPainter& painter) {
    // The round pen reaches 2.75 beyond the path, so x from 4 to 27 covers 1.25 to 29.75 and stays
    // inside the 30-pixel square.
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
    // Centres the mark: a height of 36 gives a top of 3. The translation is undone by restore(),
    // since the word is placed in widget coordinates.
    const int top = (height() - markSize) / 2;
    painter.save();
    painter.translate(0, top);
    paintMark(painter);
    painter.restore();
    if (m_markOnly)
        return;
    if (usesWordImage()) {
        const int wordHeight = qRound(m_wordImage.deviceIndependentSize().height());
        painter.drawImage(QPoint(markSize + gap, (height() - wordHeight) / 2), m_wordImage);
        return;
    }
    paintWord(painter, QRect(markSize + gap, 0, width() - markSize - gap, height()));
}

} // namespace app
