/*
 * Shows a task's context menu and carries out its choices through the practice controller.
 * TaskContextMenu filters the events of a wrapped child and turns a right-button release, a long
 * left press or the keyboard's menu request into open() on its TaskContextMenuState. open() builds
 * the menu on first use, renders it, pops it up and starts the member load. Assignee and status
 * choices run through save(), which lets one change run at a time and reports a failure as a
 * toast. render() draws from the controller's current copy of the task and the state's flags, so
 * it runs again whenever either changes.
 */
#include "ui/workspace/records/task_context_menu.h"

#include <exception>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/api_exception.h"
#include "models/practice/readable_enum.h"
#include "state/practice_controller.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/toast.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/task_assignee_field.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

QIcon menuIcon(PracticeIcon icon) {
    return practiceIcon(icon, QColor::fromRgba(PracticeColors::ink), 18);
}

// Gives the same Oid text that assigneeAction() holds for each entry, so renderAssignees() can
// compare the two directly.
QString assigneeOf(const PracticeRecord& task) {
    return jsonValueText(task.relation(u"AssignedTo"_s).value(u"Oid"_s));
}

} // namespace

void PopupMenu::mousePressEvent(QMouseEvent* event) {
    // Qt replays a press outside a popup to the widget beneath unless the popup refuses it.
    if (!rect().contains(event->position().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    // The base class closes the menu on an outside press. The attribute must be set by the time
    // this handler returns, because Qt decides about the replay after that.
    QMenu::mousePressEvent(event);
}

// ---- The menu and its state --------------------------------------------------------------------

TaskContextMenuState::TaskContextMenuState(PracticeRecord task, PracticeController* controller,
                                           QWidget* anchor)
    : QObject(anchor)
    , m_task(std::move(task))
    , m_controller(controller)
    , m_anchor(anchor) {
    // A menu that was never opened costs next to nothing here: render() returns at once until
    // build() has run.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &TaskContextMenuState::render);
}

// build() creates the menu without a parent, so nothing else deletes it. The submenus are its
// children and go with it; before the first open the pointer is null and the delete does nothing.
TaskContextMenuState::~TaskContextMenuState() {
    delete m_menu;
}

// The id of the given task drives the lookups in current() and busy(). Its other fields count only
// while the controller holds no copy of it.
void TaskContextMenuState::setTask(PracticeRecord task) {
    m_task = std::move(task);
    render();
}

PracticeRecord TaskContextMenuState::current() const {
    if (m_controller) {
        if (auto held = m_controller->find(RecordKind::task, m_task.id()))
            return *held;
    }
    return m_task;
}

// The pending key is the kind and the id, so a task with id 42 is looked up as "task:42".
bool TaskContextMenuState::busy() const {
    return m_saving || (m_controller && m_controller->isPending(u"task:"_s + m_task.id()));
}

// The first check that fails gives the text, so the order decides what the user reads: a billed
// task that also lacks a client reports that it has been billed, not that a client is needed.
std::optional<QString> TaskContextMenuState::billingBlock() const {
    if (!m_controller || !m_controller->billingAvailable())
        return u"Refresh work, tasks and invoices before billing."_s;
    const PracticeRecord task = current();
    if (m_controller->taskIsBilled(task))
        return u"This task has already been billed."_s;
    // The work is looked up among the controller's records, so a task whose work is not held there
    // is blocked like one without any work.
    const auto work =
        m_controller->find(RecordKind::work, jsonValueText(task.relation(u"Work"_s).value(u"Oid"_s)));
    if (!work || task.clientId().isEmpty())
        return u"Assign this task to work with a client before billing."_s;
    if (!m_controller->allWorkTasksComplete(*work))
        return u"Finish all tasks in this work before billing."_s;
    return std::nullopt;
}

// Runs once, from open(). The assignee submenu stays empty here because renderAssignees() fills
// it, while the status entries are made once and only get new ticks and enabled flags later.
void TaskContextMenuState::build() {
    m_menu = new PopupMenu;
    m_menu->setObjectName(u"task-context-menu"_s);
    m_menu->setAccessibleName(u"Task context menu"_s);
    m_menu->setToolTipsVisible(true);

    m_assign = new PopupMenu(u"Assign to"_s, m_menu);
    m_assign->setObjectName(u"task-menu-assign"_s);
    m_assign->setAccessibleName(u"Assign to"_s);
    m_assign->setIcon(menuIcon(PracticeIcon::Person));
    m_menu->addMenu(m_assign);

    m_status = new PopupMenu(u"Change status"_s, m_menu);
    m_status->setObjectName(u"task-menu-status"_s);
    m_status->setAccessibleName(u"Change status"_s);
    m_status->setIcon(menuIcon(PracticeIcon::Refresh));
    m_menu->addMenu(m_status);
    for (const QString& status : statuses(RecordKind::task)) {
        QAction* action = m_status->addAction(readableEnum(status));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, status] {
            // The inner lambda captures a guarded controller and no pointer to this state, as the
            // change may still be running when the row and its menu are gone.
            QPointer<PracticeController> controller = m_controller;
            const PracticeRecord task = current();
            runDetached(save([controller, task, status]() -> QCoro::Task<> {
                // The throw ends up in the catch blocks of save(), which turn it into the toast
                // text.
                if (!controller)
                    throw ApiException(PracticeController::closedMessage());
                co_await controller->updateStatus(task, status);
            }));
        });
        // Kept in the order of statuses(), because render() pairs the two lists by index.
        m_statusActions.append(action);
    }

    m_divider = m_menu->addSeparator();
    m_convert = m_menu->addAction(menuIcon(PracticeIcon::Receipt), u"Convert to invoice"_s);
    m_convert->setObjectName(u"task-menu-convert"_s);
    // Does not go through save(): it opens an invoice editor filled with the task and, when the
    // controller holds it, the client. The menu's own saving flag stays as it is.
    connect(m_convert, &QAction::triggered, this, [this] {
        if (!m_controller)
            return;
        const PracticeRecord task = current();
        RecordEditorArguments arguments;
        if (auto client = m_controller->find(RecordKind::client, task.clientId()))
            arguments.client = *client;
        arguments.task = task;
        runDetached(showRecordEditor(m_anchor, m_controller, RecordKind::invoice, arguments));
    });

    // A button inside a widget action, because choosing a plain menu entry closes the menu while a
    // click on an embedded button leaves it open to show the result.
    auto* retry = new QPushButton(u"Retry loading users"_s);
    retry->setProperty("variant", u"text"_s);
    retry->setAccessibleName(u"Retry loading users"_s);
    retry->setObjectName(u"retry-loading-users"_s);
    connect(retry, &QPushButton::clicked, this, [this] { runDetached(loadMembers()); });
    // Owned by this state and not by the submenu: renderAssignees() takes it out and puts it back
    // across rebuilds instead of deleting it.
    m_retry = new QWidgetAction(this);
    m_retry->setDefaultWidget(retry);
    render();
}

