/*
 * Keeps a column of task cards in step with the ordered drafts of a shared WorkPlan. The add, move
 * and remove calls change the plan first and then call render(), which matches cards to drafts by
 * key, reuses those it has, drops the rest and puts them in plan order. A long plan is built in
 * batches: render() parks the surplus keys in m_deferred, and a zero-interval timer, first started
 * after a paint, releases them through buildMore(). validate() builds all waiting cards first,
 * then checks the stored values together with any open card's own fields.
 */
#include "ui/workspace/work_plans/work_task_list.h"

#include <chrono>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "models/practice/practice_record.h"
#include "models/practice/work_plan.h"
#include "ui/components/form_kit.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/work_plans/work_plan_icons.h"
#include "ui/workspace/work_plans/work_task_card.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Missing counts as the "0" a field starts with.
QString storedText(const QCborValue& value) {
    return value.isUndefined() || value.isNull() ? u"0"_s : jsonValueText(value).trimmed();
}

} // namespace

WorkTaskList::WorkTaskList(QWidget* parent)
    : QWidget(parent)
    , m_dependencies(new ChoiceListModel(this)) {
    // One set of icons is drawn here and held by the list, so it exists before render() creates
    // the first card.
    const QColor ink = QColor::fromRgba(PracticeColors::ink);
    m_icons.up = workPlanIcon(WorkPlanIcon::ArrowUp, ink, 18);
    m_icons.down = workPlanIcon(WorkPlanIcon::ArrowDown, ink, 18);
    m_icons.remove = practiceIcon(PracticeIcon::Delete, ink, 18);
    m_icons.add = practiceIcon(PracticeIcon::Add, ink, 18);
    m_icons.calendar = practiceIcon(PracticeIcon::Calendar, ink, 18);
    m_icons.clear = practiceIcon(PracticeIcon::Close, ink, 18);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(practiceFont(16, QFont::Bold));
    heading->addWidget(m_heading, 1);
    m_add = new QPushButton(u"Add task"_s, this);
    m_add->setObjectName(u"work-tasks-add"_s);
    m_add->setProperty("variant", u"outlined"_s);
    m_add->setIcon(m_icons.add);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &WorkTaskList::addTask);
    heading->addWidget(m_add);
    column->addLayout(heading);
    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setFont(practiceFont(12));
    m_hint->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    column->addWidget(m_hint);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    column->addLayout(m_cardColumn);
    // Single shot with no delay means one batch per event loop turn; render() starts it again
    // while keys still wait, so painting and input get a turn between batches.
    m_buildMore.setSingleShot(true);
    m_buildMore.setInterval(0);
    connect(&m_buildMore, &QTimer::timeout, this, &WorkTaskList::buildMore);
    // Has to come last, because render() writes to the heading, button, hint, dependency model and
    // card column made above.
    render();
}

// The first paint is what permits deferred building. Until m_painted is set, render() leaves the
// timer alone, so the first frame is not held up by later batches.
void WorkTaskList::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    m_painted = true;
    if (!m_deferred.isEmpty() && !m_buildMore.isActive())
        m_buildMore.start();
}

void WorkTaskList::buildMore() {
    // The timer may still fire after buildAllCards() has emptied the set, or after the plan has
    // been taken away.
    if (m_deferred.isEmpty() || !m_inputs.plan)
        return;
    int released = 0;
    // Walks the plan and not the set, because a QSet has no useful order and cards should appear
    // from the top down. With 25 new drafts, the first render builds 10 and defers 15; this turn
    // releases 10 of those and the next turn the last 5.
    for (const WorkTaskDraft& draft : std::as_const(m_inputs.plan->tasks)) {
        if (released >= cardBatch)
            break;
        if (m_deferred.remove(draft.key))
            ++released;
    }
    render();
}

void WorkTaskList::buildAllCards() {
    if (m_deferred.isEmpty())
        return;
    // Emptying m_deferred is not enough by itself: render() would stop at cardBatch again and put
    // the surplus back. The flag lifts that limit for this one pass.
    m_buildingAll = true;
    m_deferred.clear();
    render();
    m_buildingAll = false;
}

WorkTaskList::~WorkTaskList() = default;

void WorkTaskList::setInputs(WorkTaskListInputs inputs) {
    m_inputs = std::move(inputs);
    render();
}

