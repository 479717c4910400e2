/*
 * Dims a window and shows one panel over it until the user or a caller closes it.
 * showOverlaySheet() calls open(), which places the sheet, slides the panel in and moves the
 * focus, then waits for closed(). Scrim clicks, Escape and handle drags end in close(), and
 * m_closed keeps closed() to one emission, whether from close() or the destructor.
 */
#include "ui/components/overlay_sheet.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "core/signal_emitted.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

const char* const sheetMarker = "practiceOverlaySheet";

// The white panel; rounded on the sides that do not touch the window's edge.
class SheetPanel : public QWidget {
public:
    SheetPanel(OverlaySheet::Placement placement, QWidget* parent)
        : QWidget(parent)
        , m_placement(placement) {
        setObjectName(u"overlay-sheet-panel"_s);
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = 28;
        QPainterPath shape;
        QRectF area(rect());
        if (m_placement == OverlaySheet::Placement::bottom)
            area.adjust(0, 0, 0, radius); // square bottom corners against the window's edge
        shape.addRoundedRect(area, radius, radius);
        painter.fillPath(shape, QColor::fromRgba(PracticeColors::dialog));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    OverlaySheet::Placement m_placement;
};

// Draws only the grip; the sheet watches its presses and releases in eventFilter().
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(PracticeColors::checkboxOutline));
        painter.drawRoundedRect(QRectF((width() - 36) / 2.0, 10, 36, 4), 2, 2);
    }
};

} // namespace

// The context may sit anywhere in the window, as the sheet attaches to the window itself.
// m_options must stay declared before m_panel, whose construction reads the placement from it.
OverlaySheet::OverlaySheet(QWidget* context, QWidget* content, Options options)
    : QWidget(context ? context->window() : nullptr)
    , m_options(std::move(options))
    , m_panel(new SheetPanel(m_options.placement, this))
    , m_content(content) {
    setObjectName(u"overlay-sheet"_s);
    setProperty(sheetMarker, true);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_options.dragHandle && m_options.placement == Placement::bottom) {
        m_handle = new DragHandle(m_panel);
        m_handle->installEventFilter(this);
        layout->addWidget(m_handle);
    }
    if (content)
        layout->addWidget(content);
    m_panel->setAccessibleName(m_options.accessibleName);
    // The sheet joins no layout here, so it follows the window's size by watching its resize
    // events.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

OverlaySheet::~OverlaySheet() {
    // Deletion after close() ends here too; the flag then prevents a second closed().
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closed();
    }
}

QList<OverlaySheet*> OverlaySheet::openSheets(const QWidget* window) {
    QList<OverlaySheet*> sheets;
    if (!window)
        return sheets;
    // raise() moves a sheet to the end of its parent's children, hence the topmost last. A closed
    // sheet stays listed until its deferred deletion, so m_closed is checked.
    for (QObject* child : window->window()->children()) {
        auto* sheet = qobject_cast<OverlaySheet*>(child);
        if (sheet && !sheet->m_closed && sheet->isVisible())
            sheets.append(sheet);
    }
    return sheets;
}

