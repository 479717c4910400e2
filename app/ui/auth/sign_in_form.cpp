/*
 * Builds the sign-in form and keeps it in step with the AuthController, which holds the notice,
 * the error, the busy state and the saved sessions. Input flows from the fields through validate
 * and submit to a coroutine that awaits signIn; the outcome comes back through the controller's
 * changed signal, on which render refreshes the widgets. Only a successful sign-in also calls the
 * callback given by the owner. The same class serves the page and the dialog for a further
 * account, which leaves out the demo button and the saved sessions. The helper classes at the top
 * draw the field icon and place the button at the field's end.
 */
#include "ui/auth/sign_in_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/practice/practice_session.h"
#include "state/auth_controller.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb ignores the alpha part.
QColor colour(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

QLabel* mutedLabel(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(practiceFont(size, QFont::Medium));
    label->setStyleSheet(u"color: #858B80;"_s);
    return label;
}

// In a dialog every push button would act on Enter: only the form's own Enter rules may.
void withoutAutoDefault(QWidget* root) {
    // Reaches only the buttons that exist at the time of the call, at any depth, so code that adds
    // buttons later has to call it again, as renderSessions does.
    for (QPushButton* button : root->findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

void setFieldError(QLineEdit* edit, bool error) {
    // Skips the costly restyling when nothing changes. A property that was never set reads as
    // false, so clearing the error of a fresh field does nothing.
    if (edit->property("error").toBool() == error)
        return;
    edit->setProperty("error", error);
    // Style sheet rules that select on a property are not evaluated again when it changes; taking
    // the style off and putting it on again forces that.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

// A text field with its icon painted in front: the icon is decoration, not a control that
// assistive tools would reach (as the button of a line edit action is).
class IconLineEdit : public QLineEdit {
public:
    // The pixmap is made once, here, and reused at each paint. The left text margin keeps the text
    // clear of the icon.
    explicit IconLineEdit(PracticeIcon icon)
        : m_icon(practicePixmap(icon, colour(PracticeColors::muted), iconSize)) {
        setTextMargins(iconSpace, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, since its background would otherwise cover the icon.
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        // Centred by height: in a field 46 high the icon of 18 starts at 14.
        painter.drawPixmap(iconLeft, (height() - iconSize) / 2, m_icon);
    }

private:
    static constexpr int iconSize = 18;
    static constexpr int iconLeft = 14;
    // From the field's padding to its text.
    static constexpr int iconSpace = 28;
    QPixmap m_icon;
};

// Keeps the trailing button over the end of the field without making it the field's child, so
// it stays usable while the field is disabled.
class FieldBox : public QWidget {
public:
    // Takes both widgets as children, so they are destroyed with the box. The edit must exist,
    // while the trailing widget may be null.
    FieldBox(QLineEdit* edit, QWidget* trailing, QWidget* parent)
        : QWidget(parent)
        , m_edit(edit)
        , m_trailing(trailing) {
        edit->setParent(this);
        if (trailing) {
            trailing->setParent(this);
            // Siblings overlap here, and the button has to lie above the edit to be seen and
            // clicked.
            trailing->raise();
            // Keeps the left margin that IconLineEdit has set and reserves the button's width plus
            // 6 on the right, so long text does not run beneath it.
            edit->setTextMargins(edit->textMargins().left(), 0, trailing->sizeHint().width() + 6, 0);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The box has no layout, so it has to report the edit's size itself; without this the outer
    // layout would not know its height.
    QSize sizeHint() const override { return m_edit->sizeHint(); }
    QSize minimumSizeHint() const override { return {120, m_edit->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The edit fills the whole box, and the button is laid over its right end, so both must be
        // placed again at each resize.
        m_edit->setGeometry(rect());
        if (m_trailing) {
            // A fixed size wins over the hint, or the button sits off the field's middle.
            const QSize s = m_trailing->sizeHint()
                                .expandedTo(m_trailing->minimumSize())
                                .boundedTo(m_trailing->maximumSize());
            // The gap to the right edge is 10: a button of 32 by 32 in a box of 300 by 46 lands at
            // x 258 and y 7.
            m_trailing->setGeometry(width() - s.width() - 10, (height() - s.height()) / 2, s.width(),
                                    s.height());
        }
        QWidget::resizeEvent(event);
    }

private:
    QLineEdit* m_edit;
    QWidget* m_trailing;
};

} // namespace

FieldLabel::FieldLabel(const QString& text, bool optional, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::RichText);
    // The label is rich text, so the wording is escaped before markup is added to it.
    QString html = text.toHtmlEscaped();
    if (optional)
        html +=
            u"<span style=\"font-size: 11px; font-weight: 500; color: #858B80;\">&nbsp;&nbsp;(optional)</span>"_s;
    setText(html);
    // Set from the plain wording, so that assistive tools do not read out the markup.
    setAccessibleName(optional ? text + u"  (optional)"_s : text);
    setFont(practiceFont(12, QFont::DemiBold));
}

// Builds the form from top to bottom and then fills it from the controller. Without a controller
// the form still appears, but render and submit return early.
SignInForm::SignInForm(AuthController* auth, bool addingWorkspace, std::function<void()> onSignedIn,
                       QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_addingWorkspace(addingWorkspace)
    , m_onSignedIn(std::move(onSignedIn)) {
    setObjectName(u"sign-in-form"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. Pill
    auto* pill = new QFrame(this);
    pill->setObjectName(u"sign-in-pill"_s);
    // The selector names the object, because QLabel is a QFrame too and a bare QFrame rule would
    // draw the border around the pill's text as well.
    pill->setStyleSheet(
        u"QFrame#sign-in-pill { border: 1px solid #E3E6DD; border-radius: 12px; background: rgba(255,255,255,0.55); }"_s);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 6, 14, 6);
    pillRow->setSpacing(7);
    auto* pillIcon =
        new DecorationIcon(practicePixmap(PracticeIcon::Link, colour(PracticeColors::seed), 14), pill);
    pillRow->addWidget(pillIcon);
    auto* pillText = new QLabel(u"YOUR PRACTICE, CONNECTED"_s, pill);
    QFont pillFont = practiceFont(10, QFont::Bold);
    pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    pillText->setFont(pillFont);
    pillText->setStyleSheet(u"color: #526534; border: none; background: transparent;"_s);
    pillRow->addWidget(pillText);
    layout->addWidget(pill, 0, Qt::AlignLeft);
    layout->addSpacing(22);

    // 2-3. Title and subtitle
    auto* title =
        new QLabel(addingWorkspace ? u"Another practice.\nSame clarity."_s : u"Welcome back."_s, this);
    title->setObjectName(u"sign-in-title"_s);
    QFont titleFont = practiceFont(40, QFont::Medium);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.6);
    title->setFont(titleFont);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addSpacing(10);
    auto* subtitle =
        new QLabel(addingWorkspace ? u"Sign in with your other practice account."_s
                                   : u"Good work starts with a clear picture.\nSign in to your practice."_s,
                   this);
    subtitle->setFont(practiceFont(14));
    subtitle->setStyleSheet(u"color: #858B80;"_s);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addSpacing(26);

    // 4-5. Notice and error
    // Each notice sits in a box that keeps a gap below it and goes with it.
    auto noticeBox = [&](InlineNotice*& notice, bool error, const QString& name) {
        // The box and not the notice is shown and hidden, so the gap of 16 below disappears along
        // with the message. render reaches the box through the notice's parentWidget, so the
        // notice must stay its direct child.
        auto* box = new QWidget(this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 16);
        notice = new InlineNotice({}, error, nullptr, box);
        notice->setObjectName(name);
        boxLayout->addWidget(notice);
        box->hide();
        layout->addWidget(box);
    };
    noticeBox(m_notice, false, u"sign-in-notice"_s);
    noticeBox(m_error, true, u"sign-in-error"_s);

    auto addFieldError = [&](QLabel*& label, const QString& name) {
        label = new QLabel(this);
        label->setObjectName(name);
        label->setFont(practiceFont(11, QFont::Medium));
        label->setStyleSheet(u"color: #AF503F; padding-left: 6px;"_s);
        // A hidden label takes no room in the layout; validate sets its text and shows it.
        label->hide();
        layout->addWidget(label);
    };

    // A labelled field with its leading icon and, for the password, a trailing button.
    auto textField = [&](const QString& label, bool optional, const QString& name, const QString& placeholder,
                         Qt::InputMethodHints hints, PracticeIcon icon, QWidget* trailing = nullptr) {
        layout->addWidget(new FieldLabel(label, optional, this));
        layout->addSpacing(8);
        // Created without a parent; the FieldBox made below adopts it.
        auto* edit = new IconLineEdit(icon);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        edit->setPlaceholderText(placeholder);
        edit->setInputMethodHints(hints);
        edit->setFont(practiceFont(13));
        // The field's height comes from the box's size hint, so the box and not the edit goes into
        // the layout.
        layout->addWidget(new FieldBox(edit, trailing, this));
        return edit;
    };

    // 6. Username
    // Desktop platforms offer no autofill service to hint; e-mail keyboards and autocorrection
    // do not exist here either.
    m_username = textField(u"Username or email"_s, false, u"sign-in-username"_s, u"name@yourpractice.com"_s,
                           Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText,
                           PracticeIcon::Person);
    addFieldError(m_usernameError, u"sign-in-username-error"_s);
    layout->addSpacing(16);

    // 7. Password
    m_toggle = new QToolButton;
    // The button is made before the password field, which needs it as its trailing widget, and
    // stays without a parent until the FieldBox takes it.
    m_toggle->setObjectName(u"sign-in-password-visibility"_s);
    m_toggle->setIconSize(QSize(18, 18));
    m_toggle->setFixedSize(32, 32);
    m_toggle->setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click leaves the focus in the password field, so typing can go on
    // after the text is revealed.
    m_toggle->setFocusPolicy(Qt::TabFocus);
    connect(m_toggle, &QToolButton::clicked, this, &SignInForm::togglePassword);
    m_password =
        textField(u"Password"_s, false, u"sign-in-password"_s, u"Enter your password"_s,
                  Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase,
                  PracticeIcon::Lock, m_toggle);
    m_password->setEchoMode(QLineEdit::Password);
    addFieldError(m_passwordError, u"sign-in-password-error"_s);
    layout->addSpacing(16);

    // 8. Company
    m_company = textField(u"Company"_s, true, u"sign-in-company"_s, u"Your company name"_s,
                          Qt::ImhNoPredictiveText, PracticeIcon::Building);
    layout->addSpacing(14);

    // Enter walks through the fields in order, and only in the last one does it submit. The Tab
    // reason makes a line edit select its text, so an entry that is already there can be typed
    // over.
    connect(m_username, &QLineEdit::returnPressed, m_password,
            [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, m_company,
            [this] { m_company->setFocus(Qt::TabFocusReason); });
    connect(m_company, &QLineEdit::returnPressed, this, &SignInForm::submit);

    // 9. Keep signed in, help
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_keep = new QCheckBox(u"Keep me signed in"_s, this);
    m_keep->setObjectName(u"sign-in-keep"_s);
    m_keep->setChecked(true);
    row->addWidget(m_keep);
    row->addStretch(1);
    m_help = new QPushButton(u"Need help?"_s, this);
    m_help->setObjectName(u"sign-in-help"_s);
    m_help->setProperty("variant", u"text"_s);
    m_help->setCursor(Qt::PointingHandCursor);
    connect(m_help, &QPushButton::clicked, this, &SignInForm::showHelp);
    row->addWidget(m_help);
    layout->addLayout(row);
    layout->addSpacing(18);

    // 10. Submit
    m_submit = new QPushButton(u"Sign in to your practice"_s, this);
    m_submit->setObjectName(u"sign-in-submit"_s);
    m_submit->setAccessibleName(u"Sign in to your practice"_s);
    m_submit->setIcon(practiceIcon(PracticeIcon::ArrowForward, Qt::white, 18));
    m_submit->setIconSize(QSize(18, 18));
    // The arrow follows the text.
    m_submit->setLayoutDirection(Qt::RightToLeft);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(52);
    connect(m_submit, &QPushButton::clicked, this, &SignInForm::submit);
    // A child of the button, outside any layout; eventFilter keeps it in the middle, so it must
    // exist before the filter is installed.
    m_spinner = new ProgressSpinner(20, 2, Qt::white, m_submit);
    m_spinner->hide();
    m_submit->installEventFilter(this);
    layout->addWidget(m_submit);

    // 11. Demo
    if (!addingWorkspace) {
        // When a workspace is being added this block is skipped and neither m_demo nor
        // m_sessionsBox is assigned, which is why render and renderSessions test them first.
        layout->addSpacing(22);
        auto* divider = new QHBoxLayout;
        auto line = [this] {
            auto* l = new QFrame(this);
            l->setFixedHeight(1);
            l->setStyleSheet(u"background: #E3E6DD; border: none;"_s);
            return l;
        };
        divider->addWidget(line(), 1);
        auto* around = mutedLabel(u"TAKE A LOOK AROUND"_s, 10, this);
        QFont f = around->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        f.setWeight(QFont::Bold);
        around->setFont(f);
        divider->addSpacing(12);
        divider->addWidget(around);
        divider->addSpacing(12);
        divider->addWidget(line(), 1);
        layout->addLayout(divider);
        layout->addSpacing(18);
        m_demo = new QPushButton(u"Explore a demo practice"_s, this);
        m_demo->setObjectName(u"explore-demo"_s);
        m_demo->setProperty("variant", u"outlined"_s);
        m_demo->setCursor(Qt::PointingHandCursor);
        m_demo->setMinimumHeight(50);
        connect(m_demo, &QPushButton::clicked, this, [this] {
            if (m_auth)
                m_auth->enterDemo();
        });
        layout->addWidget(m_demo);

        // 12. Saved sessions
        m_sessionsBox = new QWidget(this);
        m_sessionsLayout = new QVBoxLayout(m_sessionsBox);
        m_sessionsLayout->setContentsMargins(0, 18, 0, 0);
        m_sessionsLayout->setSpacing(8);
        // Stays hidden until renderSessions has put a row in it, so the top margin of 18 leaves no
        // empty gap.
        m_sessionsBox->hide();
        layout->addWidget(m_sessionsBox);
    }

    if (m_auth)
        connect(m_auth, &AuthController::changed, this, &SignInForm::render);
    // Sets the icon, tooltip and accessible name of the visibility button, which have not been
    // given yet.
    showPasswordState();
    // The signal reports later changes only, so the state at this moment has to be drawn by hand.
    render();
    // Comes last so that it finds all the buttons built above.
    withoutAutoDefault(this);
}

bool SignInForm::eventFilter(QObject* watched, QEvent* event) {
    // Show is handled as well as Resize, so the spinner is centred before the button is first
    // seen. With a button of 400 by 52, a spinner of 20 by 20 sits at 190, 16.
    if (watched == m_submit && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_spinner->move((m_submit->width() - m_spinner->width()) / 2,
                        (m_submit->height() - m_spinner->height()) / 2);
    // The event is only observed: the base class returns false, so the button still handles it.
    return QWidget::eventFilter(watched, event);
}

void SignInForm::togglePassword() {
    m_obscurePassword = !m_obscurePassword;
    showPasswordState();
}

void SignInForm::showPasswordState() {
    // The one place where the flag reaches the widgets. The icon and the tip name what a click
    // will do and not the present state: hidden text shows the eye and "Show password".
    m_password->setEchoMode(m_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    const QString tip = m_obscurePassword ? u"Show password"_s : u"Hide password"_s;
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
    m_toggle->setIcon(practiceIcon(m_obscurePassword ? PracticeIcon::Eye : PracticeIcon::EyeOff,
                                   colour(PracticeColors::muted), 18));
}

// Runs after every change of the controller, whatever changed, so it sets all states from scratch
// and must do no harm when repeated.
void SignInForm::render() {
    if (!m_auth)
        return;
    const bool busy = m_auth->signingIn();

    const auto& notice = m_auth->notice();
    // The notice stays hidden in the dialog for a further account, but errors are shown in both
    // forms.
    m_notice->parentWidget()->setVisible(!m_addingWorkspace && notice.has_value());
    if (notice)
        m_notice->setMessage(*notice);

    const auto& error = m_auth->error();
    m_error->parentWidget()->setVisible(error.has_value());
    if (error) {
        m_error->setMessage(*error);
        // Announces an error only when its text is new, because changed also fires for other
        // reasons. Forgetting the text once the error is gone lets the same error speak again: for
        // A, A, none, A it is announced the first and the last time.
        if (m_lastError != *error)
            m_error->announce();
        m_lastError = *error;
    } else {
        m_lastError.clear();
    }
    // The fields are locked while a sign-in runs, but their text stays, so a failed attempt can be
    // corrected. The visibility button is left out and remains usable.
    m_username->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_company->setEnabled(!busy);
    m_keep->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    // Text and icon make way for the spinner, which is drawn on the button. The accessible name
    // set at construction remains, so the button does not become nameless.
    m_submit->setText(busy ? QString() : u"Sign in to your practice"_s);
    m_submit->setIcon(busy ? QIcon() : practiceIcon(PracticeIcon::ArrowForward, Qt::white, 18));
    m_spinner->setVisible(busy);
    if (m_demo)
        m_demo->setEnabled(!busy);
    // Has to precede the loop below: rows built just now start enabled and must also follow the
    // busy state.
    renderSessions();
    for (QPushButton* row : std::as_const(m_sessionRows))
        row->setEnabled(!busy);
}

void SignInForm::renderSessions() {
    // Rebuilds the rows only when the saved sessions differ from those last drawn, so that the
    // frequent calls from render leave existing rows alone.
    if (!m_sessionsBox || !m_auth)
        return;
    const QList<PracticeSession> sessions = m_auth->savedSessions();
    QStringList keys;
    // The token is part of the comparison because each row's click handler keeps its own copy of
    // the session: the same account with a new token needs a new row, or the click would use the
    // old token.
    for (const PracticeSession& s : sessions)
        keys.append(s.key() + QChar(u'\x1f') + s.token());
    // Order counts too, so sessions that only change places are drawn again.
    if (keys == m_renderedKeys)
        return;
    m_renderedKeys = keys;
    qDeleteAll(m_sessionRows);
    // The pointers are dead after the delete, and render walks this list, so it is emptied before
    // new rows go in.
    m_sessionRows.clear();
    for (const PracticeSession& session : sessions) {
        auto* row = new QPushButton(m_sessionsBox);
        row->setObjectName(u"saved-session"_s);
        row->setAccessibleName(session.company() + u", "_s + session.username());
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(60);
        row->setStyleSheet(
            u"QPushButton#saved-session { background: white; border: 1px solid #E3E6DD; border-radius: 18px;"
            " padding: 0px; min-height: 60px; }"
            " QPushButton#saved-session:hover { background: #F7F8F4; }"
            " QPushButton#saved-session:disabled { background: #F7F8F4; }"_s);
        auto* inner = new QHBoxLayout(row);
        inner->setContentsMargins(12, 10, 16, 10);
        inner->setSpacing(12);
        auto* avatar = new InitialsAvatar(session.company(), 34, std::nullopt, false, row);
        // The contents lie on top of the button; letting the mouse through makes a click on the
        // avatar or the text count as a click on the row and keeps the hover look.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* company = new QLabel(session.company(), row);
        company->setFont(practiceFont(13, QFont::DemiBold));
        company->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* user = mutedLabel(session.username(), 11, row);
        user->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(company);
        texts->addWidget(user);
        inner->addLayout(texts, 1);
        auto* arrow = new DecorationIcon(
            practicePixmap(PracticeIcon::ArrowForward, colour(PracticeColors::ink), 18), row);
        inner->addWidget(arrow);
        // Captures the session by value, since the list it comes from ends with this call, while
        // the row lives on.
        connect(row, &QPushButton::clicked, this, [this, session] {
            if (m_auth)
                m_auth->switchSession(session);
        });
        m_sessionsLayout->addWidget(row);
        m_sessionRows.append(row);
    }
    // These rows may be made long after the constructor ran its own pass, so they need one of
    // their own.
    withoutAutoDefault(m_sessionsBox);
    m_sessionsBox->setVisible(!m_sessionRows.isEmpty());
}

// Checks both fields before returning, so that both messages can appear at once; it also clears
// the marks of a field that has been filled since. The company is optional and not checked.
bool SignInForm::validate() {
    const bool userMissing = m_username->text().trimmed().isEmpty();
    // Not trimmed, unlike the username: spaces can be part of a password, so one made only of
    // spaces passes, while such a username does not.
    const bool passwordMissing = m_password->text().isEmpty();
    m_usernameError->setText(u"Enter your username or email."_s);
    m_usernameError->setVisible(userMissing);
    m_passwordError->setText(u"Enter your password."_s);
    m_passwordError->setVisible(passwordMissing);
    setFieldError(m_username, userMissing);
    setFieldError(m_password, passwordMissing);
    return !userMissing && !passwordMissing;
}

void SignInForm::submit() {
    if (!validate())
        return;
    // Stops a second attempt while one is running. Validation comes first, so the field marks are
    // refreshed in either case.
    if (!m_auth || m_auth->signingIn())
        return;
    // The returned task is dropped on purpose of the flow: a QCoro task runs on to its end without
    // anyone holding it.
    submitTask();
}

QCoro::Task<> SignInForm::submitTask() {
    // The form may be destroyed while signIn is awaited, for example with its dialog, so after the
    // wait no member may be used before this pointer has been tested.
    QPointer<SignInForm> self(this);
    QPointer<AuthController> auth = m_auth;
    bool ok = false;
    try {
        // The fields are read before the coroutine suspends, so later edits do not affect the
        // attempt.
        ok = co_await auth->signIn(m_username->text(), m_password->text(), m_company->text(),
                                   m_keep->isChecked());
    } catch (...) {
        // Nobody awaits this task, so an exception has no one to reach; the form then keeps its
        // text and the callback is not called.
        co_return;
    }
    // A failed attempt ends here without clearing the password. Its message comes through the
    // controller's error, which render shows.
    if (!ok || !self)
        co_return;
    // No platform autofill context exists on desktop to finish here.
    m_password->clear();
    // Kept as the last step, because the owner may close and delete the form in response.
    if (m_onSignedIn)
        m_onSignedIn();
}

void SignInForm::showHelp() {
    // Parented to the top-level window, which makes the dialog modal to it, and deleted by Qt when
    // closed, so no pointer is kept.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(u"sign-in-help-dialog"_s);
    dialog->setWindowTitle(u"Let’s get you signed in."_s);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    dialog->setMaximumWidth(460);
    // A dialog is a window of its own: fonts and palettes do not reach it from its parent.
    dialog->setFont(practiceFont(13));
    dialog->setPalette(buildPracticeTheme().palette);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(14);
    auto* title = new QLabel(u"Let’s get you signed in."_s, dialog);
    title->setFont(practiceFont(20, QFont::DemiBold));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* text = new QLabel(
        u"Use the account provided by your practice administrator. If you need a password reset or "
        u"don’t know your company name, contact your administrator."_s,
        dialog);
    text->setWordWrap(true);
    text->setFont(practiceFont(13));
    text->setStyleSheet(u"color: #5c6257;"_s);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // withoutAutoDefault is not applied to this dialog, so the button keeps the usual dialog
    // behaviour and Enter presses it.
    auto* ok = new QPushButton(u"Got it"_s, dialog);
    ok->setObjectName(u"sign-in-help-ok"_s);
    ok->setProperty("variant", u"text"_s);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Does not block: the method returns while the dialog is still open.
    dialog->open();
}

} // namespace app
