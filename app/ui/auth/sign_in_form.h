#pragma once

#include <functional>

#include <QCoro/QCoroTask>

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

#include "state/auth_controller.h"

namespace app {

class InlineNotice;
class ProgressSpinner;

// A field's label; with the optional flag followed by "  (optional)" in a smaller, muted style.
class FieldLabel : public QLabel {
    Q_OBJECT

public:
    explicit FieldLabel(const QString& text, bool optional = false, QWidget* parent = nullptr);
};

// The sign-in form: normal wording on the sign-in screen, add-another-practice wording in the
// add-workspace dialog. Redraws whenever the AuthController changes.
class SignInForm : public QWidget {
    Q_OBJECT

public:
    SignInForm(AuthController* auth, bool addingWorkspace = false, std::function<void()> onSignedIn = {},
               QWidget* parent = nullptr);

    bool addingWorkspace() const { return m_addingWorkspace; }

    // Runs the field checks and, when they pass, signs in (the submit button and Enter in the
    // company field do this).
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> submitTask();
    void render();
    void renderSessions();
    void showHelp();
    bool validate();
    void togglePassword();
    void showPasswordState();

    QPointer<AuthController> m_auth;
    bool m_addingWorkspace;
    std::function<void()> m_onSignedIn;

    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_company = nullptr;
    QToolButton* m_toggle = nullptr;
    QCheckBox* m_keep = nullptr;
    QPushButton* m_submit = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_demo = nullptr;
    InlineNotice* m_notice = nullptr;
    InlineNotice* m_error = nullptr;
    QLabel* m_usernameError = nullptr;
    QLabel* m_passwordError = nullptr;
    QWidget* m_sessionsBox = nullptr;
    QVBoxLayout* m_sessionsLayout = nullptr;
    QList<QPushButton*> m_sessionRows;
    QStringList m_renderedKeys;
    QString m_lastError;
    bool m_obscurePassword = true;
};

} // namespace app
