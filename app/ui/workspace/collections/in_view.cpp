/*
 * Tells a widget when the scroll area around it moves or changes size, and which part of the
 * widget is in view. No movement is reported until attach has found an area, so it has to be
 * called once the widget has its place.
 */
#include "ui/workspace/collections/in_view.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace app {

ScrollFollower::ScrollFollower(QWidget* widget, std::function<void()> onMoved)
    : m_widget(widget)
    , m_onMoved(std::move(onMoved)) {}

ScrollFollower::~ScrollFollower() {
    if (m_area)
        m_area->viewport()->removeEventFilter(this);
}

void ScrollFollower::attach() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = m_widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* found = qobject_cast<QAbstractScrollArea*>(up)) {
            area = found;
            break;
        }
    }
    // Stopping here for an unchanged area avoids connecting to its scroll bar twice.
    if (area == m_area)
        return;
    if (m_area)
        m_area->viewport()->removeEventFilter(this);
    m_area = area;
    if (!area)
        return;
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_onMoved(); });
}

QRect ScrollFollower::inView() const {
    if (m_area) {
        // With the widget scrolled up by 300, the viewport's corner maps to y 300 in the widget.
        const QPoint origin = m_widget->mapFrom(m_area->viewport(), QPoint(0, 0));
        return QRect(origin, m_area->viewport()->size()).intersected(m_widget->rect());
    }
    return m_widget->isVisible() ? m_widget->visibleRegion().boundingRect()
                                 : QRect(0, 0, m_widget->width(), 2000);
}

bool ScrollFollower::eventFilter(QObject* watched, QEvent* event) {
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize)
        m_onMoved();
    return QObject::eventFilter(watched, event);
}

} // namespace app
