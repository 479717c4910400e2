/*
 * Builds the Overview page once in its constructor and afterwards only changes texts, data and
 * visibility. Data takes one path: a change signal from the controller or the auth controller runs
 * render(), which reads the clock once, works out the figures and pushes them into the cards.
 * Width takes another: arrange() switches the header and focus panel by the page's width, while
 * the summary row places its children by its own width. Clicks either change the page's small
 * state and render again, or call the shell through an action, which is tested first because it
 * may be unset.
 */
#include "ui/dashboard/dashboard_page.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "data/practice/demo_identity.h"
#include "state/app_services.h"
#include "state/auth_controller.h"
#include "state/practice_controller.h"
#include "ui/components/card_kit.h"
#include "ui/components/empty_state.h"
#include "ui/components/filter_pills.h"
#include "ui/components/inline_notice.h"
#include "ui/components/page_column.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/dashboard/dashboard_figures.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/focus_panel.h"
#include "ui/workspace/collections/record_table.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Work summary and the two metric cards: one row 10 : 7 : 7 from 700 of its own width, else the
// summary above the cards side by side.
class SummaryRow : public QWidget {
public:
    // Takes ownership of the three widgets by reparenting them. No layout is installed, so their
    // sizes and positions come from place() alone.
    SummaryRow(QWidget* summary, QWidget* first, QWidget* second, std::function<void(bool)> onArranged,
               QWidget* parent)
        : QWidget(parent)
        , m_summary(summary)
        , m_first(first)
        , m_second(second)
        , m_onArranged(std::move(onArranged)) {
        for (QWidget* child : {summary, first, second}) {
            child->setParent(this);
            // With no layout here, a child whose content changes size would go unnoticed. The
            // filter picks up the layout request that Qt posts to the child.
            child->installEventFilter(this);
        }
        // A fixed vertical policy makes the parent layout give the row just the height that
        // place() computes.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measuring and arranging share place(), so the height promised to the parent layout matches
    // the one used when the children are moved. The false argument keeps this query from moving
    // anything.
    int heightForWidth(int width) const override { return place(width, false); }
    // Before the row has a width, 600 is assumed, which measures the stacked form because it is
    // below 700.
    QSize sizeHint() const override { return {600, place(width() > 0 ? width() : 600, false)}; }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place(event->size().width(), true);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            // The parent layout must hear of the new height first; the children are then placed
            // again at the current width, since a changed height need not bring a resize event
            // when the row's own size stays the same.
            updateGeometry();
            place(width(), true);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    static int heightOf(const QWidget* widget, int width) {
        // The larger of both hints is the floor. A child with wrapped text may need more at a
        // narrow width, so its height for that width is taken when it offers one.
        const int hinted = std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
        return widget->hasHeightForWidth() ? std::max(hinted, widget->heightForWidth(width)) : hinted;
    }

    // Returns the height needed at this width and moves the children only when apply is true. It
    // is const so that the size queries can use it; the children are reached through pointers, so
    // they can still be moved.
    int place(int width, bool apply) const {
        const bool oneRow = width >= DashboardPage::summaryRowFrom;
        int height = 0;
        if (oneRow) {
            // The gaps of 22 and 15 come off before the split. At width 700, 663 is shared: the
            // summary gets 276, the first card 193 and the second the remaining 194. Giving the
            // last one the remainder keeps integer rounding from leaving a gap at the right edge.
            const int shared = std::max(0, width - 22 - 15);
            const int a = shared * 10 / 24;
            const int b = shared * 7 / 24;
            const int c = shared - a - b;
            // All three get the height of the tallest, so their bottoms line up.
            height = std::max({heightOf(m_summary, a), heightOf(m_first, b), heightOf(m_second, c)});
            if (apply) {
                m_summary->setGeometry(0, 0, a, height);
                m_first->setGeometry(a + 22, 0, b, height);
                m_second->setGeometry(a + 22 + b + 15, 0, c, height);
            }
        } else {
            const int top = heightOf(m_summary, width);
            // An odd pixel goes to the second card: at width 400 the halves are 192 and 193 with
            // 15 between them. Both cards share the taller one's height.
            const int half = std::max(0, (width - 15) / 2);
            const int cards = std::max(heightOf(m_first, half), heightOf(m_second, width - 15 - half));
            height = top + 15 + cards;
            if (apply) {
                m_summary->setGeometry(0, 0, width, top);
                m_first->setGeometry(0, top + 15, half, cards);
                m_second->setGeometry(half + 15, top + 15, width - 15 - half, cards);
            }
        }
        // The form is reported only when it is really applied, so a layout merely asking for
        // heights cannot change what summaryInOneRow() answers.
        if (apply && m_onArranged)
            m_onArranged(oneRow);
        return height;
    }

    QWidget* m_summary;
    QWidget* m_first;
    QWidget* m_second;
    std::function<void(bool)> m_onArranged;
};

} // namespace

