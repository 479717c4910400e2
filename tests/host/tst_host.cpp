#include <chrono>
#include <csignal>
#include <functional>

#include <QAbstractHttpServer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "host/host_program.h"
#include "plugins/secure_storage.h"
#include "support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An X server of its own when the machine has one, so a window can be seen from outside.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            return;
        m_server.setProgram(u"Xvfb"_s);
        // -noreset: by default the server resets when its last client leaves, and a program that
        // connects during the reset aborts (between two programs, or after a call of xdotool).
        // -br: a black root, which a window shows where it has not painted yet.
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-noreset"_s, u"-br"_s, u"-screen"_s, u"0"_s,
                               u"1920x1080x24"_s, u"-nolisten"_s, u"tcp"_s});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray line;
        for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
            m_server.waitForReadyRead(100);
            line += m_server.readAllStandardOutput();
        }
        if (line.trimmed().isEmpty())
            return;
        m_display = u":"_s + QString::fromLatin1(line.trimmed());
    }
    ~VirtualDisplay() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    bool isAvailable() const { return !m_display.isEmpty(); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (isAvailable()) {
            env.insert(u"DISPLAY"_s, m_display);
            env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            // The GL driver Qt would load leaks at exit, which fails a sanitizer build.
            env.insert(u"QT_XCB_GL_INTEGRATION"_s, u"none"_s);
        } else {
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        }
        return env;
    }

    // xdotool's answer, or empty when it failed.
    QString xdotool(const QStringList& arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(u"xdotool"_s, arguments);
        tool.waitForFinished(5000);
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The first visible window whose title starts with this text (the app may add to it).
    QString visibleWindow(const QString& title) const {
        return xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + title}).section(u'\n', 0, 0);
    }

    // Whether the window has painted the pixel at this point: a mapped window shows the black
    // root until its first frame.
    bool isPainted(const QString& window, QPoint at) const {
        const QColor colour = pixel(window, at);
        return colour.isValid() && colour != QColor(Qt::black);
    }

    // Whether the window has painted the pixel at this point, dark.
    bool isDark(const QString& window, QPoint at) const {
        const QColor colour = pixel(window, at);
        return colour.isValid() && colour != QColor(Qt::black) && colour.lightness() < 160;
    }

    // The window's pixel at this point; invalid when it cannot be read.
    QColor pixel(const QString& window, QPoint at) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(u"import"_s, {u"-window"_s, window, u"-crop"_s, u"1x1+%1+%2"_s.arg(at.x()).arg(at.y()),
                                 u"-depth"_s, u"8"_s, u"txt:-"_s});
        tool.waitForFinished(5000);
        const QString text = QString::fromLatin1(tool.readAllStandardOutput());
        const qsizetype hash = text.lastIndexOf(u'#');
        return hash < 0 ? QColor() : QColor(text.mid(hash, 7));
    }

private:
    QProcess m_server;
    QString m_display;
};

// The practice service's sign-in on the port the program was built for.
class SignInService final : public QAbstractHttpServer {
public:
    QList<QByteArray> bodies;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QHttpServerResponder responder = makeResponder(request, socket);
        // The signed-in shell loads the practice's records: empty lists.
        if (request.url().path() != QStringLiteral("/api/Authentication/AuthenticateWithUserId")) {
            responder.write(QByteArray("[]"), "application/json");
            return true;
        }
        bodies.append(request.body());
        const QByteArray claims =
            "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) + "}";
        const QByteArray body =
            "{\"Token\":\"h." +
            claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".s\"}";
        responder.write(body, "application/json");
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

// Polls the condition until it holds or the time is up, by the clock: a poll of the display starts
// a program, which takes long enough that a count of polls says little about the time waited.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

void terminate(QProcess& process) {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
}

} // namespace

class HostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheMainWindowAndExitsZeroWhenItCloses();
    void badOriginShowsNoScreenAndFails();
    void missingLibraryFails();
    void closingTheMainWindowEndsTheProgramWithOtherWindowsOpen();
    void signsInThenStartsSignedIn();
};

void HostTest::opensTheMainWindowAndExitsZeroWhenItCloses() {
    VirtualDisplay display;
    QProcess host;
    host.setProcessEnvironment(display.environment());
    host.start(QString::fromUtf8(QP_DELMORIX), {});
    QVERIFY(host.waitForStarted());
    if (display.isAvailable()) {
        QString window;
        QVERIFY(waitUntil([&] { return !(window = display.visibleWindow(u"Practice"_s)).isEmpty(); }, 20s));
        const QString geometry = display.xdotool({u"getwindowgeometry"_s, window});
        QVERIFY2(geometry.contains(u"Geometry: 1440x900"_s), qPrintable(geometry));
    } else {
        // Off screen only: the program must still be running with its window.
        QVERIFY(!host.waitForFinished(1500));
    }
    QCOMPARE(host.state(), QProcess::Running);
    terminate(host);
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
}

