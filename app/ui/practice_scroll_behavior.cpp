#include "ui/practice_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>

namespace app {

void PracticeScrollBehavior::apply(QAbstractScrollArea* area, Drag drag) {
    QWidget* viewport = area->viewport();
    // One gesture per viewport (a second grab replaces the first); the mouse gesture also serves
    // touch, which reaches widgets as synthesized mouse input.
    QScroller::grabGesture(viewport, drag == Drag::TouchAndMouse ? QScroller::LeftMouseButtonGesture
                                                                 : QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // Desktop feel: no rubber band past the ends.
    properties.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.0);
    properties.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // Presses reach the widgets at once, so clicks and double-clicks behave as without dragging.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
}

} // namespace app
