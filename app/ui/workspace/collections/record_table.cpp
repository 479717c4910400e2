/*
 * Shows records of one kind as a table, building widgets only for the rows near the visible area.
 * setRecords resets the model, and the reset signal measures the row height, tells the parent
 * layout and runs layoutRows, which also runs on show, on resize and as the callback given to
 * m_scroll. A built row is a RecordTableRow wrapped in a TaskContextMenu and kept in m_rows;
 * layoutRows moves, refills, creates or deletes these. render refreshes built rows in place. At a
 * width of wideFrom or more there is a header over one-line rows; below that, no header and
 * two-line rows.
 */
#include "ui/workspace/collections/record_table.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/elided_label.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/run_detached.h"
#include "ui/components/status_badge.h"
#include "ui/components/tap_surface.h"
#include "ui/workspace/accounting/invoice_report_dialog.h"
#include "ui/workspace/billing/receive_payment_dialog.h"
#include "ui/workspace/collections/client_outstanding.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;

namespace app {

// ---- Model ---------------------------------------------------------------------------------------

void RecordRowsModel::setRecords(QList<PracticeRecord> records) {
    // The reset signal fires from endResetModel, after the swap, so the table's handler already
    // measures and lays out the new records.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int RecordRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant RecordRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    // The rows on screen are filled from records() directly; this gives the same titles to readers
    // of the model, assistive ones included.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_records.at(index.row()).title();
    return {};
}

// ---- Rows ----------------------------------------------------------------------------------------

namespace {

// A style sheet is parsed again on every set, so a row's render sets only the ones that change.
void restyle(QWidget* widget, const QString& styleSheet) {
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

// Pixels a client row grows by for each currency line past the first; see rowHeight.
constexpr int lineStep = 17;

QLabel* mutedLabel(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel otherwise detects rich text by itself, so a record's text holding tags would be
    // rendered as markup instead of being shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(practiceFont(size));
    label->setStyleSheet(u"color: #858B80;"_s);
    return label;
}

QString headerFirst(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"CLIENT"_s;
    case RecordKind::work:
        return u"WORK / CLIENT"_s;
    case RecordKind::task:
        return u"TASK / WORK"_s;
    case RecordKind::invoice:
        return u"INVOICE / CLIENT"_s;
    }
    return {};
}

QString headerThird(RecordKind kind) {
    // Works, tasks and invoices share the due date column; a client shows its code there, as build
    // does with m_code and m_due.
    return kind == RecordKind::client ? u"CODE"_s : u"DUE DATE"_s;
}

QString headerFourth(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"OUTSTANDING"_s;
    case RecordKind::work:
        return u"PROGRESS"_s;
    case RecordKind::task:
        return u"ASSIGNED TO"_s;
    case RecordKind::invoice:
        return u"AMOUNT"_s;
    }
    return {};
}

// Read by both the header and the rows, so the fourth column stays aligned when a width changes
// here.
int fourthWidth(RecordKind kind) {
    return kind == RecordKind::invoice ? 115 : 100;
}

QString subtitleOf(const PracticeRecord& record) {
    switch (record.kind()) {
    case RecordKind::client: {
        const QString email = record.text(u"Email"_s);
        return email.isEmpty() ? u"No email added"_s : email;
    }
    case RecordKind::work:
    case RecordKind::invoice: {
        QString name;
        // clientName may throw; the name then stays empty and the row shows the same fallback as a
        // record without a client, so one bad record doesn't stop the table from drawing.
        try {
            name = record.clientName();
        } catch (const std::exception&) {
        }
        return name.isEmpty() ? u"No client assigned"_s : name;
    }
    case RecordKind::task: {
        const QString work = jsonValueText(record.relation(u"Work"_s).value(u"Title"_s));
        return work.isEmpty() ? u"No work assigned"_s : work;
    }
    }
    return {};
}

// A client is drawn with its own title and other kinds with their client's name, so the works of
// one client share initials. When that name is empty or can't be read, the record's title stands
// in.
QString avatarNameOf(const PracticeRecord& record) {
    if (record.kind() == RecordKind::client)
        return record.title();
    QString name;
    try {
        name = record.clientName();
    } catch (const std::exception&) {
    }
    return name.isEmpty() ? record.title() : name;
}

} // namespace

