/*
 * Paints a rounded panel with a diagonal three-colour gradient and two glows behind a child
 * widget. paintMesh draws it with whatever painter it is given; paintEvent runs it into a pixmap
 * and then only copies that. setRadius just asks for a repaint, in which paintEvent finds the
 * pixmap outdated.
 */
#include "ui/components/gradient_mesh.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/practice_backdrop.h"

namespace app {

GradientMesh::GradientMesh(QWidget* child, qreal radius, QWidget* parent)
    : SingleChildWidget(child, {}, parent)
    , m_radius(radius) {}

void GradientMesh::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void GradientMesh::paintMesh(QPainter& painter, const QRectF& area, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.setClipPath(clip);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF303C2C));
    gradient.setColorAt(0.5, QColor::fromRgba(0xFF7C8E51));
    gradient.setColorAt(1, QColor::fromRgba(0xFFD6A99B));
    painter.fillRect(area, gradient);
    paintGlow(painter, area, {0.85, -0.65}, 1.0, 0x999EC650);
    paintGlow(painter, area, {-0.6, 0.9}, 1.0, 0xBBC78A67);
    painter.restore();
}

void GradientMesh::paintEvent(QPaintEvent*) {
    // Drawn once per size: its gradients cost more than the rest of a header, and it is painted
    // again whenever anything on it changes.
    const qreal ratio = devicePixelRatioF();
    // The same rounded product sizes the pixmap below, so a fractional ratio still matches: 101 px
    // at 1.5 gives 152 both times.
    if (m_drawn.size() != size() * ratio || m_drawn.devicePixelRatio() != ratio ||
        m_drawnRadius != m_radius) {
        m_drawn = QPixmap(size() * ratio);
        m_drawn.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and the corners outside the radius are not painted
        // over.
        m_drawn.fill(Qt::transparent);
        QPainter mesh(&m_drawn);
        paintMesh(mesh, QRectF(rect()), m_radius);
        m_drawnRadius = m_radius;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}

} // namespace app
