/*
 * Asks for a client's API key and passes it to the controller to be saved. Input handlers change
 * m_state and call render, which brings the widgets in line with it. A save runs as a coroutine:
 * it checks the text, marks the state as saving, waits for the controller, then either closes the
 * dialog or shows the failure and leaves the text for another try. While saving is set, done
 * refuses to close, so each path that closes after a save clears the flag first.
 */
#include "ui/workspace/accounting/api_key_dialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Shared by the constructor and render, which puts the text back after a save.
const QString saveLabel = u"Save API key"_s;
const QString blankKey = u"Enter a Quorvane API key."_s;

DialogFrame::Options frameOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(440, 860);
    // "Cancel" closes; a click outside never does.
    options.closeButton = false;
    return options;
}

} // namespace

// Builds the widgets once, and render at the end gives them their first state. Each event filter
// is installed only after the child it positions exists, because the filter moves that child
// without a null check.
ApiKeyDialog::ApiKeyDialog(PracticeController* controller, PracticeRecord client, bool replaceExisting,
                           QWidget* context)
    : DialogFrame(context, frameOptions())
    , m_controller(controller)
    , m_client(std::move(client)) {
    setObjectName(u"api-key-dialog"_s);
    const QString name = m_client.title();
    setTitle(replaceExisting ? u"Change Quorvane API key"_s : u"Enter Quorvane API key"_s);
    setSubtitle(replaceExisting ? u"Paste the new Quorvane API key for "_s + name +
                                      u". Saving replaces this client’s current key."_s
                                : u"Paste the API key from the Quorvane account for "_s + name + u"."_s);

    m_error = new InlineNotice({}, true, nullptr, this);
    m_error->setObjectName(u"api-key-error"_s);
    m_error->hide();
    body()->addWidget(m_error);

    m_key = new TextField(u"Quorvane API key"_s, this);
    m_key->setObjectName(u"api-key-field"_s);
    QLineEdit* field = m_key->lineEdit();
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    field->setCompleter(nullptr);
    connect(field, &QLineEdit::returnPressed, this, &ApiKeyDialog::save);
    // The reveal button sits over the field's end as the field's sibling, so each is enabled on
    // its own.
    m_reveal = new QToolButton(m_key);
    m_reveal->setObjectName(u"api-key-reveal"_s);
    m_reveal->setIconSize(QSize(18, 18));
    m_reveal->setFixedSize(32, 32);
    m_reveal->setCursor(Qt::PointingHandCursor);
    m_reveal->setFocusPolicy(Qt::TabFocus);
    // Keeps typed text from running under the reveal button: 32 for the button plus 6 of gap
    // reserves 38 pixels at the right.
    field->setTextMargins(0, 0, m_reveal->width() + 6, 0);
    field->installEventFilter(this);
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        m_state.revealed = !m_state.revealed;
        render();
    });
    body()->addWidget(m_key);

    footer()->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"api-key-cancel"_s);
    m_cancel->setProperty("variant", u"outlined"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_submit = new QPushButton(saveLabel, this);
    m_submit->setObjectName(u"api-key-save"_s);
    // Set separately because render empties the button's text during a save, and the button still
    // needs a name for assistive tools.
    m_submit->setAccessibleName(saveLabel);
    m_submit->setCursor(Qt::PointingHandCursor);
    // Enter in the field saves through the field alone: no default button answers it too.
    m_cancel->setAutoDefault(false);
    m_submit->setAutoDefault(false);
    // While saving the button keeps its width with the ring in place of its text.
    m_submit->setMinimumWidth(m_submit->sizeHint().width());
    m_spinner = new ProgressSpinner(18, 2, Qt::white, m_submit);
    m_spinner->hide();
    m_submit->installEventFilter(this);
    connect(m_cancel, &QPushButton::clicked, this, &ApiKeyDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ApiKeyDialog::save);
    footer()->addWidget(m_cancel);
    footer()->addWidget(m_submit);

    setFocusProxy(field);
    render();
}

// Covers a dialog destroyed without passing through done. The field is still alive here, as child
// widgets are deleted later, by the base destructor.
ApiKeyDialog::~ApiKeyDialog() {
    m_key->lineEdit()->setText(QString());
}

QLineEdit* ApiKeyDialog::keyField() const {
    return m_key->lineEdit();
}