// One row of a table; it updates its children in place when its record or the controller changes.
class RecordTableRow : public TapSurface {
public:
    // Builds the children for this kind and width around an empty record, so the row stays blank
    // until setRecord is called. Kind, width and height are fixed here for the row's life; a
    // change of layout or of height needs a new row.
    RecordTableRow(RecordKind kind, bool wide, PracticeController* controller,
                   const RecordTableActions& actions, int height, QWidget* parent)
        : TapSurface(parent)
        , m_kind(kind)
        , m_wide(wide)
        , m_controller(controller)
        , m_actions(actions)
        , m_record(kind, {}) {
        setFixedHeight(height);
        // Double taps are enabled just where there is something to open, a client row with the
        // callback set, so the other rows respond to single taps alone.
        setDoubleTapEnabled(kind == RecordKind::client && bool(actions.onOpenClientTab));
        // The handler reads m_record when the tap arrives, not when it is connected, so a row that
        // was refilled with another record opens the one it shows now.
        connect(this, &TapSurface::tapped, this, [this] {
            if (m_actions.onOpen)
                m_actions.onOpen(m_record);
        });
        connect(this, &TapSurface::doubleTapped, this, [this] {
            if (m_actions.onOpenClientTab)
                m_actions.onOpenClientTab(m_record);
        });
        build();
    }

    void setRecord(const PracticeRecord& record) {
        m_record = record;
        render();
    }

