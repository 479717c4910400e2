#include <QCoro/QCoroTask>
#include <QUuid>
#include <QtTest>

#include "plugins/secure_storage.h"
#include "support/await_task.h"

using namespace Qt::StringLiterals;

// Runs against the system keychain (a Secret Service on the session bus).
class KeychainTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesReadsAndDeletes() {
        plugins::KeychainSecureStorage storage(u"Quennifold Practice Tests"_s);
        const QString key = u"test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString value = uR"({"activeKey":"Acme\u0000ana","note":"é ✓"})"_s;

        QCOMPARE(testing::awaitTask(storage.read(key)), std::optional<QString>());
        testing::awaitTask(storage.write(key, value));
        QCOMPARE(testing::awaitTask(storage.read(key)), std::optional<QString>(value));
        testing::awaitTask(storage.write(key, u"second"_s));
        QCOMPARE(testing::awaitTask(storage.read(key)), std::optional<QString>(u"second"_s));
        testing::awaitTask(storage.remove(key));
        QCOMPARE(testing::awaitTask(storage.read(key)), std::optional<QString>());
        // Removing what is not there is no failure.
        testing::awaitTask(storage.remove(key));
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
