/*
 * Keeps a list of windows, each pairing an engine with a top-level widget, and carries messages
 * between them. Closing by the user and closing from code both end in remove, which takes the
 * entry off the list, fails its unanswered messages and defers the deletion of engine and widget.
 * Starting an app and delivering a message each wait for a zero-delay timer, so both look the
 * window up again by id when they run. Callers meanwhile await a shared PendingReply.
 */
#include "plugins/window_manager.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "engine/engine.h"
#include "engine/platform_error.h"

using namespace Qt::StringLiterals;

namespace plugins {
namespace {

// A top-level window holding one engine's root view; tells its manager when it is closed.
class DesktopWindow final : public QWidget {
public:
    explicit DesktopWindow(std::function<void()> onClosed);

    // Called when the manager drops the window, so a later close event cannot call back into
    // remove.
    void forget() { m_onClosed = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_onClosed) {
            // Moved to a local first: the callback leads to remove, which calls forget and would
            // otherwise destroy the function object, and the id it captured, while it runs.
            auto onClosed = std::move(m_onClosed);
            m_onClosed = nullptr;
            onClosed();
        }
    }

private:
    std::function<void()> m_onClosed;
};

// Reaches assistive tools as a window named by its title: Qt gives a plain widget the role of a
// client area, so a screen reader would not take it for a window nor speak its title.
QAccessibleInterface* desktopWindowAccessible(const QString&, QObject* object) {
    // Without Q_OBJECT the class reports QWidget's class name, so the cast is what tells these
    // windows apart. Null for other objects leaves them to Qt's other factories.
    auto* window = dynamic_cast<DesktopWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

DesktopWindow::DesktopWindow(std::function<void()> onClosed)
    : m_onClosed(std::move(onClosed)) {
    // The factory table is Qt's own; the entry is added once and never changes.
    static const bool presented = [] {
        QAccessible::installFactory(desktopWindowAccessible);
        return true;
    }();
    Q_UNUSED(presented);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

engine::PlatformError windowGone(const QString& id) {
    return engine::PlatformError(QString::fromLatin1(windowNotFoundCode),
                                 u"The window %1 is gone."_s.arg(id));
}

} // namespace

// The record of one open window. It owns the engine until remove releases it; the widget is only
// watched, and the pointer turns null if it is deleted elsewhere.
struct WindowManager::Window {
    QString id;
    std::unique_ptr<engine::Engine> engine;
    QPointer<DesktopWindow> widget;
    MessageHandler handler;
    // Messages delivered to this window and not answered yet.
    std::vector<std::weak_ptr<engine::PendingReply>> open;
};

WindowManager::WindowManager(QObject* parent)
    : QObject(parent) {}

// Replies of windows still waiting to start are finished first, because their timers use this
// object as context and will not fire once it is destroyed. Objects queued with deleteLater are
// then deleted directly; those already gone read as null, and deleting null does nothing.
WindowManager::~WindowManager() {
    for (const auto& weak : m_starting) {
        if (auto started = weak.lock())
            started->finish(engine::MethodReply::error(QString::fromLatin1(windowNotFoundCode),
                                                       u"The window manager was closed."_s));
    }
    closeAll();
    for (const QPointer<QObject>& closing : m_closing)
        delete closing.data();
}

void WindowManager::setNewWindowHook(NewWindowHook hook) {
    m_hook = std::move(hook);
}

void WindowManager::setEntryPoint(EntryPoint entryPoint) {
    m_entryPoint = std::move(entryPoint);
}

engine::Engine& WindowManager::addWindow(const QString& launchArguments) {
    auto window = std::make_unique<Window>();
    // Ids count up from "0" and are not reused, so an id kept after its window closed cannot match
    // a newer window.
    window->id = QString::number(m_nextId++);
    window->engine = std::make_unique<engine::Engine>(window->id, launchArguments);
    const QString id = window->id;
    window->widget = new DesktopWindow([this, id] { remove(id); });
    window->widget->layout()->addWidget(window->engine->rootView());
    engine::Engine& engine = *window->engine;
    m_windows.push_back(std::move(window));
    Q_EMIT windowsChanged();
    return engine;
}

bool WindowManager::startWindow(engine::Engine& engine, QString* failure) {
    if (m_hook)
        m_hook(engine);
    QString why;
    // Without an entry point the start counts as a success. A std::exception thrown by the entry
    // point becomes the same result as a plain refusal: false and a text.
    bool started = true;
    if (m_entryPoint) {
        try {
            started = m_entryPoint(engine, why);
        } catch (const std::exception& error) {
            started = false;
            why = QString::fromUtf8(error.what());
        }
    }
    if (!started && failure)
        *failure = why;
    return started;
}

QWidget* WindowManager::topLevelWidget(const QString& id) const {
    Window* window = find(id);
    return window ? window->widget.data() : nullptr;
}

engine::Engine* WindowManager::engineOf(const QString& id) const {
    Window* window = find(id);
    return window ? window->engine.get() : nullptr;
}

WindowHandle WindowManager::currentWindow(const engine::Engine& engine) const {
    if (!find(engine))
        throw windowGone(engine.windowId());
    return WindowHandle{engine.windowId(), engine.launchArguments()};
}

QCoro::Task<QString> WindowManager::createWindow(QString launchArguments,
                                                 std::function<void(const QString& id)> onCreated) {
    engine::Engine& engine = addWindow(launchArguments);
    // Kept by value: the engine may be gone by the time the coroutine resumes, and the id is all
    // it needs then.
    const QString id = engine.windowId();
    if (onCreated)
        onCreated(id);
    // The new window's app starts on a later turn, never inside the caller's code.
    auto started = std::make_shared<engine::PendingReply>();
    // Expired entries are dropped at each creation, so the list does not grow with every window
    // ever made.
    m_starting.erase(
        std::remove_if(m_starting.begin(), m_starting.end(), [](const auto& p) { return p.expired(); }),
        m_starting.end());
    m_starting.push_back(started);
    QTimer::singleShot(0, this, [this, id, started] {
        engine::Engine* created = engineOf(id);
        if (!created) {
            started->finish(engine::MethodReply::error(QString::fromLatin1(windowNotFoundCode),
                                                       u"The window %1 is gone."_s.arg(id)));
            return;
        }
        QString failure;
        if (startWindow(*created, &failure)) {
            started->finish(engine::MethodReply::success(QCborValue(QCborValue::Null)));
        } else {
            // Closed before the reply is finished, so a caller resumed by the failure no longer
            // finds the window.
            closeWindow(id);
            started->finish(engine::MethodReply::error(QString::fromLatin1(windowStartFailedCode), failure));
        }
    });
    co_await engine::PendingReply::result(started);
    co_return id;
}

void WindowManager::show(const QString& id) {
    Window* window = find(id);
    if (!window)
        throw windowGone(id);
    window->widget->show();
}

QStringList WindowManager::windowIds() const {
    QStringList ids;
    for (const auto& window : m_windows)
        ids.append(window->id);
    return ids;
}

bool WindowManager::hasWindow(const QString& id) const {
    return find(id) != nullptr;
}

bool WindowManager::closeWindow(const QString& id) {
    Window* window = find(id);
    if (!window)
        return false;
    // An accepted close event already reaches remove through the callback, which frees the record,
    // so window must not be used after this line. The remove below then finds nothing and returns.
    if (window->widget)
        window->widget->close();
    // A widget that refused to close is still closed for the app.
    remove(id);
    return true;
}

void WindowManager::closeAll() {
    // Works on a copy of the ids, since each close changes m_windows. Windows "0", "1" and "2"
    // close in the order "2", "1", "0".
    const QStringList ids = windowIds();
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        closeWindow(*it);
}

void WindowManager::setMessageHandler(const engine::Engine& engine, MessageHandler handler) {
    Window* window = find(engine);
    if (!window)
        throw windowGone(engine.windowId());
    window->handler = std::move(handler);
}

QCoro::Task<QCborValue> WindowManager::sendMessage(const engine::Engine& from, QString windowId,
                                                   QString method, QCborValue arguments) {
    // The sender is the window that holds the sending engine, never what the message says.
    const Window* sending = find(from);
    // An engine without a window passes an empty sender on instead of throwing here, so that send,
    // being a coroutine, reports the failure through its task.
    return send(sending ? sending->id : QString(), from.windowId(), std::move(windowId), std::move(method),
                std::move(arguments));
}

QCoro::Task<QCborValue> WindowManager::send(QString sender, QString senderEngine, QString windowId,
                                            QString method, QCborValue arguments) {
    if (sender.isEmpty())
        throw windowGone(senderEngine);
    engine::MethodCall call =
        engine::StandardCodec::encodeMethodCall(std::move(method), std::move(arguments));
    Window* window = find(windowId);
    if (!window)
        throw windowGone(windowId);
    auto pending = std::make_shared<engine::PendingReply>();
    auto& open = window->open;
    open.erase(std::remove_if(open.begin(), open.end(), [](const auto& p) { return p.expired(); }),
               open.end());
    open.push_back(pending);
    // The open list and the timer both hold the reply weakly, so neither keeps it alive. If it has
    // expired when the timer fires, the message is dropped and no handler runs.
    QTimer::singleShot(0, this, [this, windowId, sender, call, weak = std::weak_ptr(pending)] {
        if (auto alive = weak.lock())
            deliver(windowId, sender, call, alive);
    });
    co_return co_await engine::PendingReply::result(std::move(pending));
}

void WindowManager::deliver(const QString& id, const QString& sender, const engine::MethodCall& call,
                            const std::shared_ptr<engine::PendingReply>& pending) {
    // The receiver may have closed since send. Its handler is also read only now, so one set or
    // removed in between counts.
    Window* window = find(id);
    if (!window) {
        pending->finish(engine::MethodReply::error(QString::fromLatin1(windowNotFoundCode),
                                                   u"The window %1 is gone."_s.arg(id)));
        return;
    }
    if (!window->handler) {
        pending->finish(engine::MethodReply::notImplemented());
        return;
    }
    // The lambda holds a copy of the handler, so replacing or removing it during the call does not
    // destroy the function in use.
    engine::PendingReply::answer(
        [handler = window->handler, sender](engine::MethodCall stamped) {
            return handler(sender, std::move(stamped));
        },
        call, pending);
}

WindowManager::Window* WindowManager::find(const QString& id) const {
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const auto& window) { return window->id == id; });
    return it == m_windows.end() ? nullptr : it->get();
}

