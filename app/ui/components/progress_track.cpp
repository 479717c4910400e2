/*
 * Paints a pill-shaped bar and fills the share given by a value that is bounded on entry, so
 * painting can use it as a plain fraction of the width.
 */
#include "ui/components/progress_track.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "ui/components/practice_theme.h"

namespace app {

ProgressTrack::ProgressTrack(qreal value, int height, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
    , m_colour(colour) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValue(value);
}

void ProgressTrack::setValue(qreal value) {
    // NaN is tested first because std::clamp would hand it back unchanged.
    m_value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    update();
}

void ProgressTrack::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void ProgressTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath track;
    // Qt limits the radii to half the sides, so passing the full height gives semicircular ends:
    // radius 3 for a height of 6.
    track.addRoundedRect(area, m_height, m_height);
    // A very short fill is too narrow for the full curve, and the clip keeps its corners inside
    // the track's rounded end.
    painter.setClipPath(track);
    painter.fillRect(area, QColor::fromRgba(PracticeColors::track));
    if (m_value > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(area.left(), area.top(), area.width() * m_value, area.height()),
                              m_height, m_height);
        painter.fillPath(filled, m_colour);
    }
}

} // namespace app
