/*
 * Holds the window host's state apart from its QObject, so that coroutines, the timer and the
 * message handler can work on it without touching the host. Set-up fills in the window manager
 * fields and completes ready. Opening a client then adds an Opening, a Startup and a window entry,
 * each keyed by client id; the first two are removed when the attempt ends.
 */
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/completion.h"
#include "state/client_window_host.h"

namespace plugins {
class WindowManager;
}

namespace app {

// What the host's coroutines share: each holds the core, so none touches a deleted host.
struct ClientWindowHost::Core {
    struct Startup {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        // The reported failure; none for "ready".
        std::optional<QString> failure;
    };
    struct Opening {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        // Null on success; stored before done completes.
        std::exception_ptr error;
    };

    Core();
    ~Core();

    QPointer<PracticeController> controller;
    std::function<engine::Engine*()> resolveEngine;
    std::function<void(const PracticeRecord&)> attach;
    ClientWindowTimings timings;
    QString workspaceId;

    QPointer<engine::Engine> engine;
    QPointer<plugins::WindowManager> manager;
    QString mainWindow;
    std::shared_ptr<Completion> ready = std::make_shared<Completion>();
    // Meaningful only once ready has completed, which happens after a failed set-up too.
    std::exception_ptr initError;

    // Client id to window id, entered on creation and thus before the window has reported ready.
    QHash<QString, QString> windows;
    QHash<QString, std::shared_ptr<Opening>> opening;
    QHash<QString, std::shared_ptr<Startup>> startups;
    std::unique_ptr<QTimer> syncTimer;
    QMetaObject::Connection controllerLink;
    QMetaObject::Connection windowsLink;
    bool disposed = false;
    int revision = 0;

    void removeClosedWindows();
    void scheduleSync();
    QCborMap snapshot();
    // Whether the sender is a window this host opened.
    bool opened(const QString& sender) const {
        // The map is keyed by client, so a window id has to be searched for among the values.
        for (const QString& id : windows) {
            if (id == sender)
                return true;
        }
        return false;
    }

    // These are static and take the core by value because a member coroutine would keep only a
    // bare this across its waits.
    static QCoro::Task<QCborValue> send(std::shared_ptr<Core> core, QString windowId, QString method,
                                        QCborValue arguments = QCborValue(QCborValue::Null));
    static QCoro::Task<> push(std::shared_ptr<Core> core);
    // True when the window answered in time.
    static QCoro::Task<bool> closeQuietly(std::shared_ptr<Core> core, QString windowId);
    static QCoro::Task<> runOpen(std::shared_ptr<Core> core, PracticeRecord client);
    static QCoro::Task<> open(std::shared_ptr<Core> core, PracticeRecord client);
    static QCoro::Task<bool> focusIfOpen(std::shared_ptr<Core> core, QString clientId);
    static void dispose(const std::shared_ptr<Core>& core);
    static QCoro::Task<QCborValue> handle(std::shared_ptr<Core> core, QString sender,
                                          engine::MethodCall call);
};

} // namespace app