    // Writes the record into whichever children build created. The pointers of parts this kind or
    // width lacks stay null, and the checks below skip them. It is also called without a new
    // record, to pick up controller changes such as a pending task.
    void render() {
        const PracticeRecord& r = m_record;
        setAccessibleName(r.title());
        m_title->setText(r.title());
        QFont titleFont = practiceFont(13, QFont::DemiBold);
        const bool struck = m_kind == RecordKind::task && r.isComplete();
        titleFont.setStrikeOut(struck);
        m_title->setFont(titleFont);
        restyle(m_title, struck ? u"color: #858B80;"_s : u"color: #242820;"_s);
        m_subtitle->setText(subtitleOf(r));
        if (m_box) {
            const bool complete = r.isComplete();
            m_box->setChecked(complete);
            m_box->setAccessibleName((complete ? u"Reopen "_s : u"Complete "_s) + r.title());
            // While the controller has a pending operation under the key "task:" plus the id, the
            // box is disabled, so the same task can't be toggled again from here until a later
            // render finds it settled.
            m_box->setEnabled(!(m_controller && m_controller->isPending(u"task:"_s + r.id())));
        }
        if (m_avatar)
            m_avatar->setName(avatarNameOf(r));
        m_badge->setStatus(r.statusLabel());
        // Today's date comes from the controller's clock, so without a controller the due label
        // keeps its empty text.
        if (m_due && m_controller) {
            const QDate today = m_controller->services().clock.today();
            m_due->setText(relativeDue(r.dueDate(), today));
            restyle(m_due, r.isOverdue(today) ? u"color: #AF503F;"_s : u"color: #858B80;"_s);
        }
        if (m_code) {
            const QString code = r.text(u"Code"_s);
            m_code->setText(code.isEmpty() ? u"—"_s : code);
        }
        if (m_outstanding)
            m_outstanding->setRecord(r);
        if (m_amount)
            m_amount->setText(money(r.number(u"GrandTotal"_s), false, r.currency()));
        if (m_amountCode)
            m_amountCode->setText(r.currency());
        if (m_track)
            renderProgress();
        if (m_assignee)
            renderAssignee();
        if (m_actionsButton)
            m_actionsButton->setObjectName(u"invoice-actions-"_s + r.id());
    }

private:
    // Lays out the children once, without data. The wide form is a single line whose columns must
    // match rebuildHeader; the narrow form puts name and end button first, then the badge with one
    // figure: amount, outstanding or due date.
    void build() {
        auto* outer = new QVBoxLayout(this);
        if (m_wide) {
            outer->setContentsMargins(23, 18, 23, 18);
            auto* line = new QHBoxLayout;
            line->setSpacing(0);
            // Name and badge share the leftover width 5 to 3 and the later columns are fixed. The
            // header uses the same stretches, widths and side margins of 23; changing one side
            // alone shifts the titles off their columns.
            line->addWidget(buildName(), 5);
            m_badge = new StatusBadge(QString(), this);
            auto* badgeCell = new QWidget(this);
            auto* badgeLayout = new QHBoxLayout(badgeCell);
            badgeLayout->setContentsMargins(0, 0, 8, 0);
            badgeLayout->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
            badgeLayout->addStretch(1);
            line->addWidget(badgeCell, 3);
            auto* third = m_kind == RecordKind::client ? (m_code = mutedLabel({}, 12, this))
                                                       : (m_due = mutedLabel({}, 12, this));
            third->setFixedWidth(86);
            line->addWidget(third);
            QWidget* fourth = buildFourth();
            fourth->setFixedWidth(fourthWidth(m_kind));
            line->addWidget(fourth);
            QWidget* end = buildEnd();
            // The invoice button is built 30 wide; this narrows it to the 26 that the header
            // leaves free, so the columns before it line up for all kinds. The narrow layout keeps
            // the 30.
            end->setFixedWidth(26);
            line->addWidget(end);
            line->addSpacing(11);
            outer->addLayout(line);
        } else {
            outer->setContentsMargins(18, 17, 18, 17);
            outer->setSpacing(14);
            auto* first = new QHBoxLayout;
            first->setSpacing(0);
            first->addWidget(buildName(), 1);
            first->addWidget(buildEnd());
            outer->addLayout(first);
            auto* second = new QHBoxLayout;
            second->setSpacing(8);
            m_badge = new StatusBadge(QString(), this);
            second->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignTop);
            second->addStretch(1);
            if (m_kind == RecordKind::invoice) {
                m_amount = new QLabel(this);
                m_amount->setTextFormat(Qt::PlainText);
                m_amount->setFont(practiceFont(13, QFont::DemiBold));
                second->addWidget(m_amount, 0, Qt::AlignRight | Qt::AlignTop);
            } else if (m_kind == RecordKind::client) {
                m_outstanding = new ClientOutstanding(m_record, m_controller, this);
                second->addWidget(m_outstanding, 0, Qt::AlignRight | Qt::AlignTop);
            } else {
                m_due = mutedLabel({}, 12, this);
                second->addWidget(m_due, 0, Qt::AlignRight | Qt::AlignTop);
            }
            outer->addLayout(second);
        }
        // Takes up any height left over, so the content stays at the top of the fixed-height row.
        outer->addStretch(1);
    }

    QWidget* buildName() {
        auto* cell = new QWidget(this);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 10, 0);
        row->setSpacing(12);
        // A task with a toggle callback starts with a check box; without the callback it gets an
        // avatar like the other kinds. Exactly one of m_box and m_avatar is therefore set.
        if (m_kind == RecordKind::task && m_actions.onToggleTask) {
            auto* area = new QWidget(cell);
            area->setFixedSize(33, 35);
            auto* areaLayout = new QHBoxLayout(area);
            areaLayout->setContentsMargins(0, 0, 0, 0);
            m_box = new QCheckBox(area);
            areaLayout->addWidget(m_box, 0, Qt::AlignCenter);
            // The click has already flipped the box when this runs. Setting it back doesn't loop,
            // because setChecked doesn't emit clicked.
            connect(m_box, &QCheckBox::clicked, this, [this] {
                // The box shows the held status; the toggle decides what to send.
                m_box->setChecked(m_record.isComplete());
                if (m_actions.onToggleTask)
                    m_actions.onToggleTask(m_record);
            });
            row->addWidget(area);
        } else {
            m_avatar = new InitialsAvatar(QString(), 36, std::nullopt, false, cell);
            m_avatar->setFixedSize(36, 36);
            row->addWidget(m_avatar);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new ElidedLabel(QString(), cell);
        m_subtitle = new ElidedLabel(QString(), cell);
        m_subtitle->setFont(practiceFont(12));
        m_subtitle->setStyleSheet(u"color: #858B80;"_s);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        return cell;
    }

    // Makes the cell that differs most by kind. For works and tasks it holds both the filled and
    // the empty form, such as the track and "No tasks yet", and renderProgress or renderAssignee
    // shows the one that applies.
    QWidget* buildFourth() {
        auto* cell = new QWidget(this);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        switch (m_kind) {
        case RecordKind::client:
            m_outstanding = new ClientOutstanding(m_record, m_controller, cell);
            layout->addWidget(m_outstanding, 0, Qt::AlignLeft | Qt::AlignTop);
            break;
        case RecordKind::work:
            m_noTasks = mutedLabel(u"No tasks yet"_s, 11, cell);
            m_track = new ProgressTrack(0, 5, QColor(), cell);
            m_track->setMinimumWidth(20);
            m_percent = new QLabel(cell);
            m_percent->setFont(practiceFont(11, QFont::DemiBold));
            layout->addWidget(m_noTasks);
            layout->addWidget(m_track, 1, Qt::AlignVCenter);
            layout->addWidget(m_percent);
            break;
        case RecordKind::task:
            m_unassigned = mutedLabel(u"Unassigned"_s, 11, cell);
            m_assignee = new InitialsAvatar(QString(), 27, std::nullopt, false, cell);
            m_assignee->setFixedSize(27, 27);
            m_assigneeName = new ElidedLabel(QString(), cell);
            m_assigneeName->setFont(practiceFont(12));
            layout->addWidget(m_unassigned);
            layout->addWidget(m_assignee);
            layout->addWidget(m_assigneeName, 1);
            break;
        case RecordKind::invoice: {
            auto* column = new QVBoxLayout;
            column->setSpacing(1);
            m_amount = new QLabel(cell);
            m_amount->setTextFormat(Qt::PlainText);
            m_amount->setFont(practiceFont(13, QFont::DemiBold));
            m_amountCode = mutedLabel({}, 10, cell);
            column->addWidget(m_amount);
            column->addWidget(m_amountCode);
            layout->addLayout(column);
            break;
        }
        }
        return cell;
    }

    QWidget* buildEnd() {
        if (m_kind != RecordKind::invoice) {
            auto* arrow = new QLabel(this);
            arrow->setPixmap(practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::muted),
                                            18, devicePixelRatioF()));
            arrow->setFixedSize(26, 26);
            arrow->setAlignment(Qt::AlignCenter);
            return arrow;
        }
        // Invoices get a menu button in place of the arrow; tapping the rest of the row still
        // opens the invoice.
        m_actionsButton = new QToolButton(this);
        m_actionsButton->setIcon(
            practiceIcon(PracticeIcon::MoreHorizontal, QColor::fromRgba(PracticeColors::ink), 18));
        m_actionsButton->setToolTip(u"Invoice actions"_s);
        m_actionsButton->setAccessibleName(u"Invoice actions"_s);
        m_actionsButton->setFixedSize(30, 30);
        m_actionsButton->setCursor(Qt::PointingHandCursor);
        connect(m_actionsButton, &QToolButton::clicked, this, [this] { openInvoiceActions(); });
        return m_actionsButton;
    }

    void openInvoiceActions() {
        // The menu is a child of the button and deletes itself on closing, so a new one is built
        // at each click and its enabled states are current at that moment.
        auto* menu = new QMenu(m_actionsButton);
        menu->setObjectName(u"invoice-actions-menu"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The actions hold a copy of the invoice. The menu stays open while the event loop runs,
        // and layoutRows may meanwhile refill this row with another invoice; reading m_record in
        // the actions could then pay or report the wrong one.
        const PracticeRecord invoice = m_record;
        QPointer<PracticeController> controller = m_controller;
        QPointer<RecordTableRow> self(this);
        // Passing the row as context disconnects the action if the row is deleted, so the captured
        // this isn't used after that.
        menu->addAction(u"View invoice"_s, this, [this, invoice] {
            if (m_actions.onOpen)
                m_actions.onOpen(invoice);
        });
        QAction* receive = menu->addAction(u"Receive payment"_s, this, [this, invoice, controller] {
            // The controller may have gone between opening the menu and choosing the entry; the
            // QPointer is then null and nothing happens.
            if (!controller)
                return;
            ReceivePaymentArguments arguments;
            arguments.invoice = invoice;
            runDetached(showReceivePayment(this, controller, arguments));
        });
        receive->setEnabled(controller && controller->canReceivePayment(invoice));
        menu->addAction(u"Invoice Report"_s, this, [this, invoice, controller] {
            if (controller)
                runDetached(showInvoiceReport(this, controller, invoice));
        });
        // popup returns at once, unlike exec, and opens the menu at the button's lower left corner
        // in screen coordinates.
        menu->popup(m_actionsButton->mapToGlobal(QPoint(0, m_actionsButton->height())));
    }

    void renderProgress() {
        // A progress that is absent and one that throws while being read end the same way, as no
        // value, and the cell falls back to "No tasks yet".
        const std::optional<double> progress = [&]() -> std::optional<double> {
            try {
                return m_record.progress();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }();
        m_noTasks->setVisible(!progress);
        m_track->setVisible(progress.has_value());
        m_percent->setVisible(progress.has_value());
        if (!progress)
            return;
        m_track->setValue(*progress);
        m_track->setColour(QColor::fromRgba(m_record.isComplete() ? PracticeColors::seed : 0xFFB7C88C));
        // Progress is a fraction, shown as a whole percentage: 0.456 gives 45.6, which rounds to
        // "46%".
        m_percent->setText(QString::number(std::round(*progress * 100.0), 'f', 0) + u'%');
    }

    void renderAssignee() {
        const QString name = m_record.assignedName();
        m_unassigned->setVisible(name.isEmpty());
        m_assignee->setVisible(!name.isEmpty());
        m_assigneeName->setVisible(!name.isEmpty());
        m_assignee->setName(name);
        // The avatar takes the full name but the label just the part before the first space, as
        // the column is 100 wide and also holds the 27 wide avatar: "Team Lead" shows as "Team".
        m_assigneeName->setText(name.section(u' ', 0, 0));
    }

    RecordKind m_kind;
    bool m_wide;
    // Becomes null by itself when the controller is destroyed, which is why render and the menu
    // test it before use.
    QPointer<PracticeController> m_controller;
    RecordTableActions m_actions;
    PracticeRecord m_record;
    // From here down, null means that this kind or width has no such part. m_title, m_subtitle and
    // m_badge are set by build in every case, so render uses them unchecked.
    QCheckBox* m_box = nullptr;
    InitialsAvatar* m_avatar = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    StatusBadge* m_badge = nullptr;
    QLabel* m_due = nullptr;
    QLabel* m_code = nullptr;
    ClientOutstanding* m_outstanding = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_amountCode = nullptr;
    QLabel* m_noTasks = nullptr;
    ProgressTrack* m_track = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_unassigned = nullptr;
    InitialsAvatar* m_assignee = nullptr;
    ElidedLabel* m_assigneeName = nullptr;
    QToolButton* m_actionsButton = nullptr;
};

// ---- Table ---------------------------------------------------------------------------------------

RecordTable::RecordTable(RecordKind kind, PracticeController* controller, RecordTableActions actions,
                         QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_controller(controller)
    , m_actions(std::move(actions))
    , m_model(new RecordRowsModel(this))
    , m_scroll(this, [this] { layoutRows(); }) {
    setObjectName(u"record-table-"_s + name(kind));
    // As tall as its rows at the width it is given: a fixed height taken from the hint's width
    // would be centred in the space the layout gives it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The order matters: measureRows sets m_extraLines, which both the size the parent layout asks
    // for after updateGeometry and the row positions in layoutRows depend on.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        measureRows();
        updateGeometry();
        layoutRows();
    });
}

