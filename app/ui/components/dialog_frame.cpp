/*
 * Builds a modal card and keeps it placed over its context's window. The constructor creates
 * header, scrolling body and footer; moves and resizes of the window arrive in eventFilter, where
 * followWindow copies the window's geometry and placeCard then measures the content and sizes the
 * card. Changes in the body lead back to placeCard by a queued call. The dialog itself paints the
 * dimming and the card's background, from the card's geometry. openDialog shows a dialog and
 * suspends its coroutine until that dialog has finished or is gone.
 */
#include "ui/components/dialog_frame.h"

#include <coroutine>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/components/circle_action.h"
#include "ui/components/practice_theme.h"
#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int cardRadius = 28;
constexpr int cardPadding = 24;

} // namespace

DialogFrame::DialogFrame(QWidget* context)
    : DialogFrame(context, Options()) {}

DialogFrame::DialogFrame(QWidget* context, Options options)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_options(std::move(options))
    , m_window(context ? context->window() : nullptr) {
    setWindowModality(Qt::WindowModal);
    // Lets the window behind show through the half-transparent dimming and around the rounded
    // corners drawn in paintEvent.
    setAttribute(Qt::WA_TranslucentBackground);
    // A dialog is a window of its own: palette and font do not reach it from its parent (the
    // style sheet does, from the window that holds the theme).
    const PracticeTheme theme = buildPracticeTheme();
    setPalette(theme.palette);
    setFont(theme.font);

    m_card = new QWidget(this);
    m_card->setObjectName(u"dialog-card"_s);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(m_card);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(cardPadding, cardPadding, cardPadding - 4, 12);
    headerRow->setSpacing(12);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    m_title = new QLabel(m_header);
    m_title->setObjectName(u"dialog-title"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(practiceFont(22, QFont::Bold));
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(u"dialog-subtitle"_s);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(practiceFont(13));
    m_subtitle->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    m_subtitle->hide();
    headings->addWidget(m_title);
    headings->addWidget(m_subtitle);
    headerRow->addLayout(headings, 1);
    QPointer<DialogFrame> self(this);
    m_close = new CircleAction(
        PracticeIcon::Close, m_options.closeTooltip,
        [self] {
            if (self)
                self->reject();
        },
        false, false, 40, m_header);
    m_close->setObjectName(u"dialog-close"_s);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    m_close->setVisible(m_options.closeButton);
    column->addWidget(m_header);
    m_header->setVisible(m_options.header);

    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab moves between the fields, and the area follows the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(u"scroll-content"_s);
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(cardPadding, m_options.header ? 8 : cardPadding, cardPadding, 16);
    m_body->setSpacing(16);
    // The scroll area takes ownership of m_content here, which was created without a parent.
    m_scroll->setWidget(m_content);
    PracticeScrollBehavior::apply(m_scroll, PracticeScrollBehavior::Drag::TouchOnly);
    // The body's layout announces changed content as a LayoutRequest on m_content; eventFilter
    // turns that into a new card height.
    m_content->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    m_footerBar = new QWidget(m_card);
    m_footer = new QHBoxLayout(m_footerBar);
    m_footer->setContentsMargins(cardPadding, 12, cardPadding, cardPadding);
    m_footer->setSpacing(12);
    column->addWidget(m_footerBar);

    if (m_window)
        m_window->installEventFilter(this);
    // Body and footer are still empty at this point; showEvent measures again with whatever was
    // added since.
    followWindow();
}

DialogFrame::~DialogFrame() = default;

void DialogFrame::setTitle(const QString& title) {
    m_title->setText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void DialogFrame::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QPushButton* DialogFrame::addFooterCancel() {
    // The stretch is inserted at the moment of the call: buttons added earlier stay to its left,
    // later ones follow Cancel on the right.
    m_footer->addStretch(1);
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setProperty("variant", u"outlined"_s);
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in a field could press
    // Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_footer->addWidget(cancel);
    return cancel;
}

QPushButton* DialogFrame::addFooterButton(const QString& text, const QString& objectName,
                                          std::function<void()> onClick) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, std::move(onClick));
    m_footer->addWidget(button);
    return button;
}

void DialogFrame::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Only the close button is greyed out. Footer buttons stay enabled, and a click on Cancel is
    // turned down in reject().
    m_close->setEnabled(!busy);
}

// Escape, the close button, Cancel, an outside click and, through QDialog's close handling,
// closing the window all arrive here, so this one check holds them back while busy.
void DialogFrame::reject() {
    if (m_busy)
        return;
    QDialog::reject();
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    // A filter sees an event before its target does, so the LayoutRequest branch queues placeCard
    // to run after m_content has handled the request. With the dialog as the timer's context, the
    // call is dropped if the dialog dies first.
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        followWindow();
    else if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &DialogFrame::placeCard);
    return QDialog::eventFilter(watched, event);
}

