/*
 * Hosts one child widget in a layout that fills the padded area; setting another child deletes the
 * current one, and null leaves it empty.
 */
#include "ui/components/single_child_widget.h"

#include <QVBoxLayout>

namespace app {

SingleChildWidget::SingleChildWidget(QWidget* child, const QMargins& padding, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(padding);
    setChild(child);
}

void SingleChildWidget::setChild(QWidget* child) {
    if (m_child == child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

} // namespace app
