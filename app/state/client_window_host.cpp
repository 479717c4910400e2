/*
 * Runs the client windows of one shell on shared state that can outlive the host object.
 * Construction starts an asynchronous set-up; opening a client waits for it, creates a window and
 * then waits for that window's start-up report, which arrives through the message handler.
 * Controller changes restart a timer whose timeout pushes a numbered snapshot to the windows in
 * turn. Disposal sets a flag that opening and focusing check after waiting for the set-up, because
 * the host may close during that wait.
 */
#include "state/client_window_host.h"

#include <QCborArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include "core/api_exception.h"
#include "core/completion.h"
#include "core/json_text.h"
#include "core/settle.h"
#include "core/sleep_for.h"
#include "engine/engine.h"
#include "engine/platform_error.h"
#include "plugins/window_manager.h"
#include "state/client_window_host_core.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

QString newWorkspaceId() {
    // 128 bits from the system's source: another process or window cannot guess it.
    QString id;
    // Each 32-bit value is padded to eight digits; without that, 0x1f would add only two and the
    // length would vary.
    for (int i = 0; i < 4; ++i)
        id += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return id;
}

// Takes the core by value, so the state lives until set-up ends even if the host is deleted
// meanwhile. A failure is kept in initError instead of thrown, since the constructor does not
// await this task.
QCoro::Task<> initialize(std::shared_ptr<ClientWindowHost::Core> core) {
    // The shell is placed in its window only after it was built.
    co_await sleepFor(std::chrono::milliseconds(0));
    try {
        if (core->disposed)
            throw ApiException(PracticeController::closedMessage());
        engine::Engine* engine = core->resolveEngine ? core->resolveEngine() : nullptr;
        plugins::WindowManager* manager = engine ? engine->plugin<plugins::WindowManager>() : nullptr;
        if (!manager)
            throw engine::PlatformError(QString::fromLatin1(plugins::windowNotFoundCode),
                                        u"No window manager."_s);
        core->mainWindow = manager->currentWindow(*engine).id;
        core->engine = engine;
        core->manager = manager;
        if (!core->disposed) {
            // The handler holds the core weakly, so its installation does not keep the core alive.
            // Once the core is gone, lock() gives null, which handle refuses like a closed host.
            std::weak_ptr<ClientWindowHost::Core> weak = core;
            manager->setMessageHandler(*engine, [weak](QString sender, engine::MethodCall call) {
                return ClientWindowHost::Core::handle(weak.lock(), std::move(sender), std::move(call));
            });
        }
        if (!core->disposed) {
            // The raw core pointers in these two lambdas rely on the timer being the context
            // object: the core owns it, so Qt drops both connections when the core goes.
            if (core->controller)
                core->controllerLink =
                    QObject::connect(core->controller, &PracticeController::changed, core->syncTimer.get(),
                                     [core = core.get()] { core->scheduleSync(); });
            core->windowsLink =
                QObject::connect(manager, &plugins::WindowManager::windowsChanged, core->syncTimer.get(),
                                 [core = core.get()] { core->removeClosedWindows(); });
        }
    } catch (...) {
        core->initError = std::current_exception();
    }
    // Reached on success and failure alike, so waiters on ready wake in both cases and must then
    // look at initError.
    core->ready->complete();
}

} // namespace

ClientWindowHost::Core::Core() = default;
ClientWindowHost::Core::~Core() = default;

void ClientWindowHost::Core::removeClosedWindows() {
    if (disposed || !manager)
        return;
    const QStringList open = manager->windowIds();
    // erase returns the following entry, so the iterator is advanced by hand only when the entry
    // stays.
    for (auto it = windows.begin(); it != windows.end();) {
        if (open.contains(it.value()))
            ++it;
        else
            it = windows.erase(it);
    }
}

void ClientWindowHost::Core::scheduleSync() {
    if (disposed)
        return;
    // Starting a running timer restarts it, so a burst of changes ends in one push, timings.sync
    // after the last of them.
    syncTimer->start(timings.sync);
}

QCborMap ClientWindowHost::Core::snapshot() {
    QCborMap map = controller ? controller->windowSnapshot() : QCborMap();
    // Counted for pushed snapshots and for those sent as answers alike, so two that cross on the
    // way can still be put in order. The first carries 1.
    map.insert(u"revision"_s, ++revision);
    return map;
}

QCoro::Task<QCborValue> ClientWindowHost::Core::send(std::shared_ptr<Core> core, QString windowId,
                                                     QString method, QCborValue arguments) {
    // Both pointers are null before set-up has filled them and become null again when their object
    // is deleted.
    if (!core->engine || !core->manager)
        throw engine::PlatformError(QString::fromLatin1(plugins::windowNotFoundCode),
                                    u"The main window is gone."_s);
    co_return co_await core->manager->sendMessage(*core->engine, std::move(windowId), std::move(method),
                                                  std::move(arguments));
}

