/*
 * Paints a pixmap at its logical size and lets mouse events pass through to whatever lies beneath.
 */
#include "ui/components/decoration_icon.h"

#include <QPainter>

namespace app {

DecorationIcon::DecorationIcon(const QPixmap& pixmap, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPixmap(pixmap);
}

void DecorationIcon::setPixmap(const QPixmap& pixmap) {
    m_pixmap = pixmap;
    // A null pixmap shrinks the widget to nothing, so it takes no room.
    setFixedSize(pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize());
    update();
}

void DecorationIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}

} // namespace app
