/*
 * Lays out one tab per open client in a sideways-scrolling strip and turns pointer input on the
 * tabs into selecting, reordering or detaching. The controller holds the clients, their order and
 * the selection; the bar keeps widgets keyed by client id and matches them to it in render(). It
 * connects to no controller signal, so changes made there show only once render() is called. Tabs
 * forward their mouse events to the bar, which holds the state of a single press from
 * pointerPressed() until endDrag() or cancelPointer() clears it.
 */
#include "ui/shell/client_tab_bar.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "state/client_tabs_controller.h"
#include "ui/components/button_accessible.h"
#include "ui/components/elided_label.h"
#include "ui/components/plain_tool_tip.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/sideways_scroll.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Tabs reach assistive tools as page tabs that say whether they are the selected one.
class ClientTabAccessible : public QAccessibleWidget {
public:
    explicit ClientTabAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // The cast relies on clientTabAccessible, which creates this interface only under the
        // class name app::ClientTab.
        state.selected = static_cast<ClientTab*>(widget())->isSelectedTab();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // click() emits clicked, which the tab connects to selection, so assistive tools take the
        // same path as the Space key.
        if (action == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt offers each class name to the installed factories in turn; returning null lets another one
// answer for other widgets.
QAccessibleInterface* clientTabAccessible(const QString& className, QObject* object) {
    if (className == u"app::ClientTab"_s && object && object->isWidgetType())
        return new ClientTabAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibleTabs() {
    // The factory table is Qt's own; the entry is added once and never changes.
    static const bool installed = [] {
        QAccessible::installFactory(clientTabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// The tabs pass an empty tooltip here, since ClientTab::render() fills in texts that contain the
// client's title.
QToolButton* tabButton(PracticeIcon icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(practiceIcon(icon, QColor::fromRgba(PracticeColors::muted), 16));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(26, 26);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { border-radius: 13px; }"_s);
    return button;
}

} // namespace

// ---- Tab -----------------------------------------------------------------------------------------

ClientTab::ClientTab(ClientTabBar* bar, PracticeRecord stored, bool detachable, QWidget* parent)
    : QAbstractButton(parent)
    , m_bar(bar)
    , m_stored(stored)
    , m_shown(std::move(stored))
    , m_title(new ElidedLabel(QString(), this)) {
    // The id is read from m_stored because the parameter has already been moved into m_shown.
    setObjectName(u"client-tab-"_s + m_stored.id());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(4);
    auto* building = new QLabel(this);
    building->setPixmap(practicePixmap(PracticeIcon::Building, QColor::fromRgba(PracticeColors::ink), 16,
                                       devicePixelRatioF()));
    // The icon and the title let the mouse through, so a press on either starts tracking on the
    // tab itself.
    building->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(building);
    row->addSpacing(4);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_title, 1);
    m_expand = tabButton(PracticeIcon::Expand, QString(), this);
    connect(m_expand, &QToolButton::clicked, this, [this] {
        if (m_bar->m_onExpand)
            m_bar->m_onExpand(m_shown);
    });
    row->addWidget(m_expand);
    // Without a detach action m_move stays null, which render() has to check.
    if (detachable) {
        m_move = tabButton(PracticeIcon::OpenInNew, QString(), this);
        connect(m_move, &QToolButton::clicked, this, [this] {
            if (m_bar->m_onDetach)
                runDetached(m_bar->m_onDetach(m_shown));
        });
        row->addWidget(m_move);
    }
    // Space and assistive tools select the tab; mouse presses go through the bar's pointer tracking.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_bar->m_tabs)
            m_bar->m_tabs->select(m_stored.id());
    });
    m_close = tabButton(PracticeIcon::Close, QString(), this);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // m_tabs is a guarded pointer, so a button pressed after the controller is gone does
        // nothing.
        if (m_bar->m_tabs)
            m_bar->m_tabs->close(m_stored.id());
    });
    row->addWidget(m_close);
}

QString ClientTab::title() const {
    return m_shown.title();
}

