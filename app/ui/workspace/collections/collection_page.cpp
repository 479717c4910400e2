/*
 * Builds the page that lists one kind of record and keeps it in step with the controller. The
 * constructor creates the widgets once, from top to bottom. After that a user's choice changes
 * m_state and calls render, and the controller's changed signal calls it too. render fetches the
 * matching records through rows and decides which of the loading card, table, grid and empty card
 * is visible. Opening and creating go out through the callbacks in m_actions, while toggleTask
 * writes to the controller itself. The controller is held weakly, so methods test it before use.
 */
#include "ui/workspace/collections/collection_page.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/circle_action.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/flow_row.h"
#include "ui/components/inline_notice.h"
#include "ui/components/page_column.h"
#include "ui/components/page_heading.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/search_input.h"
#include "ui/components/surface_card.h"
#include "ui/components/toast.h"
#include "ui/workspace/collections/card_grid.h"
#include "ui/workspace/collections/record_table.h"
#include "ui/workspace/work_plans/work_templates_dialog.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

PracticeIcon kindIcon(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return PracticeIcon::People;
    case RecordKind::work:
        return PracticeIcon::Briefcase;
    case RecordKind::task:
        return PracticeIcon::Checklist;
    case RecordKind::invoice:
        return PracticeIcon::Receipt;
    }
    return PracticeIcon::People;
}

