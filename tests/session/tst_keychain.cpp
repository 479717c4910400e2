/*
 * Takes one entry through absent, written, overwritten and removed, reading it back after each of
 * these steps.
 */
#include <QCoro/QCoroTask>

#include <QUuid>
#include <QtTest>

#include "plugins/secure_storage.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;

// Runs against the system keychain (a Secret Service on the session bus).
class KeychainTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesReadsAndDeletes() {
        plugins::KeychainSecureStorage storage(u"Quennifold Practice Tests"_s);
        // A fresh UUID keeps the first read empty even if an earlier run stopped before its
        // removal.
        const QString key = u"test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString value = uR"({"activeKey":"Acme\u0000ana","note":"é ✓"})"_s;

        QCOMPARE(testing::run(storage.read(key)), std::optional<QString>());
        testing::run(storage.write(key, value));
        QCOMPARE(testing::run(storage.read(key)), std::optional<QString>(value));
        testing::run(storage.write(key, u"second"_s));
        QCOMPARE(testing::run(storage.read(key)), std::optional<QString>(u"second"_s));
        testing::run(storage.remove(key));
        QCOMPARE(testing::run(storage.read(key)), std::optional<QString>());
        // Removing what is not there is no failure.
        testing::run(storage.remove(key));
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
