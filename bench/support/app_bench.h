#pragma once

// The app's side of a benchmark: its themed window, and a practice held in records shaped like the
// service's.

#include <memory>

#include <QCborArray>
#include <QCborMap>
#include <QSize>
#include <QString>

class QWidget;

namespace app {
class AuthController;
class PracticeController;
} // namespace app

namespace testing {
class MemorySecureStorage;
}

namespace bench {

// A sign-in state in demo mode over no service, its session kept in `storage`: a controller's
// accounts and refresh answer at once, so only the screens are measured.
std::unique_ptr<app::AuthController> demoAuth(testing::MemorySecureStorage& storage);

// Themes a window as the app's, gives it a screen's size and shows it.
void showThemed(QWidget& window, QSize size);

// A client reference as the service expands one: its key and "Client <oid> Ltd.".
QCborMap clientRef(int oid);
// A currency reference by its code.
QCborMap currency(const QString& code);

// The controller's own window snapshot holding these lists, loaded.
QCborMap heldSnapshot(const app::PracticeController& controller, const QCborArray& clients,
                      const QCborArray& works, const QCborArray& tasks, const QCborArray& invoices);

} // namespace bench
