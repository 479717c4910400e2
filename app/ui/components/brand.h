#pragma once

#include <QImage>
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

    // The word drawn with its font, as the brand draws it, into an image at a device pixel ratio.
    static QImage wordImage(qreal devicePixelRatio);
    // Shows the word from an image made by wordImage instead of drawing it with its font, while the
    // image's ratio is the widget's; a null image goes back to the font. The splash shows the image
    // the last start kept, so that it draws before any font loads.
    void setWordImage(QImage image);
    const QImage& wordImageShown() const { return m_wordImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont wordFont();
    static QSize wordSize();
    static void paintWord(QPainter& painter, const QRect& area);
    bool usesWordImage() const;

    bool m_markOnly;
    QImage m_wordImage;
};

} // namespace app