std::optional<QString> WorkTaskList::titleMessage(const QCborMap& values) {
    if (jsonValueText(values.value(u"Name"_s)).trimmed().isEmpty())
        return u"Enter a task title."_s;
    return std::nullopt;
}

std::optional<QString> WorkTaskList::decimalMessage(const QCborValue& value) {
    bool ok = true;
    double number = 0;
    if (value.isInteger() || value.isDouble())
        number = value.toDouble();
    else
        number = storedText(value).toDouble(&ok);
    if (ok && std::isfinite(number) && number >= 0)
        return std::nullopt;
    return u"Enter zero or a positive number."_s;
}

// Only a CBOR integer skips the text route. As text, " 7 " passes after trimming, "2.5" does not
// parse as a whole number, and "-1" parses but fails the range test.
std::optional<QString> WorkTaskList::wholeMessage(const QCborValue& value) {
    bool ok = true;
    qlonglong number = 0;
    if (value.isInteger())
        number = value.toInteger();
    else
        number = storedText(value).toLongLong(&ok, 10);
    if (ok && number >= 0)
        return std::nullopt;
    return u"Enter zero or a positive whole number."_s;
}

WorkTaskCard* WorkTaskList::card(const QString& key) const {
    return m_cards.value(key);
}

// Reads the layout and not m_cards, since the hash has no order and render() keeps the layout in
// plan order.
QList<WorkTaskCard*> WorkTaskList::cards() const {
    QList<WorkTaskCard*> ordered;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (auto* card = qobject_cast<WorkTaskCard*>(m_cardColumn->itemAt(i)->widget()))
            ordered.append(card);
    }
    return ordered;
}

void WorkTaskList::addTask() {
    if (!m_inputs.plan || !m_inputs.enabled)
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // The counter keeps keys apart when two drafts are added within the same microsecond: the
    // endings run "-0", "-1" and so on for this list.
    const QString key =
        u"new-task-"_s + QString::number(micros) + u'-' + QString::number(m_state.draftCounter);
    ++m_state.draftCounter;
    m_inputs.plan->tasks.append(WorkTaskDraft(key));
    render();
}

void WorkTaskList::moveTask(const QString& key, int offset) {
    if (!m_inputs.plan || !m_inputs.enabled)
        return;
    QList<WorkTaskDraft>& tasks = m_inputs.plan->tasks;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (tasks.at(i).key != key)
            continue;
        // With three tasks, moving the first by 1 swaps it with the second, while moving it by -1
        // gives target -1 and is ignored. The draft keeps its key, so render() moves the existing
        // card and does not build another.
        const qsizetype target = i + offset;
        if (target < 0 || target >= tasks.size())
            return;
        tasks.move(i, target);
        render();
        return;
    }
}

// Takes the draft out of the plan first; render() then finds a card whose key is gone and disposes
// of it.
void WorkTaskList::removeTask(const QString& key) {
    if (!m_inputs.plan || !m_inputs.enabled)
        return;
    m_inputs.plan->removeTask(key);
    render();
}

bool WorkTaskList::validate() {
    if (!m_inputs.plan)
        return true;
    // A failing draft must have its card to show why.
    buildAllCards();
    bool passed = true;
    for (const WorkTaskDraft& draft : std::as_const(m_inputs.plan->tasks)) {
        const QCborMap& values = draft.values;
        // Judged from the stored values, so a card whose details were never opened is checked as
        // well. The reminder days count only while the reminder is on; a bad number left behind a
        // switched-off reminder does not block saving.
        const bool fails = titleMessage(values) || decimalMessage(values.value(u"AllocatedHours"_s)) ||
                           decimalMessage(values.value(u"AllocatedBudget"_s)) ||
                           (values.value(u"EnableReminder"_s) == QCborValue(true) &&
                            wholeMessage(values.value(u"RemindBeforeDays"_s)));
        WorkTaskCard* card = m_cards.value(draft.key);
        // A draft can lack a card if it entered the shared plan after the last render; its values
        // alone then decide.
        if (!card) {
            passed = passed && !fails;
            continue;
        }
        // The details must be open before validateDetails() runs below, since the messages are
        // shown there. The loop goes on after a failure so that each failing card is marked in one
        // pass.
        if (fails && !card->detailsOpen())
            card->setDetailsOpen(true);
        if (card->detailsOpen()) {
            if (!card->validateDetails())
                passed = false;
        } else {
            // Here the values passed and the card is closed, so messages from an earlier attempt
            // are stale.
            card->clearMessages();
        }
        if (fails)
            passed = false;
    }
    return passed;
}

