/*
 * Runs a separate window that shows one client, fed by snapshots from the window that opened it.
 * The constructor builds three stacked pages (error, progress, content) and starts initialize(),
 * which takes runStages() through its steps and reports a failure to the main window. After that,
 * pushes arrive in handleMessage() and update the controller, whose change signal leads to
 * render(), and render() picks the page from m_state and heldClient(). The coroutines can outlive
 * the widget, so they hold a QPointer to it and test that after waiting, before touching members
 * again.
 */
#include "ui/client_window/client_window_app.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/completion.h"
#include "core/settle.h"
#include "data/secure_session_store.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/platform_error.h"
#include "plugins/secure_storage.h"
#include "plugins/window_manager.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/remote_practice_controller.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/elided_label.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/toast.h"
#include "ui/shell/client_workspace.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

const QString channelName = u"practice/client_window"_s;

// A missing key and a value that is not text both give an empty string, so callers cannot tell the
// two apart.
QString textMember(const QCborMap& arguments, const QString& key) {
    const QCborValue value = arguments.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

ClientWindowApp::ClientWindowApp(engine::Engine* engine, QCborMap arguments,
                                 std::shared_ptr<AppServices> services, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_windowId(engine ? engine->windowId() : QString())
    , m_parentId(textMember(arguments, u"parentId"_s))
    , m_clientId(textMember(arguments, u"clientId"_s))
    , m_started(std::make_shared<Completion>()) {
    setObjectName(u"client-window"_s);
    setWindowTitle(title());
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    applyPracticeTheme(this);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title());

    // Its own sign-in state, in demo mode at once: saved sessions are never read or written here.
    auto* storage = engine ? engine->plugin<plugins::SecureStorage>() : nullptr;
    // A null engine also ends here, so the rest of the constructor can count on having one.
    if (!storage)
        throw std::runtime_error("The secure store is not available.");
    m_auth = std::make_unique<AuthController>(std::move(services), std::make_unique<ApiClient>(),
                                              std::make_unique<SecureSessionStore>(*storage));
    // Demo mode is entered before the controller is built on this sign-in state.
    m_auth->enterDemo();
    m_controller = std::make_unique<RemotePracticeController>(*m_auth, engine, m_parentId,
                                                              textMember(arguments, u"workspaceId"_s));

    m_stack = new QStackedLayout(this);
    m_error = new QLabel;
    m_error->setObjectName(u"startup-error"_s);
    // The message can come from an exception, so it is shown literally and markup in it is not
    // interpreted.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setContentsMargins(24, 24, 24, 24);
    m_stack->addWidget(m_error);

    m_progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(m_progress);
    m_spinner = new ProgressSpinner(28, 3);
    m_spinner->setAccessibleName(u"Loading the client"_s);
    progressLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(u"client-window-header"_s);
    header->setFixedHeight(58);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon =
        new DecorationIcon(practicePixmap(PracticeIcon::Building, QColor::fromRgba(PracticeColors::ink), 20));
    row->addWidget(icon);
    m_title = new ElidedLabel;
    m_title->setObjectName(u"client-title"_s);
    QFont font = practiceFont(16, QFont::DemiBold);
    m_title->setFont(font);
    row->addWidget(m_title, 1);
    m_return = new QPushButton(u"Return to main window"_s);
    m_return->setObjectName(u"return-to-main"_s);
    m_return->setAccessibleName(m_return->text());
    m_return->setProperty("variant", u"text"_s);
    m_return->setIcon(practiceIcon(PracticeIcon::OpenInNew, QColor::fromRgba(PracticeColors::ink), 18));
    connect(m_return, &QPushButton::clicked, this, [this] {
        // The client may have gone from the list since the button was drawn; the click then does
        // nothing.
        if (auto client = heldClient())
            runDetached(returnToMain(*client));
    });
    row->addWidget(m_return);
    m_maximize = new QToolButton;
    m_maximize->setObjectName(u"maximize-window"_s);
    m_maximize->setToolTip(u"Maximize or restore window"_s);
    m_maximize->setAccessibleName(m_maximize->toolTip());
    m_maximize->setIcon(practiceIcon(PracticeIcon::Expand, QColor::fromRgba(PracticeColors::ink), 18));
    connect(m_maximize, &QToolButton::clicked, this, [this] { nativeCallDetached(u"maximize"_s); });
    row->addWidget(m_maximize);
    column->addWidget(header);
    m_stack->addWidget(m_content);

    // On macOS Qt maps ControlModifier to the Command key and MetaModifier to Control, so both are
    // bound to cover either habit.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ControlModifier | Qt::Key_W), QKeySequence(Qt::MetaModifier | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // Closes without telling the main window, which forgets the window when it is gone.
        connect(shortcut, &QShortcut::activated, this, [this] { nativeCallDetached(u"close"_s); });
    }

    connect(m_controller.get(), &PracticeController::changed, this, &ClientWindowApp::render);
    render();
    runDetached(initialize());
}

