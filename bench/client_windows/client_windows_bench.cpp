// Client windows beside a main window that holds 10,000 records of each kind: from
// ClientWindowHost::open to the client window's first frame, one snapshot push on each side (the
// main window building and sending it to one window, the client window applying and painting it),
// and the memory each client window adds. The real root and shell in the main window, the real
// client window app in each client window, one window manager, as in the program.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <unistd.h>

#include <QCborArray>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>

#include "bench/support/app_bench.h"
#include "bench/support/bench_support.h"
#include "core/api_client.h"
#include "core/json_text.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "engine/standard_codec.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/client_window_host.h"
#include "state/frame_release.h"
#include "state/practice_controller.h"
#include "state/remote_practice_controller.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "support/test_windows.h"
#include "ui/client_window/client_window_app.h"
#include "ui/shell/practice_shell.h"
#include "ui/tessaline.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

constexpr int perKind = 10000;
constexpr int windowCount = 6;
constexpr int pushes = 21;
constexpr int reloads = 5;

// Keys are GUID text, as the service sends them: the client window's details compare them.
QString oid(int kind, int i) {
    return u"%1-0000-4000-8000-%2"_s.arg(kind, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

QCborMap clientRef(int i) {
    QCborMap client = bench::clientRef(i);
    client.insert(u"Oid"_s, oid(0, i));
    return client;
}

QString dayText(int offset, const QString& time) {
    return QDate(2026, 1, 1).addDays(offset).toString(Qt::ISODate) + time;
}

// 10,000 records of each kind shaped like the service's; every client has works, tasks and
// invoices of its own, so a client's details have rows to show.
QCborMap snapshotOf(const PracticeController& controller) {
    using bench::currency;
    QCborArray clients;
    QCborArray works;
    QCborArray tasks;
    QCborArray invoices;
    const QStringList codes{u"CAD"_s, u"USD"_s, u"EUR"_s};
    for (int i = 1; i <= perKind; ++i) {
        QCborMap client = clientRef(i);
        client.insert(u"Email"_s, QString(u"office"_s + QString::number(i) + u"@example.com"_s));
        client.insert(u"Status"_s, i % 7 == 0 ? u"Inactive"_s : u"Active"_s);
        client.insert(u"Code"_s, QString(u"C"_s + QString::number(i)));
        client.insert(u"Currency"_s, currency(codes.at(i % 3)));
        clients.append(client);

        const int owner = (i * 7) % perKind + 1;
        QCborMap work;
        work.insert(u"Oid"_s, oid(1, i));
        work.insert(u"Title"_s, QString(u"Year end "_s + QString::number(i)));
        work.insert(u"Status"_s, i % 3 == 0 ? u"Completed"_s : u"InProgress"_s);
        work.insert(u"DueDate"_s, dayText(i % 365, u"T00:00:00Z"_s));
        work.insert(u"Client"_s, clientRef(owner));
        works.append(work);

        QCborMap task;
        task.insert(u"Oid"_s, oid(2, i));
        task.insert(u"Subject"_s, QString(u"Reconcile bank "_s + QString::number(i)));
        task.insert(u"Status"_s, i % 4);
        task.insert(u"DueDate"_s, dayText(i % 200, u"T09:00:00Z"_s));
        task.insert(u"Client"_s, clientRef(owner));
        QCborMap workRef;
        workRef.insert(u"Oid"_s, oid(1, i));
        workRef.insert(u"Title"_s, QString(u"Year end "_s + QString::number(i)));
        task.insert(u"Work"_s, workRef);
        tasks.append(task);

        QCborMap invoice;
        invoice.insert(u"Oid"_s, oid(3, i));
        invoice.insert(u"InvoiceNo"_s, 1000 + i);
        invoice.insert(u"Client"_s, clientRef(owner));
        invoice.insert(u"Status"_s, i % 5 == 0 ? u"Draft"_s : u"Sent"_s);
        invoice.insert(u"DueAmount"_s, double(i % 900) + 0.5);
        invoice.insert(u"GrandTotal"_s, double(i % 900) + 100.5);
        invoice.insert(u"Date"_s, dayText(i % 365, u"T00:00:00Z"_s));
        invoice.insert(u"DueDate"_s, dayText(i % 300 + 30, u"T00:00:00Z"_s));
        invoice.insert(u"Currency"_s, currency(codes.at(i % 3)));
        invoices.append(invoice);
    }
    return bench::heldSnapshot(controller, clients, works, tasks, invoices);
}

QCborMap launchArguments(const QString& text) {
    try {
        return json_text::parse(text).toMap();
    } catch (...) {
        return {};
    }
}

// Resident memory with what malloc holds free handed back first, in MB.
double residentMegabytes() {
    malloc_trim(0);
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1
               ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
               : 0;
}

bool webEngineLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString list(const QList<double>& values) {
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 1);
    return texts.join(u' ');
}

double slowest(const QList<double>& values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

QCoro::Task<> answered(plugins::WindowManager& manager, engine::Engine& from, QString to, QCborValue data,
                       std::shared_ptr<bool> done) {
    co_await manager.sendMessage(from, std::move(to), u"snapshot"_s, std::move(data));
    *done = true;
}

// Where the client window's timed handler writes down what a push cost it.
struct PushTimes {
    // From the push's arrival until the window's next frame was painted.
    QList<double>* toFrame = nullptr;
    // The part spent applying the snapshot and rendering the screens.
    QList<double>* applied = nullptr;
    qsizetype painted = 0;
};

// The client window's own handling of a window message, timed from delivery until the window
// has painted the frame that shows it. Whatever the window frees after that frame is timed by its
// FrameRelease.
QCoro::Task<QCborValue> timedHandling(QPointer<ClientWindowApp> app, QPointer<engine::Engine> engine,
                                      std::shared_ptr<PushTimes> times, QString sender,
                                      engine::MethodCall call) {
    if (!app || !engine)
        throw std::runtime_error("the client window is gone");
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Asked before the handler runs, so that it is told before anything else waiting on the frame.
    engine->afterNextFrame([timer, times] {
        if (times->toFrame) {
            times->toFrame->append(ms(timer->nsecsElapsed()));
            ++times->painted;
        }
    });
    // Runs until its first wait: the snapshot is applied and the screens rendered by then.
    QCoro::Task<QCborValue> handled = app->handleMessage(std::move(sender), std::move(call));
    if (times->applied)
        times->applied->append(ms(timer->nsecsElapsed()));
    co_return co_await std::move(handled);
}

// The program's windows in one process: the main window's root and shell, signed in as demo and
// then holding the large practice, and a client window app in every other window.
class Practice {
public:
    Practice()
        : windows([this](engine::Engine& engine, QString&) { return start(engine); }) {
        main = &windows.open();
        QWidget* window = windows.manager().topLevelWidget(main->windowId());
        window->resize(1280, 860);
        window->show();
        root = qobject_cast<Tessaline*>(main->content());
        QTRY_VERIFY(!auth->initializing());
        auth->enterDemo();
        QTRY_VERIFY(root->shell());
        QTRY_VERIFY(!shell()->controller()->loading());
        held = snapshotOf(*shell()->controller());
        shell()->controller()->applyWindowSnapshot(held);
        QCoreApplication::processEvents();
    }

    PracticeShell* shell() const { return root->shell(); }
    ClientWindowHost& host() const { return *shell()->windowHost(); }
    // A change in the main window: one work retitled, every other record kept as it was.
    void retitleWork(int index, const QString& title) {
        QCborMap records = held.value(u"records"_s).toMap();
        QCborArray works = records.value(name(RecordKind::work)).toArray();
        QCborMap work = works.at(index).toMap();
        work.insert(u"Title"_s, title);
        works[index] = work;
        records.insert(name(RecordKind::work), works);
        held.insert(u"records"_s, records);
        shell()->controller()->applyWindowSnapshot(held);
    }
    // A change of every record, as after the main window reloaded the practice.
    void reload() {
        held = snapshotOf(*shell()->controller());
        shell()->controller()->applyWindowSnapshot(held);
    }

    testing::FakeService service;
    testing::TestWindows windows;
    engine::Engine* main = nullptr;
    AuthController* auth = nullptr;
    Tessaline* root = nullptr;
    QCborMap held;
    // When the window of each engine drew its first frame.
    QHash<QString, qint64> firstFrame;
    QElapsedTimer clock;

private:
    bool start(engine::Engine& engine) {
        const QCborMap arguments = launchArguments(engine.launchArguments());
        if (arguments.value(u"type"_s) != QCborValue(u"client"_s)) {
            auth = new AuthController(
                std::make_shared<AppServices>(), std::make_unique<ApiClient>(service.origin()),
                std::make_unique<SecureSessionStore>(testing::TestWindows::secureStorage(engine)), &engine);
            engine.setContent(new Tessaline(auth));
            return true;
        }
        const QString id = engine.windowId();
        QObject::connect(&engine, &engine::Engine::frameDrawn, &engine, [this, id] {
            if (!firstFrame.contains(id))
                firstFrame.insert(id, clock.nsecsElapsed());
        });
        engine.setContent(new ClientWindowApp(&engine, arguments, std::make_shared<AppServices>()));
        return true;
    }
};

} // namespace

class ClientWindowsBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_practice = std::make_unique<Practice>();
        m_practice->clock.start();
        std::printf(
            "main window holds %lld clients, %lld works, %lld tasks, %lld invoices (codec check %s)\n",
            qint64(m_practice->shell()->controller()->clients().size()),
            qint64(m_practice->shell()->controller()->works().size()),
            qint64(m_practice->shell()->controller()->tasks().size()),
            qint64(m_practice->shell()->controller()->invoices().size()),
            engine::StandardCodec::checksValues ? "on" : "off");
    }
    void cleanupTestCase() {
        if (m_practice)
            m_practice->host().dispose();
        m_practice.reset();
    }

    void openToFirstFrameAndMemoryPerWindow();
    void snapshotPushToOneWindow();

