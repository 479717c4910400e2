/*
 * Draws a three-quarter arc that turns clockwise, advanced by a timer that show and hide events
 * start and stop, so a hidden spinner causes no wake-ups.
 */
#include "ui/components/progress_spinner.h"

#include <QPainter>

namespace app {

ProgressSpinner::ProgressSpinner(int size, qreal stroke, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_stroke(stroke)
    , m_colour(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    // Steps of 8 degrees every 16 ms make a full turn in 45 ticks, about 0.72 s.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void ProgressSpinner::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    m_timer.start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colour, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke lies outside the arc's box: a stroke of 2 needs an inset of 1 plus 0.5 for
    // the smoothed edge.
    const qreal inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise, hence the factor 16 and the
    // negative start.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace app