// Left to Qt, the workspace would be deleted by the QWidget destructor, which runs after the
// members, m_controller among them, are gone. That is why it is deleted by hand here.
ClientWindowApp::~ClientWindowApp() {
    dispose();
    // The screens go before the controller they read.
    delete m_workspace;
    m_workspace = nullptr;
}

QString ClientWindowApp::title() {
    return u"Client · Practice"_s;
}

QString ClientWindowApp::stageFailure(const QString& stage) {
    return u"Unable to open the client window while "_s + stage + u'.';
}

// May be called early and again from the destructor; the flag makes the second call do nothing.
// The controller is disposed before the sign-in state it was built on.
void ClientWindowApp::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_windowsSubscription);
    m_controller->dispose();
    m_auth->dispose();
}

// Finishes when start-up has ended, whether it worked or failed, so a caller that cares must look
// at the outcome separately.
QCoro::Task<> ClientWindowApp::started() {
    co_await Completion::wait(m_started);
}

std::optional<PracticeRecord> ClientWindowApp::heldClient() const {
    // The list looked through last, while it is still the controller's, holds the same client:
    // a change makes the controller a new list, since this look holds the old one.
    const QList<PracticeRecord> clients = m_controller->clients();
    // A failed search is remembered as well, so repeated calls on an unchanged list do not search
    // again. The test compares shared storage, not contents, which makes it cheap enough for each
    // render.
    if (!m_clientLook || !m_clientLook->list.isSharedWith(clients))
        m_clientLook = ClientLook{clients, m_controller->find(RecordKind::client, m_clientId)};
    return m_clientLook->client;
}

// ---- Native window ---------------------------------------------------------------------------------

QCoro::Task<> ClientWindowApp::nativeCall(QString method, QCborValue argument) {
    // The engine can close while the window still exists, so this is tested on each call and
    // reported as a failed task.
    if (!m_engine)
        throw engine::PlatformError(u"channel_closed"_s, u"The engine was closed."_s);
    co_await engine::MethodChannel(*m_engine, channelName)
        .invokeMethod(std::move(method), std::move(argument));
}

// For slots and handlers that cannot wait for the answer. The arguments are moved into the task,
// which may still be running after the caller returns.
void ClientWindowApp::nativeCallDetached(QString method, QCborValue argument) {
    runDetached(nativeCall(std::move(method), std::move(argument)));
}

// ---- Start-up --------------------------------------------------------------------------------------