// Makes one checkable entry whose trigger saves the member as assignee. An empty memberId stands
// for nobody.
QAction* TaskContextMenuState::assigneeAction(const QString& label, const QString& memberId) {
    auto* action = new QAction(literalText(label), m_assign);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, memberId] {
        QPointer<PracticeController> controller = m_controller;
        const QString taskId = m_task.id();
        runDetached(save([controller, taskId, memberId]() -> QCoro::Task<> {
            if (!controller)
                throw ApiException(PracticeController::closedMessage());
            QCborMap values;
            // Clearing the assignee sends an explicit null under the key; an omitted key would not
            // say that the field should be emptied.
            values.insert(u"AssignedTo"_s,
                          memberId.isEmpty() ? QCborValue(nullptr) : QCborValue(oidMap(memberId)));
            co_await controller->save(RecordKind::task, values, taskId);
        }));
    });
    return action;
}

// Describes the wanted content as a text, the shape, and rebuilds the entries only when it differs
// from the last one. Controller changes can render often, and without this the entries would be
// replaced under the pointer each time.
void TaskContextMenuState::renderAssignees() {
    QList<Choice> choices;
    QString shape;
    if (m_loadingMembers) {
        shape = u"loading"_s;
    } else if (m_membersError) {
        shape = u"error:"_s + *m_membersError;
    } else {
        choices = TaskAssigneeField::options(
            QString(), m_controller ? m_controller->members() : QList<QCborMap>(), QString());
        // The separators keep different lists from giving the same text: value "1" with label "2x"
        // and value "12" with label "x" would otherwise both read "12x".
        for (const Choice& choice : std::as_const(choices))
            shape += choice.value + u'\x1f' + choice.label + u'\x1e';
    }
    // The second test fills a submenu that has no entries yet, even if the shape happens to equal
    // the stored one.
    if (shape != m_assigneesShape || m_assign->actions().isEmpty()) {
        m_assigneesShape = shape;
        // Dropped before the old actions are deleted, so the loop at the end cannot reach one of
        // them.
        m_assignees.clear();
        // actions() returns its own list, so removing entries from the submenu does not disturb
        // this loop.
        for (QAction* action : m_assign->actions()) {
            m_assign->removeAction(action);
            // Deleted later and not at once, since a rebuild can be reached from an entry's own
            // triggered signal through save() and render(). The retry action is spared for reuse.
            if (action != m_retry)
                action->deleteLater();
        }
        if (m_loadingMembers) {
            m_assign->addAction(u"Loading users…"_s)->setEnabled(false);
        } else if (m_membersError) {
            m_assign->addAction(*m_membersError)->setEnabled(false);
            m_assign->addAction(m_retry);
        } else {
            for (const Choice& choice : std::as_const(choices)) {
                QAction* action = assigneeAction(choice.label, choice.value);
                m_assign->addAction(action);
                m_assignees.append({action, choice.value});
            }
            // A single choice is taken to mean that there are no members to offer.
            if (choices.size() == 1)
                m_assign->addAction(u"No users available"_s)->setEnabled(false);
        }
    }
    // Done on each render, rebuilt or not: the assignee and the busy state can change while the
    // shape stays the same.
    const QString assignee = assigneeOf(current());
    const bool isBusy = busy();
    for (const auto& [action, id] : std::as_const(m_assignees)) {
        action->setChecked(id == assignee);
        // Entries may already be listed from the members the controller holds, but they cannot be
        // chosen until the load has succeeded. The current assignee is disabled too, as choosing
        // it would change nothing.
        action->setEnabled(!isBusy && m_membersLoaded && id != assignee);
    }
}

