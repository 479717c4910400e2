// The invoice section of the record editor: taxes, the client's completed and unbilled work, the
// lines and the totals.

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/record_editor_state.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Starts a load from a plain signal handler that cannot await. A QCoro coroutine goes on running
// after its Task is destroyed, so dropping the task here does not cancel the load. Nobody waits
// for the result: the load has to report through the state.
void detachLoad(QCoro::Task<> task) {
    Q_UNUSED(task);
}

// Plain text format matters because work titles go through here: a title such as "<b>Audit</b>" is
// shown as typed instead of being read as rich text.
QLabel* plainLabel(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(practiceFont(size, weight));
    return label;
}

// The colour goes in as a style sheet. QColor::name() gives #rrggbb, so an alpha in the muted
// colour would be dropped.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, 12, QFont::Normal, parent);
    label->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    return label;
}

} // namespace

// One invoice line: its task, amount and sales tax, and the tax it adds.
class RecordEditor::LineCard : public QFrame {
public:
    // Builds an empty card; renderLines fills in the values. The callbacks capture the line's key,
    // not a pointer or a position, since lines can be removed or moved in the list while the card
    // lives.
    LineCard(RecordEditor* editor, QWidget* parent, quint64 lineKey)
        : QFrame(parent)
        , key(lineKey) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 12, 16);
        column->setSpacing(12);
        auto* top = new QHBoxLayout;
        heading = plainLabel({}, 11, QFont::Bold, this);
        top->addWidget(heading, 1);
        remove = new CircleAction(
            PracticeIcon::Delete, u"Remove item"_s, [editor, lineKey] { editor->removeLine(lineKey); }, false,
            false, 32, this);
        top->addWidget(remove);
        column->addLayout(top);

        // Light dropdowns: an invoice may hold hundreds of lines.
        task = new ChoiceField(ChoiceField::Light::button, u"Completed task"_s, u"Choose a completed task"_s,
                               this);
        // All cards share the editor's one task model, so a per-line difference has to come from
        // the hidden-values callback below.
        task->setModel(editor->m_taskModel);
        task->button()->setHiddenValues([editor, lineKey](const QString& value) {
            for (const InvoiceLine& line : editor->m_state->lines) {
                if (line.key != lineKey && line.taskId == value)
                    return true;
            }
            return false;
        });
        // A missing task is a problem for a new invoice alone. On an existing one the task cannot
        // be changed, so a stored line without a task must not block the save.
        task->setCheck([editor, lineKey]() -> std::optional<QString> {
            const InvoiceLine* line = editor->lineByKey(lineKey);
            if (editor->isNew() && line && !line->taskId)
                return u"Choose a completed task."_s;
            return std::nullopt;
        });
        connect(task, &ChoiceField::chosen, editor,
                [editor, lineKey](const QString& value) { editor->taskChosen(lineKey, value); });
        column->addWidget(task);

        auto* pair = new FormPair(this);
        amount =
            new TextField(u"Amount"_s, {.required = true, .keyboard = TextField::Keyboard::decimal}, pair);
        // A line that is already gone reports no problem, so a card awaiting removal cannot hold
        // up validation.
        amount->setCheck([editor, lineKey]() -> std::optional<QString> {
            const InvoiceLine* line = editor->lineByKey(lineKey);
            return line ? RecordEditorState::amountProblem(line->amount) : std::nullopt;
        });
        connect(amount, &TextField::edited, editor,
                [editor, lineKey, this] { editor->amountEdited(lineKey, amount->text()); });
        tax = new ChoiceField(ChoiceField::Light::button, u"Sales tax"_s, {}, pair);
        tax->setModel(editor->m_taxModel);
        tax->button()->setHiddenValues([editor, lineKey](const QString& value) {
            if (value.isEmpty())
                return false;
            for (const InvoiceTax& loaded : editor->m_state->taxes) {
                if (loaded.oid == value)
                    return false;
            }
            const InvoiceLine* line = editor->lineByKey(lineKey);
            return !line || line->taxValue() != value;
        });
        connect(tax, &ChoiceField::chosen, editor,
                [editor, lineKey](const QString& value) { editor->taxChosen(lineKey, value); });
        pair->setPair(amount, tax);
        column->addWidget(pair);

        taxLine = new ValueLabel({}, this);
        taxLine->setFont(practiceFont(12));
        taxLine->setColour(QColor::fromRgba(PracticeColors::muted));
        column->addWidget(taxLine);
    }

    // The same key as in m_cards. The widgets below are public because renderLines and
    // amountEdited write to them directly; they are children of the card and are deleted with it.
    quint64 key;
    QLabel* heading;
    CircleAction* remove;
    ChoiceField* task;
    TextField* amount;
    ChoiceField* tax;
    ValueLabel* taxLine;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp
        // and inside the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(path, QColor::fromRgba(PracticeColors::surface));
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.drawPath(path);
    }
};