// The outlined flag decides two things that belong together: an ink icon with the outlined
// variant, or a white icon with no variant set.
QPushButton* iconButton(const QString& text, PracticeIcon icon, bool outlined, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setIcon(
        practiceIcon(icon, outlined ? QColor::fromRgba(PracticeColors::ink) : QColor(Qt::white), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    if (outlined)
        button->setProperty("variant", u"outlined"_s);
    return button;
}

QPushButton* retryButton(QWidget* parent) {
    auto* button = new QPushButton(u"Retry"_s, parent);
    button->setProperty("variant", u"text"_s);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// ---- Texts ---------------------------------------------------------------------------------------

QString CollectionPage::title(RecordKind kind) {
    const QString plural = pluralLabel(kind);
    // The test is on the label, not the kind, so rewording the plural label for work would also
    // change its heading to the ", connected." form.
    return plural == u"Work"_s ? u"Work, in motion."_s : plural + u", connected."_s;
}

QString CollectionPage::subtitle(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return u"Good relationships. All in one place."_s;
    case RecordKind::work:
        return u"Keep every engagement moving in the right direction."_s;
    case RecordKind::task:
        return u"A clear next step makes all the difference."_s;
    case RecordKind::invoice:
        return u"A little clarity for your bottom line."_s;
    }
    return {};
}

// The position in each list is the filter number kept in m_state and sent with the query, so
// reordering the texts changes what a pill selects. The first entry has to stay the unfiltered
// one, because filtered() treats 0 as no filter, and setFilter allows for exactly four entries.
QStringList CollectionPage::filters(RecordKind kind) {
    switch (kind) {
    case RecordKind::client:
        return {u"All clients"_s, u"Active"_s, u"Inactive"_s, u"Outstanding"_s};
    case RecordKind::work:
        return {u"All work"_s, u"In progress"_s, u"Ready to start"_s, u"Completed"_s};
    case RecordKind::task:
        return {u"All tasks"_s, u"Open"_s, u"Due today"_s, u"Completed"_s};
    case RecordKind::invoice:
        return {u"All invoices"_s, u"Outstanding"_s, u"Draft"_s, u"Paid"_s};
    }
    return {};
}

QString CollectionPage::searchHint(RecordKind kind) {
    return u"Search "_s + pluralLabel(kind).toLower();
}

int CollectionPage::filterFor(RecordKind kind, const std::optional<QString>& key) {
    // With no key a task page starts on Open, and the other kinds start on their first pill.
    if (!key)
        return kind == RecordKind::task ? 1 : 0;
    // These keys give 1 for each kind, which is Active for clients, In progress for work, Open for
    // tasks and Outstanding for invoices.
    if (*key == u"open"_s || *key == u"active"_s)
        return 1;
    if (*key == u"today"_s)
        return 2;
    // Completed is the fourth pill for work and tasks only. Clients and invoices have no such pill
    // and fall back to the unfiltered list.
    if (*key == u"completed"_s)
        return kind == RecordKind::work || kind == RecordKind::task ? 3 : 0;
    return 0;
}

QString CollectionPage::countLine(RecordKind kind, qsizetype count, bool filtered) {
    // Only a count of exactly 1 takes the singular, so 0 reads as a plural.
    const QString word = count == 1 ? noun(kind) : pluralLabel(kind).toLower();
    return QString::number(count) + u' ' + word +
           (filtered ? u" matching your filters"_s : u" in your practice"_s);
}

int CollectionPage::searchWidth(int toolbarWidth) {
    if (toolbarWidth >= 700)
        return 200;
    // A toolbar 400 wide gives 290, one 200 wide gives 90 raised to 130, and one 600 wide gives
    // 490 cut to 320. The field is therefore wider just below 700 than above it.
    return std::clamp(toolbarWidth - 110, 130, 320);
}

// ---- Page ----------------------------------------------------------------------------------------

CollectionPage::CollectionPage(RecordKind kind, PracticeController* controller, CollectionPageActions actions,
                               std::optional<QString> filterKey, ScrollPositions positions, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_controller(controller)
    , m_actions(std::move(actions))
    , m_positions(std::move(positions))
    , m_scroll(new QScrollArea(this))
    , m_column(nullptr) {
    setObjectName(u"collection-page-"_s + name(kind));
    // Assigned directly, since setFilter would render widgets that don't exist yet. It has to come
    // before buildToolbar, which hands the filter to the pills.
    m_state.filter = filterFor(kind, filterKey);
    m_state.cardView = kind == RecordKind::client;

    QVBoxLayout* column = pageColumn(this, m_scroll);
    m_column = column->parentWidget();

    // 1. Heading with its buttons.
    auto* buttons = new QWidget(m_column);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    if (kind == RecordKind::work) {
        auto* templates = iconButton(u"Work templates"_s, PracticeIcon::Library, true, buttons);
        templates->setObjectName(u"manage-work-templates"_s);
        // The controller may be gone by the time of the click, so the pointer is tested then and
        // not when connecting.
        connect(templates, &QPushButton::clicked, this, [this] {
            if (m_controller)
                runDetached(showWorkTemplates(this, m_controller));
        });
        buttonRow->addWidget(templates);
    }
    auto* create = iconButton(u"New "_s + noun(kind), PracticeIcon::Add, false, buttons);
    create->setObjectName(u"collection-new"_s);
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_actions.onCreate)
            m_actions.onCreate();
    });
    buttonRow->addWidget(create);
    column->addWidget(new PageHeading(title(kind), subtitle(kind), buttons, m_column));

    // 2-3. Load failures.
    auto* kindRetry = retryButton(m_column);
    connect(kindRetry, &QPushButton::clicked, this, &CollectionPage::retry);
    m_kindNotice = new InlineNotice(QString(), true, kindRetry, m_column);
    m_kindNotice->setObjectName(u"collection-load-error"_s);
    column->addWidget(m_kindNotice);
    // This notice follows the invoice error, not the client one, so clients can be listed while
    // their amounts are unknown. For other kinds m_balancesNotice stays null and render skips it.
    if (kind == RecordKind::client) {
        auto* balancesRetry = retryButton(m_column);
        connect(balancesRetry, &QPushButton::clicked, this, &CollectionPage::retry);
        m_balancesNotice =
            new InlineNotice(u"Outstanding balances are unavailable. Refresh invoices to try again."_s, true,
                             balancesRetry, m_column);
        m_balancesNotice->setObjectName(u"collection-balances-error"_s);
        column->addWidget(m_balancesNotice);
    }

    // 4. Toolbar.
    buildToolbar();
    column->addWidget(m_toolbar);

    // 5. Body.
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new ProgressSpinner(24, 2.5, QColor::fromRgba(PracticeColors::seed), spinnerBox),
                             0, Qt::AlignCenter);
    m_loading = new SurfaceCard(spinnerBox, m_column);
    m_loading->setObjectName(u"collection-loading"_s);
    m_loading->setFixedHeight(300);
    column->addWidget(m_loading);

    RecordTableActions tableActions;
    tableActions.onOpen = [this](const PracticeRecord& record) {
        if (m_actions.onOpen)
            m_actions.onOpen(record);
    };
    if (kind == RecordKind::task)
        tableActions.onToggleTask = [this](const PracticeRecord& task) {
            runDetached(toggleTask(task));
        };
    // Stays empty when the shell gave no handler, unlike onOpen, which is always a wrapper. The
    // grid below copies the same two callbacks.
    if (m_actions.onOpenClientTab)
        tableActions.onOpenClientTab = m_actions.onOpenClientTab;
    m_table = new RecordTable(kind, controller, tableActions);
    m_tableCard = new SurfaceCard(m_table, m_column);
    m_tableCard->setPadding(QMargins(0, 0, 0, 0));
    column->addWidget(m_tableCard);

    // For tasks and invoices m_grid stays null. setCardView and render test for that, so those
    // kinds always use the table.
    if (kind == RecordKind::client || kind == RecordKind::work) {
        CardGrid::Actions gridActions;
        gridActions.onOpen = tableActions.onOpen;
        gridActions.onOpenClientTab = tableActions.onOpenClientTab;
        m_grid = new CardGrid(kind, controller, gridActions, m_column);
        column->addWidget(m_grid);
    }

    m_emptyAction = iconButton(u"New "_s + noun(kind), PracticeIcon::Add, true, nullptr);
    connect(m_emptyAction, &QPushButton::clicked, this, [this] {
        if (m_actions.onCreate)
            m_actions.onCreate();
    });
    m_empty = new EmptyState(QString(), QString(), kindIcon(kind), m_emptyAction);
    m_emptyCard = new SurfaceCard(m_empty, m_column);
    m_emptyCard->setMinimumHeight(300);
    column->addWidget(m_emptyCard);

    // 6. Count line.
    m_count = new QLabel(m_column);
    m_count->setObjectName(u"collection-count"_s);
    m_count->setFont(practiceFont(12));
    m_count->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_count);
    column->addStretch(1);

    // The key carries the kind's name, so pages of different kinds don't share a scroll position.
    m_positions.track(m_scroll, u"collection-"_s + name(kind));
    // Connected only now because render touches nearly all the widgets made above. The call after
    // it fills the page for the first time.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &CollectionPage::render);
    render();
}