void HostTest::badOriginShowsNoScreenAndFails() {
    VirtualDisplay display;
    QProcess host;
    host.setProcessEnvironment(display.environment());
    host.start(QString::fromUtf8(QP_BAD_ORIGIN_DELMORIX), {});
    QVERIFY(host.waitForStarted());
    bool sawWindow = false;
    QVERIFY(waitUntil(
        [&] {
            if (display.isAvailable() && !display.visibleWindow(u"Practice"_s).isEmpty())
                sawWindow = true;
            return host.state() == QProcess::NotRunning || host.waitForFinished(50);
        },
        20s));
    QVERIFY(!sawWindow);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1);
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(errors.contains(u"ZRL_API_URL must be an HTTPS origin."_s), qPrintable(errors));
    QVERIFY(host.readAllStandardOutput().isEmpty());
}

void HostTest::missingLibraryFails() {
    // The data folder is looked up beside the program, not in the working directory.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(u"delmorix"_s);
    QVERIFY(QFile::copy(QString::fromUtf8(QP_DELMORIX), program));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(QFileInfo(QString::fromUtf8(QP_DELMORIX)).absolutePath());
    host.start(program, {});
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitCode(), 1);
    QVERIFY(QString::fromUtf8(host.readAllStandardError()).contains(u"application library"_s));
}

void HostTest::closingTheMainWindowEndsTheProgramWithOtherWindowsOpen() {
    const QStringList arguments{u"a"_s, u"b c"_s};
    QCOMPARE(host::HostProgram::run(QString::fromUtf8(QP_TWO_WINDOWS_APP), arguments), 0);
    QCOMPARE(qApp->property("hostTest.failure"), QVariant());
    QCOMPARE(qApp->property("hostTest.title").toString(), u"Practice"_s);
    QCOMPARE(qApp->property("hostTest.size").toSize(), QSize(1440, 900));
    QCOMPARE(qApp->property("hostTest.visibleAtStart").toBool(), false);
    QCOMPARE(qApp->property("hostTest.windowsBeforeClose").toInt(), 2);
    // The program's arguments reach the main window's engine only.
    QCOMPARE(qApp->property("hostTest.arguments").toStringList(), arguments);
    QCOMPARE(qApp->property("hostTest.secondArguments").toStringList(), QStringList());
    // Every engine has the window channel, acting on its own window.
    QCOMPARE(qApp->property("hostTest.secondTitle").toString(), u"Second \u00e9"_s);
    QCOMPARE(qApp->property("hostTest.mainTitleAfter").toString(), u"Practice"_s);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void HostTest::signsInThenStartsSignedIn() {
    VirtualDisplay display;
    if (!display.isAvailable())
        QSKIP("needs Xvfb and xdotool");
    const QString entry = u"quennifold.practice.sessions.v1"_s;
    plugins::KeychainSecureStorage keychain;
    testing::run(keychain.remove(entry));
    SignInService service;
    // The port is fixed by the build; another program's connection may hold it for a moment.
    QVERIFY(waitUntil([&] { return service.listen(QHostAddress::LocalHost, QP_LOCAL_SERVICE_PORT); }, 10s));
    // A point inside the artwork beside the sign-in form: dark there, the light backdrop elsewhere.
    const QPoint artwork(1000, 150);

    QProcess first;
    first.setProcessEnvironment(display.environment());
    first.start(QString::fromUtf8(QP_LOCAL_SERVICE_DELMORIX), {});
    QString window;
    QVERIFY(waitUntil([&] { return !(window = display.visibleWindow(u"Practice"_s)).isEmpty(); }, 20s));
    QVERIFY(waitUntil([&] { return display.isDark(window, artwork); }, 10s));
    // Into the username field, then Enter moves on through the fields and submits.
    display.xdotool({u"mousemove"_s, u"--window"_s, window, u"340"_s, u"350"_s, u"click"_s, u"1"_s});
    for (const QString& text : {u"ana"_s, u"pw"_s, u"Acme"_s}) {
        display.xdotool({u"type"_s, u"--delay"_s, u"10"_s, text});
        display.xdotool({u"key"_s, u"Return"_s});
    }
    QVERIFY(waitUntil([&] { return service.bodies.size() == 1; }, 10s));
    QCOMPARE(service.bodies.first(),
             QByteArray(R"({"UserName":"ana","Password":"pw","CompanyName":"Acme"})"));
    QVERIFY(waitUntil([&] { return !display.isDark(window, artwork); }, 10s));
    QVERIFY(waitUntil([&] { return testing::run(keychain.read(entry)).has_value(); }, 5s));
    terminate(first);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);

    // The saved session opens the shell: the sign-in artwork never shows.
    QProcess second;
    second.setProcessEnvironment(display.environment());
    second.start(QString::fromUtf8(QP_LOCAL_SERVICE_DELMORIX), {});
    QVERIFY(waitUntil([&] { return !(window = display.visibleWindow(u"Practice"_s)).isEmpty(); }, 20s));
    QVERIFY(waitUntil([&] { return display.isPainted(window, artwork); }, 10s));
    const QDeadlineTimer watched(1s);
    while (!watched.hasExpired()) {
        QVERIFY(!display.isDark(window, artwork));
        QTest::qWait(100);
    }
    QCOMPARE(service.bodies.size(), 1);
    terminate(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    testing::run(keychain.remove(entry));
}

QTEST_MAIN(HostTest)
#include "tst_host.moc"
