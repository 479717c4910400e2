#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "models/practice/practice_record.h"

class QAction;
class QWidgetAction;

namespace app {

class PracticeController;

// A menu whose click outside closes it without reaching what lies beneath.
class PopupMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The context menu of one task and its state (members loaded, a change running, the member load
// error), kept for as long as its owner keeps it: a wrapped row, or an item view that keeps one per
// task Oid and opens it at a point.
class TaskContextMenuState : public QObject {
    Q_OBJECT

public:
    // The anchor parents the menu and shows the toasts; the state ends with it.
    TaskContextMenuState(PracticeRecord task, PracticeController* controller, QWidget* anchor);
    ~TaskContextMenuState() override;

    void setTask(PracticeRecord task);
    // The controller's current copy of the task, else the one given.
    PracticeRecord current() const;
    // Its own change running, or any save of the task held by the controller.
    bool busy() const;
    // Why "Convert to invoice" is not possible, or none.
    std::optional<QString> billingBlock() const;

    // Opens the menu at a global position and starts loading the members.
    void open(const QPoint& globalPosition);
    // None until first opened.
    QMenu* menu() const { return m_menu; }

    bool loadingMembers() const { return m_loadingMembers; }
    bool membersLoaded() const { return m_membersLoaded; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& membersError() const { return m_membersError; }

    QCoro::Task<> loadMembers();
    QCoro::Task<> save(std::function<QCoro::Task<>()> change);

private:
    void build();
    void render();
    void renderAssignees();
    QAction* assigneeAction(const QString& label, const QString& memberId);

    PracticeRecord m_task;
    QPointer<PracticeController> m_controller;
    QPointer<QWidget> m_anchor;
    PopupMenu* m_menu = nullptr;
    PopupMenu* m_assign = nullptr;
    PopupMenu* m_status = nullptr;
    QList<QAction*> m_statusActions;
    QAction* m_divider = nullptr;
    QAction* m_convert = nullptr;
    QWidgetAction* m_retry = nullptr;
    // What the assignee submenu was last built from.
    QString m_assigneesShape;
    QList<std::pair<QAction*, QString>> m_assignees;
    bool m_loadingMembers = false;
    bool m_membersLoaded = false;
    bool m_saving = false;
    std::optional<QString> m_membersError;
};

// Wraps a row or card: for a task it adds the task's context menu (opened on the secondary
// button's release, a long press or the keyboard's menu key); for any other record it shows the
// child unchanged. Callers give each instance its own identity (object name) per record.
class TaskContextMenu : public QWidget {
    Q_OBJECT

public:
    TaskContextMenu(PracticeRecord record, PracticeController* controller, QWidget* child,
                    QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    const PracticeRecord& record() const { return m_record; }
    void setRecord(PracticeRecord record);
    // None for a record that is not a task.
    TaskContextMenuState* menuState() const { return m_state; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void watch(QObject* object);
    bool handle(QWidget* target, QEvent* event);

    PracticeRecord m_record;
    QPointer<PracticeController> m_controller;
    QWidget* m_child;
    TaskContextMenuState* m_state = nullptr;
    QTimer m_longPress;
    QPoint m_pressAt;
    bool m_longPressed = false;
};

} // namespace app
