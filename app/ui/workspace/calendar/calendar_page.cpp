#include "ui/workspace/calendar/calendar_page.h"

#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/page_heading.h"

using namespace Qt::StringLiterals;

namespace app {

CalendarPage::CalendarPage(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpen,
                           std::function<void(const QDateTime&)> onCreateTask,
                           std::optional<QDateTime> initialDate, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpen(std::move(onOpen))
    , m_onCreateTask(std::move(onCreateTask))
    , m_initialDate(std::move(initialDate)) {
    setObjectName(u"calendar-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeading(u"Calendar"_s, QString(), nullptr, this));
    layout->addStretch(1);
}

} // namespace app
