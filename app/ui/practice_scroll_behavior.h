#pragma once

class QAbstractScrollArea;

namespace app {

// The scroll behaviour of every window: scroll bars that never fade (the application style keeps
// them solid) and drag-scrolling with touch and, on list and page viewports, the mouse.
class PracticeScrollBehavior {
public:
    enum class Drag { TouchAndMouse, TouchOnly };

    // Pages whose viewport holds text fields pass TouchOnly, so a mouse drag still selects text.
    static void apply(QAbstractScrollArea* area, Drag drag = Drag::TouchAndMouse);
};

} // namespace app
