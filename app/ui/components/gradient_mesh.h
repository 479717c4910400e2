#pragma once

#include <QPixmap>

#include "ui/components/single_child_widget.h"

class QPainter;

namespace app {

// A panel clipped to its radius with the dark green-to-rose gradient and two glows, child on top.
class GradientMesh : public SingleChildWidget {
    Q_OBJECT

public:
    explicit GradientMesh(QWidget* child = nullptr, qreal radius = 0, QWidget* parent = nullptr);

    void setRadius(qreal radius);

    static void paintMesh(QPainter& painter, const QRectF& area, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QPixmap m_drawn;
    qreal m_drawnRadius = -1;
};

} // namespace app