// Applies the whole of m_state each time, so callers change the state first and then call this.
void ApiKeyDialog::render() {
    const bool saving = m_state.saving;
    QLineEdit* field = m_key->lineEdit();
    field->setEchoMode(m_state.revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString tip = m_state.revealed ? u"Hide API key"_s : u"Show API key"_s;
    m_reveal->setToolTip(tip);
    m_reveal->setAccessibleName(tip);
    m_reveal->setIcon(practiceIcon(m_state.revealed ? PracticeIcon::EyeOff : PracticeIcon::Eye,
                                   QColor::fromRgba(PracticeColors::muted), 18));

    setBusy(saving);
    field->setEnabled(!saving);
    m_reveal->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_submit->setEnabled(!saving);
    m_submit->setText(saving ? QString() : saveLabel);
    m_spinner->setVisible(saving);
    m_key->setMessage(m_state.fieldError);

    m_error->setVisible(m_state.error.has_value());
    if (m_state.error) {
        m_error->setMessage(*m_state.error);
        // Announced only when the text differs from the last render, so toggling the reveal button
        // does not repeat it. A new save renders once with no error, which resets the remembered
        // text, so the same failure twice in a row is announced twice.
        if (m_renderedError != *m_state.error)
            m_error->announce();
    }
    m_renderedError = m_state.error.value_or(QString());
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. The saving flag is set before the first wait, so a second Enter or click stops here.
void ApiKeyDialog::save() {
    if (m_state.saving)
        return;
    saveTask();
}

QCoro::Task<> ApiKeyDialog::saveTask() {
    QLineEdit* field = m_key->lineEdit();
    // Checked only when saving.
    const QString key = field->text().trimmed();
    // Surrounding spaces are already trimmed, so a field of spaces alone counts as blank and never
    // reaches the controller.
    if (key.isEmpty()) {
        m_state.fieldError = blankKey;
        render();
        field->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    m_state.fieldError.reset();
    m_state.saving = true;
    m_state.error.reset();
    // Must run before the wait, so that the controls are disabled and the ring shows while the
    // request is under way.
    render();

    // The dialog or the controller may be destroyed during the wait. After it, self is tested
    // before any member is touched, and the client's id and key are held as local copies.
    QPointer<ApiKeyDialog> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_client.id();
    std::optional<QString> failure;
    try {
        // A controller that has gone is reported by exception, so it takes the same catch as a
        // failed request.
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->saveQuorvaneApiKey(clientId, key);
    } catch (const ApiException& error) {
        // A dialog gone or hidden by now has nobody to show the failure to, so the result is
        // dropped.
        if (!self || !self->isVisible())
            co_return;
        if (error.statusCode() == 401) {
            // The controller's gate has signed the user out.
            m_state.saving = false;
            render();
            done(QDialog::Rejected);
            co_return;
        }
        failure = error.message();
    } catch (...) {
        failure = u"Unable to save the API key. Please try again."_s;
    }
    if (!self || !self->isVisible())
        co_return;
    // Cleared before done, which would otherwise return without closing.
    m_state.saving = false;
    if (!failure) {
        render();
        done(QDialog::Accepted);
        co_return;
    }
    m_state.error = failure;
    render();
    // Comes after render, which enables the field again; a disabled widget does not take focus.
    field->setFocus(Qt::OtherFocusReason);
}

// Every close that ends here is ignored during a save, whatever the result code.
void ApiKeyDialog::done(int result) {
    if (m_state.saving)
        return;
    // The key is kept nowhere once the dialog has closed.
    m_key->lineEdit()->setText(QString());
    DialogFrame::done(result);
}

// Keeps two overlaid children in place as their hosts move, resize or appear, since no layout
// manages them. Events are only observed and go on to the base class. For a button 140 wide and a
// ring 18 wide, the ring's x is (140 - 18) / 2 = 61.
bool ApiKeyDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool placed =
        event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show;
    if (m_submit && watched == m_submit && placed)
        m_spinner->move((m_submit->width() - m_spinner->width()) / 2,
                        (m_submit->height() - m_spinner->height()) / 2);
    if (m_key && watched == m_key->lineEdit() && placed) {
        const QRect edit = m_key->lineEdit()->geometry();
        // For a field at x 0 and 400 wide, right() is 399, so the button starts at 399 - 32 - 9 =
        // 358. Raising it keeps it above the field.
        m_reveal->move(edit.right() - m_reveal->width() - 9, edit.center().y() - m_reveal->height() / 2 + 1);
        m_reveal->raise();
    }
    return DialogFrame::eventFilter(watched, event);
}

QCoro::Task<bool> showQuorvaneApiKeyEntry(QWidget* context, PracticeRecord client,
                                          PracticeController* controller, bool replaceExisting) {
    // Held weakly, as the dialog may be destroyed while it is awaited; deleteLater is then
    // skipped.
    QPointer<ApiKeyDialog> dialog = new ApiKeyDialog(controller, std::move(client), replaceExisting, context);
    const std::optional<int> result = co_await openDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    // An empty result compares unequal to Accepted, so a dialog that ended without a result code
    // yields false.
    co_return result == QDialog::Accepted;
}

} // namespace app
