#pragma once

// A main window with a client window host over a demo practice, and client windows scripted by
// the test, so each can behave well or badly, through the real window manager.

#include <QCborArray>
#include <QElapsedTimer>
#include <QHash>

#include "core/json_text.h"
#include "engine/engine.h"
#include "state/client_window_host.h"
#include "support/practice_fixture.h"
#include "support/test_windows.h"

namespace testing {

using namespace Qt::StringLiterals;
using app::ClientWindowHost;
using app::ClientWindowTimings;
using app::PracticeRecord;

// What a scripted client window does when its app starts.
enum class Start { ready, silent, fail, snapshotThenReady };

struct Received {
    QString method;
    QCborValue arguments;
    qint64 at = 0;
};

class Host {
public:
    // Signed in, the practice service holds one client.
    explicit Host(PracticeFixture::Mode mode = PracticeFixture::Mode::demo)
        : practice(mode)
        , windows([this](engine::Engine& engine, QString&) { return startApp(engine); }) {
        if (mode == PracticeFixture::Mode::signedIn)
            practice.fake.setRouteFallback("GET", u"/api/odata/Client"_s,
                                           FakeAnswer::json(200, R"([{"Oid":7,"CompanyName":"Acme"}])"));
        practice.initialize();
        main = &windows.open();
        ClientWindowTimings timings;
        timings.startup = std::chrono::milliseconds(400);
        timings.closeAnswer = std::chrono::milliseconds(200);
        host = std::make_unique<ClientWindowHost>(
            practice.controller.get(), [this] { return main; },
            [this](const PracticeRecord& client) { attached.append(client.id()); }, timings);
        clock.start();
    }

    plugins::WindowManager& manager() { return windows.manager(); }
    PracticeRecord client(int index) const { return practice.controller->clients().at(index); }
    engine::Engine& windowOf(const QString& clientId) {
        return *manager().engineOf(host->windows().value(clientId));
    }

    // A message from a window, with this host's workspace id unless told another.
    QCoro::Task<QCborValue> send(engine::Engine& from, QString method, QCborMap arguments = {},
                                 std::optional<QString> workspaceId = std::nullopt) {
        QCborMap message;
        message.insert(u"workspaceId"_s, workspaceId.value_or(host->workspaceId()));
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            message.insert(it.key(), it.value());
        return manager().sendMessage(from, main->windowId(), std::move(method), message);
    }

    // Opens the client's window (scripted to report ready) and waits until it is ready.
    engine::Engine& opened(int index) {
        testing::run(host->open(client(index)));
        return windowOf(client(index).id());
    }

    // Simulates a change of the main controller.
    void change() { practice.controller->applyWindowSnapshot(practice.controller->windowSnapshot()); }

    PracticeFixture practice;
    testing::TestWindows windows;
    engine::Engine* main = nullptr;
    std::unique_ptr<ClientWindowHost> host;
    QStringList attached;
    QElapsedTimer clock;
    // By client id; ready unless told otherwise.
    QHash<QString, Start> starts;
    // What the client windows received, by client id.
    QHash<QString, QList<Received>> received;
    // Extra reports a client window sends at start: clientId to report for.
    QHash<QString, QString> alsoReportsFor;
    QCborValue startupSnapshot;

private:
    bool startApp(engine::Engine& engine) {
        QCborValue parsed;
        try {
            parsed = app::json_text::parse(engine.launchArguments());
        } catch (...) {
            return true;
        }
        const QCborMap arguments = parsed.toMap();
        const QString clientId = arguments.value(u"clientId"_s).toString();
        const QString parent = arguments.value(u"parentId"_s).toString();
        const QString workspaceId = arguments.value(u"workspaceId"_s).toString();
        auto* manager = engine.plugin<plugins::WindowManager>();
        manager->setMessageHandler(
            engine,
            [this, clientId, manager, &engine](QString, engine::MethodCall call) -> QCoro::Task<QCborValue> {
                received[clientId].append({call.method, call.arguments, clock.elapsed()});
                if (call.method == u"close"_s)
                    manager->closeWindow(engine.windowId());
                co_return QCborValue(QCborValue::Null);
            });
        const Start start = starts.value(clientId, Start::ready);
        const auto report = [manager, &engine, parent, workspaceId](QString method, QString forClient,
                                                                    QCborMap extra = {}) {
            QCborMap message{{u"workspaceId"_s, workspaceId}, {u"clientId"_s, forClient}};
            for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                message.insert(it.key(), it.value());
            return manager->sendMessage(engine, parent, method, message);
        };
        if (alsoReportsFor.contains(clientId))
            report(u"ready"_s, alsoReportsFor.value(clientId));
        if (start == Start::ready)
            report(u"ready"_s, clientId);
        else if (start == Start::fail)
            report(u"startupFailed"_s, clientId,
                   QCborMap{{u"message"_s, u"This client is no longer available."_s}});
        else if (start == Start::snapshotThenReady) {
            // Sent while the app starts, before the creator's createWindow has answered.
            auto snapshot = manager->sendMessage(engine, parent, u"snapshot"_s,
                                                 QCborMap{{u"workspaceId"_s, workspaceId}});
            [](Host* self, QCoro::Task<QCborValue> snapshot, auto report, QString clientId) -> QCoro::Task<> {
                self->startupSnapshot = co_await std::move(snapshot);
                co_await report(u"ready"_s, clientId);
            }(this, std::move(snapshot), report, clientId);
        }
        return true;
    }
};

} // namespace testing
