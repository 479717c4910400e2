#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QObject>
#include <QString>

#include "engine/standard_codec.h"
#include "models/practice/practice_record.h"
#include "state/app_services.h"

namespace engine {
class Engine;
}

namespace app {

class PracticeController;

// The main window's side of client windows for one shell: opens a client's window (one per
// client), pushes numbered snapshots of the controller to its windows after each burst of changes,
// answers their messages against the controller, and closes them when it is disposed.
// A window is trusted only as the sender the window manager stamps on its messages: the host
// answers only the windows it opened, and a start-up report only from the client's own window.
class ClientWindowHost : public QObject {
    Q_OBJECT

public:
    // The engine resolver is asked once, on the turn after construction (the shell is placed in
    // its window by then). attach opens and selects the client's tab.
    ClientWindowHost(PracticeController* controller, std::function<engine::Engine*()> mainEngine,
                     std::function<void(const PracticeRecord&)> attach, ClientWindowTimings timings = {},
                     QObject* parent = nullptr);
    ~ClientWindowHost() override;

    // 128 random bits as 32 lower-case hex digits: names this shell instance in launch arguments
    // and messages.
    const QString& workspaceId() const;
    // Client id to window id, of the windows this host opened and still counts as open.
    const QHash<QString, QString>& windows() const;
    int revision() const;
    bool isDisposed() const;

    // Completes once the client's window has reported ready, or an open window was focused.
    // Fails with an ApiException worded for the user, or the window manager's error.
    QCoro::Task<> open(PracticeRecord client);
    // True after asking the client's open window to focus; false when it has none.
    QCoro::Task<bool> focusIfOpen(QString clientId);
    // Ends the host: pending start-ups fail as closed, every window is asked to close, and every
    // later message is refused.
    void dispose();

    // The controller's snapshot with the next revision.
    QCborMap snapshot();
    // The main window's handler of window messages, as installed.
    QCoro::Task<QCborValue> handle(QString sender, engine::MethodCall call);

    // The launch-argument text of a client window.
    static QString launchArguments(const QString& parentId, const QString& workspaceId,
                                   const QString& clientId);
    static QString timeoutMessage();
    static QString unavailableMessage();
    static QString noLongerAvailableMessage();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace app
