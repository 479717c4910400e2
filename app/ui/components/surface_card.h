#pragma once

#include <QColor>
#include <QMargins>

#include "ui/components/single_child_widget.h"

namespace app {

// A rounded card with a child inside its padding; reacts to taps when asked to.
class SurfaceCard : public SingleChildWidget {
    Q_OBJECT

public:
    explicit SurfaceCard(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setPadding(const QMargins& padding);
    void setColour(const QColor& colour);
    void setRadius(qreal radius);
    void setOutlined(bool outlined);
    // With a tap or double-tap listener the card shows press feedback.
    void setInteractive(bool interactive);

Q_SIGNALS:
    void tapped();
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_colour = Qt::white;
    qreal m_radius = 26;
    bool m_outlined = false;
    bool m_interactive = false;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace app