void CollectionPage::buildToolbar() {
    m_toolbar = new QWidget(m_column);
    m_toolbar->setObjectName(u"collection-toolbar"_s);
    // Resizes of the toolbar arrive in eventFilter, which lays the controls out for the new width.
    m_toolbar->installEventFilter(this);
    auto* grid = new QGridLayout(m_toolbar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    m_pills = new FilterPills(
        filters(m_kind), m_state.filter, [this](int index) { setFilter(index); }, m_toolbar);
    m_controls = new FlowRow(10, m_toolbar);
    m_search = new SearchInput([this](const QString& text) { setQuery(text); }, searchHint(m_kind));
    m_search->setFixedHeight(42);
    // The pill row scrolls and the field's icon is a button of its own: both need a name.
    m_pills->setAccessibleName(u"Filter "_s + pluralLabel(m_kind).toLower());
    // Only an action without a text is given one, so a text the field has set itself is kept.
    for (QAction* action : m_search->actions()) {
        if (action->text().isEmpty())
            action->setText(searchHint(m_kind));
    }
    m_controls->addWidget(m_search);
    // Clients can be sorted by any of several currencies and need a menu, while the other kinds
    // have two orders and a button that flips between them. The one not made stays null, and
    // render tests both.
    if (m_kind == RecordKind::client) {
        m_clientSort = new QPushButton;
        m_clientSort->setObjectName(u"client-sort"_s);
        m_clientSort->setToolTip(u"Sort clients"_s);
        m_clientSort->setProperty("variant", u"outlined"_s);
        m_clientSort->setIcon(practiceIcon(PracticeIcon::Sort, QColor::fromRgba(PracticeColors::ink), 18));
        m_clientSort->setStyleSheet(u"QPushButton { min-height: 40px; max-height: 40px; border-radius: 20px;"
                                    " padding: 0px 14px; }"_s);
        m_clientSort->setCursor(Qt::PointingHandCursor);
        connect(m_clientSort, &QPushButton::clicked, this, &CollectionPage::openClientSortMenu);
        m_controls->addWidget(m_clientSort);
    } else {
        m_sortButton = new CircleAction(
            PracticeIcon::Sort, u"Sort by name"_s, [this] { setSortByName(!m_state.sortByName); }, false,
            false, 42);
        m_controls->addWidget(m_sortButton);
    }
    // The constructor makes m_grid for the same two kinds. Keep the conditions alike, or the
    // toggle would appear with no cards to switch to.
    if (m_kind == RecordKind::client || m_kind == RecordKind::work) {
        m_viewToggle = new CircleAction(
            PracticeIcon::List, u"List view"_s, [this] { setCardView(!m_state.cardView); }, false, false, 42);
        m_controls->addWidget(m_viewToggle);
    }
    // The real width isn't known yet. 0 gives the two-row form with a search field 130 wide, which
    // holds until the first resize event.
    arrangeToolbar(0);
}

void CollectionPage::arrangeToolbar(int width) {
    // Done before the early return below, because the field's width can change while the number of
    // rows stays the same.
    m_search->setFixedWidth(searchWidth(width));
    const bool oneRow = width >= oneRowFrom;
    auto* grid = static_cast<QGridLayout*>(m_toolbar->layout());
    // m_oneRow starts as false, which already matches the first call with width 0. The indexOf
    // test is what lets that call go on and place the widgets.
    if (oneRow == m_oneRow && grid->indexOf(m_pills) >= 0) {
        m_controls->updateGeometry();
        return;
    }
    m_oneRow = oneRow;
    // Removing a widget from the layout leaves its parent and visibility alone, so both can be
    // added again at once.
    grid->removeWidget(m_pills);
    grid->removeWidget(m_controls);
    if (oneRow) {
        grid->addWidget(m_pills, 0, 0, Qt::AlignVCenter);
        grid->addWidget(m_controls, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        // The pills take all the spare width and the controls keep to the right edge at their own
        // size.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 0);
    } else {
        grid->addWidget(m_pills, 0, 0);
        // At 1020 the controls sit beside the pills, at 1019 they move to this second row.
        grid->addWidget(m_controls, 1, 0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 0);
    }
}

bool CollectionPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_toolbar && event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        // Laying out again can change the toolbar's height and so cause another resize. Reacting
        // only to a new width keeps that from going round in a loop.
        if (width != m_toolbarWidth) {
            m_toolbarWidth = width;
            arrangeToolbar(width);
        }
    }
    // The event is only observed here and still goes on to the toolbar.
    return QWidget::eventFilter(watched, event);
}

