#pragma once

#include <QWidget>

class QPainter;

namespace app {

// The brand mark (two interlocking hooks) and, unless mark-only, the word "practice.".
class Brand : public QWidget {
    Q_OBJECT

public:
    explicit Brand(bool markOnly = false, QWidget* parent = nullptr);

    void setMarkOnly(bool markOnly);
    bool markOnly() const { return m_markOnly; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the 30 x 30 symbol with its top-left corner at the painter's origin.
    static void paintMark(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont wordFont() const;
    bool m_markOnly;
};

} // namespace app