QCoro::Task<> ClientWindowApp::initialize() {
    // What is needed after the first wait is copied into the coroutine now, since the window and
    // its members may be gone by then. The stage is shared with runStages(), which updates it as
    // it goes.
    QPointer<ClientWindowApp> self(this);
    auto stage = std::make_shared<QString>();
    std::shared_ptr<Completion> started = m_started;
    RemotePracticeController* controller = m_controller.get();
    QPointer<RemotePracticeController> controllerAlive(controller);
    QPointer<engine::Engine> engine = m_engine;
    const QString clientId = m_clientId;
    const QString windowId = m_windowId;
    // settle() turns an exception into a value, so the code below still runs and started() is
    // released after a failure too.
    Settled<void> outcome = co_await settle(runStages(stage));
    if (outcome.failed()) {
        // The fallback names the step that was under way, as in "Unable to open the client window
        // while configuring the native window." An ApiException replaces it with its own text,
        // such as that of a client no longer available.
        QString message = stageFailure(*stage);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const ApiException& error) {
            message = error.message();
        } catch (...) {
        }
        bool delivered = false;
        if (controllerAlive) {
            QCborMap report;
            report.insert(u"clientId"_s, clientId);
            report.insert(u"message"_s, message);
            // The wait is limited to two seconds, so a main window that does not answer cannot
            // hold up the error display. No answer in time counts as not delivered, the same as a
            // failed request.
            const auto answered =
                co_await withinTime(controller->request(u"startupFailed"_s, report), std::chrono::seconds(2));
            delivered = answered && !answered->failed();
        }
        if (self) {
            m_state.startupError = message;
            render();
        }
        // The main window did not hear of it: the user must see the message here.
        if (!delivered && engine) {
            // Start-up may have failed before the stage that shows the window, so it is shown
            // here, provided the manager still has it.
            if (auto* manager = engine->plugin<plugins::WindowManager>();
                manager && manager->hasWindow(windowId))
                manager->show(windowId);
        }
    }
    started->complete();
}

// Each stage is named before its work begins, so that a failure is reported against the right
// step. If the window goes away during a wait the task returns quietly, which initialize() does
// not count as a failure.
QCoro::Task<> ClientWindowApp::runStages(std::shared_ptr<QString> stage) {
    QPointer<ClientWindowApp> self(this);
    auto* manager = m_engine ? m_engine->plugin<plugins::WindowManager>() : nullptr;

    *stage = u"registering window messages"_s;
    if (!manager)
        throw std::runtime_error("No window manager.");
    // Registered before the snapshot is loaded, so a push that arrives during loading is already
    // handled. The handler holds a QPointer because it may be called after the window has gone,
    // and then refuses the message.
    manager->setMessageHandler(
        *m_engine, [self](QString sender, engine::MethodCall call) -> QCoro::Task<QCborValue> {
            if (!self)
                throw engine::PlatformError(u"window_refused"_s, u"This window is closing."_s);
            return self->handleMessage(std::move(sender), std::move(call));
        });

    *stage = u"loading the workspace snapshot"_s;
    co_await m_controller->initialize();
    if (!self)
        co_return;
    const std::optional<PracticeRecord> client = heldClient();
    if (!client)
        throw ApiException(u"This client is no longer available."_s);

    *stage = u"configuring the native window"_s;
    co_await nativeCall(u"configure"_s, client->title());
    if (!self)
        co_return;

    *stage = u"showing the native window"_s;
    manager->show(m_windowId);
    co_await nativeCall(u"focus"_s);
    if (!self)
        co_return;
    setFocus();

    *stage = u"rendering the client workspace"_s;
    // The main window is told "ready" only after a frame has passed, when the workspace has had a
    // chance to be drawn. The completion is shared because the frame callback may fire after this
    // coroutine has ended.
    auto frame = std::make_shared<Completion>();
    m_engine->afterNextFrame([frame] { frame->complete(); });
    co_await Completion::wait(frame);
    if (!self)
        co_return;
    const QCborMap arguments{{u"clientId"_s, m_clientId}};
    co_await m_controller->request(u"ready"_s, arguments);
    if (!self)
        co_return;
    // The parent is watched from here on, once it has answered "ready"; a failure in an earlier
    // stage leaves no subscription behind.
    watchParent();
    m_state.running = true;
}