void WorkTaskList::render() {
    const WorkPlan* plan = m_inputs.plan.get();
    // Keys are matched only within one plan. Another plan could hold the same keys, and keeping
    // the cards would carry one plan's typed text and open details into the other.
    if (plan != m_cardsPlan) {
        for (WorkTaskCard* card : std::as_const(m_cards)) {
            m_cardColumn->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        m_deferred.clear();
        m_cardsPlan = plan;
    }
    const qsizetype count = plan ? plan->tasks.size() : 0;
    const QString heading = u"Tasks ("_s + QString::number(count) + u')';
    if (m_heading->text() != heading)
        m_heading->setText(heading);
    m_add->setEnabled(m_inputs.enabled && plan != nullptr);
    const QString hint =
        m_inputs.templateMode
            ? u"Set up the steps once, then reuse them for new work."_s
            : u"Review the steps and assignments. Tasks use this work’s start and due dates."_s;
    if (m_hint->text() != hint)
        m_hint->setText(hint);

    // Lists the drafts from the plan and not from the cards, so tasks whose cards still wait can
    // already be chosen. The entry with an empty key comes first, hence count + 1 below.
    QList<Choice> dependencies{{QString(), u"No dependency"_s}};
    dependencies.reserve(count + 1);
    QList<WorkTaskCard*> ordered;
    ordered.reserve(count);
    QSet<QString> kept;
    int fresh = 0;
    if (plan) {
        for (const WorkTaskDraft& draft : plan->tasks) {
            const QString name = draft.name();
            dependencies.append({draft.key, name.trimmed().isEmpty() ? u"Untitled task"_s : name});
        }
    }
    m_dependencies->setChoices(std::move(dependencies));

    if (plan) {
        for (qsizetype i = 0; i < count; ++i) {
            const WorkTaskDraft& draft = plan->tasks.at(i);
            // A repeated key is refused when the plan is saved; it gets no second card.
            if (kept.contains(draft.key))
                continue;
            kept.insert(draft.key);
            WorkTaskCard* card = m_cards.value(draft.key);
            if (!card) {
                // Many cards at once (a plan just given) are built a batch per turn after the
                // first frame, so the dialog shows at once.
                if (!m_buildingAll && (m_deferred.contains(draft.key) || fresh >= cardBatch)) {
                    // Reached for a key already waiting, or once this pass has made cardBatch new
                    // cards. Existing cards do not count towards the batch.
                    m_deferred.insert(draft.key);
                    continue;
                }
                card = new WorkTaskCard(this, draft.key, draft.name().isEmpty());
                m_cards.insert(draft.key, card);
                ++fresh;
            }
            ordered.append(card);
        }
    }
    // Forgets waiting keys whose drafts have left the plan. buildMore() releases only keys it
    // finds there, so a stale one would keep the timer restarting and allCardsBuilt() false.
    for (auto it = m_deferred.begin(); it != m_deferred.end();) {
        if (kept.contains(*it))
            ++it;
        else
            it = m_deferred.erase(it);
    }
    if (!m_deferred.isEmpty() && m_painted && !m_buildMore.isActive())
        m_buildMore.start();
    // Runs before the reordering below, so that the layout positions compared there hold no
    // leftover cards.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        WorkTaskCard* gone = it.value();
        m_cardColumn->removeWidget(gone);
        gone->hide();
        // Its own button may be the one being handled.
        gone->deleteLater();
        it = m_cards.erase(it);
    }
    // Moves only what is out of place. Going from A B C to B A C, slot 0 holds A, so B is taken
    // out and inserted there; A and C then match and stay untouched. A new card finds no match
    // either and is inserted the same way.
    for (int i = 0; i < int(ordered.size()); ++i) {
        QLayoutItem* item = m_cardColumn->itemAt(i);
        if (item && item->widget() == ordered.at(i))
            continue;
        m_cardColumn->removeWidget(ordered.at(i));
        m_cardColumn->insertWidget(i, ordered.at(i));
        ordered.at(i)->show();
    }
    if (plan) {
        int index = 0;
        for (const WorkTaskDraft& draft : plan->tasks) {
            if (WorkTaskCard* card = m_cards.value(draft.key); card && ordered.value(index) == card)
                card->render(draft, index, int(count));
            ++index;
        }
    }
}

} // namespace app
