#pragma once

#include <QCoro/QCoroTask>

#include <QString>

class QWidget;

namespace app {

// A window-modal dialog standing in for a screen that is not built yet: its title and a close
// button. Completes when it closes.
QCoro::Task<> showPlaceholderDialog(QWidget* context, QString objectName, QString title);

} // namespace app