RecordTable::~RecordTable() = default;

void RecordTable::setRecords(QList<PracticeRecord> records) {
    // The reset handler runs directly within this call, so the visible rows are already updated
    // when it returns.
    m_model->setRecords(std::move(records));
}

int RecordTable::headerHeight() const {
    // The same 41 is written in heightForWidth and in the header's geometry; they must change
    // together, or the rows overlap the header or leave a gap.
    return isWide() ? 41 : 0;
}

// Every row of a table has the same height, which lets layoutRows find the visible rows by
// division. With three currencies at most, m_extraLines is 2 and adds 34: a client row is 106 high
// when wide and 148 when narrow.
int RecordTable::rowHeight(bool wide) const {
    const int extra = m_extraLines * lineStep;
    if (m_kind == RecordKind::client)
        return wide ? 72 + extra : 114 + extra;
    return wide ? 72 : 106;
}

// Finds how many currency lines the fullest client needs beyond the first, which the base height
// already covers. Other kinds, a missing controller or an error on the invoices leave it at 0.
void RecordTable::measureRows() {
    m_extraLines = 0;
    if (m_kind != RecordKind::client || !m_controller || m_controller->error(RecordKind::invoice))
        return;
    m_extraLines = int(PracticeIndex::of(*m_controller).mostCurrencies(m_model->records())) - 1;
}

