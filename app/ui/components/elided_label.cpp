#include "ui/components/elided_label.h"

#include <QPainter>
#include <QTextLayout>

namespace app {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setMaximumLines(int lines) {
    m_lines = std::max(1, lines);
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QSize one = QLabel::sizeHint();
    return {one.width(),
            fontMetrics().lineSpacing() * m_lines + contentsMargins().top() + contentsMargins().bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QStringList ElidedLabel::shownLines() const {
    const int width = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    if (m_lines == 1)
        return {metrics.elidedText(text(), Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (int i = 0; i < m_lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString rest = text().mid(line.textStart());
        if (i == m_lines - 1) {
            lines.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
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
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), step), int(horizontal | Qt::AlignVCenter), line);
        y += step;
    }
}

} // namespace app
