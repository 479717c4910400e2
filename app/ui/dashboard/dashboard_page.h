#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/components/scroll_positions.h"
#include "ui/shell/page_actions.h"

namespace app {

class PracticeController;

// The Overview page: the greeting and the summary of the whole practice. Every action hands over
// to the shell through the actions it is given.
class DashboardPage : public QWidget {
    Q_OBJECT

public:
    DashboardPage(PracticeController* controller, PageActions actions, ScrollPositions positions,
                  QWidget* parent = nullptr);

private:
    QPointer<PracticeController> m_controller;
    PageActions m_actions;
    ScrollPositions m_positions;
};

} // namespace app
