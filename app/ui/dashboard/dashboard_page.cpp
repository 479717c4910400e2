#include "ui/dashboard/dashboard_page.h"

#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/page_heading.h"

using namespace Qt::StringLiterals;

namespace app {

DashboardPage::DashboardPage(PracticeController* controller, PageActions actions, ScrollPositions positions,
                             QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_actions(std::move(actions))
    , m_positions(std::move(positions)) {
    setObjectName(u"dashboard-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeading(u"Overview"_s, QString(), nullptr, this));
    layout->addStretch(1);
}

} // namespace app