void DialogFrame::followWindow() {
    if (m_window) {
        // The dialog is a top-level window, so it needs the parent's origin in global coordinates.
        setGeometry(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
    } else {
        const int width = m_options.maximumSize.width();
        // Only a provisional size: without a window placeCard works from the maximum size and
        // resizes the dialog to the card.
        resize(width, std::min(m_options.maximumSize.height(), 600));
    }
    // Called directly because a move that keeps the size brings no resize event.
    placeCard();
}

// Centres the card at the height its content wants, within the limits. With default options in a
// 1000 by 700 window the margin is 28 and the room 944 by 644; content wanting 400 in all gives a
// 650 by 400 card at (175, 150), and content wanting 900 gives a height of 644 with a scrolling
// body.
void DialogFrame::placeCard() {
    const int margin = m_window ? m_options.margin.value_or(marginFor(width())) : 0;
    const QSize room = m_window ? size() - QSize(2 * margin, 2 * margin) : m_options.maximumSize;
    // The lower bound of 0 matters in a window narrower than its two margins, where the room is
    // negative.
    const int cardWidth = std::max(0, std::min(m_options.maximumSize.width(), room.width()));
    QLayout* body = m_content->layout();
    // Wrapped text gets taller as the card gets narrower, so the width has to be settled before
    // any height is asked for.
    const int content =
        body->hasHeightForWidth() ? body->totalHeightForWidth(cardWidth) : body->totalSizeHint().height();
    // isHidden() reports an explicit hide, so the header is measured correctly even before the
    // dialog is shown.
    const int header = m_header->isHidden() ? 0 : m_header->layout()->totalHeightForWidth(cardWidth);
    // An empty footer would still add its margins; a stretch alone counts as an item and keeps the
    // bar.
    m_footerBar->setVisible(m_footer->count() > 0);
    const int footer = m_footer->count() ? m_footer->totalSizeHint().height() : 0;
    const int wanted = header + content + footer;
    int tallest = std::min(m_options.maximumSize.height(), room.height());
    if (m_window && m_options.maximumHeightShare > 0)
        tallest = std::min(tallest, int(height() * m_options.maximumHeightShare));
    const int cardHeight = std::max(0, m_options.fillHeight ? tallest : std::min(tallest, wanted));
    if (!m_window) {
        // This resize can re-enter through resizeEvent; it settles because setting the same size
        // again sends no event.
        resize(cardWidth, cardHeight);
        m_card->setGeometry(0, 0, cardWidth, cardHeight);
    } else {
        m_card->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
    }
    update();
}

void DialogFrame::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeCard();
}

void DialogFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    followWindow();
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_window)
        painter.fillRect(rect(), QColor(20, 24, 16, 96));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_card->geometry()), cardRadius, cardRadius);
    painter.fillPath(shape, QColor::fromRgba(PracticeColors::dialog));
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
    // Without a window the card fills the dialog, so there is no outside. With one, an outside
    // press is consumed even when it does not close the dialog.
    if (m_window && !m_card->geometry().contains(event->position().toPoint())) {
        if (m_options.closeOnOutsideClick)
            reject();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {

// Resumes its coroutine from the event loop once the dialog finished or was destroyed, never from
// inside the signal, so the awaiting code never runs in the middle of a destructor.
struct DialogWait {
    QPointer<QDialog> dialog;
    std::optional<int> result = {};
    QMetaObject::Connection finished = {};
    QMetaObject::Connection destroyed = {};

    // With no dialog there is nothing to wait for: the coroutine goes on at once and the result
    // stays empty.
    bool await_ready() const noexcept { return dialog.isNull(); }
    // Both signals can fire for one dialog, finished first and destroyed later. The first to
    // arrive cuts both connections, since resuming the same handle twice is undefined. The
    // captured this stays valid because the awaiter is a local of the suspended coroutine. The
    // timer has no context object, so it still fires after the dialog is gone.
    void await_suspend(std::coroutine_handle<> handle) {
        const auto resume = [this, handle] {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            QTimer::singleShot(0, [handle] { handle.resume(); });
        };
        finished = QObject::connect(dialog.data(), &QDialog::finished, [this, resume](int code) {
            // Stored before resuming; the destroyed path skips this and leaves the result empty.
            result = code;
            resume();
        });
        destroyed = QObject::connect(dialog.data(), &QObject::destroyed, resume);
    }
    std::optional<int> await_resume() const noexcept { return result; }
};

} // namespace

QCoro::Task<std::optional<int>> openDialog(QDialog* dialog) {
    DialogWait wait{.dialog = dialog};
    if (!dialog)
        co_return std::nullopt;
    // Returns at once, unlike exec(); the result code arrives through the wait below.
    dialog->open();
    const std::optional<int> result = co_await wait;
    co_return result;
}

} // namespace app
