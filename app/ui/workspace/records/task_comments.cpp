/*
 * Shows the comments of one task and posts new ones. load() and post() ask the controller to do
 * the work and keep only progress and errors in m_state; the comments themselves are read back
 * from the controller's record by current() in render(). Controller changes, typing and both
 * coroutines all end in render(), which rebuilds the list only if the comments differ and derives
 * every enabled or visible state. Posting and loading exclude each other: post() refuses to start
 * during a load, and Refresh is disabled while a post runs.
 */
#include "ui/workspace/records/task_comments.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/billing/loading_bar.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = practiceFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(u"color: #858B80;"_s);
    return label;
}

// Builds one row: the avatar stays at the top while the text column takes the remaining width. The
// widgets belong to the entry, so deleting the entry removes them all.
QWidget* commentEntry(const TaskComment& comment, QWidget* parent) {
    auto* entry = new QWidget(parent);
    entry->setObjectName(u"task-comment"_s);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    const QString author = comment.authorName();
    auto* avatar = new InitialsAvatar(author, 30, std::nullopt, false, entry);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = new QLabel(author, entry);
    name->setObjectName(u"comment-author"_s);
    name->setTextFormat(Qt::PlainText);
    name->setFont(practiceFont(12, QFont::DemiBold));
    column->addWidget(name);
    // A comment without a time gets no time label, rather than an empty line.
    if (const auto on = comment.commentedOn()) {
        auto* time = new QLabel(TaskComments::timeText(*on), entry);
        time->setObjectName(u"comment-time"_s);
        time->setTextFormat(Qt::PlainText);
        time->setFont(practiceFont(11));
        time->setStyleSheet(u"color: #858B80;"_s);
        column->addWidget(time);
    }
    auto* text = new QLabel(comment.text(), entry);
    text->setObjectName(u"comment-text"_s);
    // Comment text is typed by users, so markup in it is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(practiceFont(13));
    column->addWidget(text);
    row->addLayout(column, 1);
    return entry;
}

} // namespace

TaskComments::TaskComments(PracticeController* controller, PracticeRecord task, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_task(std::move(task)) {
    setObjectName(u"task-comments-"_s + m_task.id());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* caption = new QHBoxLayout;
    caption->addWidget(captionLabel(u"COMMENTS"_s, this));
    caption->addStretch(1);
    m_refresh = new CircleAction(
        PracticeIcon::Refresh, u"Refresh comments"_s, [this] { runDetached(load()); }, false, false, 32,
        this);
    m_refresh->setObjectName(u"refresh-comments"_s);
    m_refresh->setAccessibleName(u"Refresh comments"_s);
    caption->addWidget(m_refresh);
    layout->addLayout(caption);

    m_loadingBar = new LoadingBar(this);
    layout->addWidget(m_loadingBar);

    m_retry = new QPushButton(u"Retry"_s, this);
    m_retry->setProperty("variant", u"text"_s);
    m_retry->setObjectName(u"retry-comments"_s);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_loadNotice = new InlineNotice({}, true, m_retry, this);
    m_loadNotice->setObjectName(u"comments-load-error"_s);
    layout->addWidget(m_loadNotice);

    m_empty = new QLabel(u"No comments yet. Start the conversation."_s, this);
    m_empty->setObjectName(u"comments-empty"_s);
    m_empty->setStyleSheet(u"color: #858B80;"_s);
    m_empty->setWordWrap(true);
    layout->addWidget(m_empty);

    m_list = new QWidget(this);
    m_list->setObjectName(u"comment-list"_s);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    layout->addWidget(m_list);

    auto* inputLabel = new QLabel(u"Your comment"_s, this);
    inputLabel->setFont(practiceFont(12, QFont::DemiBold));
    layout->addWidget(inputLabel);
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(u"comment-input"_s);
    m_input->setAccessibleName(u"Your comment"_s);
    m_input->setPlaceholderText(u"Add a comment…"_s);
    // Tab moves on to the next control instead of inserting a tab character, so keyboard users can
    // leave the box.
    m_input->setTabChangesFocus(true);
    // Sizes the box for about three to six lines in the current font. A line spacing of 16 gives a
    // minimum of 68 and a maximum of 116 pixels.
    const int line = m_input->fontMetrics().lineSpacing();
    m_input->setMinimumHeight(3 * line + 20);
    m_input->setMaximumHeight(6 * line + 20);
    inputLabel->setBuddy(m_input);
    // Keeps m_state.input equal to the box, which post() and the Post button rely on. Any edit
    // also drops the last post error, including the edit made by clear() in code.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_state.input = m_input->toPlainText();
        m_state.postError.reset();
        render();
    });
    layout->addWidget(m_input);

    m_postNotice = new InlineNotice({}, true, nullptr, this);
    m_postNotice->setObjectName(u"comment-post-error"_s);
    layout->addWidget(m_postNotice);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_spinner = new ProgressSpinner(16, 2, Qt::white, this);
    m_post = new QPushButton(this);
    m_post->setObjectName(u"post-comment"_s);
    m_post->setIcon(practiceIcon(PracticeIcon::Send, Qt::white, 18));
    // A layout inside the button places the spinner over its left end; the stretch keeps it there
    // while the button draws its own text.
    auto* inside = new QHBoxLayout(m_post);
    inside->setContentsMargins(18, 0, 0, 0);
    inside->addWidget(m_spinner);
    inside->addStretch(1);
    connect(m_post, &QPushButton::clicked, this, [this] { runDetached(post()); });
    actions->addWidget(m_post);
    layout->addLayout(actions);

    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &TaskComments::render);
    // Needs every widget above to exist. It gives a defined first state even without a controller,
    // where load() returns at once.
    render();
    runDetached(load());
}

