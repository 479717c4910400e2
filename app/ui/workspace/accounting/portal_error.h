#pragma once

#include "ui/workspace/accounting/accounting_failure.h"

namespace app {

// The portal's failure: a bank icon, the message centred and, when there is a retry, a filled
// "Try again".
class PortalError : public AccountingFailure {
    Q_OBJECT

public:
    PortalError(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
};

} // namespace app