// Builds the widgets once, empty or hidden; renderInvoiceSection gives them their content and
// visibility. The two choice models come first because each LineCard attaches to them in its
// constructor.
void RecordEditor::buildInvoiceSection() {
    m_taskModel = new ChoiceListModel(this);
    m_taxModel = new ChoiceListModel(this);

    m_taxProgress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator, as the load has no measurable progress.
    m_taxProgress->setRange(0, 0);
    m_taxProgress->setTextVisible(false);
    m_taxProgress->setFixedHeight(4);
    m_taxProgress->setAccessibleName(u"Loading taxes"_s);
    m_taxProgress->hide();
    body()->addWidget(m_taxProgress);

    m_reloadTaxes = new QPushButton(u"Reload taxes"_s, this);
    m_reloadTaxes->setProperty("variant", u"text"_s);
    // Without this, a push button in a dialog can become the default one and be triggered by Enter
    // in a field. The same goes for the other buttons of this section.
    m_reloadTaxes->setAutoDefault(false);
    connect(m_reloadTaxes, &QPushButton::clicked, this, [this] { detachLoad(loadTaxes()); });
    m_taxNotice = new InlineNotice({}, true, m_reloadTaxes, this);
    m_taxNotice->hide();
    body()->addWidget(m_taxNotice);
    m_billingNotice =
        new InlineNotice(u"Refresh work, tasks and invoices before billing."_s, true, nullptr, this);
    m_billingNotice->hide();
    body()->addWidget(m_billingNotice);

    m_unbilled = new QWidget(this);
    auto* unbilled = new QVBoxLayout(m_unbilled);
    unbilled->setContentsMargins(0, 0, 0, 0);
    unbilled->setSpacing(8);
    unbilled->addWidget(plainLabel(u"Completed, unbilled work"_s, 14, QFont::Bold, m_unbilled));
    m_unbilledMessage = mutedLabel({}, m_unbilled);
    m_unbilledMessage->setWordWrap(true);
    unbilled->addWidget(m_unbilledMessage);
    m_unbilledRows = new QVBoxLayout;
    m_unbilledRows->setSpacing(8);
    unbilled->addLayout(m_unbilledRows);
    // Visibility is settled here once, since just a new invoice takes on work;
    // renderInvoiceSection fills this block under the same condition.
    m_unbilled->setVisible(isNew());
    body()->addWidget(m_unbilled);

    auto* items = new QHBoxLayout;
    items->addWidget(plainLabel(u"Invoice items"_s, 14, QFont::Bold, this), 1);
    m_addItem = new QPushButton(u"Add item"_s, this);
    m_addItem->setProperty("variant", u"outlined"_s);
    m_addItem->setAutoDefault(false);
    m_addItem->setVisible(isNew());
    connect(m_addItem, &QPushButton::clicked, this, [this] {
        // A save in progress works from the current lines, so none may be added until it ends,
        // even if a click arrives before the button is disabled.
        if (m_state->saving)
            return;
        m_state->addBlankLine();
        Q_EMIT changed();
    });
    items->addWidget(m_addItem);
    body()->addLayout(items);

    // A widget of its own for the lines: renderLines takes it from m_lineColumn as the parent of
    // new cards, and positions in this column then equal positions in the line list.
    auto* lines = new QWidget(this);
    m_lineColumn = new QVBoxLayout(lines);
    m_lineColumn->setContentsMargins(0, 0, 0, 0);
    m_lineColumn->setSpacing(12);
    body()->addWidget(lines);

    // Adds one caption and amount row to the body and returns the amount label, which renderTotals
    // fills later. The strong form is for the final total.
    const auto totalRow = [this](const QString& caption, bool strong) {
        auto* row = new QHBoxLayout;
        const QFont font = practiceFont(strong ? 15 : 13, strong ? QFont::Bold : QFont::Medium);
        QLabel* label = plainLabel(caption, 13, QFont::Medium, this);
        label->setFont(font);
        row->addWidget(label, 1);
        auto* amount = new ValueLabel({}, this);
        amount->setFont(font);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(amount);
        body()->addLayout(row);
        return amount;
    };
    m_subtotal = totalRow(u"Subtotal"_s, false);
    m_subtotal->setObjectName(u"invoice-subtotal"_s);
    m_taxTotal = totalRow(u"Tax"_s, false);
    m_taxTotal->setObjectName(u"invoice-tax"_s);
    m_invoiceTotal = totalRow(u"Invoice total"_s, true);
    m_invoiceTotal->setObjectName(u"invoice-total"_s);
    body()->addWidget(mutedLabel(u"Totals are confirmed by your practice when saved."_s, this));
}

