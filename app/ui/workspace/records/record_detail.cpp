/*
 * Builds the panel's widgets once and from then on redraws them from the record the controller
 * holds. The selection and its history live in m_state: open() pushes the old selection, back()
 * pops it, and both swap the body before calling render(), which the controller's changed signal
 * also runs. render() fills the header, footer, status menu and body from one copy of current().
 * The edit and status coroutines watch the panel through a QPointer, since it may be deleted while
 * they wait. showRecordDetail() puts a panel into a sheet and waits for it to close.
 */
#include "ui/workspace/records/record_detail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "core/formatting.h"
#include "models/practice/readable_enum.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/gradient_mesh.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/toast.h"
#include "ui/workspace/records/record_detail_sections.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

PracticeIcon kindIcon(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return PracticeIcon::Building;
    case RecordKind::work:
        return PracticeIcon::Briefcase;
    case RecordKind::task:
        return PracticeIcon::Checklist;
    case RecordKind::invoice:
        return PracticeIcon::Receipt;
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new kind is added.
    return PracticeIcon::Info;
}

QStringList statusChoices(RecordKind kind) {
    // An invoice is offered just these two in the menu, whatever statuses() would list for it.
    if (kind == RecordKind::invoice)
        return {u"Draft"_s, u"Sent"_s};
    return statuses(kind);
}

QLabel* headerLabel(QWidget* parent, int size, QFont::Weight weight, const QString& colour) {
    auto* label = new QLabel(parent);
    // Titles and names come from data, so markup such as <b> in them is shown as typed instead of
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(practiceFont(size, weight));
    label->setStyleSheet(u"color: "_s + colour + u";"_s);
    return label;
}

} // namespace