private:
    std::unique_ptr<Practice> m_practice;
};

void ClientWindowsBench::openToFirstFrameAndMemoryPerWindow() {
    Practice& practice = *m_practice;
    const QList<PracticeRecord> clients = practice.shell()->controller()->clients();
    QList<double> toFrame;
    QList<double> toReady;
    QList<double> resident{residentMegabytes()};
    for (int i = 0; i < windowCount; ++i) {
        const PracticeRecord client = clients.at(i * 997);
        const qint64 opened = practice.clock.nsecsElapsed();
        testing::run(practice.host().open(client));
        const qint64 ready = practice.clock.nsecsElapsed();
        const QString id = practice.host().windows().value(client.id());
        QVERIFY(practice.firstFrame.contains(id));
        QCOMPARE(practice.windows.manager().topLevelWidget(id)->windowTitle(), client.title());
        toFrame << ms(practice.firstFrame.value(id) - opened);
        toReady << ms(ready - opened);
        QCoreApplication::processEvents();
        resident << residentMegabytes();
    }
    std::printf(
        "open to first frame, %d client windows: %s ms; median %.1f ms, slowest %.1f ms (goal < 150)\n",
        windowCount, qPrintable(list(toFrame)), median(toFrame), slowest(toFrame));
    std::printf("open to \"ready\" answered: median %.1f ms\n", median(toReady));
    const double perWindow = (resident.last() - resident.first()) / windowCount;
    const double afterFirst = (resident.last() - resident.at(1)) / (windowCount - 1);
    std::printf("resident memory: %s MB; %.1f MB more per client window over %d windows, %.1f MB per window "
                "after the first (goal < 25)\n",
                qPrintable(list(resident)), perWindow, windowCount, afterFirst);
    std::printf("web engine loaded by the client windows: %s\n", webEngineLoaded() ? "yes" : "no");
}