// Returns a pointer into the state's list, valid until lines are added or removed, so look it up
// again after each change. Null means the line has gone; callers treat that as nothing to do.
InvoiceLine* RecordEditor::lineByKey(quint64 key) {
    for (InvoiceLine& line : m_state->lines) {
        if (line.key == key)
            return &line;
    }
    return nullptr;
}

// The typed text is parsed anew each time, and the currency is the one renderInvoiceSection last
// stored in m_currency.
QString RecordEditor::lineTaxText(const InvoiceLine& line) const {
    return u"Tax: "_s + money(line.taxOn(lineAmount(line.amount)), false, m_currency);
}

// Runs for each edit of the amount and does not emit changed(), which would render the whole
// editor. The raw text is stored as typed, so half-finished input survives; amountProblem judges
// it when the field is checked.
void RecordEditor::amountEdited(quint64 key, const QString& text) {
    InvoiceLine* line = lineByKey(key);
    if (!line)
        return;
    line->amount = text;
    // A keystroke changes only this line's tax and the totals.
    if (const auto card = m_cards.find(key); card != m_cards.end())
        card->second->taxLine->setText(lineTaxText(*line));
    // The totals are summed over the state's lines, so the new amount must be stored before this
    // call.
    renderTotals();
}

void RecordEditor::taskChosen(quint64 key, const QString& taskId) {
    InvoiceLine* line = lineByKey(key);
    if (!line || m_state->saving || !isNew())
        return;
    line->taskId = taskId;
    // Picking a task replaces whatever amount was typed with the task's allocated budget, to two
    // decimals: a budget of 150 becomes "150.00". If the task is not held, the amount stays as it
    // was.
    if (const std::optional<PracticeRecord> task = heldTask(taskId))
        line->amount = twoDecimals(task->number(u"AllocatedBudget"_s));
    Q_EMIT changed();
}

void RecordEditor::taxChosen(quint64 key, const QString& value) {
    InvoiceLine* line = lineByKey(key);
    // Choosing the current tax again is ignored, which keeps a stored tax on the line instead of
    // swapping it for the loaded one of the same id. While taxes are loading or failed to load,
    // there is no reliable list to choose from.
    if (!line || m_state->saving || m_state->loadingTaxes || m_state->taxError || value == line->taxValue())
        return;
    // Both forms of tax are cleared first, so the line never keeps an old one beside the new. A
    // value that matches no loaded tax, such as "No tax", leaves the line untaxed.
    line->storedTax.reset();
    line->tax.reset();
    for (const InvoiceTax& tax : m_state->taxes) {
        if (tax.oid == value)
            line->tax = tax;
    }
    Q_EMIT changed();
}

void RecordEditor::removeLine(quint64 key) {
    // An invoice keeps at least one line. renderLines hides the remove button under the same
    // conditions, so change both together.
    if (m_state->saving || !isNew() || m_state->lines.size() < 2)
        return;
    m_state->lines.removeIf([key](const InvoiceLine& line) { return line.key == key; });
    Q_EMIT changed();
}

void RecordEditor::addWork(const PracticeRecord& work) {
    if (m_state->saving || !m_controller)
        return;
    // The state says whether anything changed; if not, there is nothing to render. After a change,
    // the description field is given the state's text here, before changed() goes out.
    if (m_state->addWork(work, unbilledTasksOf(work))) {
        if (m_description)
            m_description->setText(m_state->description);
        Q_EMIT changed();
    }
}

