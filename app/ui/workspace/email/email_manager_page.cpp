/*
 * Lays out a zero-margin column with a "Mail" heading and a stretch below that holds it at the
 * top; the controller, client and active flag are stored, and setActive changes that flag alone,
 * with no signal or repaint.
 */
#include "ui/workspace/email/email_manager_page.h"

#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/page_heading.h"

using namespace Qt::StringLiterals;

namespace app {

EmailManagerPage::EmailManagerPage(PracticeController* controller, std::optional<PracticeRecord> client,
                                   bool active, std::optional<QString>, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_client(std::move(client))
    , m_active(active) {
    setObjectName(u"email-manager-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeading(u"Mail"_s, QString(), nullptr, this));
    layout->addStretch(1);
}

void EmailManagerPage::setActive(bool active) {
    m_active = active;
}

} // namespace app
