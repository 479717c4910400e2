/*
 * Turns a progress bar into a 4-pixel busy strip in the theme's colours; whoever owns it starts
 * and ends the animation by showing or hiding it, since no value is ever set here.
 */
#include "ui/workspace/billing/loading_bar.h"

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

LoadingBar::LoadingBar(QWidget* parent)
    : QProgressBar(parent) {
    // No range: the style animates it as busy.
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(4);
    setAccessibleName(u"Loading"_s);
    setStyleSheet(u"QProgressBar { background: "_s + QColor::fromRgba(PracticeColors::track).name() +
                  u"; border: none; border-radius: 2px; } QProgressBar::chunk { background: "_s +
                  QColor::fromRgba(PracticeColors::seed).name() + u"; border-radius: 2px; }"_s);
}

} // namespace app
