#pragma once

#include <QImage>

#include "ui/components/single_child_widget.h"

class QPainter;

namespace app {

// The full-window background of the splash, sign-in screen and shell, with a child on top.
class PracticeBackdrop : public SingleChildWidget {
    Q_OBJECT

public:
    explicit PracticeBackdrop(QWidget* child = nullptr, QWidget* parent = nullptr);

    static void paintBackdrop(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The backdrop at 1/scaleDown of the current size, stretched by every paint.
    static constexpr int scaleDown = 4;
    QImage m_small;
};

// A soft radial glow at a position relative to the area (-1 left/top, 1 right/bottom), with a
// radius relative to the area's shorter side.
void paintGlow(QPainter& painter, const QRectF& area, QPointF centre, qreal radius, QRgb colour);

} // namespace app
