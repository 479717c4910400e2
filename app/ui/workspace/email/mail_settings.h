#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include "ui/components/dialog_frame.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class InlineNotice;
class PracticeController;
class TextField;
class ToggleSwitch;

// "Email settings": the account with which the practice service reaches the mailbox. Loads the
// settings on opening; the fields stay off until a first load succeeds; checks run on Save only.
// The password is write-only: never filled from the service, never shown, sent only when typed,
// and cleared when the dialog goes.
class MailSettings : public DialogFrame {
    Q_OBJECT

public:
    MailSettings(QWidget* context, PracticeController* controller);
    ~MailSettings() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool loaded() const { return m_loaded; }
    bool hasPassword() const { return m_hasPassword; }
    const std::optional<QString>& error() const { return m_error; }

    TextField* addressField() const { return m_address; }
    TextField* passwordField() const { return m_password; }
    TextField* smtpServerField() const { return m_smtpServer; }
    TextField* smtpPortField() const { return m_smtpPort; }
    TextField* imapServerField() const { return m_imapServer; }
    TextField* imapPortField() const { return m_imapPort; }
    ToggleSwitch* sslSwitch() const { return m_ssl; }
    InlineNotice* errorNotice() const { return m_notice; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    QCoro::Task<> load();
    QCoro::Task<> save();

    void done(int result) override;

    static QString fallbackMessage();

private:
    void render();
    // Releases what was typed into the password field, its undo history included.
    void dispose();

    QPointer<PracticeController> m_controller;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;
    bool m_hasPassword = false;
    std::optional<QString> m_error;

    QProgressBar* m_progress;
    InlineNotice* m_notice;
    QPushButton* m_retry;
    TextField* m_address;
    TextField* m_password;
    TextField* m_smtpServer;
    TextField* m_smtpPort;
    ToggleSwitch* m_ssl;
    TextField* m_imapServer;
    TextField* m_imapPort;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// Opens "Email settings" over the context's window (window-modal; a click outside does not close
// it). True after a successful save, false when the user left with "Cancel".
QCoro::Task<bool> showMailSettings(QWidget* context, PracticeController* controller);

} // namespace app
