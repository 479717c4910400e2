/*
 * Shows a modal form for a mailbox's SMTP and IMAP settings, fills it from the email repository
 * and writes it back. load() and save() are coroutines that set the flags m_loading, m_saving,
 * m_loaded and m_error, and render() turns those flags into what is visible, enabled and
 * captioned. The fields stay locked until one load has succeeded, so a save never starts from
 * defaults the user has not seen replaced. A failed request leaves the dialog open with a notice,
 * while a successful save accepts it, which is what showMailSettings() reports as true.
 */
#include "ui/workspace/email/mail_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "data/email/email_repository.h"
#include "models/email/email.h"
#include "models/practice/practice_record.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/toggle_switch.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int contentWidth = 480;
constexpr int cardPadding = 24;

DialogFrame::Options settingsOptions() {
    DialogFrame::Options options;
    // The padding is added on both sides, so the widest frame is 480 + 2 * 24 = 528 pixels and the
    // content keeps its 480.
    options.maximumSize = QSize(contentWidth + 2 * cardPadding, 860);
    options.closeButton = false;
    return options;
}

QString passwordCaption(bool hasPassword) {
    return hasPassword ? u"New password (leave blank to keep current)"_s : u"Password or app password"_s;
}

// A whole number from 1 to 65535, blanks around it allowed.
std::optional<int> portOf(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // The range test is needed besides ok: " 587 " gives 587, but "70000" parses as an int and is
    // refused only here. Empty text fails through ok.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// A field with the standard check: required ("Enter " + label + "."), and for a port a valid one.
TextField* field(QWidget* parent, const QString& label,
                 TextField::Keyboard keyboard = TextField::Keyboard::text, bool port = false) {
    auto* made = new TextField(label, TextField::Options{.keyboard = keyboard}, parent);
    // The label is captured by value because the check runs long after this function's reference
    // parameter has gone. The emptiness test comes first, so a blank port asks for a port instead
    // of calling it invalid.
    made->setCheck([made, label, port]() -> std::optional<QString> {
        if (made->trimmedText().isEmpty())
            return u"Enter "_s + label + u'.';
        if (port && !portOf(made->text()))
            return u"Enter a valid port."_s;
        return std::nullopt;
    });
    return made;
}

QString portText(const QCborValue& value, const QString& fallback) {
    // QCborMap::value() yields undefined for a missing key, so an absent port and an explicit null
    // both take the fallback.
    return value.isNull() || value.isUndefined() ? fallback : jsonValueText(value);
}

} // namespace

MailSettings::MailSettings(QWidget* context, PracticeController* controller)
    : DialogFrame(context, settingsOptions())
    , m_controller(controller) {
    setObjectName(u"mail-settings"_s);
    setTitle(u"Email settings"_s);

    m_progress = new QProgressBar(this);
    // Equal minimum and maximum put QProgressBar in its busy mode, since a request has no
    // measurable progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setAccessibleName(u"Loading"_s);
    m_progress->setStyleSheet(u"QProgressBar { border: none; background: #EEF0E9; }"
                              u" QProgressBar::chunk { background: #526534; }"_s);
    body()->addWidget(m_progress);

    m_retry = textButton(u"Retry"_s, this);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_notice = new InlineNotice({}, true, m_retry, this);
    m_notice->hide();
    body()->addWidget(m_notice);

    auto* help =
        new QLabel(u"Use your mailbox credentials or an app password. These settings are shared with "
                   u"your ZRL email manager."_s,
                   this);
    help->setWordWrap(true);
    help->setFont(practiceFont(12));
    help->setStyleSheet(u"color: #858B80;"_s);
    body()->addWidget(help);

    m_address = field(this, u"Email address"_s, TextField::Keyboard::email);
    body()->addWidget(m_address);

    m_password = new TextField(passwordCaption(false), this);
    QLineEdit* secret = m_password->lineEdit();
    secret->setEchoMode(QLineEdit::Password);
    secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    // The lambda reads m_hasPassword when the check runs, so the answer from load() counts. The
    // text is not trimmed, because blanks can be part of a password.
    m_password->setCheck([this]() -> std::optional<QString> {
        if (!m_hasPassword && m_password->text().isEmpty())
            return u"Enter your mailbox password."_s;
        return std::nullopt;
    });
    body()->addWidget(m_password);

    m_smtpServer = field(this, u"SMTP server"_s);
    m_smtpPort = field(this, u"SMTP port"_s, TextField::Keyboard::number, true);
    m_smtpPort->setText(u"587"_s);
    body()->addWidget(m_smtpServer);
    body()->addWidget(m_smtpPort);
    m_ssl = new ToggleSwitch(u"SMTP SSL"_s, u"Usually port 465. Port 587 uses STARTTLS."_s, this);
    body()->addWidget(m_ssl);
    m_imapServer = field(this, u"IMAP server"_s);
    m_imapPort = field(this, u"IMAP SSL port"_s, TextField::Keyboard::number, true);
    m_imapPort->setText(u"993"_s);
    body()->addWidget(m_imapServer);
    body()->addWidget(m_imapPort);
    body()->addStretch(1);

    m_cancel = addFooterCancel();
    m_save = addFooterButton(u"Save settings"_s, u"mail-settings-save"_s, [this] { runDetached(save()); });

    // render() touches the footer buttons as well as the fields, so it has to come after all of
    // them are created.
    render();
    runDetached(load());
}

