#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include <QCborValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "engine/messenger.h"
#include "plugins/plugins_export.h"

class QWidget;

namespace engine {
class Engine;
}

namespace plugins {

// A window as the app sees it: its id and the launch-argument text it was created with.
struct WindowHandle {
    QString id;
    QString launchArguments;
};

// The process's desktop windows, one engine each. Every window is a top-level widget holding its
// engine's root view. Windows share no objects: a message's arguments and answer pass the
// standard codec's check and travel by value, delivered on a later turn of the event loop.
class PLUGINS_EXPORT WindowManager : public QObject {
    Q_OBJECT

public:
    // Called with every new window's engine before the app starts on it (plug-in registration).
    using NewWindowHook = std::function<void(engine::Engine& engine)>;
    // Starts the app on an engine; false with a failure text when start-up failed.
    using EntryPoint = std::function<bool(engine::Engine& engine, QString& failure)>;
    // Answers one window message. The sender is the id of the window whose engine sent it, set by
    // the manager: nothing in the message's arguments can claim another sender.
    using MessageHandler = std::function<QCoro::Task<QCborValue>(QString sender, engine::MethodCall call)>;

    explicit WindowManager(QObject* parent = nullptr);
    // Closes every window.
    ~WindowManager() override;

    // Host side.
    void setNewWindowHook(NewWindowHook hook);
    void setEntryPoint(EntryPoint entryPoint);
    // Builds a hidden window and its engine without starting the app on it.
    engine::Engine& addWindow(const QString& launchArguments);
    // Runs the hook and then the entry point on a window's engine. On failure the window stays
    // (the caller decides) and the text says why.
    bool startWindow(engine::Engine& engine, QString* failure = nullptr);
    QWidget* topLevelWidget(const QString& id) const;
    engine::Engine* engineOf(const QString& id) const;

    // App side.
    // The window that holds the engine; PlatformError "window_not_found" for an engine of none.
    WindowHandle currentWindow(const engine::Engine& engine) const;
    // Creates a hidden window with the launch-argument text, runs the hook and the app on it on a
    // later turn, and answers its id. onCreated gets the id at once, before the new app runs, so
    // the creator knows the window before any message of it arrives. When the app fails to start,
    // the window is closed and this fails with PlatformError "window_start_failed".
    QCoro::Task<QString> createWindow(QString launchArguments,
                                      std::function<void(const QString& id)> onCreated = {});
    // PlatformError "window_not_found" when the window is gone.
    void show(const QString& id);
    // Ids of the open windows, oldest first.
    QStringList windowIds() const;
    bool hasWindow(const QString& id) const;
    // Closes a window; its engine and widgets go on a later turn. False when it was gone.
    bool closeWindow(const QString& id);
    void closeAll();

    // The one message handler of the engine's window; an empty handler removes it.
    void setMessageHandler(const engine::Engine& engine, MessageHandler handler);
    // Delivers a message from the window of the sending engine to a window and awaits the answer.
    // PlatformError "window_not_found" when either window is gone (the receiver also when it goes
    // before it answers), NotImplemented when it has no handler, the handler's failure as
    // PlatformError.
    QCoro::Task<QCborValue> sendMessage(const engine::Engine& from, QString windowId, QString method,
                                        QCborValue arguments = QCborValue(QCborValue::Null));

Q_SIGNALS:
    // The set of windows changed (one was added or closed).
    void windowsChanged();
    void windowClosed(const QString& id);

private:
    struct Window;

    Window* find(const QString& id) const;
    Window* find(const engine::Engine& engine) const;
    void remove(const QString& id);
    QCoro::Task<QCborValue> send(QString sender, QString senderEngine, QString windowId, QString method,
                                 QCborValue arguments);
    void deliver(const QString& id, const QString& sender, const engine::MethodCall& call,
                 const std::shared_ptr<engine::PendingReply>& pending);

    NewWindowHook m_hook;
    EntryPoint m_entryPoint;
    std::vector<std::unique_ptr<Window>> m_windows;
    std::vector<QPointer<QObject>> m_closing;
    // Windows created for the app and not started yet.
    std::vector<std::weak_ptr<engine::PendingReply>> m_starting;
    qint64 m_nextId = 0;
};

// The error codes of the window manager.
inline constexpr auto windowNotFoundCode = "window_not_found";
inline constexpr auto windowStartFailedCode = "window_start_failed";

} // namespace plugins
