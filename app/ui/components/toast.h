#pragma once

#include <QString>

class QWidget;

namespace app {

// Shows a short floating message in the context's window. Messages shown while one is up wait
// their turn; each goes away by itself.
void showToast(QWidget* context, const QString& message);

// How long one toast stays up.
inline constexpr int toastDurationMs = 3500;

} // namespace app
