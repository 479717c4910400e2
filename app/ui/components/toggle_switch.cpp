/*
 * Draws a switch row and leaves the state itself to the checkable button it derives from.
 * heightForWidth() and paintEvent() measure the wrapped title and subtitle through the same
 * textRect() and the same fonts, so a change to one must be made in the other or the text no
 * longer fits the row.
 */
#include "ui/components/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include "ui/components/button_accessible.h"
#include "ui/components/practice_theme.h"

namespace app {

namespace {

constexpr int trackWidth = 44;
constexpr int trackHeight = 26;
constexpr int gapToTrack = 16;

} // namespace

ToggleSwitch::ToggleSwitch(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_subtitle(subtitle) {
    // Before anything makes its interface.
    presentAsSwitch(this);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ToggleSwitch::setSubtitle(const QString& subtitle) {
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    // A longer subtitle may wrap onto more lines, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

// setChecked() still sends toggled() when the state changes, so a listener that must not react to
// this call should use clicked().
void ToggleSwitch::setOn(bool on) {
    if (isChecked() != on)
        setChecked(on);
}

QRect ToggleSwitch::textRect(int width) const {
    // The switch and its gap take 60 from the width: 280 leaves 220 for text, and narrow rows keep
    // at least 40. The large height leaves room for wrapping; callers draw with the measured
    // height instead.
    return QRect(0, 0, std::max(40, width - trackWidth - gapToTrack), 10000);
}

int ToggleSwitch::heightForWidth(int width) const {
    const QRect room = textRect(width);
    const QFontMetrics title(practiceFont(13, QFont::DemiBold));
    int height = title.boundingRect(room, Qt::TextWordWrap, text()).height();
    if (!m_subtitle.isEmpty()) {
        const QFontMetrics sub(practiceFont(12));
        height += 2 + sub.boundingRect(room, Qt::TextWordWrap, m_subtitle).height();
    }
    // Adds twelve pixels of air to the text and keeps at least 38, so the track fits beside a
    // short title.
    return std::max(trackHeight + 12, height + 12);
}

QSize ToggleSwitch::sizeHint() const {
    return {280, heightForWidth(280)};
}

QSize ToggleSwitch::minimumSizeHint() const {
    return {trackWidth + gapToTrack + 60, trackHeight + 12};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor ink = QColor::fromRgba(enabled ? PracticeColors::ink : PracticeColors::muted);
    QRect room = textRect(width());
    const QFont titleFont = practiceFont(13, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    int textHeight = titleMetrics.boundingRect(room, Qt::TextWordWrap, text()).height();
    const QFont subFont = practiceFont(12);
    const QFontMetrics subMetrics(subFont);
    const int subHeight =
        m_subtitle.isEmpty() ? 0 : 2 + subMetrics.boundingRect(room, Qt::TextWordWrap, m_subtitle).height();
    // Title and subtitle are centred as one block; subHeight already includes the two-pixel gap.
    int y = (height() - textHeight - subHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRect(0, y, room.width(), textHeight), Qt::TextWordWrap | Qt::AlignLeft, text());
    if (!m_subtitle.isEmpty()) {
        painter.setFont(subFont);
        painter.setPen(QColor::fromRgba(PracticeColors::muted));
        painter.drawText(QRect(0, y + textHeight + 2, room.width(), subHeight),
                         Qt::TextWordWrap | Qt::AlignLeft, m_subtitle);
    }

    const QRectF track(width() - trackWidth - 1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QPainterPath path;
    path.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    QColor fill =
        isChecked() ? QColor::fromRgba(PracticeColors::seed) : QColor::fromRgba(PracticeColors::track);
    if (!enabled)
        fill.setAlphaF(0.45);
    painter.fillPath(path, fill);
    if (!isChecked()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::checkboxOutline), 1));
        painter.drawPath(path);
    }
    // The brush is still unset at this point, so the ring stays hollow; it is set further down for
    // the knob.
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.drawRoundedRect(track.adjusted(-3, -3, 3, 3), trackHeight / 2.0 + 3, trackHeight / 2.0 + 3);
    }
    // The knob is 18 across with 4 around it. In a row 280 wide the track spans 235 to 279, which
    // puts the knob at 239 when off and 257 when on.
    const qreal knob = trackHeight - 8;
    const qreal x = isChecked() ? track.right() - 4 - knob : track.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(Qt::white) : QColor::fromRgba(PracticeColors::muted));
    painter.drawEllipse(QRectF(x, track.top() + 4, knob, knob));
}

} // namespace app
