/*
 * Draws a circle with a name's initials, in the given colour or a pastel picked from the name.
 * setName stores the name and schedules a repaint. Colour and initials are worked out from it at
 * each paint, so no derived state can go stale.
 */
#include "ui/components/initials_avatar.h"

#include <QPainter>

#include "core/formatting.h"
#include "ui/components/practice_theme.h"

namespace app {

InitialsAvatar::InitialsAvatar(const QString& name, int size, std::optional<QColor> colour, bool ring,
                               QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_colour(colour)
    , m_ring(ring) {
    setFixedSize(size, size);
    setName(name);
}

void InitialsAvatar::setName(const QString& name) {
    m_name = name;
    setAccessibleName(name);
    update();
}

// Adds the UTF-16 codes and takes the remainder by five: "Al" is 65 + 108 = 173, so index 3. An
// empty name gets index 0.
QColor InitialsAvatar::colourFor(const QString& name) {
    static const QRgb palette[] = {0xFFE7ECCC, 0xFFECD8CD, 0xFFE2DFF0, 0xFFD8E6E8, 0xFFEAE5D7};
    quint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    return QColor::fromRgba(palette[sum % 5]);
}

QColor InitialsAvatar::colour() const {
    return m_colour.value_or(colourFor(m_name));
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(colour());
    if (m_ring)
        painter.setPen(QPen(Qt::white, 2));
    else
        painter.setPen(Qt::NoPen);
    // Half of the 2 px pen falls outside the outline, so the ringed circle shrinks by 1 px on each
    // side.
    painter.drawEllipse(m_ring ? circle.adjusted(1, 1, -1, -1) : circle);
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    painter.setFont(practiceFont(std::max(1, qRound(0.28 * m_size)), QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, initials(m_name));
}

} // namespace app
