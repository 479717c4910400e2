#include "bench/support/app_bench.h"

#include <QWidget>

#include "state/practice_controller.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace bench {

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
    QCborMap snapshot = controller.windowSnapshot();
    snapshot.insert(u"records"_s, records);
    snapshot.insert(u"loading"_s, false);
    return snapshot;
}

} // namespace bench
