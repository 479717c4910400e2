#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QTimer>

namespace app {

// A surface that reacts as a whole (a card, a list row) and reaches assistive tools as a named
// button; it may hold other widgets. A click taps it, Space or Enter too. With double-taps enabled
// a click waits out the double-click interval first, so a double-click only double-taps.
class TapSurface : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapSurface(QWidget* parent = nullptr);

    void setDoubleTapEnabled(bool enabled);
    bool doubleTapEnabled() const { return m_doubleTap; }
    // The painted ground: transparent (rows) unless a colour is given (cards).
    void setFill(const QColor& fill);
    void setRadius(qreal radius);
    void setOutlined(bool outlined);
    // A hairline along the bottom edge, for rows followed by another.
    void setDivider(bool divider);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTimer m_tapDelay;
    QColor m_fill = Qt::transparent;
    qreal m_radius = 0;
    bool m_outlined = false;
    bool m_divider = false;
    bool m_doubleTap = false;
    bool m_pressed = false;
    bool m_hovered = false;
    // The release that ends a double-click is not a tap.
    bool m_swallowRelease = false;
};

} // namespace app