// A null controller is accepted: the widgets are still built, but nothing is connected to it and
// render() returns at once. The actions are moved into members before any lambda or child card
// uses them.
DashboardPage::DashboardPage(PracticeController* controller, PageActions actions, ScrollPositions positions,
                             QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_auth(controller ? controller->auth() : nullptr)
    , m_actions(std::move(actions))
    , m_positions(std::move(positions))
    , m_scroll(new QScrollArea(this)) {
    setObjectName(u"dashboard-page"_s);
    QVBoxLayout* column = pageColumn(this, m_scroll);
    // Widgets meant for the scrolled content take this as parent, not the page itself.
    QWidget* page = column->parentWidget();

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    m_greeting = new QLabel(page);
    m_greeting->setObjectName(u"dashboard-greeting"_s);
    m_lead = new QLabel(u"Let’s look at your practice."_s, page);
    m_lead->setObjectName(u"dashboard-lead"_s);
    m_lead->setStyleSheet(u"color: #858B80;"_s);
    words->addWidget(m_greeting);
    words->addWidget(m_lead);
    header->addLayout(words, 1);
    m_date = new QPushButton(page);
    m_date->setObjectName(u"dashboard-date"_s);
    m_date->setProperty("variant", u"outlined"_s);
    m_date->setIcon(practiceIcon(PracticeIcon::Calendar, QColor::fromRgba(PracticeColors::ink), 18));
    m_date->setCursor(Qt::PointingHandCursor);
    // The clock is read at the click, so the calendar receives the current time even if the
    // button's date was written earlier.
    connect(m_date, &QPushButton::clicked, this, [this] {
        if (m_controller && m_actions.calendar)
            m_actions.calendar(m_controller->services().clock.now());
    });
    header->addWidget(m_date, 0, Qt::AlignVCenter);
    m_create = new QPushButton(u"Create new"_s, page);
    m_create->setObjectName(u"dashboard-create"_s);
    m_create->setToolTip(u"Create new"_s);
    m_create->setIcon(practiceIcon(PracticeIcon::Add, Qt::white, 18));
    m_create->setCursor(Qt::PointingHandCursor);
    // A button with a menu gets an arrow from the style; this hides it, leaving only the icon and
    // text.
    m_create->setStyleSheet(u"QPushButton::menu-indicator { image: none; width: 0px; }"_s);
    auto* menu = new QMenu(m_create);
    menu->setObjectName(u"dashboard-create-menu"_s);
    // Each entry captures its own kind by value, because the loop variable is gone when the entry
    // is chosen.
    for (RecordKind kind : allRecordKinds) {
        menu->addAction(u"New "_s + noun(kind), this, [this, kind] {
            if (m_actions.create)
                m_actions.create(kind, std::nullopt);
        });
    }
    m_create->setMenu(menu);
    header->addWidget(m_create, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Notices.
    m_authNotice = new InlineNotice(QString(), false, nullptr, page);
    m_authNotice->setObjectName(u"dashboard-auth-notice"_s);
    column->addWidget(m_authNotice);
    auto* retry = new QPushButton(u"Retry"_s);
    retry->setProperty("variant", u"text"_s);
    retry->setCursor(Qt::PointingHandCursor);
    // The refresh runs on its own and nothing here waits for it. The page is drawn again when the
    // controller signals a change.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(m_controller->refresh());
    });
    m_errorNotice = new InlineNotice(QString(), true, retry, page);
    m_errorNotice->setObjectName(u"dashboard-load-error"_s);
    column->addWidget(m_errorNotice);

    // Loading card.
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new ProgressSpinner(24, 2.5, QColor::fromRgba(PracticeColors::seed), spinnerBox),
                             0, Qt::AlignCenter);
    // This card and the content take turns: render() shows one and hides the other.
    m_loading = new SurfaceCard(spinnerBox, page);
    m_loading->setObjectName(u"dashboard-loading"_s);
    m_loading->setFixedHeight(450);
    column->addWidget(m_loading);

    // Content: the main column and, when wide, the focus panel.
    m_content = new QWidget(page);
    auto* contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(24);
    m_main = new QWidget(m_content);
    m_main->setObjectName(u"dashboard-main"_s);
    // The main column takes the spare width and the panel keeps its 300. When the panel is hidden,
    // the row layout skips it and the main column fills the row. Top alignment keeps the shorter
    // one from being stretched.
    contentRow->addWidget(m_main, 1, Qt::AlignTop);
    m_focus = new FocusPanel(
        controller, m_actions.open, m_actions.calendar,
        [this] {
            if (m_actions.create)
                m_actions.create(RecordKind::task, std::nullopt);
        },
        m_content);
    m_focus->setFixedWidth(300);
    contentRow->addWidget(m_focus, 0, Qt::AlignTop);
    column->addWidget(m_content);
    column->addStretch(1);

    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(18);
    m_workSummary = new WorkSummary([this] {
        if (m_actions.collection)
            m_actions.collection(RecordKind::work, std::nullopt);
    });
    m_clients = new MetricCard(u"Active clients"_s, PracticeIcon::People, false, [this] {
        if (m_actions.collection)
            m_actions.collection(RecordKind::client, u"active"_s);
    });
    m_clients->setObjectName(u"metric-active-clients"_s);
    m_outstanding = new MetricCard(u"Outstanding"_s, PracticeIcon::Receipt, true, [this] {
        if (m_actions.collection)
            m_actions.collection(RecordKind::invoice, u"open"_s);
    });
    m_outstanding->setObjectName(u"metric-outstanding"_s);
    // The row sits in the main column, so its breakpoint is tested against that column and not the
    // page. With the focus panel shown on a page 1150 wide, at most 826 is left for it, still
    // enough for one row.
    m_summary = new SummaryRow(
        m_workSummary, m_clients, m_outstanding, [this](bool oneRow) { m_summaryOneRow = oneRow; }, m_main);
    m_summary->setObjectName(u"dashboard-summary"_s);
    main->addWidget(m_summary);

    auto* worksHeader = new QHBoxLayout;
    m_workTabs = new FilterPills(
        {u"Active work"_s, u"Completed"_s}, 0, [this](int tab) { setWorkTab(tab); }, m_main);
    m_workTabs->setObjectName(u"dashboard-work-tabs"_s);
    m_workTabs->setAccessibleName(u"Works shown"_s);
    worksHeader->addWidget(m_workTabs, 1);
    m_viewAll = textButton(u"View all"_s, PracticeIcon::ArrowForward, m_main);
    m_viewAll->setObjectName(u"dashboard-view-all"_s);
    connect(m_viewAll, &QPushButton::clicked, this, [this] {
        if (!m_actions.collection)
            return;
        // The completed tab opens the collection with the "completed" filter; the active tab
        // passes no filter at all.
        m_actions.collection(RecordKind::work,
                             m_state.workTab == 1 ? std::optional<QString>(u"completed"_s) : std::nullopt);
    });
    worksHeader->addWidget(m_viewAll, 0, Qt::AlignVCenter);
    main->addLayout(worksHeader);

    auto* worksBody = new QWidget;
    auto* worksColumn = new QVBoxLayout(worksBody);
    worksColumn->setContentsMargins(0, 0, 0, 0);
    RecordTableActions tableActions;
    tableActions.onOpen = [this](const PracticeRecord& record) {
        if (m_actions.open)
            m_actions.open(record);
    };
    m_works = new RecordTable(RecordKind::work, controller, tableActions, worksBody);
    m_works->setObjectName(u"dashboard-works"_s);
    worksColumn->addWidget(m_works);
    auto* newWork = outlinedButton(u"New work"_s, PracticeIcon::Add);
    newWork->setObjectName(u"dashboard-new-work"_s);
    connect(newWork, &QPushButton::clicked, this, [this] {
        if (m_actions.create)
            m_actions.create(RecordKind::work, std::nullopt);
    });
    // Created without words; render() fills in the title and message that suit the chosen tab.
    m_worksEmpty = new EmptyState(QString(), QString(), PracticeIcon::Briefcase, newWork, worksBody);
    m_worksEmpty->setContentsMargins(0, 24, 0, 24);
    worksColumn->addWidget(m_worksEmpty);
    m_worksCard = new SurfaceCard(worksBody, m_main);
    m_worksCard->setPadding(QMargins(0, 0, 0, 0));
    main->addWidget(m_worksCard);

    m_billing = new BillingOverview([this](const QString& currency) { setCurrency(currency); }, m_main);
    main->addWidget(m_billing);
    m_upcoming = new UpcomingTasks(
        controller, m_actions.open,
        [this] {
            if (m_actions.collection)
                m_actions.collection(RecordKind::task, u"open"_s);
        },
        [this] {
            if (m_actions.create)
                m_actions.create(RecordKind::task, std::nullopt);
        },
        m_main);
    main->addWidget(m_upcoming);

    m_positions.track(m_scroll, u"dashboard"_s);
    // Either signal redraws the whole page. As the page is the receiver, Qt drops the connections
    // when it is destroyed.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &DashboardPage::render);
    if (m_auth)
        connect(m_auth, &AuthController::changed, this, &DashboardPage::render);
    // Neither a resize nor a change signal has arrived yet, so both passes run once here to give
    // the page its fonts, visibility and texts before it is first shown.
    arrange();
    render();
}

