#include "ui/workspace/settings/settings_page.h"

#include <QVBoxLayout>

#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "ui/components/page_heading.h"

using namespace Qt::StringLiterals;

namespace app {

SettingsPage::SettingsPage(PracticeController* controller, AuthController* auth, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_auth(auth) {
    setObjectName(u"settings-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeading(u"Make yourself at home."_s,
                                      u"Your account, your practice, your workspace."_s, nullptr, this));
    layout->addStretch(1);
}

} // namespace app