void TaskContextMenuState::render() {
    if (!m_menu)
        return;
    const PracticeRecord task = current();
    const bool isBusy = busy();
    renderAssignees();
    const QString status = task.status();
    const QStringList& all = statuses(RecordKind::task);
    // Relies on statuses() giving the same entries in the same order as when build() made the
    // actions.
    for (qsizetype i = 0; i < m_statusActions.size(); ++i) {
        // A click flips the tick of a checkable action by itself. Setting it here from the task
        // puts it back when the change failed.
        m_statusActions.at(i)->setChecked(all.at(i) == status);
        m_statusActions.at(i)->setEnabled(!isBusy && all.at(i) != status);
    }
    const bool complete = task.isComplete();
    // The separator is hidden along with the entry, so an unfinished task's menu does not end in a
    // bare line.
    m_divider->setVisible(complete);
    m_convert->setVisible(complete);
    if (complete) {
        const std::optional<QString> block = billingBlock();
        m_convert->setToolTip(block.value_or(u"Review amounts and taxes before creating the invoice."_s));
        m_convert->setEnabled(!isBusy && !block);
    }
}

void TaskContextMenuState::open(const QPoint& globalPosition) {
    // Built on first use: a list holds many rows and few ever open their menu.
    if (!m_menu)
        build();
    // A window of its own: it takes the look of the anchor's window.
    if (m_anchor && m_menu->styleSheet() != m_anchor->window()->styleSheet())
        m_menu->setStyleSheet(m_anchor->window()->styleSheet());
    // Rendered before the popup so that the first view is current. The member load starts
    // afterwards and fills the submenu while the menu is open.
    render();
    m_menu->popup(globalPosition);
    runDetached(loadMembers());
}

// Returns at once while a load runs or after one has succeeded, so open() can call it each time. A
// failed load leaves both flags false, and the retry button or the next open tries again.
QCoro::Task<> TaskContextMenuState::loadMembers() {
    if (m_loadingMembers || m_membersLoaded || !m_controller)
        co_return;
    QPointer<TaskContextMenuState> self(this);
    QPointer<PracticeController> controller = m_controller;
    m_loadingMembers = true;
    m_membersError.reset();
    render();
    std::optional<QString> failure;
    try {
        co_await controller->loadMembers();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load practice members."_s;
    }
    // The row may have been removed during the wait. No member may be touched before this check.
    if (!self)
        co_return;
    m_membersLoaded = !failure;
    m_membersError = failure;
    m_loadingMembers = false;
    render();
}