QString DashboardPage::greeting() const {
    return m_greeting->text();
}

bool DashboardPage::headerWide() const {
    return width() >= headerWideFrom;
}

bool DashboardPage::showsFocusPanel() const {
    // Asks whether the panel itself was hidden. isVisible() would also be false while the page or
    // the content around it is not on screen.
    return !m_focus->isHidden();
}

void DashboardPage::setWorkTab(int tab) {
    // Anything other than 1 falls back to the active tab, so 2 or -1 becomes 0 and render() has
    // just two cases to handle.
    m_state.workTab = tab == 1 ? 1 : 0;
    render();
}

void DashboardPage::setCurrency(const QString& currency) {
    // Stored as requested. render() passes it to chosenCurrency along with the currencies found on
    // the invoices, and the cards show that result, not this value.
    m_state.currency = currency;
    render();
}

void DashboardPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Depends on the page width alone and touches no data, so it can run on every resize.
void DashboardPage::arrange() {
    const bool wideHeader = headerWide();
    m_greeting->setFont(practiceFont(wideHeader ? 34 : 29, QFont::Bold));
    m_lead->setFont(practiceFont(wideHeader ? 29 : 22, QFont::Normal));
    m_date->setVisible(wideHeader);
    m_create->setVisible(wideHeader);
    const bool focus = width() >= focusPanelFrom;
    // The panel and the upcoming card are alternatives, and just one is switched on: at 1149 the
    // card, at 1150 the panel.
    m_focus->setVisible(focus);
    m_upcoming->setVisible(!focus);
}

