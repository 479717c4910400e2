/*
 * Builds and refreshes the card of one task in a work plan. The data lives in the draft inside the
 * list's plan, not in the widgets: a control's signal goes through edit, which looks the draft up
 * by key, changes it and asks the list to render. Rendering then sets the header, the summary and,
 * while they are open, the details from the draft. The details are built on first opening and kept
 * afterwards, hidden or shown. Text fields are filled only when they are built, so rendering does
 * not disturb what is being typed.
 */
#include "ui/workspace/work_plans/work_task_card.h"

#include <cmath>

#include <QCoro/QCoroTask>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "models/practice/practice_record.h"
#include "models/practice/readable_enum.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_plan.h"
#include "ui/components/button_accessible.h"
#include "ui/components/date_pickers.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/toggle_switch.h"
#include "ui/workspace/records/task_assignee_field.h"
#include "ui/workspace/work_plans/work_task_list.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// A one-line label that cuts its text with an ellipsis instead of growing the row.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A plain QLabel would claim the width of its text as its minimum; 20 pixels let the layout
    // squeeze it.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The cut happens only while painting. text() keeps the full name, which setTextIfChanged
        // compares against.
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The button shows no text, so the name serves both as tooltip and as the name an assistive tool
// reads.
QToolButton* iconButton(const QIcon& icon, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(34, 34);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

// A number typed into a field as it is stored: the number, or the raw text while it does not read.
QCborValue readNumber(const QString& text, bool whole) {
    // Trimming serves the parsing only. With whole set, " 12 " becomes the number 12, while "2.5",
    // "12x" and an empty field stay text exactly as typed, so the field's check can still judge
    // them.
    const QString trimmed = text.trimmed();
    bool ok = false;
    if (whole) {
        const qlonglong number = trimmed.toLongLong(&ok, 10);
        return ok ? QCborValue(number) : QCborValue(text);
    }
    const double number = trimmed.toDouble(&ok);
    // "inf" and "nan" parse successfully as doubles, so finiteness needs its own test; both stay
    // text.
    return ok && std::isfinite(number) ? QCborValue(number) : QCborValue(text);
}

// The stored value a number field starts with.
QString numberText(const QCborValue& stored) {
    return stored.isUndefined() || stored.isNull() ? u"0"_s : jsonValueText(stored);
}

std::optional<QDate> endDay(const QCborValue& stored) {
    if (!stored.isString())
        return std::nullopt;
    const std::optional<QDateTime> parsed = parseIsoDateTime(stored.toString());
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    // The stored time is an instant in UTC, but the day meant is the local one. At UTC+2, 10 May
    // is stored as 22:00 on 9 May; without the conversion the card would show the 9th.
    return parsed->toLocalTime().date();
}

// Strict on purpose of type: a stored 1 or the text "true" counts as off, as does a missing entry.
bool isTrue(const QCborValue& value) {
    return value == QCborValue(true);
}

const QStringList& patterns() {
    // These words are both the labels shown and the values stored under Pattern; renderDetails
    // also uses the list to recognise a stored pattern.
    static const QStringList list{u"Daily"_s, u"Weekly"_s, u"Monthly"_s, u"Yearly"_s};
    return list;
}

} // namespace

// ---- Details toggle ---------------------------------------------------------------------------

WorkTaskDetailsToggle::WorkTaskDetailsToggle(QWidget* parent)
    : QAbstractButton(parent) {
    // Before anything makes its interface: an assistive tool's Toggle opens the details as a click.
    presentAsSwitch(this);
    setText(u"Task details"_s);
    setAccessibleName(u"Task details"_s);
    // Being checkable, the button flips on a click before clicked is emitted, so the card's
    // handler receives the new state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorkTaskDetailsToggle::setSummary(const QString& summary) {
    if (summary == m_summary)
        return;
    m_summary = summary;
    // The summary is only painted, so it is also given as the description for assistive tools.
    setAccessibleDescription(summary);
    update();
}

QSize WorkTaskDetailsToggle::sizeHint() const {
    return {240, 46};
}

QSize WorkTaskDetailsToggle::minimumSizeHint() const {
    return {80, 46};
}

void WorkTaskDetailsToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown())
        painter.fillRect(rect(), QColor(36, 40, 32, isDown() ? 18 : 8));
    const int chevron = 18;
    // Keeps 26 pixels free on the right, 18 for the chevron and 8 as a gap, so neither text line
    // runs under it.
    const QRect text = rect().adjusted(0, 2, -(chevron + 8), -2);
    const QFont titleFont = practiceFont(13, QFont::DemiBold);
    const QFont summaryFont = practiceFont(12);
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    const int titleHeight = QFontMetrics(titleFont).height();
    painter.drawText(QRect(text.x(), text.y(), text.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     this->text());
    painter.setFont(summaryFont);
    painter.setPen(QColor::fromRgba(PracticeColors::muted));
    const QFontMetrics summaryMetrics(summaryFont);
    painter.drawText(QRect(text.x(), text.y() + titleHeight + 2, text.width(), summaryMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     summaryMetrics.elidedText(m_summary, Qt::ElideRight, text.width()));
    // Drawn for the screen's pixel ratio, so the arrow stays sharp on scaled displays.
    QPixmap arrow = practicePixmap(PracticeIcon::ChevronDown, QColor::fromRgba(PracticeColors::muted),
                                   chevron, devicePixelRatioF());
    // Moves the origin to the centre of the chevron so that the rotation turns it in place. For a
    // 240 by 46 button the origin is (231, 23), and the pixmap then starts 9 pixels to the left
    // and above.
    painter.translate(width() - chevron / 2.0, height() / 2.0);
    if (isChecked())
        painter.rotate(180);
    painter.drawPixmap(QPointF(-chevron / 2.0, -chevron / 2.0), arrow);
    if (hasFocus()) {
        // The shift and rotation for the arrow are still active; without the reset the focus frame
        // would be drawn around the chevron's centre. The inset of 1 keeps the 1.4 wide pen inside
        // the widget.
        painter.resetTransform();
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

// ---- Card -------------------------------------------------------------------------------------

WorkTaskCard::WorkTaskCard(WorkTaskList* list, QString key, bool detailsOpen)
    : SurfaceCard(nullptr, list)
    , m_list(list)
    , m_key(std::move(key))
    , m_detailsOpen(detailsOpen) {
    setObjectName(u"work-task-"_s + m_key);
    setPadding(QMargins(16, 12, 12, 12));
    setRadius(20);
    setOutlined(true);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    setChild(content);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    m_position = new QLabel(content);
    m_position->setTextFormat(Qt::PlainText);
    m_position->setFont(practiceFont(14, QFont::Bold));
    QPalette muted = m_position->palette();
    muted.setColor(QPalette::WindowText, QColor::fromRgba(PracticeColors::muted));
    m_position->setPalette(muted);
    header->addWidget(m_position);
    header->addSpacing(4);
    m_name = new ElidedLabel(content);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(practiceFont(14, QFont::Bold));
    // Ignoring the size hint stops a long name from widening the card; the stretch of 1 gives the
    // label what the buttons leave over.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_name, 1);
    const WorkTaskList::Icons& icons = list->m_icons;
    m_up = iconButton(icons.up, u"Move task up"_s, content);
    m_down = iconButton(icons.down, u"Move task down"_s, content);
    m_remove = iconButton(icons.remove, u"Remove task"_s, content);
    header->addWidget(m_up);
    header->addWidget(m_down);
    header->addWidget(m_remove);
    m_column->addLayout(header);
    // The list is held by a QPointer, so a click after its end does nothing. The key is passed
    // instead of a position, because positions change as tasks move.
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (m_list)
            m_list->moveTask(m_key, -1);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (m_list)
            m_list->moveTask(m_key, 1);
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_list)
            m_list->removeTask(m_key);
    });

    // Templates have no assignee: the pointer stays null, and render has to test it before use.
    if (!list->inputs().templateMode) {
        m_assignee = new TaskAssigneeField(content);
        m_assignee->setObjectName(m_key + u"-assignee"_s);
        m_column->addWidget(m_assignee);
        connect(m_assignee, &TaskAssigneeField::assigneeChosen, this, [this](const QString& oid) {
            edit([&](WorkTaskDraft& task) {
                // Choosing nobody stores an explicit null; the entry is not removed from the map.
                task.values.insert(u"AssignedTo"_s,
                                   oid.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(oidMap(oid)));
            });
        });
    }

    m_toggle = new WorkTaskDetailsToggle(content);
    m_toggle->setObjectName(m_key + u"-details-toggle"_s);
    m_toggle->setChecked(m_detailsOpen);
    m_column->addWidget(m_toggle);
    // clicked comes from a click and not from setChecked, so the setChecked call inside
    // setDetailsOpen cannot call back into this handler.
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool open) { setDetailsOpen(open); });
    // A card created open needs its details at once. Text and number fields are filled here; the
    // choices and switches get their values from the next render.
    if (m_detailsOpen)
        buildDetails();
}

