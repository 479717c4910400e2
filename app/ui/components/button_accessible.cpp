#include "ui/components/button_accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSet>

namespace app {
namespace {

// The buttons shown as page tabs; widgets live on the GUI thread alone.
QSet<const QObject*>& pageTabs() {
    static QSet<const QObject*> buttons;
    return buttons;
}

QAccessibleInterface* pageTabAccessible(const QString&, QObject* object) {
    if (!pageTabs().contains(object))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ClickingButtonAccessible(button, ClickingButtonAccessible::Shown::pageTab) : nullptr;
}

} // namespace

ClickingButtonAccessible::ClickingButtonAccessible(QAbstractButton* button, Shown shown)
    : QAccessibleWidget(button, shown == Shown::pageTab ? QAccessible::PageTab : QAccessible::CheckBox)
    , m_shown(shown) {}

QAccessible::State ClickingButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (m_shown == Shown::pageTab) {
        state.selectable = true;
        state.selected = button()->isChecked();
    } else {
        state.checkable = true;
        state.checked = button()->isChecked();
    }
    return state;
}

QString ClickingButtonAccessible::text(QAccessible::Text kind) const {
    // Named as Qt names a button: its accessible name, else its text.
    if (kind == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? button()->text() : name;
    }
    return QAccessibleWidget::text(kind);
}

QStringList ClickingButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled())
        names.prepend(action());
    return names;
}

void ClickingButtonAccessible::doAction(const QString& action) {
    if (action == this->action()) {
        if (widget()->isEnabled())
            button()->click();
    } else {
        QAccessibleWidget::doAction(action);
    }
}

QAbstractButton* ClickingButtonAccessible::button() const {
    return static_cast<QAbstractButton*>(widget());
}

QString ClickingButtonAccessible::action() const {
    return m_shown == Shown::pageTab ? pressAction() : toggleAction();
}

void presentAsPageTab(QAbstractButton* button) {
    // The factory table is Qt's own; the entry is added once and never changes.
    static const bool installed = [] {
        QAccessible::installFactory(pageTabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    pageTabs().insert(button);
    QObject::connect(button, &QObject::destroyed, [button] { pageTabs().remove(button); });
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        // Assistive tools hear that the page shown changed.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace app
