/*
 * Paints a round button in one of four looks, from filled or outlined crossed with dark or light
 * surroundings, then lays the press or hover tint, the focus ring and the icon over it in that
 * order. The stored callback decides whether the button is enabled, so a button with nothing to do
 * looks faded and takes no clicks.
 */
#include "ui/components/circle_action.h"

#include <QPainter>

#include "ui/components/practice_theme.h"

namespace app {

CircleAction::CircleAction(PracticeIcon icon, const QString& tooltip, std::function<void()> onPressed,
                           bool filled, bool onDark, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_filled(filled)
    , m_onDark(onDark)
    , m_size(size) {
    setFixedSize(size, size);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Connected once and reads m_action at click time, so setAction can swap the callback without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // Goes through the setter so that an empty callback also disables the button from the start.
    setAction(std::move(onPressed));
}

void CircleAction::setAction(std::function<void()> onPressed) {
    m_action = std::move(onPressed);
    setEnabled(bool(m_action));
}

void CircleAction::setIconKind(PracticeIcon icon) {
    m_icon = icon;
    update();
}

void CircleAction::setFilled(bool filled) {
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void CircleAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity stays on the painter, so it fades the circle and the icon alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Half a pixel of inset keeps the 1-pixel outline within the widget: at size 42 the circle
    // runs from 0.5 to 41.5.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor iconColour;
    if (m_onDark) {
        iconColour = Qt::white;
        if (m_filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.12)));
        } else {
            painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.25)), 1));
            painter.setBrush(Qt::NoBrush);
        }
    } else if (m_filled) {
        iconColour = Qt::white;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(PracticeColors::ink));
    } else {
        iconColour = QColor::fromRgba(PracticeColors::ink);
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circle);
    // Hover needs the enabled check because underMouse() can be true for a disabled button. The
    // tint is white over dark or filled circles and dark over light ones, and stronger while
    // pressed (46 against 24, or 30 against 14).
    if (isDown() || (underMouse() && isEnabled())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_onDark || m_filled ? QColor(255, 255, 255, isDown() ? 46 : 24)
                                              : QColor(36, 40, 32, isDown() ? 30 : 14));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.setBrush(Qt::NoBrush);
        // Drawn one pixel further in, so the ring does not cover the outline.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const int iconSize = 18;
    const QPixmap pixmap = practicePixmap(m_icon, iconColour, iconSize, devicePixelRatioF());
    // Centres the icon: (42 - 18) / 2 puts it at 12. Dividing by 2.0 keeps the half pixel for odd
    // sizes.
    painter.drawPixmap(QPointF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0), pixmap);
}

} // namespace app
