#include "ui/components/page_tab_accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>

namespace app {
namespace {

class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        // Named as Qt names a button: its accessible name, else its text.
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (widget()->isEnabled())
                button()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The buttons shown as page tabs; widgets live on the GUI thread alone.
QSet<const QObject*>& pageTabs() {
    static QSet<const QObject*> buttons;
    return buttons;
}

QAccessibleInterface* pageTabAccessible(const QString&, QObject* object) {
    if (!pageTabs().contains(object))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new PageTabAccessible(button) : nullptr;
}

} // namespace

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
