#include "ui/workspace/accounting/api_key_dialog.h"

#include <QCoro/QCoroSignal>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int dialogWidth = 440;
constexpr int windowGap = 48;

const QString saveLabel = u"Save API key"_s;
const QString blankKey = u"Enter a Quorvane API key."_s;

// The key field with the reveal button over its end; the button is the box's child, not the
// field's, so each is enabled on its own.
class KeyFieldBox : public QWidget {
public:
    KeyFieldBox(QLineEdit* edit, QToolButton* reveal, QWidget* parent)
        : QWidget(parent)
        , m_edit(edit)
        , m_reveal(reveal) {
        edit->setParent(this);
        reveal->setParent(this);
        reveal->raise();
        edit->setTextMargins(0, 0, reveal->width() + 6, 0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_edit->sizeHint(); }
    QSize minimumSizeHint() const override { return {120, m_edit->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        m_edit->setGeometry(rect());
        const QSize size = m_reveal->size();
        m_reveal->move(width() - size.width() - 10, (height() - size.height()) / 2);
        QWidget::resizeEvent(event);
    }

private:
    QLineEdit* m_edit;
    QToolButton* m_reveal;
};

// Ends once the dialog finished or went, whichever comes first.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    explicit DialogOutcome(QDialog* dialog);

Q_SIGNALS:
    void ended(int result);
};

QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(practiceFont(pixelSize, weight));
    label->setWordWrap(true);
    return label;
}

} // namespace