RecordDetail::RecordDetail(PracticeController* controller, PracticeRecord record, RecordDetailOptions options,
                           QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_options(std::move(options))
    , m_state{std::move(record), {}, false} {
    // The order at the end of this constructor matters: replaceBody() needs m_scroll, and render()
    // touches every header and footer widget and the body. The two optional buttons, m_close and
    // m_openInTab, stay null when their options are not met.
    setObjectName(u"record-detail"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: white on the dark mesh.
    auto* head = new QWidget;
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(20, 18, 20, 20);
    headLayout->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // The back button and the kind badge share the first place in the header; render() shows one
    // of them, by whether there is history to go back to.
    m_back = new CircleAction(
        PracticeIcon::ArrowBack, u"Back to previous record"_s, [this] { back(); }, false, true, 36, head);
    m_back->setObjectName(u"detail-back"_s);
    m_back->setAccessibleName(u"Back to previous record"_s);
    top->addWidget(m_back);
    m_badge = new QLabel(head);
    m_badge->setObjectName(u"detail-kind-badge"_s);
    m_badge->setFixedSize(36, 36);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(u"border: 1px solid rgba(255, 255, 255, 0.35); border-radius: 18px;"_s);
    top->addWidget(m_badge);
    m_kind = headerLabel(head, 11, QFont::Bold, u"rgba(255, 255, 255, 0.72)"_s);
    m_kind->setObjectName(u"detail-kind"_s);
    top->addWidget(m_kind);
    top->addStretch(1);
    // An embedded panel without onClose has nothing to close, so it gets no button.
    if (!m_options.embedded || m_options.onClose) {
        m_close = new CircleAction(
            PracticeIcon::Close, u"Close details"_s,
            [this] {
                if (m_options.onClose)
                    m_options.onClose();
                else
                    closeDetails();
            },
            true, true, 36, head);
        m_close->setObjectName(u"close-details"_s);
        m_close->setAccessibleName(u"Close details"_s);
        top->addWidget(m_close);
    }
    headLayout->addLayout(top);
    m_title = headerLabel(head, 22, QFont::DemiBold, u"white"_s);
    m_title->setObjectName(u"detail-title"_s);
    m_title->setWordWrap(true);
    headLayout->addWidget(m_title);
    m_workLink = new QPushButton(head);
    m_workLink->setObjectName(u"task-work-link"_s);
    m_workLink->setFlat(true);
    m_workLink->setCursor(Qt::PointingHandCursor);
    connect(m_workLink, &QPushButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // The work is looked up at the click, not when the link was drawn, so the copy opened is
        // the one held now. If it is no longer held, the click does nothing.
        const QString workId = jsonValueText(current().relation(u"Work"_s).value(u"Oid"_s));
        if (auto work = m_controller->find(RecordKind::work, workId))
            open(*work);
    });
    headLayout->addWidget(m_workLink, 0, Qt::AlignLeft);
    m_client = headerLabel(head, 13, QFont::Normal, u"rgba(255, 255, 255, 0.8)"_s);
    m_client->setObjectName(u"detail-client"_s);
    headLayout->addWidget(m_client);
    // Made whatever the kind of the first record, because open() can later select a client in the
    // same panel; render() shows it for clients alone.
    if ((!m_options.embedded || m_options.onClose) && m_options.onOpenClientTab) {
        m_openInTab = new QPushButton(u"Open in tab"_s, head);
        m_openInTab->setObjectName(u"open-client-tab"_s);
        m_openInTab->setProperty("variant", u"outlined"_s);
        m_openInTab->setStyleSheet(
            u"QPushButton { color: white; border-color: rgba(255, 255, 255, 0.4); }"_s);
        m_openInTab->setIcon(practiceIcon(PracticeIcon::OpenInNew, Qt::white, 18));
        connect(m_openInTab, &QPushButton::clicked, this, [this] {
            // The client and the callback are copied before the sheet closes, so the last call
            // needs nothing from this panel or its options.
            const PracticeRecord client = current();
            const auto openTab = m_options.onOpenClientTab;
            if (!m_options.embedded)
                closeDetails();
            openTab(client);
        });
        headLayout->addWidget(m_openInTab, 0, Qt::AlignLeft);
    }
    m_statusPill = headerLabel(head, 11, QFont::Bold, u"white"_s);
    m_statusPill->setObjectName(u"detail-status"_s);
    m_statusPill->setStyleSheet(
        u"color: white; background: rgba(255, 255, 255, 0.14); border-radius: 12px; padding: 4px 12px;"_s);
    headLayout->addWidget(m_statusPill, 0, Qt::AlignLeft);
    layout->addWidget(new GradientMesh(head, m_options.embedded ? 24 : 26, this));

    // Body: one scrolling column.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"detail-scroll"_s);
    m_scroll->setAccessibleName(u"Record details"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    // Footer, always in view.
    auto* foot = new QWidget(this);
    foot->setObjectName(u"detail-footer"_s);
    auto* footLayout = new QHBoxLayout(foot);
    footLayout->setContentsMargins(20, 12, 20, 16);
    footLayout->setSpacing(10);
    m_edit = new QPushButton(u"Edit details"_s, foot);
    m_edit->setObjectName(u"edit-details"_s);
    m_edit->setProperty("variant", u"outlined"_s);
    m_edit->setIcon(practiceIcon(PracticeIcon::Edit, QColor::fromRgba(PracticeColors::ink), 18));
    connect(m_edit, &QPushButton::clicked, this, [this] { runDetached(edit()); });
    footLayout->addWidget(m_edit, 1);
    m_statusButton = new QPushButton(u"Status"_s, foot);
    m_statusButton->setObjectName(u"detail-status-menu"_s);
    m_statusButton->setToolTip(u"Change status"_s);
    m_statusButton->setAccessibleName(u"Change status"_s);
    m_statusButton->setStyleSheet(u"QPushButton::menu-indicator { image: none; width: 0px; }"_s);
    // The spinner lies inside the button in a layout of its own; render() shows it and empties the
    // button's text while a status change runs.
    m_statusSpinner = new ProgressSpinner(16, 2, Qt::white, m_statusButton);
    auto* inside = new QHBoxLayout(m_statusButton);
    inside->setContentsMargins(20, 0, 0, 0);
    inside->addWidget(m_statusSpinner);
    inside->addStretch(1);
    m_statusMenu = new PopupMenu(m_statusButton);
    m_statusMenu->setObjectName(u"detail-status-entries"_s);
    m_statusMenu->setAccessibleName(u"Change status"_s);
    m_statusButton->setMenu(m_statusMenu);
    footLayout->addWidget(m_statusButton);
    layout->addWidget(foot);

    // Giving this panel as the receiver ends the connection when the panel is destroyed.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &RecordDetail::render);
    replaceBody();
    render();
}

RecordDetail::~RecordDetail() = default;

PracticeController* RecordDetail::controller() const {
    return m_controller;
}

// Returned by value, so a caller keeps its copy even if the controller replaces its records. The
// selected record is the fallback when the controller is gone or holds no record of that kind and
// id; it is not itself refreshed here.
PracticeRecord RecordDetail::current() const {
    if (m_controller) {
        if (auto held = m_controller->find(m_state.selected.kind(), m_state.selected.id()))
            return *held;
    }
    return m_state.selected;
}

bool RecordDetail::locked() const {
    if (m_state.updating)
        return true;
    // The key joins the kind's name, a colon and the id, so a pending save of another record does
    // not lock this panel.
    return m_controller &&
           m_controller->isPending(name(m_state.selected.kind()) + u':' + m_state.selected.id());
}

void RecordDetail::open(const PracticeRecord& record) {
    if (!m_options.embedded || m_options.openRelatedInPlace) {
        // The old selection goes into the history before it is overwritten, or back() would return
        // to the record just opened. The body must be replaced before render(), which fills it,
        // and the view starts again at the top.
        m_state.history.append(m_state.selected);
        m_state.selected = record;
        replaceBody();
        render();
        m_scroll->verticalScrollBar()->setValue(0);
        return;
    }
    // An embedded panel keeps its own selection and history here: the related record gets a sheet,
    // and without a controller nothing opens.
    if (m_controller)
        runDetached(showRecordDetail(this, m_controller, record, m_options.onOpenClientTab));
}

void RecordDetail::back() {
    if (m_state.history.isEmpty())
        return;
    // With A and B in the history and C shown, this shows B and leaves A. C is not kept, so there
    // is no way forward again.
    m_state.selected = m_state.history.takeLast();
    replaceBody();
    render();
}

void RecordDetail::replaceBody() {
    // A new body is needed even between two records of the same kind, since a task's body binds
    // its comments to the task it was made for. It stays unfilled until the render() that follows
    // each call.
    auto* body = DetailBody::create(this, current());
    auto* page = new QWidget;
    page->setObjectName(u"scroll-content"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(body);
    column->addStretch(1);
    // The old body may be the one whose row asked for this: it goes once that call has returned.
    if (QWidget* old = m_scroll->takeWidget()) {
        // takeWidget() gave the old page back to this code; with the page still in place,
        // setWidget() would delete it at once.
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(page);
    m_body = body;
}

void RecordDetail::closeDetails() {
    // The nearest sheet above the panel is closed. Embedded in a page with no sheet above it, the
    // loop runs out and nothing happens.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* sheet = qobject_cast<OverlaySheet*>(up)) {
            sheet->close();
            return;
        }
    }
}

void RecordDetail::renderStatusMenu(const PracticeRecord& record) {
    const QStringList choices = statusChoices(record.kind());
    const QString currentStatus = record.status();
    // The menu is rebuilt only when this text changes: an invoice that is sent gives
    // "Draft,Sent|Sent". Without the check every notification would clear the menu, even while it
    // is open.
    const QString shape = choices.join(u',') + u'|' + currentStatus;
    if (shape == m_menuShape)
        return;
    m_menuShape = shape;
    m_statusMenu->clear();
    for (const QString& choice : choices) {
        QAction* action = m_statusMenu->addAction(readableEnum(choice));
        action->setCheckable(true);
        action->setChecked(choice == currentStatus);
        // The choice is captured by value, but the record is read when the entry is picked, so the
        // change starts from the copy held at that moment.
        connect(action, &QAction::triggered, this,
                [this, choice] { runDetached(status(current(), choice)); });
    }
}

void RecordDetail::render() {
    // One copy serves the whole pass, so header, menu and body cannot show different states of the
    // record.
    const PracticeRecord record = current();
    const RecordKind kind = record.kind();
    const bool back = !m_state.history.isEmpty();
    m_back->setVisible(back);
    m_badge->setVisible(!back);
    // The pixel ratio is part of the key: moved from a screen of ratio 1 to one of ratio 2, the
    // badge is drawn again at the next render.
    const std::pair<RecordKind, qreal> badge(kind, devicePixelRatioF());
    if (m_badgeDrawn != badge) {
        m_badge->setPixmap(practicePixmap(kindIcon(kind), Qt::white, 18, badge.second));
        m_badgeDrawn = badge;
    }
    m_badge->setAccessibleName(label(kind));
    m_kind->setText(noun(kind).toUpper());
    m_title->setText(record.title());

    const QCborMap workRef = record.relation(u"Work"_s);
    const QString workTitle = jsonValueText(workRef.value(u"Title"_s));
    const bool showLink = kind == RecordKind::task && !workTitle.isEmpty();
    m_workLink->setVisible(showLink);
    if (showLink) {
        // A work that is not loaded still shows the title stored in the task, but without
        // underline and disabled, as there is no record to open.
        std::optional<PracticeRecord> work;
        if (m_controller)
            work = m_controller->find(RecordKind::work, jsonValueText(workRef.value(u"Oid"_s)));
        m_workLink->setText(work ? work->title() : workTitle);
        m_workLink->setAccessibleName(m_workLink->text());
        m_workLink->setEnabled(work.has_value());
        m_workLink->setStyleSheet(
            work ? u"QPushButton { color: white; text-decoration: underline; background: transparent; "
                   u"border: none; "
                   u"padding: 0px; min-height: 20px; font-weight: 500; }"_s
                 : u"QPushButton { color: rgba(255, 255, 255, 0.8); background: transparent; border: none; "
                   u"padding: 0px; min-height: 20px; font-weight: 500; }"_s);
    }
    const QString clientName = kind == RecordKind::client ? QString() : record.clientName();
    m_client->setVisible(!clientName.isEmpty());
    m_client->setText(clientName);
    if (m_openInTab)
        m_openInTab->setVisible(kind == RecordKind::client);
    QString pill = readableEnum(record.status());
    if (const auto due = record.dueDate())
        pill += u"   DUE "_s + shortDate(due).toUpper();
    m_statusPill->setText(pill);

    const bool isLocked = locked();
    m_edit->setEnabled(!isLocked);
    m_statusButton->setEnabled(!isLocked);
    m_statusButton->setText(m_state.updating ? QString() : u"Status"_s);
    // m_statusIconShown says whether the chevron is set, so equality means the icon is out of
    // date: shown while updating, or absent while idle. At the first render both are false, which
    // draws the chevron.
    if (m_statusIconShown == m_state.updating) {
        m_statusButton->setIcon(m_state.updating ? QIcon()
                                                 : practiceIcon(PracticeIcon::ChevronDown, Qt::white, 18));
        m_statusIconShown = !m_state.updating;
    }
    // Right-to-left places the icon after the text.
    m_statusButton->setLayoutDirection(Qt::RightToLeft);
    m_statusSpinner->setVisible(m_state.updating);
    renderStatusMenu(record);
    if (m_body)
        m_body->render(record);
}

QCoro::Task<> RecordDetail::edit() {
    if (!m_controller)
        co_return;
    // The panel may be gone when the editor closes, so self is tested before the toast uses it.
    // The copied record names the kind that was edited, even if the panel has moved to another
    // one. An empty or false result shows no toast.
    QPointer<RecordDetail> self(this);
    const PracticeRecord record = current();
    RecordEditorArguments arguments;
    arguments.record = record;
    const std::optional<bool> saved = co_await showRecordEditor(this, m_controller, record.kind(), arguments);
    if (self && saved && *saved)
        showToast(this, label(record.kind()) + u" updated."_s);
}

QCoro::Task<> RecordDetail::status(PracticeRecord record, QString status) {
    // A second change is refused while one runs. The record and status are taken by value because
    // the coroutine still needs them after the caller has gone on.
    if (!m_controller || m_state.updating)
        co_return;
    QPointer<RecordDetail> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Set before the wait, and drawn at once, so the buttons are already off when the request
    // starts.
    m_state.updating = true;
    render();
    std::optional<ApiException> failure;
    try {
        co_await controller->updateStatus(record, status);
    } catch (const ApiException& error) {
        failure = error;
    } catch (...) {
    }
    // Members may be touched again only after this test. From here the lock is lifted whether the
    // update succeeded or failed, and the message follows once the panel is usable.
    if (!self)
        co_return;
    m_state.updating = false;
    render();
    if (failure) {
        // A 401 shows no toast: a sheet closes, and an embedded panel just stays. Another
        // ApiException shows its message.
        if (failure->statusCode() == 401) {
            if (!m_options.embedded)
                closeDetails();
        } else {
            showToast(this, failure->message());
        }
    }
}

QCoro::Task<> showRecordDetail(QWidget* context, PracticeController* controller, PracticeRecord record,
                               std::function<void(const PracticeRecord&)> onOpenClientTab) {
    // A window 700 wide gets the side panel; at 699, or with no context, it is the bottom sheet
    // with a drag handle.
    const bool wide = context && context->window()->width() >= 700;
    const bool dismissible = record.kind() == RecordKind::client || record.kind() == RecordKind::invoice;
    // embedded keeps its default of false, so the panel has a close button and opens related
    // records in place.
    RecordDetailOptions options;
    options.onOpenClientTab = std::move(onOpenClientTab);
    auto* detail = new RecordDetail(controller, record, std::move(options));
    OverlaySheet::Options sheet;
    sheet.placement = wide ? OverlaySheet::Placement::side : OverlaySheet::Placement::bottom;
    sheet.heightShare = 0.94;
    sheet.dismissible = dismissible;
    sheet.dragHandle = !wide;
    sheet.accessibleName = record.title();
    co_await showOverlaySheet(new OverlaySheet(context, detail, sheet));
}

} // namespace app