// Prefers the controller's record, which can be newer than the copy given at construction; that
// copy serves when the controller is gone or does not hold the task. Returned by value, so a later
// controller change cannot invalidate it.
PracticeRecord TaskComments::current() const {
    if (m_controller) {
        if (auto held = m_controller->find(RecordKind::task, m_task.id()))
            return *held;
    }
    return m_task;
}

// Also true while the controller has a comment pending for this task from another view, so two
// views cannot post to it at once.
bool TaskComments::busy() const {
    return m_state.posting || (m_controller && m_controller->isPending(u"task-comment:"_s + m_task.id()));
}

// Uses US English whatever the system language is, and formats the time as given without
// converting its zone: 15:07 is shown as 3:07 PM.
QString TaskComments::timeText(const QDateTime& commentedOn) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(commentedOn, u"MMM d, yyyy · h:mm AP"_s);
}

// Takes no comments from the awaited call; they appear when render() reads the record through
// current().
QCoro::Task<> TaskComments::load() {
    if (!m_controller)
        co_return;
    // This widget may be deleted during the wait. Until the check below, the code after co_await
    // writes only to locals in the coroutine frame.
    QPointer<TaskComments> self(this);
    m_state.loading = true;
    m_state.loadError.reset();
    render();
    const QPointer<PracticeController> controller = m_controller;
    const QString id = m_task.id();
    std::optional<QString> failure;
    try {
        co_await controller->loadTaskComments(id);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load comments. Please retry."_s;
    }
    if (!self)
        co_return;
    // Assigned on success too, where failure is empty and leaves no error.
    m_state.loadError = failure;
    m_state.loading = false;
    render();
}

QCoro::Task<> TaskComments::post() {
    // Blank input is refused, but trimming serves only this test: the text is sent as typed, with
    // its outer spaces.
    if (!m_controller || m_state.posting || m_state.loading || m_state.input.trimmed().isEmpty())
        co_return;
    QPointer<TaskComments> self(this);
    m_state.posting = true;
    m_state.postError.reset();
    render();
    const QPointer<PracticeController> controller = m_controller;
    const QString id = m_task.id();
    // A copy, so the text being sent does not depend on the input box or on this widget still
    // existing.
    const QString text = m_state.input;
    std::optional<QString> failure;
    try {
        co_await controller->addTaskComment(id, text);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to post your comment. Please retry."_s;
    }
    if (!self)
        co_return;
    // Reset before clear(), because clear() runs textChanged and with it render() straight away,
    // which would otherwise still see a post in progress.
    m_state.posting = false;
    if (failure) {
        m_state.postError = failure;
    } else {
        // The box is emptied only after a successful post, so a failed one keeps the text for
        // another try.
        m_input->clear();
        m_state.input.clear();
    }
    // clear() above ran textChanged, which drops the error: set it again last.
    m_state.postError = failure;
    render();
}

// Compares the comments' JSON with what is on screen and leaves the widgets alone when they match.
// render() runs on every keystroke, and a rebuild each time would lose any text selected in a
// comment.
void TaskComments::renderComments(const PracticeRecord& task) {
    QList<TaskComment> comments;
    // Comments that cannot be read are treated as none, so the rest of the view still renders.
    try {
        comments = task.comments();
    } catch (...) {
    }
    QList<QCborMap> maps;
    maps.reserve(comments.size());
    for (const TaskComment& comment : comments)
        maps.append(comment.json());
    // The flag matters on the first call with no comments: both lists are empty and equal, yet the
    // list widget must still be hidden below.
    if (m_commentsBuilt && maps == m_shownComments)
        return;
    m_commentsBuilt = true;
    m_shownComments = maps;
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted here.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TaskComment& comment : std::as_const(comments))
        m_listLayout->addWidget(commentEntry(comment, m_list));
    m_list->setVisible(!comments.isEmpty());
}

void TaskComments::render() {
    const PracticeRecord task = current();
    const bool isBusy = busy();
    // Goes first because the test for the empty label below reads m_shownComments, which is
    // updated here.
    renderComments(task);
    m_refresh->setEnabled(!m_state.loading && !isBusy);
    m_loadingBar->setVisible(m_state.loading);
    m_loadNotice->setVisible(m_state.loadError.has_value());
    // An error already on display is not announced again when an unrelated change causes a render.
    if (m_state.loadError && m_loadNotice->message() != *m_state.loadError) {
        m_loadNotice->setMessage(*m_state.loadError);
        m_loadNotice->announce();
    }
    m_retry->setEnabled(!isBusy);
    // The invitation to start appears only after loading has ended without an error, since before
    // that an empty list does not prove there are no comments.
    m_empty->setVisible(m_shownComments.isEmpty() && !m_state.loading && !m_state.loadError);
    m_input->setEnabled(!isBusy);
    m_postNotice->setVisible(m_state.postError.has_value());
    if (m_state.postError && m_postNotice->message() != *m_state.postError) {
        m_postNotice->setMessage(*m_state.postError);
        m_postNotice->announce();
    }
    m_post->setText(isBusy ? u"Posting…"_s : u"Post comment"_s);
    m_post->setAccessibleName(m_post->text());
    // The icon is removed while busy so that it does not appear along with the spinner.
    m_post->setIcon(isBusy ? QIcon() : practiceIcon(PracticeIcon::Send, Qt::white, 18));
    m_spinner->setVisible(isBusy);
    m_post->setEnabled(!isBusy && !m_state.loading && !m_state.input.trimmed().isEmpty());
}

} // namespace app
