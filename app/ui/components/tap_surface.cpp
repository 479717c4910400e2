/*
 * Turns mouse and keyboard input on one surface into tapped() and doubleTapped(). The mouse
 * handlers replace the button's own handling and keep their own pressed flag, so the mouse does
 * not produce clicked() and one click cannot tap twice. With double-taps on, a release starts a
 * timer, and either its timeout sends the tap or a double-click stops it first.
 */
#include "ui/components/tap_surface.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/button_accessible.h"
#include "ui/components/practice_theme.h"

namespace app {

TapSurface::TapSurface(QWidget* parent)
    : QAbstractButton(parent) {
    presentAsPressable(this);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the surface, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_tapDelay.setSingleShot(true);
    connect(&m_tapDelay, &QTimer::timeout, this, &TapSurface::tapped);
    // Keyboard and assistive-tool activation arrive as clicked(); mouse clicks are handled below.
    connect(this, &QAbstractButton::clicked, this, &TapSurface::tapped);
}

// The flag is read at release and at a double-click; a tap already waiting in the timer still goes
// out after switching off.
void TapSurface::setDoubleTapEnabled(bool enabled) {
    m_doubleTap = enabled;
}

void TapSurface::setFill(const QColor& fill) {
    m_fill = fill;
    update();
}

void TapSurface::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void TapSurface::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

void TapSurface::setDivider(bool divider) {
    if (divider == m_divider)
        return;
    m_divider = divider;
    update();
}

QSize TapSurface::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(120, 40);
}

QSize TapSurface::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

void TapSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, m_radius, m_radius);
    if (m_fill.alpha() > 0)
        painter.fillPath(shape, m_fill);
    if (isEnabled() && (m_pressed || m_hovered))
        painter.fillPath(shape, QColor(36, 40, 32, m_pressed ? 20 : 9));
    // The focus ring takes the place of the outline, so the two are not drawn on top of each
    // other.
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.drawPath(shape);
    } else if (m_outlined) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.drawPath(shape);
    }
    if (m_divider) {
        // Smoothing is off so the line fills the last pixel row evenly instead of blurring.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
}

void TapSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // A double-click's own release may not come; a new press starts afresh either way.
    m_swallowRelease = false;
    update();
    event->accept();
}

void TapSurface::mouseMoveEvent(QMouseEvent* event) {
    // Accepting keeps drags from reaching the parent, and the base class, which would track its
    // own down state, is left out.
    event->accept();
}

void TapSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    event->accept();
    if (m_swallowRelease) {
        m_swallowRelease = false;
        return;
    }
    if (!wasPressed || !rect().contains(event->position().toPoint()))
        return;
    if (m_doubleTap)
        m_tapDelay.start(QApplication::doubleClickInterval());
    else
        Q_EMIT tapped();
}

void TapSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_doubleTap) {
        // Without a double-tap action the second click of a pair is one more press.
        mousePressEvent(event);
        return;
    }
    // The first release started the timer; stopping it drops that tap, and the release still to
    // come is swallowed. Press, release, double-click, release thus yields one doubleTapped() and
    // no tapped().
    m_tapDelay.stop();
    m_pressed = false;
    m_swallowRelease = true;
    event->accept();
    Q_EMIT doubleTapped();
}

void TapSurface::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TapSurface::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace app
