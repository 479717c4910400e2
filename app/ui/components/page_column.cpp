/*
 * Builds a page's scroll area and returns the layout that cards are added to; `owner` must not
 * have a layout yet, since a widget takes only one.
 */
#include "ui/components/page_column.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {

QVBoxLayout* pageColumn(QWidget* owner, QScrollArea* scroll) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, which matters as the horizontal scroll bar is
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    page->setObjectName(u"scroll-content"_s);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    PracticeScrollBehavior::apply(scroll, PracticeScrollBehavior::Drag::TouchOnly);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(18);
    return column;
}

} // namespace app
