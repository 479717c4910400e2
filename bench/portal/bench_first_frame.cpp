#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One start of the program up to its first frame, process start to exit.
void startOnce(const QString& program) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        QFAIL("the program did not reach its first frame");
}

} // namespace

// Whether linking the web engine costs the sign-in screen's first frame: the same start-up built
// as the program is and with the web engine linked in. Compare the two figures.
class FirstFrameBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Warm the file cache for both.
        startOnce(QStringLiteral(QP_PLAIN));
        startOnce(QStringLiteral(QP_WITH_WEB_ENGINE));
    }

    void asShipped() {
        QBENCHMARK {
            startOnce(QStringLiteral(QP_PLAIN));
        }
    }

    void withWebEngineLinked() {
        QBENCHMARK {
            startOnce(QStringLiteral(QP_WITH_WEB_ENGINE));
        }
    }
};

QTEST_GUILESS_MAIN(FirstFrameBench)
#include "bench_first_frame.moc"
