/*
 * Paints a rounded card and turns left-button presses into tap signals while interactive. The
 * mouse and hover handlers keep two flags and request a repaint, paintEvent() draws the feedback
 * from them, and the base class looks after the child and its layout.
 */
#include "ui/components/surface_card.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/practice_theme.h"

namespace app {

SurfaceCard::SurfaceCard(QWidget* child, QWidget* parent)
    : SingleChildWidget(child, QMargins(24, 24, 24, 24), parent) {}

void SurfaceCard::setPadding(const QMargins& padding) {
    // The base class made this layout and gave it the first padding of 24; its own pointer is
    // private, so the layout is reached through layout().
    layout()->setContentsMargins(padding);
}

void SurfaceCard::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void SurfaceCard::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void SurfaceCard::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

void SurfaceCard::setInteractive(bool interactive) {
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SurfaceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget: a width of 200 runs from 0.5 to 199.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, m_radius, m_radius);
    painter.fillPath(shape, m_colour);
    if (m_interactive && (m_pressed || m_hovered))
        painter.fillPath(shape, QColor(36, 40, 32, m_pressed ? 22 : 10));
    if (m_outlined) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.drawPath(shape);
    }
}

void SurfaceCard::mousePressEvent(QMouseEvent* event) {
    if (m_interactive && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void SurfaceCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // Dragging off the card before letting go cancels the tap.
    if (m_interactive && wasPressed && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

// No interval is waited out here, so the first click of the pair has already sent tapped().
void SurfaceCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_interactive && event->button() == Qt::LeftButton)
        Q_EMIT doubleTapped();
    QWidget::mouseDoubleClickEvent(event);
}

void SurfaceCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SurfaceCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace app