void ClientWindowsBench::snapshotPushToOneWindow() {
    Practice& practice = *m_practice;
    plugins::WindowManager& manager = practice.windows.manager();
    if (practice.host().windows().isEmpty())
        testing::run(practice.host().open(practice.shell()->controller()->clients().constFirst()));
    const QString id = practice.host().windows().constBegin().value();
    engine::Engine* clientEngine = manager.engineOf(id);
    auto* app = qobject_cast<ClientWindowApp*>(clientEngine->content());
    QWidget* top = manager.topLevelWidget(id);
    QVERIFY(app && top);

    auto times = std::make_shared<PushTimes>();
    manager.setMessageHandler(*clientEngine, [app = QPointer<ClientWindowApp>(app),
                                              engine = QPointer<engine::Engine>(clientEngine),
                                              times](QString sender, engine::MethodCall call) {
        return timedHandling(app, engine, times, std::move(sender), std::move(call));
    });
    FrameRelease& release = app->controller()->frameRelease();
    struct Figures {
        QList<double> toFrame;
        QList<double> applied;
        QList<double> released;
        QList<double> longestSlice;
        QList<double> slices;
    };
    // A change in the main window, then the host's own push of it (40 ms after), painted by the
    // client window, then the previous state freed.
    // Every client window has taken the host's last push to them all, and freed what it replaced.
    int pushedToAll = 0;
    const auto allSettled = [&] {
        for (const QString& window : practice.host().windows()) {
            auto* other = qobject_cast<ClientWindowApp*>(manager.engineOf(window)->content());
            if (!other || other->controller()->revision() < pushedToAll ||
                !other->controller()->frameRelease().idle())
                return false;
        }
        return true;
    };
    const auto pushedAfter = [&](const std::function<void()>& change, Figures& into) {
        QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 30000);
        release.resetFigures();
        const qsizetype painted = times->painted;
        times->toFrame = &into.toFrame;
        times->applied = &into.applied;
        change();
        // The main window's own follow-up (layouts, repaints) is done before its push arrives, so
        // that the client window's figure holds only the client window's work.
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY_WITH_TIMEOUT(times->painted > painted, 30000);
        times->toFrame = nullptr;
        times->applied = nullptr;
        pushedToAll = app->controller()->revision();
        QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 30000);
        into.released << ms(release.figures().totalNanoseconds);
        into.longestSlice << ms(release.figures().longestSliceNanoseconds);
        into.slices << release.figures().slices;
    };
    const auto report = [](const QString& what, const Figures& figures) {
        std::printf("snapshot push, client side, %s: arrival to painted frame %s ms; median %.1f ms, slowest "
                    "%.1f ms (goal < 30); of which applied and rendered: median %.1f ms\n",
                    qPrintable(what), qPrintable(list(figures.toFrame)), median(figures.toFrame),
                    slowest(figures.toFrame), median(figures.applied));
        std::printf(
            "  then freeing the previous state after the frame: median %.1f ms in %.0f slices, longest "
            "slice %.1f ms\n",
            median(figures.released), median(figures.slices), slowest(figures.longestSlice));
    };
    // One work changed, then every record changed, as after the main window reloaded the practice.
    const auto measure = [&](const QString& windows) {
        Figures oneChanged;
        QList<double> mainSide;
        QList<double> built;
        for (int i = 0; i < pushes; ++i) {
            pushedAfter([&] { practice.retitleWork(i * 31, u"Retitled "_s + QString::number(i)); },
                        oneChanged);
            // The main window's side, timed on a push of its own.
            auto done = std::make_shared<bool>(false);
            QElapsedTimer timer;
            timer.start();
            const QCborValue snapshot(practice.host().snapshot());
            built << ms(timer.nsecsElapsed());
            // Sending runs until the message is queued for the other window.
            answered(manager, *practice.main, id, snapshot, done);
            mainSide << ms(timer.nsecsElapsed());
            QTRY_VERIFY(*done);
        }
        Figures allChanged;
        for (int i = 0; i < reloads; ++i)
            pushedAfter([&] { practice.reload(); }, allChanged);
        QCOMPARE(app->controller()->revision(), practice.host().revision());

        std::printf("%s:\n", qPrintable(windows));
        std::printf("snapshot push, main side (build %.1f ms, then send to one window): median %.1f ms, "
                    "slowest %.1f ms (goal < 30)\n",
                    median(built), median(mainSide), slowest(mainSide));
        report(u"one work changed"_s, oneChanged);
        report(u"every record changed (the main window reloaded)"_s, allChanged);
    };

    // All windows run on the one event loop: the other windows' handling of the same push may
    // come between this window's and its frame.
    const qsizetype open = practice.host().windows().size();
    if (open > 1)
        measure(QString::number(open) + u" client windows open, one of them timed"_s);
    // Alone, the window also holds the last references to the practice it showed.
    for (const QString& other : practice.host().windows().values()) {
        if (other != id)
            manager.closeWindow(other);
    }
    QTRY_COMPARE(practice.host().windows().size(), 1);
    measure(u"one client window open"_s);
}

QP_BENCH_MAIN(ClientWindowsBench)

#include "client_windows_bench.moc"