// Compares addresses, not ids, so an engine that remove has released matches no window even before
// it is deleted.
WindowManager::Window* WindowManager::find(const engine::Engine& engine) const {
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const auto& window) { return window->engine.get() == &engine; });
    return it == m_windows.end() ? nullptr : it->get();
}

void WindowManager::remove(const QString& id) {
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const auto& window) { return window->id == id; });
    if (it == m_windows.end())
        return;
    // Taken off the list before anything else, so code run by a finished reply or a signal already
    // sees the window as gone.
    std::unique_ptr<Window> window = std::move(*it);
    m_windows.erase(it);
    for (const auto& weak : window->open) {
        if (auto pending = weak.lock())
            pending->finish(engine::MethodReply::error(QString::fromLatin1(windowNotFoundCode),
                                                       u"The window %1 is gone."_s.arg(id)));
    }
    // The window's own code may be running on the stack: its engine and widgets go on a later turn.
    if (window->widget) {
        window->widget->forget();
        window->widget->hide();
    }
    m_closing.erase(std::remove_if(m_closing.begin(), m_closing.end(),
                                   [](const QPointer<QObject>& p) { return p.isNull(); }),
                    m_closing.end());
    // Released from the unique_ptr, or the engine would be destroyed with the record at the end of
    // this call. m_closing remembers it in case the manager is destroyed before the event loop
    // gets to the deferred deletion.
    engine::Engine* engine = window->engine.release();
    m_closing.emplace_back(engine);
    engine->deleteLater();
    if (window->widget) {
        m_closing.emplace_back(window->widget.data());
        window->widget->deleteLater();
    }
    Q_EMIT windowClosed(id);
    Q_EMIT windowsChanged();
}

} // namespace plugins
