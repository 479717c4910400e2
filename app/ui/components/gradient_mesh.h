#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;

namespace app {

// A panel clipped to its radius with the dark green-to-rose gradient and two glows, child on top.
class GradientMesh : public QWidget {
    Q_OBJECT

public:
    explicit GradientMesh(QWidget* child = nullptr, qreal radius = 0, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    void setRadius(qreal radius);

    static void paintMesh(QPainter& painter, const QRectF& area, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_child;
    qreal m_radius;
};

} // namespace app
