#include "ui/workspace/billing/payments_page.h"

#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "ui/components/page_heading.h"

using namespace Qt::StringLiterals;

namespace app {

PaymentsPage::PaymentsPage(PracticeController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(u"payments-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeading(u"Payments"_s, QString(), nullptr, this));
    layout->addStretch(1);
}

} // namespace app