ApiKeyDialog::ApiKeyDialog(PracticeController* controller, PracticeRecord client, bool replaceExisting,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_controller(controller)
    , m_client(std::move(client)) {
    const QString title = replaceExisting ? u"Change Quorvane API key"_s : u"Enter Quorvane API key"_s;
    setObjectName(u"api-key-dialog"_s);
    setWindowTitle(title);
    setAccessibleName(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
    // A dialog is a window of its own: the theme does not reach it from its parent.
    applyPracticeTheme(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Tab goes through the form's controls, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(0);

    auto* heading = plainLabel(title, 20, QFont::DemiBold, content);
    heading->setObjectName(u"api-key-title"_s);
    column->addWidget(heading);
    column->addSpacing(8);
    const QString name = m_client.title();
    auto* text =
        plainLabel(replaceExisting ? u"Paste the new Quorvane API key for "_s + name +
                                         u". Saving replaces this client’s current key."_s
                                   : u"Paste the API key from the Quorvane account for "_s + name + u"."_s,
                   13, QFont::Normal, content);
    text->setObjectName(u"api-key-text"_s);
    text->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(text);
    column->addSpacing(20);

    // The failure notice sits in a box that keeps a gap below it and goes with it.
    auto* errorBox = new QWidget(content);
    auto* errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(0, 0, 0, 16);
    m_error = new InlineNotice({}, true, nullptr, errorBox);
    m_error->setObjectName(u"api-key-error"_s);
    errorLayout->addWidget(m_error);
    errorBox->hide();
    column->addWidget(errorBox);

    auto* fieldLabel = plainLabel(u"Quorvane API key"_s, 12, QFont::DemiBold, content);
    column->addWidget(fieldLabel);
    column->addSpacing(8);

    m_key = new QLineEdit;
    m_key->setObjectName(u"api-key-field"_s);
    m_key->setAccessibleName(u"Quorvane API key"_s);
    m_key->setFont(practiceFont(13));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    m_key->setCompleter(nullptr);
    fieldLabel->setBuddy(m_key);
    connect(m_key, &QLineEdit::returnPressed, this, &ApiKeyDialog::save);
    m_reveal = new QToolButton;
    m_reveal->setObjectName(u"api-key-reveal"_s);
    m_reveal->setIconSize(QSize(18, 18));
    m_reveal->setFixedSize(32, 32);
    m_reveal->setCursor(Qt::PointingHandCursor);
    m_reveal->setFocusPolicy(Qt::TabFocus);
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        m_state.revealed = !m_state.revealed;
        render();
    });
    column->addWidget(new KeyFieldBox(m_key, m_reveal, content));

    m_fieldError = plainLabel({}, 11, QFont::Medium, content);
    m_fieldError->setObjectName(u"api-key-field-error"_s);
    m_fieldError->setStyleSheet(u"color: #AF503F; padding-left: 6px; padding-top: 6px;"_s);
    m_fieldError->hide();
    column->addWidget(m_fieldError);
    column->addSpacing(26);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, content);
    m_cancel->setObjectName(u"api-key-cancel"_s);
    m_cancel->setProperty("variant", u"outlined"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_submit = new QPushButton(saveLabel, content);
    m_submit->setObjectName(u"api-key-save"_s);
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
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    column->addLayout(actions);
    column->addStretch(1);

    scroll->setWidget(content);
    PracticeScrollBehavior::apply(scroll, PracticeScrollBehavior::Drag::TouchOnly);
    outer->addWidget(scroll);

    m_content = content;
    setFocusProxy(m_key);
    render();
}

void ApiKeyDialog::fitToContent() {
    // As tall as the form within the window; the form scrolls when the window is smaller.
    const QSize area =
        parentWidget() ? parentWidget()->window()->size() : QSize(dialogWidth + windowGap, 800);
    const int width = std::max(280, std::min(dialogWidth, area.width() - windowGap));
    const int wanted = m_content->layout()->totalHeightForWidth(width);
    resize(width, std::max(200, std::min(wanted, area.height() - windowGap)));
}

ApiKeyDialog::~ApiKeyDialog() {
    m_key->setText(QString());
}

void ApiKeyDialog::render() {
    const bool saving = m_state.saving;
    m_key->setEchoMode(m_state.revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString tip = m_state.revealed ? u"Hide API key"_s : u"Show API key"_s;
    m_reveal->setToolTip(tip);
    m_reveal->setAccessibleName(tip);
    m_reveal->setIcon(practiceIcon(m_state.revealed ? PracticeIcon::EyeOff : PracticeIcon::Eye,
                                   QColor::fromRgba(PracticeColors::muted), 18));

    m_key->setEnabled(!saving);
    m_reveal->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_submit->setEnabled(!saving);
    m_submit->setText(saving ? QString() : saveLabel);
    m_spinner->setVisible(saving);

    const bool fieldError = m_state.fieldError.has_value();
    if (m_key->property("error").toBool() != fieldError) {
        m_key->setProperty("error", fieldError);
        m_key->style()->unpolish(m_key);
        m_key->style()->polish(m_key);
    }
    m_fieldError->setText(m_state.fieldError.value_or(QString()));
    m_fieldError->setVisible(fieldError);

    m_error->parentWidget()->setVisible(m_state.error.has_value());
    if (m_state.error) {
        m_error->setMessage(*m_state.error);
        if (m_renderedError != *m_state.error)
            m_error->announce();
    }
    m_renderedError = m_state.error.value_or(QString());
    fitToContent();
}

void ApiKeyDialog::save() {
    if (m_state.saving)
        return;
    saveTask();
}

QCoro::Task<> ApiKeyDialog::saveTask() {
    // Checked only when saving.
    const QString key = m_key->text().trimmed();
    if (key.isEmpty()) {
        m_state.fieldError = blankKey;
        render();
        m_key->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    m_state.fieldError.reset();
    m_state.saving = true;
    m_state.error.reset();
    render();

    QPointer<ApiKeyDialog> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_client.id();
    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->saveQuorvaneApiKey(clientId, key);
    } catch (const ApiException& error) {
        if (!self || !self->isVisible())
            co_return;
        if (error.statusCode() == 401) {
            // The controller's gate has signed the user out.
            m_state.saving = false;
            done(QDialog::Rejected);
            co_return;
        }
        failure = error.message();
    } catch (...) {
        failure = u"Unable to save the API key. Please try again."_s;
    }
    if (!self || !self->isVisible())
        co_return;
    m_state.saving = false;
    if (!failure) {
        done(QDialog::Accepted);
        co_return;
    }
    m_state.error = failure;
    render();
    m_key->setFocus(Qt::OtherFocusReason);
}

void ApiKeyDialog::done(int result) {
    if (m_state.saving)
        return;
    // The key is kept nowhere once the dialog has closed.
    m_key->setText(QString());
    QDialog::done(result);
}

void ApiKeyDialog::reject() {
    // Escape is refused while a save runs.
    if (m_state.saving)
        return;
    QDialog::reject();
}

void ApiKeyDialog::closeEvent(QCloseEvent* event) {
    if (m_state.saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ApiKeyDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_submit && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_spinner->move((m_submit->width() - m_spinner->width()) / 2,
                        (m_submit->height() - m_spinner->height()) / 2);
    return QDialog::eventFilter(watched, event);
}

void ApiKeyDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, QColor::fromRgba(PracticeColors::dialog));
}

DialogOutcome::DialogOutcome(QDialog* dialog) {
    connect(dialog, &QDialog::finished, this, &DialogOutcome::ended);
    // A dialog that goes with its window without finishing ends the wait as cancelled.
    connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(QDialog::Rejected); });
}

QCoro::Task<bool> showQuorvaneApiKeyEntry(QWidget* context, PracticeRecord client,
                                          PracticeController* controller, bool replaceExisting) {
    QPointer<ApiKeyDialog> dialog = new ApiKeyDialog(controller, std::move(client), replaceExisting,
                                                     context ? context->window() : nullptr);
    DialogOutcome outcome(dialog);
    dialog->open();
    dialog->setFocus(Qt::OtherFocusReason);
    const std::optional<int> result = co_await qCoro(&outcome, &DialogOutcome::ended);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace app

#include "api_key_dialog.moc"
