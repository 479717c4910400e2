#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace app {

class ClientTabBar;
class ClientTabsController;
class ElidedLabel;

// One client's tab: its title and the expand, move-to-window and close buttons. Marked selected
// for assistive tools while it is the selected tab.
class ClientTab : public QAbstractButton {
    Q_OBJECT

public:
    ClientTab(ClientTabBar* bar, PracticeRecord stored, bool detachable, QWidget* parent);

    const PracticeRecord& stored() const { return m_stored; }
    QString clientId() const { return m_stored.id(); }
    void render(const PracticeRecord& shown, bool selected);
    bool isSelectedTab() const { return m_selected; }
    void setDragged(bool dragged);
    QString title() const;

    QToolButton* expandButton() const { return m_expand; }
    QToolButton* moveButton() const { return m_move; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClientTabBar* m_bar;
    PracticeRecord m_stored;
    PracticeRecord m_shown;
    ElidedLabel* m_title;
    QToolButton* m_expand;
    QToolButton* m_move = nullptr;
    QToolButton* m_close;
    bool m_selected = false;
    bool m_dragged = false;
};

// The strip under the top bar: the practice workspace control and one tab per open client. Tabs
// are selected, closed, reordered by dragging and expanded; with a detach action they also move a
// client into a window of its own, by a button or by dragging the tab out of the bar.
class ClientTabBar : public QWidget {
    Q_OBJECT

public:
    using Resolve = std::function<PracticeRecord(const PracticeRecord&)>;
    using Detach = std::function<QCoro::Task<>(PracticeRecord)>;

    ClientTabBar(ClientTabsController* tabs, Resolve resolveClient, Detach onDetach,
                 std::function<void(const PracticeRecord&)> onExpand, QWidget* parent = nullptr);
    ~ClientTabBar() override;

    // Rebuilds the tabs from the controller, then reveals the selected one.
    void render();
    // From a window width of 600 the workspace control shows its label.
    void setWorkspaceLabelShown(bool shown);

    QPushButton* workspaceButton() const { return m_workspace; }
    QScrollArea* list() const { return m_list; }
    QList<ClientTab*> tabs() const;
    ClientTab* tab(const QString& clientId) const { return m_tabWidgets.value(clientId); }
    // Scrolls the list so that the selected tab is in view (animated).
    void revealSelected();
    QPropertyAnimation* revealAnimation() const { return m_reveal; }

    // The drag state, for the pointer that started the current press.
    qreal dragOffset() const { return m_dragOffset; }
    const std::optional<PracticeRecord>& draggedClient() const { return m_draggedClient; }
    Qt::MouseButton trackedPointer() const { return m_tracked; }
    qreal pointerStartY() const { return m_pointerStartY; }

    static constexpr int barHeight = 51;
    static constexpr int tabWidth = 242;
    static constexpr int stride = 246;
    // How far beyond the bar a released tab still counts as dropped inside it.
    static constexpr int detachMargin = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class ClientTab;
    void pointerPressed(ClientTab* tab, QMouseEvent* event);
    void pointerMoved(ClientTab* tab, QMouseEvent* event);
    void pointerReleased(ClientTab* tab, QMouseEvent* event);
    void cancelPointer();
    void endDrag(QPointF releaseGlobal);
    void placeTabs();
    int positionOf(const QString& clientId) const;

    QPointer<ClientTabsController> m_tabs;
    Resolve m_resolve;
    Detach m_onDetach;
    std::function<void(const PracticeRecord&)> m_onExpand;
    QPushButton* m_workspace;
    QScrollArea* m_list;
    QWidget* m_strip;
    QHash<QString, ClientTab*> m_tabWidgets;
    QPropertyAnimation* m_reveal;
    bool m_workspaceLabel = true;

    Qt::MouseButton m_tracked = Qt::NoButton;
    qreal m_pointerStartY = 0;
    QPointer<ClientTab> m_pressTab;
    QPointF m_pressGlobal;
    bool m_dragging = false;
    std::optional<PracticeRecord> m_draggedClient;
    qreal m_dragOffset = 0;
    int m_dragFrom = -1;
    int m_tabStartX = 0;
};

} // namespace app
