#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QCborValue>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "engine/standard_codec.h"
#include "models/practice/practice_record.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace engine {
class Engine;
}

namespace app {

class AuthController;
struct AppServices;
class ClientWorkspace;
class Completion;
class ElidedLabel;
class ProgressSpinner;
class RemotePracticeController;

struct ClientWindowAppState {
    std::optional<QString> startupError;
    bool returning = false;
    // Start-up went through "ready" and the window watches for its parent's end.
    bool running = false;
};

// The root of a client window: its own sign-in state (always demo) and a controller fed by the main
// window's snapshots, the five stages of start-up with their report to the main window, a header
// over the client's workspace, the answers to the main window's messages, and the hand-back.
class ClientWindowApp : public QWidget {
    Q_OBJECT

public:
    // The arguments are the decoded launch arguments: "parentId", "workspaceId", "clientId".
    // The caller shows the app in the engine's root view; start-up begins on construction.
    // The services are the engine's own (gate checks, clock, factories).
    ClientWindowApp(engine::Engine* engine, QCborMap arguments, std::shared_ptr<AppServices> services,
                    QWidget* parent = nullptr);
    ~ClientWindowApp() override;

    const ClientWindowAppState& state() const { return m_state; }
    const QString& clientId() const { return m_clientId; }
    const QString& parentId() const { return m_parentId; }
    RemotePracticeController* controller() const { return m_controller.get(); }
    ClientWorkspace* workspace() const { return m_workspace; }
    QPushButton* returnButton() const { return m_return; }
    // Completes when start-up has ended, however it ended.
    QCoro::Task<> started();

    QCoro::Task<QCborValue> handleMessage(QString sender, engine::MethodCall call);
    QCoro::Task<> returnToMain(PracticeRecord client);
    void dispose();

    static QString title();
    static QString stageFailure(const QString& stage);

private:
    QCoro::Task<> initialize();
    QCoro::Task<> runStages(std::shared_ptr<QString> stage);
    QCoro::Task<> nativeCall(QString method, QCborValue argument = QCborValue(QCborValue::Null));
    void nativeCallDetached(QString method, QCborValue argument = QCborValue(QCborValue::Null));
    void watchParent();
    std::optional<PracticeRecord> heldClient() const;
    void render();

    QPointer<engine::Engine> m_engine;
    QString m_windowId;
    QString m_parentId;
    QString m_clientId;
    std::unique_ptr<AuthController> m_auth;
    std::unique_ptr<RemotePracticeController> m_controller;
    ClientWindowAppState m_state;
    // The last look for the held client: a push finds it once, for its render and the title.
    struct ClientLook {
        QList<PracticeRecord> list;
        std::optional<PracticeRecord> client;
    };
    mutable std::optional<ClientLook> m_clientLook;
    QMetaObject::Connection m_windowsSubscription;
    std::shared_ptr<Completion> m_started;
    bool m_disposed = false;

    QStackedLayout* m_stack;
    QLabel* m_error;
    ProgressSpinner* m_spinner;
    QWidget* m_progress;
    QWidget* m_content;
    ElidedLabel* m_title;
    QPushButton* m_return;
    QToolButton* m_maximize;
    ClientWorkspace* m_workspace = nullptr;
};

} // namespace app
