#pragma once

#include <QColor>
#include <QIcon>

namespace app {

// The line icons of the planning screens that the shared set does not draw, in its style.
enum class WorkPlanIcon { ArrowUp, ArrowDown, Refresh, Library, Edit, Template };

QIcon workPlanIcon(WorkPlanIcon icon, const QColor& colour, int size = 20);

} // namespace app