// Call this before using anything derived from the records. It compares the controller's lists
// with the copies last seen and, on a difference, drops the derived data; refreshCandidates,
// unbilledTasksOf and heldTask then rebuild their parts on demand. The controller must not be null
// here.
void RecordEditor::followRecords() {
    const QList<PracticeRecord> works = m_controller->works();
    const QList<PracticeRecord> tasks = m_controller->tasks();
    const QList<PracticeRecord> invoices = m_controller->invoices();
    const bool billing = m_controller->billingAvailable();
    // isSharedWith compares the lists' buffers, not their records, so this costs the same for ten
    // records or ten thousand. The copies kept in the m_...Seen members hold the old buffers
    // alive, so a changed list cannot reuse the same address and pass as unchanged. A new list
    // with equal contents counts as a change.
    if (m_candidatesFresh && works.isSharedWith(m_worksSeen) && tasks.isSharedWith(m_tasksSeen) &&
        invoices.isSharedWith(m_invoicesSeen) && billing == m_billingSeen)
        return;
    // The index depends on the tasks alone, so a change of works, invoices or billing leaves it
    // standing.
    if (!m_candidatesFresh || !tasks.isSharedWith(m_tasksSeen)) {
        m_taskIndex.clear();
        m_taskIndexBuilt = false;
    }
    m_worksSeen = works;
    m_tasksSeen = tasks;
    m_invoicesSeen = invoices;
    m_billingSeen = billing;
    m_candidatesFresh = true;
    m_candidatesClient.reset();
    m_candidateWorks.clear();
    m_unbilledMemo.clear();
    // Makes the next refreshCandidates work the candidates out again, even for the same client.
    m_candidatesOf = false;
}

std::optional<PracticeRecord> RecordEditor::heldTask(const QString& id) {
    if (!m_controller)
        return std::nullopt;
    // Must come before the index is looked at, since it refreshes m_tasksSeen and discards an
    // index built from older tasks.
    followRecords();
    if (!m_taskIndexBuilt) {
        // Most invoices name only candidate tasks and never ask.
        m_taskIndexBuilt = true;
        m_taskIndex.reserve(m_tasksSeen.size());
        for (const PracticeRecord& task : std::as_const(m_tasksSeen))
            m_taskIndex.insert(task.id(), task);
    }
    if (const auto task = m_taskIndex.constFind(id); task != m_taskIndex.constEnd())
        return *task;
    return std::nullopt;
}

// Several callers need a work's unbilled tasks, so the controller's answer is kept by work id.
// followRecords runs first, so an answer from older records is never returned. An empty answer is
// remembered too.
QList<PracticeRecord> RecordEditor::unbilledTasksOf(const PracticeRecord& work) {
    if (!m_controller)
        return {};
    followRecords();
    const QString id = work.id();
    auto found = m_unbilledMemo.constFind(id);
    if (found == m_unbilledMemo.constEnd())
        found = m_unbilledMemo.insert(id, m_controller->unbilledWorkTasks(work));
    return *found;
}

// The candidates: the chosen client's completed, unbilled works and their tasks, worked out again
// only when the records, the billing state or the client changed.
void RecordEditor::refreshCandidates() {
    // Has to run before the test below, because it clears m_candidatesOf when the records have
    // changed.
    followRecords();
    // The flag is needed beside the client: with no client chosen both optionals are empty and
    // compare equal, which alone would look like a finished result before the first run.
    if (m_candidatesOf && m_candidatesClient == m_state->clientId)
        return;
    m_candidatesOf = true;
    m_candidatesClient = m_state->clientId;
    m_candidateWorks = m_controller->completedUnbilledWorks(m_state->clientId);
    m_candidateTasks.clear();
    m_unbilledTaskIds.clear();
    for (const PracticeRecord& work : std::as_const(m_candidateWorks)) {
        // This runs followRecords again. With the lists unchanged since the call above it returns
        // early, so m_candidateWorks stays intact under this loop.
        const QList<PracticeRecord> unbilled = unbilledTasksOf(work);
        QStringList ids;
        for (const PracticeRecord& task : unbilled)
            ids.append(task.id());
        m_unbilledTaskIds.insert(work.id(), ids);
        m_candidateTasks += unbilled;
    }
}

