/*
 * Supplies what the benchmarks set up before measuring: a demo sign-in, a themed window, and CBOR
 * records with the snapshot that carries them. The reference helpers return plain maps, to which
 * callers can add keys before listing them. Nothing here changes a controller's records; the
 * caller has to pass the snapshot to applyWindowSnapshot.
 */
#include "bench/support/app_bench.h"

#include <QUrl>
#include <QWidget>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/memory_secure_storage.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace bench {

// The storage stays the caller's and is passed on by reference, so it should outlive the returned
// controller.
std::unique_ptr<app::AuthController> demoAuth(testing::MemorySecureStorage& storage) {
    auto auth = std::make_unique<app::AuthController>(
        std::make_unique<app::ApiClient>(QUrl(u"http://127.0.0.1:9/"_s)),
        std::make_unique<app::SecureSessionStore>(storage));
    auth->enterDemo();
    return auth;
}

void showThemed(QWidget& window, QSize size) {
    app::applyPracticeTheme(&window);
    window.resize(size);
    window.show();
}

QCborMap clientRef(int oid) {
    QCborMap client;
    client.insert(u"Oid"_s, oid);
    client.insert(u"CompanyName"_s, QString(u"Client "_s + QString::number(oid) + u" Ltd."_s));
    return client;
}

QCborMap currency(const QString& code) {
    QCborMap map;
    map.insert(u"CurrencyName"_s, code);
    return map;
}

QCborMap heldSnapshot(const app::PracticeController& controller, const QCborArray& clients,
                      const QCborArray& works, const QCborArray& tasks, const QCborArray& invoices) {
    QCborMap records;
    records.insert(name(app::RecordKind::client), clients);
    records.insert(name(app::RecordKind::work), works);
    records.insert(name(app::RecordKind::task), tasks);
    records.insert(name(app::RecordKind::invoice), invoices);
    // Starting from the controller's own state keeps its other keys; insert() replaces the value
    // of a key already there.
    QCborMap snapshot = controller.windowSnapshot();
    snapshot.insert(u"records"_s, records);
    snapshot.insert(u"loading"_s, false);
    return snapshot;
}

} // namespace bench
