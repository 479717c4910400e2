#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QDate>
#include <QString>

class QWidget;

namespace app {

// Opens a window-modal date picker over the context's window, with the help text above the
// calendar; completes with the picked date, or none when cancelled.
QCoro::Task<std::optional<QDate>> pickAccountingDate(QWidget* context, QString helpText, QDate initial,
                                                     QDate first, QDate last);

} // namespace app