// The order counts: currency and candidates first, then the unbilled rows, then the two shared
// models, and last the cards and totals that read them.
void RecordEditor::renderInvoiceSection() {
    const RecordEditorState& state = *m_state;
    const bool locked = controlsLocked();
    // Stored for lineTaxText and renderTotals, which also run between full renders, as on each
    // keystroke in an amount.
    m_currency = state.currency(*m_controller);

    m_taxProgress->setVisible(state.loadingTaxes);
    m_taxNotice->setVisible(state.taxError.has_value());
    if (state.taxError)
        m_taxNotice->setMessage(*state.taxError);
    m_reloadTaxes->setEnabled(!state.loadingTaxes);
    m_billingNotice->setVisible(!m_controller->billingAvailable());

    refreshCandidates();
    QSet<QString> onLines;
    for (const InvoiceLine& line : state.lines) {
        if (line.taskId)
            onLines.insert(*line.taskId);
    }
    if (isNew()) {
        if (!state.clientId)
            m_unbilledMessage->setText(u"Choose a client to see work ready to invoice."_s);
        else if (m_candidateWorks.isEmpty())
            m_unbilledMessage->setText(u"No completed, unbilled work for this client."_s);
        m_unbilledMessage->setVisible(!state.clientId || m_candidateWorks.isEmpty());

        // A fingerprint of the rows: id, title and task count, as in "w1", "Audit", "3". The rows
        // are rebuilt when it differs, so an ordinary render keeps the buttons and their focus. If
        // one of the three tasks is billed, the count becomes 2 and the rows are made again.
        QStringList shown;
        for (const PracticeRecord& work : std::as_const(m_candidateWorks))
            shown << work.id() + u'\n' + work.title() + u'\n' +
                         QString::number(m_unbilledTaskIds.value(work.id()).size());
        if (shown != m_unbilledShown) {
            m_unbilledShown = shown;
            // takeAt hands over the layout item but not its widget, so each is deleted separately.
            while (QLayoutItem* item = m_unbilledRows->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const PracticeRecord& work : std::as_const(m_candidateWorks)) {
                auto* row = new QWidget(m_unbilled);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                QLabel* title = plainLabel(work.title(), 13, QFont::DemiBold, row);
                title->setWordWrap(true);
                texts->addWidget(title);
                texts->addWidget(mutedLabel(
                    QString::number(m_unbilledTaskIds.value(work.id()).size()) + u" unbilled tasks"_s, row));
                line->addLayout(texts, 1);
                auto* add = new QPushButton(u"Add work"_s, row);
                add->setObjectName(u"add-work-"_s + work.id());
                add->setAccessibleName(u"Add work "_s + work.title());
                add->setProperty("variant", u"outlined"_s);
                add->setAutoDefault(false);
                // The work is captured by value because m_candidateWorks is cleared and refilled
                // while the row may still be on screen.
                connect(add, &QPushButton::clicked, this, [this, work] { addWork(work); });
                line->addWidget(add);
                m_unbilledRows->addWidget(row);
            }
        }
        // Done on every render, not just after a rebuild, since locking and the tasks on the lines
        // change without altering the fingerprint. The button is found by the object name given
        // above.
        for (const PracticeRecord& work : std::as_const(m_candidateWorks)) {
            auto* add = m_unbilled->findChild<QPushButton*>(u"add-work-"_s + work.id());
            if (!add)
                continue;
            // Stays true for a work without unbilled tasks, so its button is disabled as well.
            // With tasks T1 and T2 and just T1 on a line, the button stays enabled.
            bool allOnLines = true;
            for (const QString& taskId : m_unbilledTaskIds.value(work.id()))
                allOnLines = allOnLines && onLines.contains(taskId);
            add->setEnabled(!locked && !allOnLines);
        }
        m_addItem->setEnabled(!locked);
    }

    // One model of task choices for every line: the candidates, then the lines' own tasks that are
    // loaded but no longer candidates (a stored invoice's billed tasks).
    QList<Choice> taskChoices;
    taskChoices.reserve(m_candidateTasks.size() + state.lines.size());
    // Ids already in the model, so a task that is both a candidate and on a line, or on two lines,
    // appears once.
    QSet<QString> offered;
    for (const PracticeRecord& task : std::as_const(m_candidateTasks)) {
        const QString id = task.id();
        if (offered.contains(id))
            continue;
        offered.insert(id);
        taskChoices.append({id, task.title()});
    }
    for (const InvoiceLine& line : state.lines) {
        if (!line.taskId || offered.contains(*line.taskId))
            continue;
        // A line's task that the controller does not hold has no title to show and gets no choice.
        if (const std::optional<PracticeRecord> task = heldTask(*line.taskId)) {
            offered.insert(*line.taskId);
            taskChoices.append({*line.taskId, task->title()});
        }
    }
    m_taskModel->setChoices(std::move(taskChoices));

    // Likewise one model of taxes: "No tax", the loaded taxes, then the lines' own taxes that are
    // not among them.
    QList<Choice> taxChoices{{QString(), u"No tax"_s}};
    QSet<QString> taxValues;
    for (const InvoiceTax& tax : state.taxes) {
        taxValues.insert(tax.oid);
        taxChoices.append({tax.oid, tax.salesTaxName});
    }
    for (const InvoiceLine& line : state.lines) {
        const QString value = line.taxValue();
        // Untaxed lines are covered by "No tax". Recording each value as it is added gives one
        // entry when several lines share the same unloaded tax.
        if (value.isEmpty() || taxValues.contains(value))
            continue;
        taxValues.insert(value);
        QString name =
            line.tax ? line.tax->salesTaxName : jsonValueText(line.storedTax->value(u"SalesTaxName"_s));
        taxChoices.append({value, name.isEmpty() ? u"Current tax"_s : name});
    }
    m_taxModel->setChoices(std::move(taxChoices));

    // Comes after both models are filled, so the values set on the cards can be found among the
    // choices.
    renderLines();
    renderTotals();
}

