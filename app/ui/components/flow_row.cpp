#include "ui/components/flow_row.h"

#include <QEvent>

namespace app {
namespace {

QSize preferredSize(const QWidget* child) {
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

} // namespace

FlowRow::FlowRow(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::addWidget(QWidget* widget) {
    widget->setParent(this);
    m_children.append(widget);
    widget->show();
    updateGeometry();
}

int FlowRow::arrange(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget* child : m_children) {
        if (child->isHidden())
            continue;
        const QSize size = preferredSize(child);
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (apply)
            child->setGeometry(x, y, std::min(size.width(), std::max(width, 0)), size.height());
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

int FlowRow::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize FlowRow::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QWidget* child : m_children) {
        if (child->isHidden())
            continue;
        const QSize size = preferredSize(child);
        width += (width > 0 ? m_spacing : 0) + size.width();
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize FlowRow::minimumSizeHint() const {
    int width = 0;
    for (QWidget* child : m_children) {
        if (!child->isHidden())
            width = std::max(width, preferredSize(child).width());
    }
    return {width, heightForWidth(width)};
}

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool FlowRow::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace app