QRect OverlaySheet::panelGeometry() const {
    const QRect area = rect();
    switch (m_options.placement) {
    case Placement::side: {
        const int margin = m_options.sideMargin;
        // With the defaults in a 1000 by 700 window: 430 wide, x = 1000 - 16 - 430 = 554, y = 16,
        // 668 high.
        const int width = std::min(m_options.sideWidth, area.width() - 2 * margin);
        return QRect(area.width() - margin - width, margin, width, area.height() - 2 * margin);
    }
    case Placement::centre: {
        const int margin = m_options.edgeMargin;
        const int width = std::min(m_options.maximumSize.width(), area.width() - 2 * margin);
        const int height = std::min(m_options.maximumSize.height(), area.height() - 2 * margin);
        return QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
    case Placement::bottom:
        break;
    }
    const int width = std::min(area.width(), 640);
    int height = 0;
    if (m_options.heightShare > 0) {
        height = qRound(area.height() * m_options.heightShare);
    } else {
        QLayout* layout = m_panel->layout();
        // Wrapped text grows taller as it narrows, so such a layout is asked for its height at
        // this very width.
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                             : layout->totalSizeHint().height();
        height = std::min(height, area.height() - 48);
    }
    return QRect((area.width() - width) / 2, area.height() - height, width, height);
}

void OverlaySheet::place() {
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // A running slide would keep writing its own positions over the new geometry.
    if (m_slide && m_slide->state() == QAbstractAnimation::Running)
        m_slide->stop();
    m_panel->setGeometry(panelGeometry());
}

void OverlaySheet::open() {
    if (m_closed)
        return;
    // Noted before focusFirst() moves the focus, so that close() can give it back.
    m_previousFocus = QApplication::focusWidget();
    place();
    show();
    raise();
    const QRect target = m_panel->geometry();
    QPoint from = target.topLeft();
    switch (m_options.placement) {
    case Placement::bottom:
        from.ry() += target.height();
        break;
    case Placement::side:
        // A panel 430 wide with a margin of 16 starts 446 to the right, just outside the window.
        from.rx() += target.width() + m_options.sideMargin;
        break;
    case Placement::centre:
        from.ry() += 24;
        break;
    }
    m_slide = new QPropertyAnimation(m_panel, "pos", this);
    m_slide->setDuration(220);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slide->setStartValue(from);
    m_slide->setEndValue(target.topLeft());
    m_slide->start();
    focusFirst();
}

void OverlaySheet::focusFirst() {
    const QList<QWidget*> children = m_panel->findChildren<QWidget*>();
    // Children come in widget tree order, not tab order. If none can take the focus the panel
    // does, because keys reach keyPressEvent() by climbing from a focused widget inside the sheet.
    for (QWidget* child : children) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(m_panel)) {
            child->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    m_panel->setFocusPolicy(Qt::StrongFocus);
    m_panel->setFocus(Qt::PopupFocusReason);
}

void OverlaySheet::close() {
    if (m_closed)
        return;
    // Set first, so a nested close() from a focus change or a closed() slot returns at once.
    m_closed = true;
    if (m_slide)
        m_slide->stop();
    hide();
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    // Deferred because close() may be running inside an event handler of the sheet or its content,
    // which must still exist afterwards.
    deleteLater();
}

void OverlaySheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 40, 32, 82));
}

void OverlaySheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_options.dismissible && !m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void OverlaySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_options.closeOnEscape)
            close();
        event->accept();
        return;
    }
    // Keys the content left alone stop here, so nothing behind the sheet reacts to them.
    event->accept();
}

// Qt passes Tab up from the focused widget to its parents, so it arrives here. The focus chain is
// a ring through the whole window; widgets outside the panel are stepped over until one fits or
// the start comes round. Returning true even then keeps Tab from leaving the sheet.
bool OverlaySheet::focusNextPrevChild(bool next) {
    QWidget* start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = m_panel;
    QWidget* candidate = start;
    for (int guard = 0; guard < 4096; ++guard) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            break;
        if (m_panel->isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) &&
            candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

bool OverlaySheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closed)
        place();
    if (watched == m_handle && m_options.dismissible) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragStartY = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragStartY >= 0) {
            // Measured in screen coordinates: from 500 to 580 is 80 and the sheet stays, to 581 it
            // closes. A start of -1 means no press is pending.
            const int moved = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - m_dragStartY;
            m_dragStartY = -1;
            if (moved > 80)
                close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showOverlaySheet(OverlaySheet* sheet) {
    QPointer<OverlaySheet> guard(sheet);
    if (!guard)
        co_return;
    guard->open();
    // The last argument is true for a sheet that is gone or already closed: open() did nothing for
    // it and no further closed() will come.
    SignalEmitted closed(guard.data(), &OverlaySheet::closed, !guard || guard->isClosed());
    co_await closed;
}

} // namespace app