// Gives an empty list once the controller is gone. The page does no filtering or sorting of its
// own: it packs m_state into a query and leaves both to the index. The date is read on each call,
// so a page left open overnight uses the new day at its next render.
QList<PracticeRecord> CollectionPage::rows() const {
    if (!m_controller)
        return {};
    PracticeIndex::Query query;
    query.kind = m_kind;
    query.query = m_state.query;
    query.filter = m_state.filter;
    query.sortByName = m_state.sortByName;
    query.sortCurrency = m_state.sortCurrency;
    query.today = m_controller->services().clock.today();
    return PracticeIndex::of(*m_controller).rows(query);
}

void CollectionPage::setQuery(const QString& query) {
    m_state.query = query;
    // When the user types, the field already holds this text and is left alone. A call from code
    // writes it into the field, and if the field reports that change back, the texts are equal and
    // it isn't set again.
    if (m_search->text() != query)
        m_search->setText(query);
    render();
}

void CollectionPage::setFilter(int filter) {
    // Keeps the number within the four pills: 7 becomes 3 and -1 becomes 0.
    m_state.filter = std::clamp(filter, 0, 3);
    render();
}

void CollectionPage::setCardView(bool cardView) {
    // Asking for cards on a kind without a grid is stored as false, so the state matches what is
    // shown.
    m_state.cardView = cardView && m_grid;
    render();
}

void CollectionPage::setSortByName(bool byName) {
    m_state.sortByName = byName;
    render();
}

// No value means the order by name, as the first entry of the sort menu passes it.
void CollectionPage::setSortCurrency(std::optional<QString> currency) {
    m_state.sortCurrency = std::move(currency);
    render();
}

// Both Retry buttons come here. Nothing is drawn at this point, as the page follows the
// controller's changed signal.
void CollectionPage::retry() {
    if (m_controller)
        runDetached(m_controller->refresh());
}