// Only the shown record is replaced. m_stored stays as it was at construction and supplies the id,
// so the tab's identity does not depend on what the resolver returns.
void ClientTab::render(const PracticeRecord& shown, bool selected) {
    m_shown = shown;
    m_selected = selected;
    const QString title = shown.title();
    m_title->setText(title);
    m_title->setToolTip(plainToolTip(title));
    m_title->setFont(practiceFont(13, selected ? QFont::Bold : QFont::Medium));
    setAccessibleName(title);
    setToolTip(plainToolTip(title));
    const QString expand = u"Expand "_s + title + u" within app"_s;
    m_expand->setToolTip(plainToolTip(expand));
    m_expand->setAccessibleName(expand);
    if (m_move) {
        const QString move = u"Move "_s + title + u" to new window"_s;
        m_move->setToolTip(plainToolTip(move));
        m_move->setAccessibleName(move);
    }
    const QString close = u"Close "_s + title + u" tab"_s;
    m_close->setToolTip(plainToolTip(close));
    m_close->setAccessibleName(close);
    update();
}

void ClientTab::setDragged(bool dragged) {
    m_dragged = dragged;
    update();
}

// The background is chosen in the order dragged, selected, hovered, while the focus ring is drawn
// over any of them.
void ClientTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath shape;
    if (m_dragged) {
        // The half-pixel inset keeps the whole 1-pixel outline inside the widget.
        shape.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, Qt::white);
        painter.setPen(QPen(QColor(36, 40, 32, 60), 1));
        painter.drawPath(shape);
    } else if (m_selected) {
        // Rounded on top only: the selected tab joins the content below it.
        shape.addRoundedRect(area.adjusted(0, 0, 0, 14), 14, 14);
        // The shape runs 14 pixels below the widget, so its lower rounded corners are clipped
        // away.
        painter.fillPath(shape, Qt::white);
    } else if (underMouse()) {
        shape.addRoundedRect(area.adjusted(0, 3, 0, -3), 12, 12);
        painter.fillPath(shape, QColor(36, 40, 32, 10));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1, 4, -1, -4), 11, 11);
    }
}

// The base handler is deliberately not called in the three mouse handlers: it would emit clicked
// on release and select the tab a second time, even after a drag.
void ClientTab::mousePressEvent(QMouseEvent* event) {
    m_bar->pointerPressed(this, event);
    event->accept();
}

void ClientTab::mouseMoveEvent(QMouseEvent* event) {
    m_bar->pointerMoved(this, event);
    event->accept();
}

void ClientTab::mouseReleaseEvent(QMouseEvent* event) {
    m_bar->pointerReleased(this, event);
    event->accept();
}

// ---- Bar -----------------------------------------------------------------------------------------

