#include <QTest>

#include "core/api_client.h"
#include "core/app_config.h"

using namespace Qt::StringLiterals;
using app::AppConfig;

namespace {

// The configured text as the origin it names.
QUrl asOrigin(const char* configured) {
    QUrl origin(QString::fromUtf8(configured));
    origin.setPath(u"/"_s);
    return origin;
}

} // namespace

// Built twice: with the build's configured origins, and with a loopback service's.
class BuildOriginsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildOriginsPassTheOriginRule() {
        QUrl practice;
        QUrl accounting;
        try {
            practice = AppConfig::practiceOrigin();
            accounting = AppConfig::accountingApiOrigin();
        } catch (const app::OriginError& error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(practice, asOrigin(QP_EXPECTED_PRACTICE_ORIGIN));
        QCOMPARE(accounting, asOrigin(QP_EXPECTED_ACCOUNTING_ORIGIN));
        QVERIFY(AppConfig::registrationPageAddress().isValid());
        QVERIFY(!app::ApiClient().logger().enabled());
    }
};

QTEST_GUILESS_MAIN(BuildOriginsTest)
#include "tst_build_origins.moc"
