#pragma once

#include <QLabel>
#include <QStringList>

namespace app {

// The lines of a text at most `lines` long at this width, the last one cut with an ellipsis, as an
// ElidedLabel in this font draws them.
QStringList elidedLines(const QString& text, const QFont& font, int width, int lines);

// One line of plain text cut with an ellipsis when it does not fit; assistive tools read it whole.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Up to this many lines, the last one cut with an ellipsis; one by default.
    void setMaximumLines(int lines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList shownLines() const;
    int m_lines = 1;
};

} // namespace app