int RecordTable::heightForWidth(int width) const {
    // Judges the width asked about, not the current one, since a layout may try several. Ten work
    // records need 41 + 10 * 72 = 761 when wide and 10 * 106 = 1060 when narrow.
    const bool wide = width >= wideFrom;
    return (wide ? 41 : 0) + int(m_model->records().size()) * rowHeight(wide);
}

QSize RecordTable::sizeHint() const {
    // Before the table has a width, the hint assumes the wide layout.
    const int at = width() > 0 ? width() : wideFrom;
    return {wideFrom, heightForWidth(at)};
}

QSize RecordTable::minimumSizeHint() const {
    // The zero width lets the parent shrink the table below wideFrom, which is what brings in the
    // narrow layout; the height still asks for all rows.
    return {0, heightForWidth(width())};
}

QList<QWidget*> RecordTable::builtRows() const {
    QList<QWidget*> rows;
    for (QWidget* row : m_rows)
        rows.append(row);
    // m_rows is a hash without a useful order, so the position on screen gives the order from top
    // to bottom.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return rows;
}

// Call after the controller's data changed but the records did not. Outstanding amounts may then
// need more or fewer currency lines, so the height is measured again first.
void RecordTable::render() {
    const int before = m_extraLines;
    measureRows();
    // Rows take their height in their constructor, so a new line count means deleting them and
    // building others; the parent also has to learn the new total height. With the same count the
    // existing rows are just refreshed.
    if (before != m_extraLines) {
        updateGeometry();
        qDeleteAll(m_rows);
        m_rows.clear();
        layoutRows();
        return;
    }
    for (TaskContextMenu* wrapper : std::as_const(m_rows))
        static_cast<RecordTableRow*>(wrapper->child())->render();
}