QCoro::Task<> ClientWindowHost::Core::push(std::shared_ptr<Core> core) {
    if (core->disposed)
        co_return;
    // One snapshot serves the whole round, so the windows share its revision. The ids are copied
    // because the map can change while a send is awaited.
    const QCborValue snapshot(core->snapshot());
    const QStringList targets = core->windows.values();
    for (const QString& id : targets) {
        // A failed push is dropped; the next window still gets the snapshot.
        co_await settle(send(core, id, u"snapshot"_s, snapshot));
    }
}

QCoro::Task<bool> ClientWindowHost::Core::closeQuietly(std::shared_ptr<Core> core, QString windowId) {
    // No answer within the limit and a failed send both give false, so callers need no exception
    // handling for a window that is already gone.
    const auto answered =
        co_await withinTime(send(core, std::move(windowId), u"close"_s), core->timings.closeAnswer);
    co_return answered && !answered->failed();
}

// One attempt to show a client's window. It is run through open, which keeps two attempts for the
// same client from overlapping; windows and startups hold one entry per client.
QCoro::Task<> ClientWindowHost::Core::runOpen(std::shared_ptr<Core> core, PracticeRecord client) {
    co_await Completion::wait(core->ready);
    // Disposal is tested before initError because closing during set-up leaves both set, and the
    // caller should then hear that the host closed.
    if (core->disposed)
        throw ApiException(PracticeController::closedMessage());
    if (core->initError)
        throw ApiException(ClientWindowHost::unavailableMessage());
    core->removeClosedWindows();
    const QString clientId = client.id();
    if (const auto it = core->windows.constFind(clientId); it != core->windows.constEnd()) {
        co_await send(core, it.value(), u"focus"_s);
        co_return;
    }
    // Entered before the window exists, so a report that arrives early is not lost.
    auto startup = std::make_shared<Startup>();
    core->startups.insert(clientId, startup);
    // Shared with the creation callback, so the clean-up below knows the window's id even if a
    // later step fails.
    auto created = std::make_shared<QString>();
    // The state comes in as parameters because a coroutine copies these into its frame, whereas
    // captures would stay in the lambda object.
    auto start = [](std::shared_ptr<Core> core, QString clientId, std::shared_ptr<Startup> startup,
                    std::shared_ptr<QString> created) -> QCoro::Task<> {
        const QString arguments =
            ClientWindowHost::launchArguments(core->mainWindow, core->workspaceId, clientId);
        // The window is known before its app runs: its first messages are answered.
        std::function<void(const QString&)> onCreated = [core, clientId, created](const QString& id) {
            *created = id;
            core->windows.insert(clientId, id);
        };
        co_await core->manager->createWindow(arguments, std::move(onCreated));
        // False means the limit passed without a report. Otherwise done was completed by a report
        // or by disposal, and failure tells them apart from "ready", which leaves it empty.
        if (!co_await Completion::wait(startup->done, core->timings.startup))
            throw ApiException(ClientWindowHost::timeoutMessage());
        if (startup->failure)
            throw ApiException(*startup->failure);
        if (core->disposed)
            throw ApiException(PracticeController::closedMessage());
    };
    Settled<void> outcome = co_await settle(start(core, clientId, startup, created));
    if (outcome.failed()) {
        // Comparing the id spares an entry that by now belongs to another window.
        if (!created->isEmpty() && core->windows.value(clientId) == *created)
            core->windows.remove(clientId);
        // A window that failed to start and does not answer "close" is not left behind, hidden.
        if (!created->isEmpty() && !co_await closeQuietly(core, *created) && core->manager)
            core->manager->closeWindow(*created);
    }
    if (core->startups.value(clientId) == startup)
        core->startups.remove(clientId);
    // The outcome is passed on only after the clean-up, so a caller that retries on failure does
    // not meet this attempt's entries.
    outcome.take();
}

// Calls for a client that is already being opened join the running attempt and get the same
// result, including its error.
QCoro::Task<> ClientWindowHost::Core::open(std::shared_ptr<Core> core, PracticeRecord client) {
    const QString clientId = client.id();
    std::shared_ptr<Opening> opening = core->opening.value(clientId);
    if (!opening) {
        opening = std::make_shared<Opening>();
        // Registered before the attempt starts, since a QCoro task runs at once up to its first
        // suspension.
        core->opening.insert(clientId, opening);
        auto drive = [](std::shared_ptr<Core> core, QString clientId, std::shared_ptr<Opening> opening,
                        PracticeRecord client) -> QCoro::Task<> {
            Settled<void> outcome = co_await settle(runOpen(core, std::move(client)));
            // The error is stored and the entry removed before the waiters wake: they read the
            // error at once, and a retry must start a new attempt rather than join this finished
            // one.
            opening->error = outcome.error;
            if (core->opening.value(clientId) == opening)
                core->opening.remove(clientId);
            opening->done->complete();
        };
        drive(core, clientId, opening, std::move(client));
    }
    co_await Completion::wait(opening->done);
    if (opening->error)
        std::rethrow_exception(opening->error);
}