// Covers deletion without done(). The child widgets still exist here, because QWidget's destructor
// deletes them later.
MailSettings::~MailSettings() {
    dispose();
}

QString MailSettings::fallbackMessage() {
    return u"Unable to complete this email request. Please try again."_s;
}

void MailSettings::dispose() {
    // setText also drops the undo history, which would hold what was typed.
    m_password->lineEdit()->setText(QString());
}

// Clears the password as soon as the dialog finishes, as the object itself lives on until it is
// deleted.
void MailSettings::done(int result) {
    dispose();
    DialogFrame::done(result);
}

QCoro::Task<> MailSettings::load() {
    // The dialog or the controller can be destroyed while the request is pending. Both guards live
    // in the coroutine frame, so they can still be read then, unlike members.
    QPointer<MailSettings> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_loading = true;
    m_error.reset();
    render();
    std::optional<QString> failure;
    QCborMap answer;
    try {
        // Thrown inside the try so that a closed controller takes the same path to the notice as a
        // failed request.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        answer = co_await controller->email().settings();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = fallbackMessage();
    }
    // No member may be touched after the await until this test has passed, on success or failure.
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
    } else {
        m_address->setText(jsonValueText(answer.value(u"address"_s)));
        m_smtpServer->setText(jsonValueText(answer.value(u"smtpServer"_s)));
        m_imapServer->setText(jsonValueText(answer.value(u"imapServer"_s)));
        m_smtpPort->setText(portText(answer.value(u"smtpPort"_s), u"587"_s));
        m_imapPort->setText(portText(answer.value(u"imapPort"_s), u"993"_s));
        m_loaded = true;
        // Anything but a CBOR true, a missing key included, counts as false. render() below then
        // picks the password caption from this flag.
        m_hasPassword = answer.value(u"hasPassword"_s).isTrue();
        m_ssl->setOn(answer.value(u"smtpSsl"_s).isTrue());
    }
    m_loading = false;
    render();
}

QCoro::Task<> MailSettings::save() {
    // Stops a second request from starting while one is still running.
    if (m_loading || m_saving)
        co_return;
    if (!validateForm({m_address, m_password, m_smtpServer, m_smtpPort, m_imapServer, m_imapPort}))
        co_return;
    QPointer<MailSettings> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_saving = true;
    m_error.reset();
    setBusy(true);
    render();

    // The copy outlives the await for the comparison with the error text below. That comparison
    // skips an empty password, since every string contains the empty one and each error would be
    // replaced.
    const QString password = m_password->text();
    QCborMap settings;
    settings.insert(u"address"_s, m_address->trimmedText());
    // A blank field leaves the key out instead of sending an empty password, in line with the
    // "leave blank to keep current" caption.
    if (!password.isEmpty())
        settings.insert(u"password"_s, password);
    settings.insert(u"smtpServer"_s, m_smtpServer->trimmedText());
    // Dereferencing is valid because validateForm() ran portOf() on the same text, and nothing
    // suspends in between.
    settings.insert(u"smtpPort"_s, *portOf(m_smtpPort->text()));
    settings.insert(u"smtpSsl"_s, m_ssl->isChecked());
    settings.insert(u"imapServer"_s, m_imapServer->trimmedText());
    settings.insert(u"imapPort"_s, *portOf(m_imapPort->text()));

    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->email().saveSettings(settings);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = fallbackMessage();
    }
    if (!self)
        co_return;
    m_saving = false;
    setBusy(false);
    if (!failure) {
        accept();
        co_return;
    }
    // A service that repeats what it was sent must not put the password on screen.
    if (!password.isEmpty() && failure->contains(password))
        failure = fallbackMessage();
    m_error = failure;
    render();
}

void MailSettings::render() {
    m_progress->setVisible(m_loading || m_saving);
    m_notice->setVisible(m_error.has_value());
    // render() runs on each state change, so an unchanged message is not announced again.
    if (m_error && m_notice->message() != *m_error) {
        m_notice->setMessage(*m_error);
        m_notice->announce();
    }
    // "Retry" only until the settings were read once; a failed save carries no button.
    m_retry->setVisible(!m_loaded);
    m_retry->setEnabled(!m_loading);
    m_password->captionLabel()->setText(passwordCaption(m_hasPassword));
    m_password->lineEdit()->setAccessibleName(passwordCaption(m_hasPassword));
    const bool editable = m_loaded && !m_saving;
    for (TextField* text : {m_address, m_password, m_smtpServer, m_smtpPort, m_imapServer, m_imapPort})
        text->setEditable(editable);
    m_ssl->setEnabled(editable);
    m_cancel->setEnabled(!m_saving);
    m_save->setText(m_saving ? u"Saving…"_s : u"Save settings"_s);
    // Stays disabled after a failed load, because m_loaded is set only on success.
    m_save->setEnabled(m_loaded && !m_loading && !m_saving);
}

// Returns true only after a successful save. An empty result compares unequal to Accepted, so it
// gives false like a cancel.
QCoro::Task<bool> showMailSettings(QWidget* context, PracticeController* controller) {
    // The guard becomes null if the dialog is destroyed during the await, for example along with
    // its parent, and deleteLater() is then skipped.
    QPointer<MailSettings> dialog = new MailSettings(context, controller);
    const std::optional<int> result = co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace app