// Searches the plan on each call instead of keeping a pointer, since adding, moving or removing
// tasks can relocate the drafts. Use the result at once and do not hold it across a change of the
// plan or a co_await.
WorkTaskDraft* WorkTaskCard::draft() const {
    if (!m_list || !m_list->inputs().plan)
        return nullptr;
    for (WorkTaskDraft& task : m_list->inputs().plan->tasks) {
        if (task.key == m_key)
            return &task;
    }
    return nullptr;
}

// Runs the change immediately, so callers may capture locals by reference. When the draft has left
// the plan, neither the change nor the render happens. A draft that was found also proves that
// m_list is alive.
template <class Edit> void WorkTaskCard::edit(Edit&& change) {
    WorkTaskDraft* task = draft();
    if (!task)
        return;
    change(*task);
    m_list->render();
}

// Accepts a status stored as an index, as a double holding a whole index, or as a name with or
// without a dotted prefix. Anything else gives empty text.
QString WorkTaskCard::statusName(const QCborValue& stored) {
    const QStringList& names = statuses(RecordKind::task);
    if (stored.isInteger()) {
        const qint64 index = stored.toInteger();
        return index >= 0 && index < names.size() ? names.at(index) : QString();
    }
    if (stored.isDouble()) {
        const double index = stored.toDouble();
        // 1.0 selects the second name, while 1.5, -1 and an index past the end give empty text.
        // NaN fails the range test, so the cast only sees valid indexes.
        return index >= 0 && index < double(names.size()) && std::trunc(index) == index
                   ? names.at(qsizetype(index))
                   : QString();
    }
    if (!stored.isString())
        return {};
    const QString text = stored.toString();
    // Keeps what follows the last dot, so "Status.Planned" is looked up as "Planned". Without a
    // dot lastIndexOf gives -1 and the whole text is kept.
    const QString last = text.mid(text.lastIndexOf(u'.') + 1);
    return names.contains(last) ? last : QString();
}

QString WorkTaskCard::summaryText(const QCborMap& values) {
    const QCborValue status = values.value(u"Status"_s);
    const QString name = statusName(status);
    // A status that is not recognised is still shown, in readable form, instead of leaving a gap
    // in the summary.
    const QString shownStatus = readableEnum(name.isEmpty() ? jsonValueText(status) : name);
    const QCborValue budget = values.value(u"AllocatedBudget"_s);
    double amount = 0;
    if (budget.isInteger() || budget.isDouble()) {
        amount = budget.toDouble();
    } else if (budget.isString()) {
        bool ok = false;
        // While a budget does not read as a number the draft holds its raw text. "150" counts as
        // 150 and "15x" as 0, so the summary stays presentable during typing.
        amount = budget.toString().trimmed().toDouble(&ok);
        if (!ok)
            amount = 0;
    }
    // Covers both a stored infinite or NaN double and the texts "inf" and "nan", which parse
    // without error.
    if (!std::isfinite(amount))
        amount = 0;
    return shownStatus + u" · "_s + numberText(values.value(u"AllocatedHours"_s)) + u" h · "_s +
           money(amount);
}

