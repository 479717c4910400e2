/*
 * Lays out client or work cards in equal columns and recycles the widgets as the scroll position
 * or the records change. New records go into the model, and its reset signal leads to measuring, a
 * geometry update and a layout pass. Showing, resizing and scrolling lead to the same pass,
 * layoutCards, which is the one place that builds and positions cards. Card height depends on
 * m_currencyLines, so measure has to run before a height is reported or a card placed.
 */
#include "ui/workspace/collections/card_grid.h"

#include <algorithm>
#include <cmath>

#include "state/app_services.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/workspace/collections/record_cards.h"
#include "ui/workspace/collections/record_table.h"

using namespace Qt::StringLiterals;

namespace app {

CardGrid::CardGrid(RecordKind kind, PracticeController* controller, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_controller(controller)
    , m_actions(std::move(actions))
    , m_model(new RecordRowsModel(this))
    , m_scroll(this, [this] { layoutCards(); }) {
    setObjectName(u"card-grid-"_s + name(kind));
    // As tall as its rows at the width it is given: a fixed height taken from the hint's width
    // would be centred in the space the layout gives it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The layout pass is called directly because new records may leave the grid's size unchanged,
    // and then no resize event would come to trigger it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        measure();
        updateGeometry();
        layoutCards();
    });
}

CardGrid::~CardGrid() = default;

int CardGrid::columns(int width) {
    return std::clamp(width / 260, 1, 5);
}

// The gaps are taken off before dividing: 1000 wide gives 3 columns of (1000 - 32) / 3, about
// 322.67.
qreal CardGrid::cardWidth(int width) {
    const int n = columns(width);
    return (width - gap * (n - 1)) / qreal(n);
}

int CardGrid::cardHeight() const {
    return m_kind == RecordKind::client ? ClientCard::heightFor(m_currencyLines) : WorkCard::cardHeight;
}

void CardGrid::setRecords(QList<PracticeRecord> records) {
    m_model->setRecords(std::move(records));
}

// Falls back to one line for works, when the controller is gone, or when invoices are in error.
void CardGrid::measure() {
    m_currencyLines = 1;
    if (m_kind != RecordKind::client || !m_controller || m_controller->error(RecordKind::invoice))
        return;
    m_currencyLines = int(PracticeIndex::of(*m_controller).mostCurrencies(m_model->records()));
}

// The last row may be partly filled: 7 records in 3 columns take 3 rows and 2 gaps.
int CardGrid::heightForWidth(int width) const {
    const int count = int(m_model->records().size());
    if (count == 0)
        return 0;
    const int n = columns(width);
    const int rows = (count + n - 1) / n;
    return rows * cardHeight() + (rows - 1) * gap;
}

QSize CardGrid::sizeHint() const {
    const int at = width() > 0 ? width() : 800;
    return {800, heightForWidth(at)};
}

QSize CardGrid::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

// The hash has no useful order, so position decides: cards of one row share the same y, then x
// orders them.
QList<TapSurface*> CardGrid::builtCards() const {
    QList<TapSurface*> cards(m_cards.begin(), m_cards.end());
    std::sort(cards.begin(), cards.end(), [](TapSurface* a, TapSurface* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return cards;
}

void CardGrid::render() {
    const int before = m_currencyLines;
    measure();
    // A new line count changes the height of all client cards, so they are dropped and rebuilt.
    // The hash is cleared before the layout pass, which would otherwise reuse deleted pointers.
    if (before != m_currencyLines) {
        updateGeometry();
        qDeleteAll(m_cards);
        m_cards.clear();
        layoutCards();
        return;
    }
    for (TapSurface* card : std::as_const(m_cards)) {
        if (auto* client = qobject_cast<ClientCard*>(card))
            client->render();
    }
}

void CardGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_scroll.attach();
    layoutCards();
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

QDate CardGrid::today() const {
    return m_controller ? m_controller->services().clock.today() : QDate::currentDate();
}

TapSurface* CardGrid::buildCard(const PracticeRecord& record) {
    if (m_kind == RecordKind::client) {
        auto* card = new ClientCard(record, m_controller, {}, {}, this);
        return card;
    }
    return new WorkCard(record, today(), {}, this);
}

void CardGrid::layoutCards() {
    // Guards against re-entry: m_cards is emptied and refilled below, and a nested pass would see
    // it half done.
    if (m_laying)
        return;
    m_laying = true;
    const QList<PracticeRecord>& records = m_model->records();
    const int n = columns(width());
    const qreal w = cardWidth(width());
    const int step = cardHeight() + gap;
    const QRect visible = m_scroll.inView();
    // This empty range stays when nothing is in view or there are no records; the loop is then
    // skipped and the existing cards are deleted.
    qsizetype first = 0;
    qsizetype last = -1;
    if (!visible.isEmpty() && !records.isEmpty()) {
        const qsizetype rows = (records.size() + n - 1) / n;
        // One extra row is kept above and below the view. With a step of 216, 3 columns and a view
        // from 500 to 1099, rows 1 to 6 are wanted, so records 3 to 20, cut to the last record.
        const qsizetype firstRow = std::clamp<qsizetype>(visible.top() / step - 1, 0, rows - 1);
        const qsizetype lastRow = std::clamp<qsizetype>(visible.bottom() / step + 1, 0, rows - 1);
        first = firstRow * n;
        last = std::min<qsizetype>(records.size() - 1, (lastRow + 1) * n - 1);
    }
    // Records in view keep their cards; the cards of records that left the view serve the records
    // that came into it, so a keystroke that changes the rows builds no widgets.
    const QList<std::pair<QString, TapSurface*>> placed = takeInView(records, first, last, m_cards);
    // Whatever is still in m_cards after takeInView counts as spare, to be reused or deleted, so
    // kept cards must no longer be in it.
    QList<TapSurface*> spare = m_cards.values();
    m_cards.clear();
    for (qsizetype i = first; i <= last; ++i) {
        const PracticeRecord& record = records.at(i);
        const QString& key = placed.at(i - first).first;
        TapSurface* card = placed.at(i - first).second;
        if (!card && !spare.isEmpty())
            card = spare.takeLast();
        if (!card) {
            card = buildCard(record);
            // A child added to a parent that is already visible stays hidden until it is shown.
            card->show();
        } else if (auto* client = qobject_cast<ClientCard*>(card)) {
            client->setRecord(record);
        } else {
            static_cast<WorkCard*>(card)->setRecord(record, today());
        }
        if (auto* client = qobject_cast<ClientCard*>(card)) {
            // Actions are set again on each pass because a reused card may now stand for another
            // record. The lambdas hold copies, so they outlive changes to the model's list.
            const auto open = m_actions.onOpen;
            const auto openTab = m_actions.onOpenClientTab;
            client->setActions(
                [open, record] {
                    if (open)
                        open(record);
                },
                openTab ? std::function<void()>([openTab, record] { openTab(record); })
                        : std::function<void()>());
        } else {
            const auto open = m_actions.onOpen;
            static_cast<WorkCard*>(card)->setAction([open, record] {
                if (open)
                    open(record);
            });
        }
        const int column = int(i % n);
        const int row = int(i / n);
        // Both edges are rounded, not the width, so rounding errors don't add up: at 1000 wide the
        // cards span 0 to 323, 339 to 661 and 677 to 1000.
        const int x = int(std::lround(column * (w + gap)));
        const int right = int(std::lround(column * (w + gap) + w));
        card->setGeometry(x, row * step, right - x, cardHeight());
        m_cards.insert(key, card);
    }
    qDeleteAll(spare);
    m_laying = false;
}

} // namespace app