// Safe to repeat, as it rewrites existing widgets and creates none itself. The order matters:
// header and notices come before the loading check, so they stay current while the content is
// hidden.
void DashboardPage::render() {
    if (!m_controller)
        return;
    PracticeController& controller = *m_controller;
    // One clock reading serves the whole pass, so overdue marks, billing months and the header
    // agree on the date even around midnight.
    const QDateTime now = controller.services().clock.now();
    const QDate today = now.date();

    // Header and notices.
    QString name;
    // Demo data takes precedence over a signed-in session when choosing the name.
    if (controller.isDemo())
        name = demoFirstName();
    else if (m_auth && m_auth->session())
        name = m_auth->session()->greetingName();
    m_greeting->setText(u"Hey, "_s + name + u"."_s);
    m_date->setText(usLocale().toString(today, u"ddd, MMM d"_s));
    const std::optional<QString> notice = m_auth ? m_auth->notice() : std::nullopt;
    m_authNotice->setMessage(notice.value_or(QString()));
    m_authNotice->setVisible(notice.has_value());
    const auto& errors = controller.errors();
    // Several errors may be present, but only the text of the first entry is shown. With none,
    // begin() must not be read, hence the second check.
    m_errorNotice->setVisible(!errors.empty());
    if (!errors.empty())
        m_errorNotice->setMessage(u"Some practice data couldn’t be refreshed. "_s + errors.begin()->second);

    const bool loading = controller.loading();
    m_loading->setVisible(loading);
    m_content->setVisible(!loading);
    // The cards keep their old figures while hidden; the next render() after loading fills them.
    if (loading)
        return;

    // Summary row.
    const dashboard::InvoiceFigures invoices = dashboard::invoiceFigures(controller, today);
    // The currency is settled once and used for both the outstanding card and the billing card, so
    // they cannot show different ones.
    const QString currency = dashboard::chosenCurrency(invoices.currencies, m_state.currency);
    const dashboard::CurrencyFigures chosen = invoices.of(currency);
    // The large figure counts active clients, while the caption counts every client the controller
    // holds.
    m_clients->setFigures(QString::number(dashboard::activeClients(controller)),
                          QString::number(controller.clients().size()) + u" relationships, connected"_s);
    m_outstanding->setFigures(money(chosen.outstanding.sum, true, currency),
                              QString::number(chosen.outstanding.count) + u" open invoices · "_s + currency);
    m_workSummary->setCounts(dashboard::workCounts(controller));

    // Works.
    m_workTabs->setSelected(m_state.workTab);
    // The third argument picks completed works when the second tab is chosen; up to four are asked
    // for.
    const QList<PracticeRecord> works =
        dashboard::firstByDue(controller, RecordKind::work, m_state.workTab == 1, 4);
    m_works->setRecords(works);
    m_works->render();
    // The table and the empty state share one card, and exactly one of them is shown.
    m_works->setVisible(!works.isEmpty());
    m_worksEmpty->setVisible(works.isEmpty());
    if (m_state.workTab == 0) {
        m_worksEmpty->setTitle(u"Space for something new."_s);
        m_worksEmpty->setMessage(u"Create work, add a client, and take the first step."_s);
    } else {
        m_worksEmpty->setTitle(u"Good work takes shape here."_s);
        m_worksEmpty->setMessage(u"Completed work will appear here as your team makes progress."_s);
    }

    m_billing->setData(chosen.months, currency, invoices.currencies, today);
    // Filled even while arrange() keeps the card hidden, so narrowing the window reveals current
    // tasks without another render. setTasks() changes visibility inside the card only, which
    // leaves the choice made by arrange() intact.
    m_upcoming->setTasks(dashboard::firstByDue(controller, RecordKind::task, false, 4), today);
    m_focus->render();
}

} // namespace app