// The flag is set first because buildDetails reads it to decide the visibility. Setting the toggle
// keeps it in step when the call does not come from a click.
void WorkTaskCard::setDetailsOpen(bool open) {
    m_detailsOpen = open;
    m_toggle->setChecked(open);
    if (open && !m_details)
        buildDetails();
    if (m_details) {
        m_details->setVisible(open);
        // render skips closed details, so they may be out of date by the time they open and are
        // brought up to the draft here.
        if (WorkTaskDraft* task = draft())
            renderDetails(*task);
    }
}

// Needs m_details as the parent, so it may be called only once buildDetails has created it. The
// entry name is the key in the draft's values and also ends the object name.
TextField* WorkTaskCard::numberField(const QString& caption, const QString& entry, bool whole) {
    TextField::Options options;
    options.keyboard = whole ? TextField::Keyboard::number : TextField::Keyboard::decimal;
    auto* field = new TextField(caption, options, m_details);
    field->setObjectName(m_key + u'-' + entry);
    // Filled before edited is connected, so the starting text cannot be taken for an edit.
    if (const WorkTaskDraft* task = draft())
        field->setText(numberText(task->values.value(entry)));
    connect(field, &TextField::edited, this, [this, field, entry, whole] {
        const QCborValue stored = readNumber(field->text(), whole);
        edit([&](WorkTaskDraft& task) { task.values.insert(entry, stored); });
    });
    // The check judges the stored value, not the field, so text that readNumber could not turn
    // into a number reaches the message function as text. Without a draft there is nothing to
    // judge and the check passes.
    field->setCheck([this, entry, whole]() -> std::optional<QString> {
        const WorkTaskDraft* task = draft();
        if (!task)
            return std::nullopt;
        const QCborValue stored = task->values.value(entry);
        return whole ? WorkTaskList::wholeMessage(stored) : WorkTaskList::decimalMessage(stored);
    });
    return field;
}

