#pragma once

#include <QCoro/QCoroTask>

#include <QDialog>

namespace app {

class AuthController;
class SignInForm;

// The add-another-practice dialog: the sign-in form in its dialog wording.
class AddWorkspaceDialog : public QDialog {
    Q_OBJECT

public:
    AddWorkspaceDialog(AuthController* auth, QWidget* parent);

    SignInForm* form() const { return m_form; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SignInForm* m_form;
};

// Clears the sign-in error, opens the dialog over the context's window and completes when it closes.
QCoro::Task<> showAddWorkspace(QWidget* context, AuthController* auth);

} // namespace app
