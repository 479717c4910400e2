#pragma once

class QAbstractButton;

namespace app {

// A checkable button that stands for a page reaches assistive tools as a page tab, selected while
// checked, whose press does what a click does. Qt reads a checkable button as a check box whose
// Toggle flips the check without a click, so the page would not change. Call before the button's
// first change an assistive tool hears of (its text, name or check), which makes its interface.
void presentAsPageTab(QAbstractButton* button);

// A checkable button that turns something on or shows it (a switch, a disclosure) reaches assistive
// tools as a check box whose Toggle does what a click does. Call as presentAsPageTab is called.
void presentAsSwitch(QAbstractButton* button);

// A button reaches assistive tools as a button whose press clicks it at once; Qt's own interface
// clicks 100 ms after the press, and a row rebuilt in between never hears of it. Call as
// presentAsPageTab is called.
void presentAsPressable(QAbstractButton* button);

} // namespace app