void WorkTaskCard::buildDetails() {
    const WorkTaskDraft* task = draft();
    const QCborMap values = task ? task->values : QCborMap();
    m_details = new QWidget(this);
    m_details->setObjectName(m_key + u"-details"_s);
    auto* column = new QVBoxLayout(m_details);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);

    m_title =
        new TextField(u"Task title"_s, TextField::Options{.hint = u"What needs to be done?"_s}, m_details);
    m_title->setObjectName(m_key + u"-Name"_s);
    // As in numberField, the text is set before the connection so that filling the field does not
    // write to the draft.
    m_title->setText(jsonValueText(values.value(u"Name"_s)));
    connect(m_title, &TextField::edited, this, [this] {
        const QString text = m_title->text();
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"Name"_s, text); });
    });
    m_title->setCheck([this]() -> std::optional<QString> {
        const WorkTaskDraft* draft = this->draft();
        return draft ? WorkTaskList::titleMessage(draft->values) : std::nullopt;
    });
    column->addWidget(m_title);

    m_description = new TextField(u"Description"_s, TextField::Options{.lines = 3}, m_details);
    m_description->setObjectName(m_key + u"-Description"_s);
    m_description->setText(jsonValueText(values.value(u"Description"_s)));
    connect(m_description, &TextField::edited, this, [this] {
        const QString text = m_description->text();
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"Description"_s, text); });
    });
    column->addWidget(m_description);

    m_status = new ChoiceField(u"Status"_s, {}, m_details);
    QList<Choice> statusChoices;
    for (const QString& name : statuses(RecordKind::task))
        statusChoices.append({name, readableEnum(name)});
    // The statuses are fixed, so they are set once here, while the task types depend on the list's
    // inputs and are rebuilt in renderDetails.
    m_status->setChoices(statusChoices);
    connect(m_status, &ChoiceField::chosen, this, [this](const QString& name) {
        // A choice stores the name even where the draft held an index before; statusName reads
        // both.
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"Status"_s, name); });
    });

    m_type = new ChoiceField(u"Task type"_s, {}, m_details);
    connect(m_type, &ChoiceField::chosen, this, [this](const QString& oid) {
        // Stays null for "No task type", whose choice value is the empty string.
        QCborValue type(QCborValue::Null);
        if (!oid.isEmpty()) {
            QCborMap reference;
            // The choice carries the Oid as text. m_typeOids gives back the value in the form it
            // was received in, so a reference does not change its CBOR type by passing through the
            // field.
            reference.insert(u"Oid"_s, m_typeOids.value(oid, QCborValue(oid)));
            const int row = m_type->model()->rowOf(oid);
            // The label is stored along with the Oid, so the card can still name the type when it
            // is no longer among the offered ones.
            reference.insert(u"Name"_s, row >= 0 ? m_type->model()->choices().at(row).label : QString());
            type = reference;
        }
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"Type"_s, type); });
    });
    column->addWidget(new FormPair(m_status, m_type, m_details));

    m_hours = numberField(u"Allocated hours"_s, u"AllocatedHours"_s, false);
    m_budget = numberField(u"Allocated budget"_s, u"AllocatedBudget"_s, false);
    column->addWidget(new FormPair(m_hours, m_budget, m_details));

    m_depends = new ChoiceField(u"Depends on"_s, {}, m_details);
    m_depends->setModel(m_list->dependencyModel());
    const QString ownKey = m_key;
    // The list's model includes this card's own task, and a task must not be offered as its own
    // dependency. The filter holds a copy of the key and so does not rely on the card.
    m_depends->box()->setHiddenValues([ownKey](const QString& value) { return value == ownKey; });
    connect(m_depends, &ChoiceField::chosen, this, [this](const QString& key) {
        // Keys move the selection without the popup, where the card's own entry is not hidden.
        if (key == m_key) {
            // Nothing was written, so rendering puts the field back to the dependency the draft
            // still has.
            if (m_list)
                m_list->render();
            return;
        }
        edit([&](WorkTaskDraft& draft) {
            // The empty value stands for no dependency and clears the optional instead of storing
            // an empty key.
            if (key.isEmpty())
                draft.dependeeKey.reset();
            else
                draft.dependeeKey = key;
        });
    });
    column->addWidget(m_depends);

    m_recurring = new ToggleSwitch(u"Recurring task"_s, {}, m_details);
    connect(m_recurring, &QAbstractButton::clicked, this, [this](bool on) {
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"IsRecurring"_s, on); });
    });
    column->addWidget(m_recurring);

    // The pattern and the end date share one container, so renderDetails shows or hides them
    // together.
    m_recurrenceRows = new QWidget(m_details);
    auto* recurrence = new QVBoxLayout(m_recurrenceRows);
    recurrence->setContentsMargins(0, 0, 0, 0);
    recurrence->setSpacing(10);
    m_repeat = new ChoiceField(u"Repeat"_s, {}, m_recurrenceRows);
    QList<Choice> patternChoices;
    for (const QString& pattern : patterns())
        patternChoices.append({pattern, pattern});
    m_repeat->setChoices(patternChoices);
    connect(m_repeat, &ChoiceField::chosen, this, [this](const QString& pattern) {
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"Pattern"_s, pattern); });
    });
    recurrence->addWidget(m_repeat);
    auto* endRow = new QHBoxLayout;
    endRow->setSpacing(6);
    m_endDate = new QPushButton(m_recurrenceRows);
    m_endDate->setObjectName(m_key + u"-RecurrenceEndDate"_s);
    m_endDate->setProperty("variant", u"outlined"_s);
    m_endDate->setIcon(m_list->m_icons.calendar);
    // Inside a dialog, Enter would otherwise be able to press this button.
    m_endDate->setAutoDefault(false);
    connect(m_endDate, &QPushButton::clicked, this, [this] { pickEndDate(); });
    endRow->addWidget(m_endDate);
    m_clearEnd = iconButton(m_list->m_icons.clear, u"Clear recurrence end date"_s, m_recurrenceRows);
    connect(m_clearEnd, &QToolButton::clicked, this, [this] {
        edit([&](WorkTaskDraft& draft) {
            // Stored as null, which endDay reads as no end date.
            draft.values.insert(u"RecurrenceEndDate"_s, QCborValue(QCborValue::Null));
        });
    });
    endRow->addWidget(m_clearEnd);
    endRow->addStretch(1);
    recurrence->addLayout(endRow);
    column->addWidget(m_recurrenceRows);

    m_reminder = new ToggleSwitch(u"Enable reminder"_s, {}, m_details);
    connect(m_reminder, &QAbstractButton::clicked, this, [this](bool on) {
        edit([&](WorkTaskDraft& draft) { draft.values.insert(u"EnableReminder"_s, on); });
    });
    column->addWidget(m_reminder);
    m_days = numberField(u"Days before due date"_s, u"RemindBeforeDays"_s, true);
    column->addWidget(m_days);

    // Follows the current flag, since the details are built both from the constructor and from
    // setDetailsOpen.
    m_details->setVisible(m_detailsOpen);
    m_column->addWidget(m_details);
}

