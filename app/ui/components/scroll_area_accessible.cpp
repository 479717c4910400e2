#include "ui/components/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace app {
namespace {

// The children Qt gives a scroll area: its viewport, the containers of the scroll bars shown and the
// corner widget when shown, in that order.
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area)
        : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        QWidget* widget = qobject_cast<QWidget*>(child->object());
        return widget ? int(shownChildren().indexOf(widget)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* widget : shownChildren()) {
            QAccessibleInterface* child = QAccessible::queryAccessibleInterface(widget);
            if (child && child->isValid() && child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

private:
    QWidgetList shownChildren() const {
        const auto* area = static_cast<const QAbstractScrollArea*>(object());
        QWidgetList children;
        if (QWidget* viewport = area->viewport())
            children.append(viewport);
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget())
                children.append(bar->parentWidget());
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            children.append(corner);
        return children;
    }
};

// Asked for each class of a widget from its own upwards: only the two classes that take Qt's scroll
// area interface. A text edit or an item view answers with its own before reaching them.
QAccessibleInterface* scrollAreaAccessible(const QString& className, QObject* object) {
    if (className != "QScrollArea"_L1 && className != "QAbstractScrollArea"_L1)
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installScrollAreaAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace app