void ClientWindowApp::watchParent() {
    auto* manager = m_engine ? m_engine->plugin<plugins::WindowManager>() : nullptr;
    if (!manager)
        return;
    // Closes this window when its parent is no longer listed. The manager is the sender of the
    // signal, so the captured pointer is valid whenever this runs, and dispose() uses the stored
    // connection to end it.
    m_windowsSubscription = connect(manager, &plugins::WindowManager::windowsChanged, this, [this, manager] {
        if (!manager->windowIds().contains(m_parentId))
            nativeCallDetached(u"close"_s);
    });
}

// ---- Messages from the main window ---------------------------------------------------------------

QCoro::Task<QCborValue> ClientWindowApp::handleMessage(QString sender, engine::MethodCall call) {
    // Only the window that opened this one may push, focus or close it.
    if (sender != m_parentId)
        throw engine::PlatformError(u"window_refused"_s,
                                    u"This window answers only the window that opened it."_s);
    QPointer<ClientWindowApp> self(this);
    if (call.method == u"snapshot"_s) {
        m_controller->receiveSnapshot(call.arguments);
        // Every push retitles while the client is held, an older one too.
        if (const auto client = heldClient())
            co_await nativeCall(u"setTitle"_s, client->title());
        co_return QCborValue(QCborValue::Null);
    }
    if (call.method == u"close"_s || call.method == u"focus"_s) {
        // Both actions have the same name on the native side, so the method is passed on as it is.
        // Nothing after the wait touches this object, which a close may have destroyed.
        co_await nativeCall(call.method);
        co_return QCborValue(QCborValue::Null);
    }
    throw engine::NotImplemented(call.method, u"Unknown window action: "_s + call.method);
}

// Asks the main window to take over a client, which may be another than the one shown here: the
// workspace passes its own choice through this method. The record is taken by value because it
// must last through the waits.
QCoro::Task<> ClientWindowApp::returnToMain(PracticeRecord client) {
    // A second request during the first is dropped; render() also disables the button while the
    // flag is set.
    if (m_state.returning)
        co_return;
    QPointer<ClientWindowApp> self(this);
    m_state.returning = true;
    render();
    const QCborMap arguments{{u"clientId"_s, client.id()}};
    Settled<QCborValue> outcome = co_await settle(m_controller->request(u"attach"_s, arguments));
    if (!self)
        co_return;
    // The window closes only when its own client was handed over. For another client it stays
    // open, and a failed close is ignored, so the button becomes usable again below.
    if (!outcome.failed() && client.id() == m_clientId)
        co_await settle(nativeCall(u"close"_s));
    if (!self)
        co_return;
    m_state.returning = false;
    render();
    // Only an ApiException becomes a toast; other errors leave through the task to whoever runs
    // it.
    if (outcome.failed()) {
        try {
            std::rethrow_exception(outcome.error);
        } catch (const ApiException& error) {
            showToast(this, error.message());
        }
    }
}

// ---- Screen ----------------------------------------------------------------------------------------

void ClientWindowApp::render() {
    // The error page comes first: nothing in this class clears startupError, so later snapshots do
    // not replace the message.
    if (m_state.startupError) {
        m_error->setText(*m_state.startupError);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    const std::optional<PracticeRecord> client = heldClient();
    if (!client) {
        // The workspace and its pages go with the client.
        delete m_workspace;
        m_workspace = nullptr;
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    m_title->setText(client->title());
    m_return->setEnabled(!m_state.returning);
    // The workspace is built once and kept across renders, so its pages keep their state when a
    // snapshot arrives. It gets the client as it is now; if the client goes and comes back, a new
    // workspace is built.
    if (!m_workspace) {
        QPointer<ClientWindowApp> self(this);
        m_workspace = new ClientWorkspace(
            m_controller.get(), *client,
            [self](const PracticeRecord& other) {
                if (self)
                    runDetached(self->returnToMain(other));
            },
            true, true);
        m_content->layout()->addWidget(m_workspace);
    }
    m_stack->setCurrentWidget(m_content);
}

} // namespace app