// Brings the line cards up to date. A card is made for each line, but at most a batch of them per
// pass: a long invoice opens at once with its first lines, and the rest follow a batch per turn of
// the event loop (all of them before a save checks the fields).
void RecordEditor::renderLines(int cardBudget) {
    const RecordEditorState& state = *m_state;
    const bool locked = controlsLocked();
    QSet<quint64> keys;
    for (const InvoiceLine& line : state.lines)
        keys.insert(line.key);
    // Cards of removed lines go first. Deleting a card also takes it out of the layout, so the
    // positions compared below are those of the remaining cards.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!keys.contains(it->first)) {
            delete it->second;
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const bool taxesChoosable = !locked && !state.loadingTaxes && !state.taxError;
    if (cardBudget == cardsPerRender && !m_cards.empty()) {
        // A render makes the cards of a line or two the user added; many new lines (a work
        // added) come in batches, like the first ones.
        const qsizetype absent = state.lines.size() - qsizetype(m_cards.size());
        // With 6 cards and 8 lines, 2 are absent and are made at once. With 6 cards and 40 lines,
        // 34 are absent, so the budget becomes 0: this pass updates existing cards and leaves the
        // new ones to the timer. The first render, with no cards yet, keeps its budget of 6.
        cardBudget = absent <= cardsPerRender ? cardsPerRender : 0;
    }
    bool missing = false;
    for (int position = 0; position < int(state.lines.size()); ++position) {
        const InvoiceLine& line = state.lines[position];
        auto found = m_cards.find(line.key);
        if (found == m_cards.end()) {
            // A budget of -1 counts down away from 0 and so never stops the loop. Stopping at the
            // first absent card keeps the column without gaps; the lines after it are brought up
            // to date by a later pass.
            if (cardBudget == 0) {
                missing = true;
                break;
            }
            --cardBudget;
            found =
                m_cards.emplace(line.key, new LineCard(this, m_lineColumn->parentWidget(), line.key)).first;
        }
        LineCard* card = found->second;
        // Moves a card just when it is out of place, so an unchanged list causes no layout work.
        if (m_lineColumn->indexOf(card) != position)
            m_lineColumn->insertWidget(position, card);
        card->heading->setText(u"ITEM "_s + QString::number(position + 1));
        card->remove->setVisible(isNew() && state.lines.size() >= 2);
        card->remove->setEnabled(!locked);
        card->task->setValue(line.taskId);
        card->task->setChoosable(!locked && isNew());
        // While the user types, amountEdited has already copied the text to the line, so the two
        // match and the field is not rewritten under the cursor.
        if (card->amount->text() != line.amount)
            card->amount->setText(line.amount);
        card->amount->setEditable(!locked);
        card->tax->setValue(line.taxValue());
        card->tax->setChoosable(taxesChoosable);
        card->taxLine->setText(lineTaxText(line));
    }
    // One pending pass is enough however many renders happen before it. Each pass queues the next
    // while cards are missing: 40 lines go from 6 cards to 18, 30 and 40. The timer is tied to the
    // editor, so it does not fire after the editor is destroyed.
    if (missing && !m_moreCardsQueued) {
        m_moreCardsQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_moreCardsQueued = false;
            renderLines(cardsPerBatch);
        });
    }
}

// Works from the state and not from the cards, so the totals are complete even while later cards
// are still to be made.
void RecordEditor::renderTotals() {
    const RecordEditorState& state = *m_state;
    m_subtotal->setText(money(state.subtotal(), false, m_currency));
    m_taxTotal->setText(money(state.totalTax(), false, m_currency));
    m_invoiceTotal->setText(money(state.invoiceTotal(), false, m_currency));
}

} // namespace app