ClientTabBar::ClientTabBar(ClientTabsController* tabs, Resolve resolveClient, Detach onDetach,
                           std::function<void(const PracticeRecord&)> onExpand, QWidget* parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_resolve(std::move(resolveClient))
    , m_onDetach(std::move(onDetach))
    , m_onExpand(std::move(onExpand))
    , m_workspace(new QPushButton(this))
    , m_list(new SidewaysScroll(this))
    , m_strip(new QWidget)
    , m_reveal(new QPropertyAnimation(this)) {
    // Comes before the first render() so that the factory is in place when the first tab is
    // created.
    installAccessibleTabs();
    setObjectName(u"client-tab-bar"_s);
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    presentAsPageTab(m_workspace);
    m_workspace->setObjectName(u"workspace-tab"_s);
    m_workspace->setAccessibleName(u"Workspace"_s);
    m_workspace->setCursor(Qt::PointingHandCursor);
    m_workspace->setCheckable(true);
    connect(m_workspace, &QPushButton::clicked, this, [this] {
        if (m_tabs)
            m_tabs->select(std::nullopt);
    });
    row->addWidget(m_workspace, 0, Qt::AlignBottom);
    m_strip->setObjectName(u"scroll-content"_s);
    m_list->setObjectName(u"client-tab-list"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // placeTabs() sets the strip's size itself, so the scroll area must not stretch it.
    m_list->setWidgetResizable(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The strip was created without a parent; this call hands its ownership to the scroll area.
    m_list->setWidget(m_strip);
    row->addWidget(m_list, 1);
    m_reveal->setTargetObject(m_list->horizontalScrollBar());
    m_reveal->setPropertyName("value");
    m_reveal->setDuration(180);
    m_reveal->setEasingCurve(QEasingCurve::OutCubic);
    setWorkspaceLabelShown(true);
    render();
}

ClientTabBar::~ClientTabBar() {
    // The scroll bar being animated still exists here, as child widgets are destroyed only after
    // this body.
    m_reveal->stop();
}

// Walks the controller's clients because the hash has no order. Clients that have no widget yet
// are left out.
QList<ClientTab*> ClientTabBar::tabs() const {
    QList<ClientTab*> out;
    if (!m_tabs)
        return out;
    for (const PracticeRecord& client : m_tabs->clients()) {
        if (ClientTab* tab = m_tabWidgets.value(client.id()))
            out.append(tab);
    }
    return out;
}

// Returns the index in the controller's current order, or -1 if the client is not open or the
// controller is gone.
int ClientTabBar::positionOf(const QString& clientId) const {
    if (!m_tabs)
        return -1;
    const QList<PracticeRecord> clients = m_tabs->clients();
    for (int i = 0; i < clients.size(); ++i) {
        if (clients.at(i).id() == clientId)
            return i;
    }
    return -1;
}

// When the label is hidden, the tooltip takes over the name; the accessible name set in the
// constructor stays either way.
void ClientTabBar::setWorkspaceLabelShown(bool shown) {
    m_workspaceLabel = shown;
    m_workspace->setText(shown ? u"Workspace"_s : QString());
    m_workspace->setToolTip(shown ? QString() : u"Workspace"_s);
    m_workspace->setIcon(practiceIcon(PracticeIcon::Dashboard, QColor::fromRgba(PracticeColors::ink), 16));
    render();
}

// Reuses the widget of every client that is still open, so a render in the middle of a press does
// not lose it. Client ids must be unique, since a second entry with the same id would get its own
// widget and replace the first in the hash.
void ClientTabBar::render() {
    if (!m_tabs)
        return;
    const QList<PracticeRecord> clients = m_tabs->clients();
    QHash<QString, ClientTab*> kept;
    for (const PracticeRecord& client : clients) {
        const QString id = client.id();
        // Taking widgets out leaves only those of closed clients in m_tabWidgets, which the next
        // loop deletes.
        ClientTab* tab = m_tabWidgets.take(id);
        if (!tab) {
            tab = new ClientTab(this, client, bool(m_onDetach), m_strip);
            // A child added to a parent that is already visible stays hidden until shown
            // explicitly.
            tab->show();
        }
        kept.insert(id, tab);
    }
    for (ClientTab* gone : std::as_const(m_tabWidgets)) {
        // The guarded m_pressTab would clear itself, but m_tracked would stay set and
        // pointerPressed() would then ignore every later press.
        if (gone == m_pressTab)
            cancelPointer();
        delete gone;
    }
    m_tabWidgets = kept;
    const bool workspaceSelected = !m_tabs->selectedId();
    // Clicking the checkable button toggles it by itself; this brings it back in line with the
    // controller.
    m_workspace->setChecked(workspaceSelected);
    m_workspace->setStyleSheet(
        u"QPushButton { color: #242820; border: none; border-radius: 14px; min-height: 34px; max-height: "
        u"34px;"
        " padding: 0px 12px; font-size: 12px; font-weight: 600; margin-bottom: 8px; background: %1; }"
        " QPushButton:hover { background: %2; }"_s.arg(workspaceSelected ? u"white"_s : u"transparent"_s,
                                                       workspaceSelected ? u"white"_s
                                                                         : u"rgba(36, 40, 32, 0.06)"_s));
    for (const PracticeRecord& client : clients) {
        ClientTab* tab = m_tabWidgets.value(client.id());
        // The resolver only affects what is shown; selection is compared by the id of the
        // controller's own record.
        tab->render(m_resolve ? m_resolve(client) : client, m_tabs->selectedId() == client.id());
    }
    placeTabs();
    // Once the frame is drawn, like the first show.
    QTimer::singleShot(0, this, [self = QPointer<ClientTabBar>(this)] {
        if (self)
            self->revealSelected();
    });
}

// Puts each tab in its slot and clears its dragged look, except for the tab being dragged, which
// follows the pointer. To snap that tab back, m_dragging must be false before the call.
void ClientTabBar::placeTabs() {
    const QList<ClientTab*> ordered = tabs();
    // Three tabs make a strip 738 wide with tabs at x 0, 246 and 492, each followed by a 4-pixel
    // gap. An empty strip keeps a width of 1.
    m_strip->setFixedSize(std::max(1, int(ordered.size()) * stride), barHeight);
    for (int i = 0; i < ordered.size(); ++i) {
        ClientTab* tab = ordered.at(i);
        if (m_dragging && tab == m_pressTab)
            continue;
        tab->setDragged(false);
        // Starting at 6 with a height of 45, the tab ends exactly at the bar's bottom edge.
        tab->setGeometry(stride * i, 6, tabWidth, barHeight - 6);
    }
}

// Scrolls only as far as needed and does nothing while the bar is hidden, has no width for the
// list, or has the workspace selected.
void ClientTabBar::revealSelected() {
    if (!m_tabs || !isVisible() || m_list->viewport()->width() <= 0)
        return;
    const std::optional<QString> selected = m_tabs->selectedId();
    if (!selected)
        return;
    const int position = positionOf(*selected);
    if (position < 0)
        return;
    QScrollBar* bar = m_list->horizontalScrollBar();
    const int x = stride * position;
    const int v = m_list->viewport()->width();
    const int o = bar->value();
    int target = o;
    // A tab cut off on the left is aligned to the left edge, one cut off on the right to the right
    // edge. With a viewport of 600 at offset 0, the tab at x 492 ends at 738, so the target is
    // 138.
    if (x < o)
        target = x;
    else if (x + stride > o + v)
        target = x + stride - v;
    if (std::abs(target - o) <= 1)
        return;
    // A reveal still running is stopped first, and the new one continues from the offset read
    // above.
    m_reveal->stop();
    m_reveal->setStartValue(o);
    m_reveal->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
    m_reveal->start();
}

void ClientTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor::fromRgba(PracticeColors::line));
    painter.drawLine(0, barHeight - 1, width(), barHeight - 1);
}

void ClientTabBar::hideEvent(QHideEvent* event) {
    // Hiding ends the press here, because the matching release may never arrive and the bar would
    // go on tracking it.
    cancelPointer();
    QWidget::hideEvent(event);
}

void ClientTabBar::pointerPressed(ClientTab* tab, QMouseEvent* event) {
    // One pointer at a time: a second button or finger during a press changes nothing.
    if (m_tracked != Qt::NoButton)
        return;
    // Any button is tracked, but only the left one can drag or select.
    m_tracked = event->button();
    m_pointerStartY = mapFromGlobal(event->globalPosition()).y();
    m_pressTab = tab;
    m_pressGlobal = event->globalPosition();
    m_dragging = false;
    tab->setDown(true);
}

void ClientTabBar::pointerMoved(ClientTab* tab, QMouseEvent* event) {
    // Moves count only for the left button and for the tab that took the press.
    if (m_tracked != Qt::LeftButton || tab != m_pressTab)
        return;
    const QPointF global = event->globalPosition();
    if (!m_dragging) {
        // Until the pointer has travelled the platform's drag distance, horizontal and vertical
        // parts added, the press can still end as a click.
        if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        m_draggedClient = tab->stored();
        // The slot and x are recorded before the tab first moves; endDrag() and the position below
        // are worked out from them.
        m_dragFrom = positionOf(tab->clientId());
        m_tabStartX = tab->x();
        tab->setDown(false);
        tab->setDragged(true);
        // Keeps the dragged tab painted above the neighbours it passes over.
        tab->raise();
    }
    // Without a detach action the offset stays 0, so the tab slides sideways only.
    if (m_onDetach)
        m_dragOffset = mapFromGlobal(global).y() - m_pointerStartY;
    const int limit = std::max(0, m_strip->width() - tabWidth);
    // Global coordinates are used because the tab moves under the pointer, which would shift its
    // local ones. From x 246, a pointer 100 to the right gives 346; with three tabs the limit is
    // 738 - 242 = 496.
    const int x = std::clamp(m_tabStartX + int(std::lround(global.x() - m_pressGlobal.x())), 0, limit);
    tab->move(x, 6 + int(std::lround(m_dragOffset)));
}

void ClientTabBar::pointerReleased(ClientTab* tab, QMouseEvent* event) {
    if (event->button() != m_tracked || tab != m_pressTab)
        return;
    const bool dragging = m_dragging;
    tab->setDown(false);
    if (!dragging) {
        // These values are copied first because cancelPointer() resets m_tracked, and the press
        // state must be cleared before select() runs. Releasing outside the tab selects nothing.
        const bool inside = tab->rect().contains(event->position().toPoint());
        const QString id = tab->clientId();
        const Qt::MouseButton button = m_tracked;
        cancelPointer();
        if (inside && button == Qt::LeftButton && m_tabs)
            m_tabs->select(id);
        return;
    }
    endDrag(event->globalPosition());
}

// Copies the drag state and clears it before calling out, so the detach callback and reorder()
// find no drag in progress. Every path runs placeTabs(), which snaps the tab into a slot.
void ClientTabBar::endDrag(QPointF releaseGlobal) {
    const std::optional<PracticeRecord> dragged = m_draggedClient;
    QPointer<ClientTab> tab = m_pressTab;
    const int from = m_dragFrom;
    m_draggedClient.reset();
    m_tracked = Qt::NoButton;
    m_dragOffset = 0;
    m_dragging = false;
    m_pressTab = nullptr;
    if (!dragged || !tab || !m_tabs) {
        placeTabs();
        return;
    }
    if (m_onDetach) {
        // The bar's own rectangle grown by the margin: left and top edges inside, right and bottom out.
        const QPointF at = mapFromGlobal(releaseGlobal);
        // With a margin of 24 and a height of 51, a release counts as inside from y -24 up to, but
        // not including, 75.
        const bool inside = at.x() >= -detachMargin && at.x() < width() + detachMargin &&
                            at.y() >= -detachMargin && at.y() < barHeight + detachMargin;
        if (!inside) {
            // The tab returns to its slot before the hand-over; nothing here removes the client
            // from the controller.
            placeTabs();
            runDetached(m_onDetach(m_resolve ? m_resolve(*dragged) : *dragged));
            return;
        }
    }
    const int count = int(m_tabs->count());
    // Rounds to the nearest slot: x 346 / 246 is 1.41 and gives slot 1, while x 380 gives 1.54 and
    // slot 2.
    const int to = std::clamp(int(std::lround(double(tab->x()) / stride)), 0, std::max(0, count - 1));
    if (from < 0 || to == from) {
        placeTabs();
        return;
    }
    // A move to the right passes one past the target slot, so dragging from slot 0 to slot 2 calls
    // reorder(0, 3); a move to the left passes the slot itself.
    m_tabs->reorder(from, to > from ? to + 1 : to);
    placeTabs();
}

// Abandons a press or drag without selecting, reordering or detaching, and also works when no
// press is active.
void ClientTabBar::cancelPointer() {
    if (m_pressTab)
        m_pressTab->setDown(false);
    m_tracked = Qt::NoButton;
    m_draggedClient.reset();
    m_dragOffset = 0;
    // Remembered because m_dragging has to be cleared before placeTabs(), which would otherwise
    // skip the dragged tab and leave it where it was.
    const bool wasDragging = m_dragging;
    m_dragging = false;
    m_pressTab = nullptr;
    if (wasDragging)
        placeTabs();
}

} // namespace app