// The change is taken by value so that this coroutine's frame keeps the lambda and its captures
// alive while the task it returned is awaited. With a reference they would go with the caller's
// temporary.
QCoro::Task<> TaskContextMenuState::save(std::function<QCoro::Task<>()> change) {
    // A second change is dropped, not queued, while one is running.
    if (m_saving)
        co_return;
    QPointer<TaskContextMenuState> self(this);
    // Set before the render so that the entries are disabled for the whole wait.
    m_saving = true;
    render();
    std::optional<QString> failure;
    try {
        co_await change();
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = u"Unable to update this task. Please try again."_s;
    }
    if (!self)
        co_return;
    // Nothing is rolled back here: the render below draws the controller's copy of the task again.
    if (failure && m_anchor)
        showToast(m_anchor, *failure);
    // Cleared before the last render, or the entries would stay disabled.
    m_saving = false;
    render();
}

// ---- The wrapper -------------------------------------------------------------------------------

TaskContextMenu::TaskContextMenu(PracticeRecord record, PracticeController* controller, QWidget* child,
                                 QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_controller(controller)
    , m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // Without a state and without event filters, the wrapper of another record leaves its child's
    // events alone and its own handlers fall through to QWidget.
    if (m_record.kind() != RecordKind::task)
        return;
    // Parented to this wrapper, so the state and its menu end with the row.
    m_state = new TaskContextMenuState(m_record, controller, this);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    // Fires only if the left button was held for the whole interval without a longer move. The
    // flag tells the release that follows to be swallowed.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        m_state->open(mapToGlobal(m_pressAt));
    });
    if (child)
        watch(child);
}

// The menu state is created only in the constructor, so a wrapper made for another kind gets no
// menu by being handed a task here.
void TaskContextMenu::setRecord(PracticeRecord record) {
    m_record = std::move(record);
    if (m_state)
        m_state->setTask(m_record);
}

// Mouse events go to the innermost widget, so the filter has to sit on the whole subtree.
// Installing it again on the same object moves it and does not double it.
void TaskContextMenu::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* inner : object->children()) {
        if (inner->isWidgetType())
            watch(inner);
    }
}

bool TaskContextMenu::eventFilter(QObject* watched, QEvent* event) {
    // Widgets added after construction, such as a label a row creates on update, are picked up
    // here with their own children.
    if (event->type() == QEvent::ChildAdded) {
        QObject* added = static_cast<QChildEvent*>(event)->child();
        if (added->isWidgetType())
            watch(added);
        return false;
    }
    if (!m_state || !watched->isWidgetType())
        return false;
    return handle(static_cast<QWidget*>(watched), event);
}

// Serves both the filtered widgets and the wrapper's own handlers. True means the event is used
// up; false lets the target handle it as usual, so timing a long press does not disturb a normal
// tap.
bool TaskContextMenu::handle(QWidget* target, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Swallowed so that the row does not react to it; the menu follows on the release.
        if (mouse->button() == Qt::RightButton)
            return true;
        if (mouse->button() == Qt::LeftButton) {
            m_longPressed = false;
            // Kept in the wrapper's coordinates, so that later moves can be compared whichever
            // child reports them.
            m_pressAt = target->mapTo(this, mouse->position().toPoint());
            m_longPress.start();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = target->mapTo(this, mouse->position().toPoint());
        // Small jitter is allowed. With a drag distance of 10, a move of 6 across and 5 down adds
        // up to 11 and cancels the long press.
        if (m_longPress.isActive() && (at - m_pressAt).manhattanLength() > QApplication::startDragDistance())
            m_longPress.stop();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            m_state->open(target->mapToGlobal(mouse->position().toPoint()));
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_longPress.stop();
            if (m_longPressed) {
                // The press opened the menu: its release is not a tap on the row.
                m_longPressed = false;
                return true;
            }
        }
        return false;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // The pointer's menu opens on the release; the keyboard's opens here.
        if (menu->reason() == QContextMenuEvent::Keyboard)
            m_state->open(target->mapToGlobal(target->rect().center()));
        // Also swallowed when the pointer caused it, otherwise the row could show a second menu
        // besides the one opened on release.
        return true;
    }
    default:
        return false;
    }
}

// This and the two handlers below cover events that reach the wrapper itself, which its filter on
// the child does not see.
void TaskContextMenu::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_state || !handle(this, event))
        QWidget::contextMenuEvent(event);
}

void TaskContextMenu::mousePressEvent(QMouseEvent* event) {
    if (!m_state || !handle(this, event))
        QWidget::mousePressEvent(event);
}

void TaskContextMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_state || !handle(this, event))
        QWidget::mouseReleaseEvent(event);
}

} // namespace app
