/*
 * Breaks plain text into a limited number of lines and paints them in place of QLabel's own
 * drawing. Both shownText and paintEvent get their lines from elidedLines, worked out afresh from
 * the current text, font and width, so they agree and nothing needs invalidating.
 */
#include "ui/components/elided_label.h"

#include <QPainter>
#include <QTextLayout>

namespace app {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignoring the width hint lets a layout make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setMaximumLines(int lines) {
    // Zero or negative counts become one line.
    m_lines = std::max(1, lines);
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QSize one = QLabel::sizeHint();
    // Reserves the height of all permitted lines, even when the text fills fewer.
    return {one.width(),
            fontMetrics().lineSpacing() * m_lines + contentsMargins().top() + contentsMargins().bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QStringList elidedLines(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics metrics(font);
    if (lines <= 1)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    QStringList shown;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString rest = text.mid(line.textStart());
        // The last permitted line receives all the remaining text, not just its own share, so that
        // the ellipsis appears when more follows. With two lines and text that wraps to three, the
        // second shows the rest cut to the width; simplified() turns line breaks in it into
        // spaces.
        if (i == lines - 1) {
            shown.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        shown.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return shown;
}

QStringList ElidedLabel::shownLines() const {
    return elidedLines(text(), font(), contentsRect().width(), m_lines);
}

QString ElidedLabel::shownText() const {
    return shownLines().join(u'\n');
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect();
    const QStringList lines = shownLines();
    const int step = fontMetrics().lineSpacing();
    const int total = step * int(lines.size());
    int y = area.top();
    // Centres the lines actually shown; other vertical alignments start at the top.
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), step), int(horizontal | Qt::AlignVCenter), line);
        y += step;
    }
}

} // namespace app