void WorkTaskCard::pickEndDate() {
    const WorkTaskDraft* task = draft();
    // m_picking allows one date picker per card at a time; a second click while it is open is
    // ignored.
    if (!task || m_picking || !m_list || !m_list->inputs().enabled)
        return;
    // The list may supply its own current day; the system date is used when that one is not valid.
    // It matters only where the draft has no readable end date to start from.
    const QDate today = m_list->inputs().today.isValid() ? m_list->inputs().today : QDate::currentDate();
    const QDate initial = endDay(task->values.value(u"RecurrenceEndDate"_s)).value_or(today);
    // Set before the coroutine starts, because the coroutine clears it and could already finish
    // during the call.
    m_picking = true;
    runDetached(pickEndDateFor(this, initial));
}

// Static, with the card passed as a QPointer, because the card can be destroyed while the picker
// is open. A member coroutine would resume with a dangling this.
QCoro::Task<> WorkTaskCard::pickEndDateFor(QPointer<WorkTaskCard> card, QDate initial) {
    const std::optional<QDate> day =
        co_await pickDate(card, initial, firstPickableDate(), lastPickableDate());
    if (!card)
        co_return;
    // Cleared before the day is tested, so that cancelling also lets the picker open again.
    card->m_picking = false;
    if (!day)
        co_return;
    // Local midnight of the chosen day, written in UTC; endDay reverses this. The edit below looks
    // the draft up afresh, so a task removed in the meantime is left out.
    const QString stored = utcIsoText(QDateTime(*day, QTime(0, 0)));
    card->edit([&](WorkTaskDraft& draft) { draft.values.insert(u"RecurrenceEndDate"_s, stored); });
}

void WorkTaskCard::render(const WorkTaskDraft& task, int index, int count) {
    const WorkTaskListInputs& inputs = m_list->inputs();
    const bool enabled = inputs.enabled;
    setTextIfChanged(m_position, QString::number(index + 1) + u'.');
    const QString name = task.name();
    // The placeholder appears only in the header; a blank name stays blank in the draft.
    setTextIfChanged(m_name, name.trimmed().isEmpty() ? u"New task"_s : name);
    // index counts from 0, so with three tasks index 0 cannot move up and index 2 cannot move
    // down.
    m_up->setEnabled(enabled && index > 0);
    m_down->setEnabled(enabled && index < count - 1);
    m_remove->setEnabled(enabled);
    if (m_assignee) {
        const QCborValue assigned = task.values.value(u"AssignedTo"_s);
        // A null, missing or otherwise shaped assignee gives an empty Oid.
        const QString oid = assigned.isMap() ? jsonValueText(assigned.toMap().value(u"Oid"_s)) : QString();
        // The field stays locked until the members are loaded, even when the list itself is
        // enabled.
        m_assignee->show(oid, inputs.members, QString(), enabled && inputs.membersLoaded,
                         inputs.membersLoading);
    }
    m_toggle->setSummary(summaryText(task.values));
    if (m_details && m_detailsOpen)
        renderDetails(task);
}

