#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace app {

// A checkable button whose one action does what a click does. Qt's own interface for a checkable
// button toggles it without a click, so whatever follows the button's clicks (a page shown, a
// setting saved) would not hear of what an assistive tool did.
class ClickingButtonAccessible : public QAccessibleWidget {
public:
    // A page tab is selected while checked and pressed; a switch is a check box and toggled.
    enum class Shown { pageTab, switchBox };
    ClickingButtonAccessible(QAbstractButton* button, Shown shown);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QAbstractButton* button() const;
    QString action() const;

    Shown m_shown;
};

// A checkable button that stands for a page reaches assistive tools as a page tab, selected while
// checked, whose press does what a click does. Qt reads a checkable button as a check box whose
// Toggle flips the check without a click, so the page would not change. Call before the button's
// first change an assistive tool hears of (its text, name or check), which makes its interface.
void presentAsPageTab(QAbstractButton* button);

// A checkable button that turns something on or shows it (a switch, a disclosure) reaches assistive
// tools as a check box whose Toggle does what a click does. Call as presentAsPageTab is called.
void presentAsSwitch(QAbstractButton* button);

} // namespace app