void RecordTable::rebuildHeader() {
    const bool wide = isWide();
    // layoutRows calls this on each pass, so an existing header of the right form is kept. In the
    // narrow form there is none, and the code below does nothing but record the state.
    if (m_header && m_headerWide == wide)
        return;
    delete m_header;
    m_header = nullptr;
    m_headerWide = wide;
    if (!wide)
        return;
    m_header = new QWidget(this);
    m_header->setObjectName(u"record-table-header"_s);
    auto* line = new QHBoxLayout(m_header);
    line->setContentsMargins(23, 14, 23, 12);
    line->setSpacing(0);
    const auto cell = [this](const QString& text) {
        auto* label = new QLabel(text, m_header);
        QFont font = practiceFont(10, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label->setFont(font);
        label->setStyleSheet(u"color: #858B80;"_s);
        return label;
    };
    line->addWidget(cell(headerFirst(m_kind)), 5);
    line->addWidget(cell(u"STATUS"_s), 3);
    QLabel* third = cell(headerThird(m_kind));
    third->setFixedWidth(86);
    line->addWidget(third);
    QLabel* fourth = cell(headerFourth(m_kind));
    fourth->setFixedWidth(fourthWidth(m_kind));
    line->addWidget(fourth);
    // Stands for the row's end cell of 26 and the spacing of 11 after it, which have no title.
    line->addSpacing(26 + 11);
    // The rule is outside the layout and placed by hand on the last pixel of the header, so
    // resizeEvent has to look it up by name and stretch it again.
    auto* rule = new QFrame(m_header);
    rule->setObjectName(u"record-table-rule"_s);
    rule->setFrameShape(QFrame::NoFrame);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #E3E6DD;"_s);
    m_header->setGeometry(0, 0, width(), 41);
    rule->setGeometry(0, 40, width(), 1);
    // A child created after its parent is already on screen stays hidden until shown explicitly.
    m_header->show();
}

void RecordTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Attached before the layout pass, which asks m_scroll what is in view.
    m_scroll.attach();
    layoutRows();
}

void RecordTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_header) {
        m_header->setGeometry(0, 0, width(), 41);
        if (auto* rule = m_header->findChild<QFrame*>(u"record-table-rule"_s))
            rule->setGeometry(0, 40, width(), 1);
    }
    // The height depends on the width only through the wide or narrow choice, so the parent needs
    // telling just when the width crosses wideFrom.
    if ((event->oldSize().width() >= wideFrom) != (width() >= wideFrom))
        updateGeometry();
    layoutRows();
}

// Matches the built rows to what is in view: keeps those whose record is still there, refills or
// creates others, places them and deletes the rest. Rows aren't in a layout, so this is the one
// place that positions them.
void RecordTable::layoutRows() {
    // Creating, showing or moving children can lead back here through events. A nested pass would
    // find m_rows half emptied, so it is dropped.
    if (m_laying)
        return;
    m_laying = true;
    rebuildHeader();
    const bool wide = isWide();
    // A row's children are built for one form, so crossing wideFrom discards them all instead of
    // refilling them.
    if (wide != m_rowsWide) {
        qDeleteAll(m_rows);
        m_rows.clear();
        m_rowsWide = wide;
    }
    const QList<PracticeRecord>& records = m_model->records();
    const int top = headerHeight();
    const int step = rowHeight(wide);
    const QRect visible = m_scroll.inView();
    // With nothing in view or no records, last stays below first and the loop places nothing.
    qsizetype first = 0;
    qsizetype last = -1;
    if (!visible.isEmpty() && !records.isEmpty()) {
        // Two rows beyond each edge are built so that a short scroll finds them ready. With top
        // 41, step 72 and a view from 500 to 900, the divisions give 6 and 11, so rows 4 to 13 are
        // built. Clamping keeps both ends within the list.
        first = std::clamp<qsizetype>((visible.top() - top) / step - 2, 0, records.size() - 1);
        last = std::clamp<qsizetype>((visible.bottom() - top) / step + 2, 0, records.size() - 1);
    }
    const QList<std::pair<QString, TaskContextMenu*>> placed = takeInView(records, first, last, m_rows);
    // A task's menu is its own (a change it started runs on that task), so task rows stay with their
    // task; rows of other kinds that left the view serve the records that came into it.
    QList<TaskContextMenu*> spare;
    if (m_kind != RecordKind::task) {
        spare = m_rows.values();
        m_rows.clear();
    }
    QHash<QString, TaskContextMenu*> kept;
    for (qsizetype i = first; i <= last; ++i) {
        const PracticeRecord& record = records.at(i);
        const QString& key = placed.at(i - first).first;
        TaskContextMenu* wrapper = placed.at(i - first).second;
        if (!wrapper && !spare.isEmpty())
            wrapper = spare.takeLast();
        if (!wrapper) {
            // The row starts without a parent and is handed to the wrapper. Wrappers are created
            // only here, always around a RecordTableRow, and the static casts of child() rely on
            // that.
            auto* row = new RecordTableRow(m_kind, wide, m_controller, m_actions, step, nullptr);
            wrapper = new TaskContextMenu(record, m_controller, row, this);
            wrapper->setObjectName(u"task-menu-"_s + name(m_kind) + u'-' + record.id());
            row->setRecord(record);
            wrapper->show();
        } else {
            // Wrapper and row each hold the record, so both must be updated; otherwise a recycled
            // row would show one record while its context menu acted on another.
            wrapper->setRecord(record);
            wrapper->setObjectName(u"task-menu-"_s + name(m_kind) + u'-' + record.id());
            static_cast<RecordTableRow*>(wrapper->child())->setRecord(record);
        }
        // Set on each pass, since a reused row may have become the last one, which has no divider,
        // or stopped being it.
        static_cast<RecordTableRow*>(wrapper->child())->setDivider(i < records.size() - 1);
        wrapper->setGeometry(0, top + int(i) * step, width(), step);
        kept.insert(key, wrapper);
    }
    // What was not placed again goes: task rows that left the view are still in m_rows, and for
    // other kinds the unused ones are in spare. m_rows then holds exactly the rows placed in this
    // pass.
    qDeleteAll(m_rows);
    qDeleteAll(spare);
    m_rows = kept;
    m_laying = false;
}

} // namespace app