void CollectionPage::openClientSortMenu() {
    if (!m_controller)
        return;
    // Built anew for each opening, so the currencies and check marks are current, and deleted on
    // closing so that old menus don't pile up under the button.
    auto* menu = new QMenu(m_clientSort);
    menu->setObjectName(u"client-sort-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* byName = menu->addAction(u"Name (A–Z)"_s, this, [this] { setSortCurrency(std::nullopt); });
    byName->setCheckable(true);
    byName->setChecked(!m_state.sortCurrency);
    // Amounts can't be ranked while they are loading or after the invoices failed. The currency
    // entries then stay listed but disabled, and sorting by name remains available.
    const bool balancesKnown = !m_controller->loading() && !m_controller->error(RecordKind::invoice);
    for (const QString& currency : PracticeIndex::of(*m_controller).currencies()) {
        // The currency is captured by value because the entry is triggered long after the loop and
        // its list are gone.
        QAction* entry = menu->addAction(u"Highest outstanding ("_s + currency + u")"_s, this,
                                         [this, currency] { setSortCurrency(currency); });
        entry->setCheckable(true);
        // An empty sortCurrency equals no currency, so only the name entry is checked then.
        entry->setChecked(m_state.sortCurrency == currency);
        entry->setEnabled(balancesKnown);
    }
    // popup returns at once, and the choice arrives later through the entries' handlers.
    menu->popup(m_clientSort->mapToGlobal(QPoint(0, m_clientSort->height() + 4)));
}

// The task is taken by value so that the coroutine has its own copy, whatever happens to the
// caller's record during the wait.
QCoro::Task<> CollectionPage::toggleTask(PracticeRecord task) {
    // The page can be closed while the update is awaited. After the co_await only self may be
    // used, and it has to be tested before each toast.
    QPointer<CollectionPage> self(this);
    QPointer<PracticeController> controller = m_controller;
    if (!controller)
        co_return;
    // Reopening always sets Planned, whatever status the task had before it was completed.
    const QString status = task.isComplete() ? u"Planned"_s : u"Completed"_s;
    try {
        co_await controller->updateStatus(task, status);
    } catch (const ApiException& error) {
        if (self)
            showToast(self, error.message());
    } catch (const FormatError& error) {
        if (self)
            showToast(self, error.message());
    } catch (const std::exception& error) {
        if (self)
            showToast(self, QString::fromUtf8(error.what()));
    }
}

// Brings the widgets in line with m_state and the controller. The setters and the changed signal
// all end here, so it must cope with being called at any time. Without a controller it leaves the
// last picture standing.
void CollectionPage::render() {
    if (!m_controller)
        return;
    PracticeController& controller = *m_controller;
    const std::optional<QString> kindError = controller.error(m_kind);
    // The notice doesn't replace the list: records the controller still has are shown below it.
    m_kindNotice->setVisible(kindError.has_value());
    if (kindError)
        m_kindNotice->setMessage(*kindError);
    if (m_balancesNotice)
        m_balancesNotice->setVisible(controller.error(RecordKind::invoice).has_value());

    // Needed when the filter was set by code and no pill was clicked.
    m_pills->setSelected(m_state.filter);
    if (m_clientSort) {
        m_clientSort->setText(m_state.sortCurrency ? u"Highest owing · "_s + *m_state.sortCurrency
                                                   : u"Sort: Name"_s);
    }
    if (m_sortButton) {
        // The tip names what a click will do, while the icon shows the order in use now.
        const QString tip = m_state.sortByName ? u"Sort by due date"_s : u"Sort by name"_s;
        m_sortButton->setIconKind(m_state.sortByName ? PracticeIcon::SortAlphabetical : PracticeIcon::Sort);
        m_sortButton->setToolTip(tip);
        m_sortButton->setAccessibleName(tip);
    }
    if (m_viewToggle) {
        // Here both the tip and the icon stand for the view a click leads to.
        const QString tip = m_state.cardView ? u"List view"_s : u"Card view"_s;
        m_viewToggle->setIconKind(m_state.cardView ? PracticeIcon::List : PracticeIcon::Grid);
        m_viewToggle->setToolTip(tip);
        m_viewToggle->setAccessibleName(tip);
    }

    const bool loading = controller.loading();
    // While loading, the list is empty because it wasn't asked for. That is why the tests for
    // emptiness below also check loading.
    const QList<PracticeRecord> shown = loading ? QList<PracticeRecord>() : rows();
    const bool cards = m_state.cardView && m_grid;
    // These conditions exclude one another, so exactly one of loading card, table, grid and empty
    // card is visible.
    m_loading->setVisible(loading);
    m_tableCard->setVisible(!loading && !shown.isEmpty() && !cards);
    if (m_grid)
        m_grid->setVisible(!loading && !shown.isEmpty() && cards);
    m_emptyCard->setVisible(!loading && shown.isEmpty());
    // Only the visible view receives the records. The hidden one keeps its old ones until
    // setCardView switches over and renders again.
    if (!loading && !shown.isEmpty()) {
        if (cards)
            m_grid->setRecords(shown);
        else
            m_table->setRecords(shown);
    }
    if (!loading && shown.isEmpty()) {
        // A task page opened without a key starts on Open, so when empty it shows this text and no
        // button for a new record.
        if (filtered()) {
            m_empty->setTitle(u"A little more room here."_s);
            m_empty->setMessage(u"Try another search or filter to find what you need."_s);
        } else {
            m_empty->setTitle(u"Your first "_s + noun(m_kind) + u" starts here."_s);
            m_empty->setMessage(u"Add a "_s + noun(m_kind) + u" to bring your practice together."_s);
        }
        m_emptyAction->setVisible(!filtered());
    }
    m_count->setVisible(!loading);
    // While loading this writes a count of 0, which isn't seen because the label is hidden.
    m_count->setText(countLine(m_kind, shown.size(), filtered()));
}

} // namespace app
