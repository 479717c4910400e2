#include "ui/components/practice_backdrop.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include "ui/components/practice_theme.h"

namespace app {
namespace {
// Rows per band of the small backdrop's painting.
constexpr int bandRows = 64;
} // namespace

void paintGlow(QPainter& painter, const QRectF& area, QPointF centre, qreal radius, QRgb colour) {
    const QPointF at(area.center().x() + centre.x() * area.width() / 2,
                     area.center().y() + centre.y() * area.height() / 2);
    const qreal r = radius * std::min(area.width(), area.height());
    if (r <= 0)
        return;
    QRadialGradient gradient(at, r);
    const QColor from = QColor::fromRgba(colour);
    QColor to = from;
    to.setAlpha(0);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(area, gradient);
}

PracticeBackdrop::PracticeBackdrop(QWidget* child, QWidget* parent)
    : SingleChildWidget(child, {}, parent) {
    // Every pixel is painted, so nothing behind it is drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PracticeBackdrop::paintBackdrop(QPainter& painter, const QRectF& area) {
    painter.fillRect(area, QColor::fromRgba(PracticeColors::page));
    paintGlow(painter, area, {-0.7, -0.6}, 1.2, 0xFFEBEFDF);
    paintGlow(painter, area, {0.65, 0.35}, 0.9, 0x55EDD7CA);
}

void PracticeBackdrop::paintEvent(QPaintEvent*) {
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const QSize small = ((pixels + QSize(scaleDown - 1, scaleDown - 1)) / scaleDown).expandedTo(QSize(1, 1));
    if (m_small.size() != small) {
        // The glows hold no detail: drawn at a quarter of the width and height and stretched, they
        // differ from a full-size drawing by at most three levels of a channel, for a sixteenth of
        // the work (the first frame waits on it).
        // The first drawing goes in bands: Qt spreads a gradient fill of more than about 96 rows
        // over its thread pool, and starting the pool costs the first frame more than the fill
        // itself. Drawings for a new size (a resize, when the pool pays off on large screens) go in
        // one. A glow's colour at a pixel depends on the pixel's place only, so bands meet without
        // a seam.
        const int band = m_small.isNull() ? bandRows : small.height();
        m_small = QImage(small, QImage::Format_RGB32);
        QPainter onSmall(&m_small);
        const QRectF area(QPointF(0, 0), QSizeF(small));
        for (int top = 0; top < small.height(); top += band) {
            onSmall.setClipRect(QRect(0, top, small.width(), band));
            paintBackdrop(onSmall, area);
        }
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_small);
}

} // namespace app
