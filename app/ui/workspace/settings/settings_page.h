#pragma once

#include <QPointer>
#include <QWidget>

namespace app {

class AuthController;
class PracticeController;

// The Settings page: the account, the connected practice, the saved workspaces and shortcuts.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(PracticeController* controller, AuthController* auth, QWidget* parent = nullptr);

private:
    QPointer<PracticeController> m_controller;
    QPointer<AuthController> m_auth;
};

} // namespace app
