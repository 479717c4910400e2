/*
 * Gives controller tests a ready workspace whose requests go to a fake service, with helpers for
 * expected failures and JSON maps.
 */
#pragma once

#include <memory>
#include <optional>

#include <QCborMap>
#include <QSignalSpy>

#include "core/api_client.h"
#include "data/secure_session_store.h"
#include "models/practice/practice_session.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "support/clock_pin.h"
#include "support/fake_service.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"

namespace testing {

// A signed-in (or demo) workspace against the fake practice service.
struct Workspace {
    explicit Workspace(bool demo = false, std::shared_ptr<app::AppServices> services = nullptr);
    ~Workspace();

    static app::PracticeSession session(const QString& user, const QString& token);

    // The service and storage are declared before the sign-in state that is built on them, so they
    // outlive it.
    FakeService fake;
    MemorySecureStorage storage;
    std::unique_ptr<app::AuthController> auth;
    std::unique_ptr<app::PracticeController> controller;
    std::unique_ptr<QSignalSpy> changes;
};

// Runs the task to its end and returns the ApiException it failed with.
template <class T> std::optional<app::ApiException> failureOf(QCoro::Task<T> task) {
    return failure<app::ApiException>(std::move(task));
}

QCborMap parseMap(const QByteArray& json);

} // namespace testing
