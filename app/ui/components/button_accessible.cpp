#include "ui/components/button_accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>

namespace app {
namespace {

// A button whose one action does what a click does, at once. Qt's own interface for a checkable
// button toggles it without a click, so whatever follows the button's clicks (a page shown, a
// setting saved) would not hear of what an assistive tool did; for any other button it presses it
// and clicks 100 ms later, and a button rebuilt in between (a list laying itself out again) never
// clicks.
class ClickingButtonAccessible : public QAccessibleWidget {
public:
    // A page tab is selected while checked and pressed; a switch is a check box and toggled; a
    // surface is a button and pressed.
    enum class Shown { pageTab, switchBox, surface };
    ClickingButtonAccessible(QAbstractButton* button, Shown shown)
        : QAccessibleWidget(button, roleOf(shown))
        , m_shown(shown) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        switch (m_shown) {
        case Shown::pageTab:
            state.selectable = true;
            state.selected = button()->isChecked();
            break;
        case Shown::switchBox:
            state.checkable = true;
            state.checked = button()->isChecked();
            break;
        case Shown::surface:
            state.pressed = button()->isDown();
            break;
        }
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
            names.prepend(action());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == this->action()) {
            if (widget()->isEnabled())
                button()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    static QAccessible::Role roleOf(Shown shown) {
        switch (shown) {
        case Shown::pageTab:
            return QAccessible::PageTab;
        case Shown::switchBox:
            return QAccessible::CheckBox;
        case Shown::surface:
            break;
        }
        return QAccessible::Button;
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString action() const { return m_shown == Shown::switchBox ? toggleAction() : pressAction(); }

    Shown m_shown;
};

// The buttons presented here and how; widgets live on the GUI thread alone.
QHash<const QObject*, ClickingButtonAccessible::Shown>& presented() {
    static QHash<const QObject*, ClickingButtonAccessible::Shown> buttons;
    return buttons;
}

QAccessibleInterface* presentedAccessible(const QString&, QObject* object) {
    const auto found = presented().constFind(object);
    if (found == presented().constEnd())
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ClickingButtonAccessible(button, *found) : nullptr;
}

void present(QAbstractButton* button, ClickingButtonAccessible::Shown shown) {
    // The factory table is Qt's own; the entry is added once and never changes.
    static const bool installed = [] {
        QAccessible::installFactory(presentedAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    presented().insert(button, shown);
    QObject::connect(button, &QObject::destroyed, [button] { presented().remove(button); });
}

} // namespace

void presentAsPageTab(QAbstractButton* button) {
    present(button, ClickingButtonAccessible::Shown::pageTab);
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        // Assistive tools hear that the page shown changed.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

void presentAsSwitch(QAbstractButton* button) {
    // Qt's own check box interface already announces the check.
    present(button, ClickingButtonAccessible::Shown::switchBox);
}

void presentAsPressable(QAbstractButton* button) {
    present(button, ClickingButtonAccessible::Shown::surface);
}

} // namespace app
