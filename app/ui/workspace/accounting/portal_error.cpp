/*
 * Gives the shared failure widget the portal's object name and its fixed third argument, true.
 */
#include "ui/workspace/accounting/portal_error.h"

using namespace Qt::StringLiterals;

namespace app {

PortalError::PortalError(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : AccountingFailure(message, std::move(onRetry), true, parent) {
    setObjectName(u"portal-error"_s);
}

} // namespace app
