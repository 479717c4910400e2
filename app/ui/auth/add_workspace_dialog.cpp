/*
 * Shows the sign-in form in a frameless, window-modal dialog for adding a further account. The
 * dialog paints its own rounded background and puts the form in a scroll area, so a small parent
 * window still gives access to all of it. When the form reports success the dialog accepts itself,
 * which emits finished and lets the waiting showAddWorkspace go on to delete it.
 */
#include "ui/auth/add_workspace_dialog.h"

#include <QCoro/QCoroSignal>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/auth_controller.h"
#include "ui/auth/sign_in_form.h"
#include "ui/components/circle_action.h"
#include "ui/components/practice_theme.h"
#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {

AddWorkspaceDialog::AddWorkspaceDialog(AuthController* auth, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(u"add-workspace-dialog"_s);
    setWindowTitle(u"Another practice"_s);
    setWindowModality(Qt::WindowModal);
    // Needed for the round corners: what paintEvent leaves unpainted stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(470);
    setMinimumWidth(360);
    // A dialog is a window of its own: fonts and palettes do not reach it from its parent.
    setFont(practiceFont(13));
    setPalette(buildPracticeTheme().palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An opaque viewport would cover the background that paintEvent draws on the dialog.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new CircleAction(
        PracticeIcon::Close, u"Close"_s, [this] { reject(); }, false, false, 42, content);
    close->setObjectName(u"add-workspace-close"_s);
    top->addWidget(close);
    column->addLayout(top);
    // The form calls back after a wait, so the callback holds a guarded pointer, which turns null
    // when the dialog is destroyed.
    QPointer<AddWorkspaceDialog> self(this);
    m_form = new SignInForm(
        auth, true,
        [self] {
            if (self)
                self->accept();
        },
        content);
    column->addWidget(m_form);
    // Spare height goes below the form, which keeps its fields together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    PracticeScrollBehavior::apply(scroll, PracticeScrollBehavior::Drag::TouchOnly);
    outer->addWidget(scroll);

    // Leaves a margin of 24 on each side within the parent window. A window of 800 by 600 gives a
    // width of 470 and, for a form that wants 700, a height of 552 with scrolling. The floor of
    // 360 wins in small windows, so the dialog can then be larger than that margin allows.
    if (parent) {
        const QSize area = parent->window()->size();
        const int width = std::min(470, std::max(360, area.width() - 48));
        const int wanted = content->layout()->totalHeightForWidth(width);
        resize(width, std::min(std::max(wanted, 360), std::max(360, area.height() - 48)));
    }
}

void AddWorkspaceDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, QColor::fromRgba(PracticeColors::dialog));
}

QCoro::Task<> showAddWorkspace(QWidget* context, AuthController* auth) {
    // Comes before the dialog is built, because the form shows the controller's current error as
    // soon as it is constructed.
    auth->clearError();
    // The parent window owns the dialog and may destroy it during the wait, hence the guarded
    // pointer and the test after it. Without a context the dialog has no parent.
    QPointer<AddWorkspaceDialog> dialog = new AddWorkspaceDialog(auth, context ? context->window() : nullptr);
    // Returns at once, unlike exec, so no nested event loop runs while the coroutine waits.
    dialog->open();
    // Deleted only once finished has been delivered: the wait on it is queued.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

} // namespace app
