/*
 * Draws four concentric ellipses around one turned origin; painter state is saved and restored, so
 * the caller's transform and pen survive.
 */
#include "ui/components/orbit_painter.h"

#include <QPainter>
#include <QRectF>

namespace app {

void OrbitPainter::paint(QPainter& painter, const QRectF& area) {
    const qreal w = area.width();
    const qreal h = area.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0x26FFFFFF), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.translate(area.left() + 0.6 * w, area.top() + 0.45 * h);
    painter.rotate(-180.0 / 4.7);
    for (int i = 0; i < 4; ++i) {
        // Half-widths grow from 0.85 to 1.36 of half the area, so outer rings pass its edges.
        const qreal rx = (0.85 + 0.17 * i) * w / 2;
        const qreal ry = (0.45 + 0.14 * i) * h / 2;
        painter.drawEllipse(QPointF(0, 0), rx, ry);
    }
    painter.restore();
}

} // namespace app
