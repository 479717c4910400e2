#pragma once

#include <QColor>
#include <QWidget>

namespace app {

// A horizontal bar with fully rounded ends: the pale track with the value's share filled.
class ProgressTrack : public QWidget {
    Q_OBJECT

public:
    explicit ProgressTrack(qreal value = 0, int height = 6, QColor colour = QColor::fromRgba(0xFF526534),
                           QWidget* parent = nullptr);

    void setValue(qreal value);
    // Clamped to 0 to 1.
    qreal value() const { return m_value; }
    void setColour(const QColor& colour);
    QSize sizeHint() const override { return {120, m_height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_value = 0;
    int m_height;
    QColor m_colour;
};

} // namespace app
