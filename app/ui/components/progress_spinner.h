/*
 * A fixed-size square widget that animates itself through its event overrides, so callers only
 * show or hide it.
 */
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace app {

// An indeterminate circular progress indicator.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int size = 20, qreal stroke = 2, QColor colour = QColor::fromRgba(0xFF526534),
                             QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_size;
    qreal m_stroke;
    QColor m_colour;
    // Degrees turned, 0 to 352 in steps of 8; kept while hidden, so the arc resumes where it
    // stopped.
    int m_angle = 0;
};

} // namespace app