// Must run only after buildDetails, since it uses the fields without null tests. Text fields get
// just their editable state: typing "2.50" stores 2.5, and writing that back would change the text
// under the caret.
void WorkTaskCard::renderDetails(const WorkTaskDraft& task) {
    const WorkTaskListInputs& inputs = m_list->inputs();
    const bool enabled = inputs.enabled;
    const QCborMap& values = task.values;

    m_title->setEditable(enabled);
    m_description->setEditable(enabled);
    m_hours->setEditable(enabled);
    m_budget->setEditable(enabled);
    m_days->setEditable(enabled);

    const QString status = statusName(values.value(u"Status"_s));
    // A status that is not recognised leaves the field without a selection, while the summary
    // still shows it.
    m_status->setValue(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    m_status->setChoosable(enabled);

    // "No task type", the offered types by Oid, and the draft's own type in place or last.
    QList<Choice> typeChoices{{QString(), u"No task type"_s}};
    m_typeOids.clear();
    // Maps each Oid to its row in typeChoices. Row 0 is "No task type", so the first offered type
    // lands in row 1.
    QHash<QString, qsizetype> placeOf;
    for (const QCborMap& type : inputs.taskTypes) {
        const QCborValue oidValue = type.value(u"Oid"_s);
        const QString oid = jsonValueText(oidValue);
        // An empty Oid would clash with the value of "No task type", and of repeated Oids the
        // first one wins.
        if (oid.isEmpty() || placeOf.contains(oid))
            continue;
        // Taken before the append, when the size equals the row the new choice will get.
        placeOf.insert(oid, typeChoices.size());
        m_typeOids.insert(oid, oidValue);
        typeChoices.append({oid, jsonValueText(type.value(u"Name"_s))});
    }
    const QCborValue ownType = values.value(u"Type"_s);
    QString ownOid;
    if (ownType.isMap() && ownType.toMap().contains(u"Oid"_s)) {
        const QCborMap type = ownType.toMap();
        ownOid = jsonValueText(type.value(u"Oid"_s));
        if (!ownOid.isEmpty()) {
            const QString storedName = jsonValueText(type.value(u"Name"_s));
            const Choice own{ownOid, storedName.isEmpty() ? u"Current type"_s : storedName};
            // With A and B offered in rows 1 and 2, a draft of type B replaces row 2 with its own
            // stored name, while a draft of type C is added as row 3.
            if (const auto found = placeOf.constFind(ownOid); found != placeOf.constEnd()) {
                typeChoices[*found] = own;
            } else {
                m_typeOids.insert(ownOid, type.value(u"Oid"_s));
                typeChoices.append(own);
            }
        }
    }
    m_type->setChoices(typeChoices);
    // An empty ownOid selects "No task type"; that also covers a stored type without an Oid.
    m_type->setValue(ownOid);
    m_type->setChoosable(enabled);

    m_depends->setValue(task.dependeeKey.value_or(QString()));
    m_depends->setChoosable(enabled);

    const bool recurring = isTrue(values.value(u"IsRecurring"_s));
    m_recurring->setOn(recurring);
    m_recurring->setEnabled(enabled);
    m_recurrenceRows->setVisible(recurring);
    const QCborValue pattern = values.value(u"Pattern"_s);
    // A pattern outside the known four leaves the field unselected, and the stored value remains
    // until another is chosen.
    m_repeat->setValue(pattern.isString() && patterns().contains(pattern.toString())
                           ? std::optional<QString>(pattern.toString())
                           : std::nullopt);
    m_repeat->setChoosable(enabled);
    const std::optional<QDate> end = endDay(values.value(u"RecurrenceEndDate"_s));
    const QString endText = end ? u"Ends "_s + shortDate(end) : u"No end date"_s;
    if (m_endDate->text() != endText)
        m_endDate->setText(endText);
    m_endDate->setEnabled(enabled);
    // There is something to clear only when a readable end date is stored.
    m_clearEnd->setVisible(end.has_value());
    m_clearEnd->setEnabled(enabled);

    const bool reminder = isTrue(values.value(u"EnableReminder"_s));
    m_reminder->setOn(reminder);
    m_reminder->setEnabled(enabled);
    // Only hides the field; the number of days stays in the draft while the reminder is off.
    m_days->setVisible(reminder);
}

// Details that were never opened have no fields to check and count as passed. Once built, they are
// checked even while closed.
bool WorkTaskCard::validateDetails() {
    if (!m_details)
        return true;
    return validateForm(m_details);
}

void WorkTaskCard::clearMessages() {
    if (!m_details)
        return;
    // findChildren searches all levels, so fields inside the pairs and the recurrence rows are
    // cleared too.
    for (FormField* field : m_details->findChildren<FormField*>())
        field->setMessage(std::nullopt);
}

} // namespace app