QCoro::Task<bool> ClientWindowHost::Core::focusIfOpen(std::shared_ptr<Core> core, QString clientId) {
    co_await Completion::wait(core->ready);
    // Unlike open, a closed host or failed set-up gives false here; a failing focus message still
    // throws.
    if (core->disposed || core->initError)
        co_return false;
    core->removeClosedWindows();
    const auto it = core->windows.constFind(clientId);
    if (it == core->windows.constEnd())
        co_return false;
    co_await send(core, it.value(), u"focus"_s);
    co_return true;
}

void ClientWindowHost::Core::dispose(const std::shared_ptr<Core>& core) {
    if (core->disposed)
        return;
    // Set before anything is woken, so resumed coroutines and messages arriving from now on find
    // the host closed.
    core->disposed = true;
    for (const std::shared_ptr<Startup>& startup : std::as_const(core->startups)) {
        if (!startup->done->isDone()) {
            // Stored before done completes, because runOpen reads it as soon as it wakes.
            startup->failure = PracticeController::closedMessage();
            startup->done->complete();
        }
    }
    QObject::disconnect(core->controllerLink);
    QObject::disconnect(core->windowsLink);
    core->syncTimer->stop();
    // Not awaited: each request holds the core and can finish after the host is destroyed.
    for (const QString& id : std::as_const(core->windows))
        closeQuietly(core, id);
}

// ---- ClientWindowHost ----------------------------------------------------------------------------

ClientWindowHost::ClientWindowHost(PracticeController* controller,
                                   std::function<engine::Engine*()> mainEngine,
                                   std::function<void(const PracticeRecord&)> attach,
                                   ClientWindowTimings timings, QObject* parent)
    : QObject(parent)
    , m_core(std::make_shared<Core>()) {
    m_core->controller = controller;
    m_core->resolveEngine = std::move(mainEngine);
    m_core->attach = std::move(attach);
    m_core->timings = timings;
    m_core->workspaceId = newWorkspaceId();
    m_core->syncTimer = std::make_unique<QTimer>();
    m_core->syncTimer->setSingleShot(true);
    // The core owns this timer, so its handler holds the core weakly; a strong reference would be
    // a cycle that keeps both alive.
    QObject::connect(m_core->syncTimer.get(), &QTimer::timeout, m_core->syncTimer.get(),
                     [weak = std::weak_ptr<Core>(m_core)] {
                         if (auto core = weak.lock())
                             Core::push(core);
                     });
    // Returns at its first wait; open and focusIfOpen wait on ready for the rest.
    initialize(m_core);
}

ClientWindowHost::~ClientWindowHost() {
    dispose();
}

const QString& ClientWindowHost::workspaceId() const {
    return m_core->workspaceId;
}

const QHash<QString, QString>& ClientWindowHost::windows() const {
    return m_core->windows;
}

int ClientWindowHost::revision() const {
    return m_core->revision;
}

bool ClientWindowHost::isDisposed() const {
    return m_core->disposed;
}

QCoro::Task<> ClientWindowHost::open(PracticeRecord client) {
    return Core::open(m_core, std::move(client));
}

QCoro::Task<bool> ClientWindowHost::focusIfOpen(QString clientId) {
    return Core::focusIfOpen(m_core, std::move(clientId));
}

void ClientWindowHost::dispose() {
    Core::dispose(m_core);
}

QCborMap ClientWindowHost::snapshot() {
    return m_core->snapshot();
}

QCoro::Task<QCborValue> ClientWindowHost::handle(QString sender, engine::MethodCall call) {
    return Core::handle(m_core, std::move(sender), std::move(call));
}

QString ClientWindowHost::launchArguments(const QString& parentId, const QString& workspaceId,
                                          const QString& clientId) {
    QCborMap arguments;
    arguments.insert(u"type"_s, u"client"_s);
    arguments.insert(u"parentId"_s, parentId);
    arguments.insert(u"workspaceId"_s, workspaceId);
    arguments.insert(u"clientId"_s, clientId);
    return json_text::writeText(arguments);
}

QString ClientWindowHost::timeoutMessage() {
    return u"The client window took too long to start. Your tab is still open. Please try again."_s;
}

QString ClientWindowHost::unavailableMessage() {
    return u"Desktop windows are unavailable. Please restart the app."_s;
}

QString ClientWindowHost::noLongerAvailableMessage() {
    return u"This client is no longer available."_s;
}

} // namespace app
