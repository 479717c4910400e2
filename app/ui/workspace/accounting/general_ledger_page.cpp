/*
 * Shows a client's accounts beside the ledger of the selected one, and exports the ledgers of all
 * accounts as one CSV. Handlers change the page state and then call render, which copies that
 * state into the widgets; the rows themselves live in the table model. Account and ledger loads
 * are coroutines that share one load number: a newer load or a changed filter raises it, and an
 * older load then stops at its next check. The export stands outside that number and ends early
 * only when the page is gone or a step fails. The state is created on the first show, so methods
 * that can run earlier check for it.
 */
#include "ui/workspace/accounting/general_ledger_page.h"

#include <algorithm>
#include <memory>

#include <QAccessible>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "core/api_exception.h"
#include "data/accounting/accounting_files.h"
#include "models/accounting/accounting_fields.h"
#include "models/accounting/general_ledger_csv_export.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/elided_label.h"
#include "ui/components/empty_state.h"
#include "ui/components/flow_row.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/run_detached.h"
#include "ui/components/search_input.h"
#include "ui/components/tap_surface.h"
#include "ui/workspace/accounting/accounting_date_button.h"
#include "ui/workspace/accounting/accounting_error.h"
#include "ui/workspace/accounting/accounting_failure.h"
#include "ui/workspace/accounting/general_ledger_delegate.h"
#include "ui/workspace/accounting/general_ledger_model.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// renderDetails computes the table's height from these, so the row height must be the one given to
// the vertical header in buildDetails.
constexpr int rowHeight = 60;
constexpr int headerHeight = 44;
constexpr int fewestRowsHeight = 60;
constexpr int mostRowsHeight = 480;

QString colour(QRgb rgb) {
    // The name is in #rrggbb form, so any alpha in the colour is dropped.
    return QColor::fromRgba(rgb).name();
}

// Service text never reads as markup.
QLabel* plainLabel(QWidget* parent, int pixelSize, QFont::Weight weight = QFont::Normal,
                   QRgb tone = PracticeColors::ink) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Wrapping suits notes and messages; titles and card captions turn it off again after the
    // call.
    label->setWordWrap(true);
    label->setFont(practiceFont(pixelSize, weight));
    label->setStyleSheet(u"color: "_s + colour(tone) + u';');
    return label;
}

QToolButton* iconButton(QWidget* parent, PracticeIcon icon, const QString& tip, int size = 32) {
    auto* button = new QToolButton(parent);
    button->setIcon(practiceIcon(icon, QColor::fromRgba(PracticeColors::ink), 18));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(size, size);
    button->setToolTip(tip);
    // The button shows no text, so the tip is also what assistive tools read.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Empty parts are skipped so that no separator is left hanging: {"Bank", ""} gives "Bank", and
// {"Bank", "Inactive"} gives "Bank · Inactive".
QString joinParts(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(u" · "_s);
}

QString entryTitle(const LedgerAccount& account) {
    return account.code + u" · "_s + account.accountName;
}

QString entrySubtitle(const LedgerAccount& account) {
    return joinParts({account.accountType, account.inactive ? u"Inactive"_s : QString()});
}

// The parameters are taken by value because a coroutine keeps its own copies of them while it is
// suspended; references could outlive what they refer to.
QCoro::Task<LedgerPage> fetchPage(QPointer<PracticeController> controller, QString clientId,
                                  LedgerQuery query) {
    // The controller may be gone by the time a page is asked for. The exception reaches whoever
    // awaits the task, like a failed request.
    if (!controller)
        throw ApiException(PracticeController::closedMessage());
    co_return co_await controller->generalLedger(std::move(clientId), std::move(query));
}

} // namespace

namespace ledger_page {

// The bar of the progress notice: the share done, or a sweeping segment while there is no value.
class NoticeBar : public QWidget {
public:
    explicit NoticeBar(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(4);
        // Each tick adds 2 to a phase that runs from 0 to 198, so one sweep takes 100 ticks of 30
        // ms, about 3 seconds.
        m_sweep.setInterval(30);
        connect(&m_sweep, &QTimer::timeout, this, [this] {
            m_phase = (m_phase + 2) % 200;
            update();
        });
    }

    // Takes the share as a fraction, 0.25 filling a quarter of the track. Without a value the
    // sweep runs instead.
    void setProgress(std::optional<double> progress) {
        m_progress = progress;
        animate();
        update();
    }

protected:
    // A progress change made while the bar is hidden does not start the timer, so the sweep is
    // started here once the bar appears.
    void showEvent(QShowEvent*) override { animate(); }
    void hideEvent(QHideEvent*) override { m_sweep.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = rect();
        const qreal radius = track.height() / 2;
        QPainterPath ground;
        ground.addRoundedRect(track, radius, radius);
        painter.fillPath(ground, QColor::fromRgba(PracticeColors::track));
        QRectF filled;
        if (m_progress) {
            filled = QRectF(0, 0, track.width() * *m_progress, track.height());
        } else {
            // The segment is 30% of the track and travels from just outside the left end towards
            // the right. On a track 400 wide the span is 120: phase 0 starts it at -120, out of
            // sight, and phase 100 at 520 / 2 - 120 = 140. The intersection trims what lies beyond
            // either end.
            const qreal span = track.width() * 0.3;
            const qreal left = (track.width() + span) * m_phase / 200.0 - span;
            filled = QRectF(left, 0, span, track.height()).intersected(track);
        }
        QPainterPath bar;
        bar.addRoundedRect(filled, radius, radius);
        painter.fillPath(bar, QColor::fromRgba(PracticeColors::seed));
    }

private:
    // The timer runs only while there is a sweep to see: no known share, and the bar on screen.
    void animate() {
        if (!m_progress && isVisible())
            m_sweep.start();
        else
            m_sweep.stop();
    }

    QTimer m_sweep;
    std::optional<double> m_progress;
    int m_phase = 0;
};

// Spans the top of the page while something loads; assistive tools hear each new line.
class LoadingNotice : public QFrame {
public:
    explicit LoadingNotice(QWidget* parent)
        : QFrame(parent)
        , m_bar(new NoticeBar(this))
        , m_text(plainLabel(this, 12, QFont::Normal, PracticeColors::muted)) {
        setObjectName(u"ledger-loading-notice"_s);
        m_text->setObjectName(u"ledger-loading-text"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 10, 24, 10);
        layout->setSpacing(6);
        layout->addWidget(m_bar);
        layout->addWidget(m_text);
        // Hidden until setLines brings text.
        hide();
    }

    // An empty list hides the notice. The progress is passed on every call, while the text and its
    // announcement are handled only when the lines differ.
    void setLines(const QStringList& lines, std::optional<double> progress) {
        m_bar->setProgress(progress);
        setVisible(!lines.isEmpty());
        const QString text = lines.join(u'\n');
        // Renders often repeat the same lines; returning here keeps assistive tools from hearing
        // them again.
        if (text == m_text->text())
            return;
        m_text->setText(text);
        setAccessibleName(text);
        if (!text.isEmpty()) {
            // Raised after the accessible name is set, so the alert finds the new text. Clearing
            // the notice is not announced.
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }

    QStringList lines() const {
        return m_text->text().isEmpty() ? QStringList() : m_text->text().split(u'\n');
    }

private:
    NoticeBar* m_bar;
    QLabel* m_text;
};

// "Export General Ledger" with a download icon, or a small ring and "Exporting…".
class ExportButton : public QPushButton {
public:
    explicit ExportButton(QWidget* parent)
        : QPushButton(parent)
        , m_spinner(new ProgressSpinner(16, 2, QColor::fromRgba(PracticeColors::muted), this)) {
        setObjectName(u"export-ledger"_s);
        setProperty("variant", u"outlined"_s);
        setCursor(Qt::PointingHandCursor);
        setIconSize(QSize(18, 18));
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Gives the button its first text and icon, and hides the spinner.
        setExporting(false);
    }

    void setExporting(bool exporting) {
        // The empty text marks the call from the constructor, where the flag already equals the
        // argument but nothing has been set up yet.
        if (m_exporting == exporting && !text().isEmpty())
            return;
        m_exporting = exporting;
        setText(exporting ? u"Exporting…"_s : u"Export General Ledger"_s);
        if (exporting) {
            // A transparent icon of the same size keeps the text where an icon would put it and
            // leaves a gap for the spinner to turn in.
            QPixmap blank(18, 18);
            blank.fill(Qt::transparent);
            setIcon(QIcon(blank));
        } else {
            setIcon(practiceIcon(PracticeIcon::Download, QColor::fromRgba(PracticeColors::ink), 18));
        }
        m_spinner->setVisible(exporting);
        // The two captions differ in length, which shifts the centred content and so the icon's
        // place.
        placeSpinner();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        placeSpinner();
    }

private:
    // Over the icon's place, which is centred with the text after it.
    void placeSpinner() {
        // The content is an 18 pixel icon, a gap of 4 and the text. With a button 200 wide and
        // text of 78 the content is 100, so it starts at 50, and the 16 pixel spinner sits at 51,
        // centred in the icon's 18. A button narrower than its content starts at 0.
        const int content = 18 + 4 + fontMetrics().horizontalAdvance(text());
        const int left = std::max(0, (width() - content) / 2);
        m_spinner->move(left + 1, (height() - 16) / 2);
    }

    ProgressSpinner* m_spinner;
    bool m_exporting = false;
};

// Holds the table at its full width and scrolls it sideways when the pane is narrower; as high
// as the table, plus the scroll bar only while one shows.
class TableScroller : public QScrollArea {
public:
    TableScroller(QTableView* table, QWidget* parent)
        : QScrollArea(parent) {
        setObjectName(u"ledger-table-scroller"_s);
        // The table inside takes the focus and the keys.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        // The table keeps the fixed size renderDetails gives it, instead of being stretched or
        // squeezed to the viewport.
        setWidgetResizable(false);
        // The table scrolls its own rows and this area is made as high as the table, so only
        // sideways scrolling is left to it.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(table);
        // The table changes size as rows arrive or columns change, and each such resize has to
        // adjust this area as well.
        table->installEventFilter(this);
        refit();
    }

    // Runs when either the table or this area is resized, since both widths decide whether the
    // horizontal bar is needed.
    void refit() {
        QWidget* table = widget();
        if (!table)
            return;
        // Keeps the area from growing past the table's right edge in a wide pane.
        setMaximumWidth(table->width());
        // A table 1072 wide in an area of 900 needs the bar, so its height is added below; without
        // that the bar would cover the bottom of the table.
        const bool sideways = table->width() > width();
        setFixedHeight(table->height() + (sideways ? horizontalScrollBar()->sizeHint().height() : 0));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        refit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::Resize)
            refit();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace ledger_page

using ledger_page::ExportButton;
using ledger_page::LoadingNotice;
using ledger_page::TableScroller;

// Builds the fixed parts: the notice on top, the sidebar, the divider and an empty holder for the
// details. The details pane is not made here, because it depends on the selected account; the
// first render builds it.
GeneralLedgerPage::GeneralLedgerPage(PracticeController* controller, QString clientId, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clientId(std::move(clientId))
    , m_model(new GeneralLedgerModel(this))
    , m_notice(new LoadingNotice(this))
    , m_body(new QBoxLayout(QBoxLayout::LeftToRight))
    , m_sidebar(new QWidget(this))
    , m_divider(new QFrame(this))
    , m_reload(iconButton(m_sidebar, PracticeIcon::Refresh, u"Reload accounts"_s))
    , m_search(new SearchInput(
          [this](const QString& text) {
              // Before the first show there is no state to filter.
              if (!m_state)
                  return;
              // Typing only refilters.
              m_state->accountSearch = text;
              render();
          },
          u"Search accounts"_s, m_sidebar))
    , m_clearSearch(iconButton(m_search, PracticeIcon::Close, u"Clear account search"_s, 26))
    , m_count(plainLabel(m_sidebar, 12, QFont::Normal, PracticeColors::muted))
    , m_accountsSpinner(new ProgressSpinner(24, 2.5, QColor::fromRgba(PracticeColors::seed), m_sidebar))
    , m_accountList(new QScrollArea(m_sidebar))
    , m_entryLayout(nullptr)
    , m_noAccounts(plainLabel(m_sidebar, 13, QFont::Normal, PracticeColors::muted))
    , m_detailsHolder(new QVBoxLayout) {
    setObjectName(u"general-ledger-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addLayout(m_body, 1);

    m_sidebar->setObjectName(u"ledger-sidebar"_s);
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(20, 16, 16, 12);
    side->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plainLabel(m_sidebar, 15, QFont::Bold);
    title->setText(u"Accounts"_s);
    title->setWordWrap(false);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(m_reload);
    side->addLayout(titleRow);
    connect(m_reload, &QToolButton::clicked, this, [this] { runDetached(loadAccounts()); });

    m_search->setObjectName(u"ledger-account-search"_s);
    // Leaves room at the right for the clear button, which lies on top of the field.
    m_search->setTextMargins(0, 0, 24, 0);
    // Lets eventFilter keep the clear button in place when the field changes width.
    m_search->installEventFilter(this);
    m_clearSearch->setObjectName(u"ledger-clear-search"_s);
    m_clearSearch->hide();
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_search->clear();
        // renderSidebar copies the state's text back into the field when the two differ, so the
        // state has to be emptied along with the field.
        if (m_state)
            m_state->accountSearch.clear();
        render();
    });
    side->addWidget(m_search);
    m_count->setObjectName(u"ledger-account-count"_s);
    side->addWidget(m_count);
    side->addWidget(m_accountsSpinner, 0, Qt::AlignHCenter);

    m_accountList->setObjectName(u"ledger-accounts"_s);
    m_accountList->setAccessibleName(u"Accounts"_s);
    m_accountList->setWidgetResizable(true);
    m_accountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* entries = new QWidget;
    entries->setObjectName(u"scroll-content"_s);
    m_entryLayout = new QVBoxLayout(entries);
    m_entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryLayout->setSpacing(2);
    // The stretch stays last, because buildEntries inserts at counted positions before it; it
    // keeps a short list packed at the top.
    m_entryLayout->addStretch(1);
    m_accountList->setWidget(entries);
    side->addWidget(m_accountList, 1);
    m_noAccounts->setObjectName(u"ledger-no-accounts"_s);
    side->addWidget(m_noAccounts);
    side->addStretch(0);

    m_divider->setObjectName(u"ledger-divider"_s);
    m_divider->setStyleSheet(u"background: "_s + colour(PracticeColors::line) + u"; border: none;"_s);

    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_body->addWidget(m_sidebar);
    m_body->addWidget(m_divider);
    m_detailsHolder->setContentsMargins(0, 0, 0, 0);
    m_body->addLayout(m_detailsHolder, 1);
    // Sets the sizes once before the first resize event arrives.
    fitLayout();
}

GeneralLedgerPage::~GeneralLedgerPage() {
    // Late answers are dropped: the load number goes up with the page (LoadNumber's destructor)
    // and every task checks its guard before it touches anything.
    m_loads.raise();
}

void GeneralLedgerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows keep the filters, the selection and the loaded rows; only the first one creates
    // the state and loads the accounts.
    if (m_state)
        return;
    // The date comes from the application's clock service, or from a default Clock when the
    // controller is already gone.
    const QDate today = m_controller ? m_controller->services().clock.today() : Clock().today();
    m_state.emplace(today);
    render();
    runDetached(loadAccounts());
}

void GeneralLedgerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLayout();
}

// Side by side when wide, stacked when narrow. A fixed width or height sets both the minimum and
// the maximum, so each branch first releases the direction that the other one fixed; otherwise a
// sidebar that had been 230 high would stay so after widening.
void GeneralLedgerPage::fitLayout() {
    const bool wide = width() >= wideLayout;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        m_sidebar->setMinimumHeight(0);
        m_sidebar->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sidebar->setFixedWidth(280);
        m_divider->setMinimumHeight(0);
        m_divider->setMaximumHeight(QWIDGETSIZE_MAX);
        m_divider->setFixedWidth(1);
    } else {
        m_sidebar->setMinimumWidth(0);
        m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sidebar->setFixedHeight(230);
        m_divider->setMinimumWidth(0);
        m_divider->setMaximumWidth(QWIDGETSIZE_MAX);
        m_divider->setFixedHeight(1);
    }
}

// Centres the button vertically, 6 pixels from the right edge: a field of 240 by 40 with a button
// of 26 puts it at 208, 7.
bool GeneralLedgerPage::eventFilter(QObject* watched, QEvent* event) {
    // The clear button sits inside the search field's right end.
    if (watched == m_search && event->type() == QEvent::Resize)
        m_clearSearch->move(m_search->width() - m_clearSearch->width() - 6,
                            (m_search->height() - m_clearSearch->height()) / 2);
    return QWidget::eventFilter(watched, event);
}

// The returned source holds a guarded controller pointer and a copy of the client id, never the
// page, so it can be called after the page is destroyed. The lambda is no coroutine itself: it
// hands copies to fetchPage, so a suspended request does not depend on the lambda's captures.
GeneralLedgerPageState::PageSource GeneralLedgerPage::pageSource() const {
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    return [controller, clientId](LedgerQuery query) {
        return fetchPage(controller, clientId, std::move(query));
    };
}

// ---- Loads ---------------------------------------------------------------------------------

QCoro::Task<> GeneralLedgerPage::loadAccounts() {
    if (!m_state)
        co_return;
    // Taking a number makes every earlier account or ledger load stale. It must come before the
    // state is reset, since what is cleared here belongs to those loads.
    const LoadNumber::Ticket ticket = m_loads.next();
    {
        GeneralLedgerPageState& s = *m_state;
        s.loadingAccounts = true;
        // A ledger load that was running is now stale and will return without touching its flag,
        // so the flag is cleared for it.
        s.loadingLedger = false;
        m_model->clear();
        s.pagesLoaded = 0;
        s.sortColumn.reset();
        s.error.reset();
        s.firstPage.reset();
    }
    render();

    // The page may be destroyed during the wait. The guard, the controller pointer and the client
    // id are locals, so they stay usable when the coroutine resumes.
    const QPointer<GeneralLedgerPage> self(this);
    const QPointer<PracticeController> controller = m_controller;
    const QString clientId = m_clientId;
    QList<LedgerAccount> accounts;
    std::exception_ptr failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        accounts = co_await controller->ledgerAccounts(clientId);
    } catch (...) {
        // Kept for later, so that success and failure go through the same check of page and ticket
        // before anything is touched.
        failure = std::current_exception();
    }
    // The page has to be tested first. A stale load leaves everything alone, including the loading
    // flag, which by then belongs to whatever replaced it.
    if (!self || !ticket.isCurrent())
        co_return;
    GeneralLedgerPageState& s = *m_state;
    s.loadingAccounts = false;
    if (failure) {
        // The previous account list and selection stay in the state; only the error is new.
        s.error = accountingError(failure);
        render();
        co_return;
    }
    s.accounts = accounts;
    // The selection survives a reload as long as its oid is still listed. Otherwise the first
    // account is taken, or none when the list is empty.
    const bool kept = s.selectedAccount &&
                      std::any_of(accounts.cbegin(), accounts.cend(),
                                  [&s](const LedgerAccount& a) { return a.oid == *s.selectedAccount; });
    if (!kept)
        s.selectedAccount = accounts.isEmpty() ? std::nullopt : std::optional<qint64>(accounts.first().oid);
    render();
    // Goes straight on to the ledger. run takes a number of its own, so this load's ticket is
    // stale from here on and nothing may follow the call.
    if (s.selectedAccount)
        co_await run();
}

QCoro::Task<> GeneralLedgerPage::run() {
    if (!m_state || !m_state->selectedAccount)
        co_return;
    // A second start therefore replaces the first instead of running beside it.
    const LoadNumber::Ticket ticket = m_loads.next();
    GeneralLedgerPageState& s = *m_state;
    // A copy of the filters at the start, so all pages of one load are asked for with the same
    // values.
    const LedgerQuery query{.accountOid = *s.selectedAccount,
                            .pageIndex = 0,
                            .pageSize = 200,
                            .startDate = s.startDate,
                            .endDate = s.endDate,
                            .showSalesTax = s.salesTax};
    s.loadingLedger = true;
    // An account list load under way was just dropped: it cannot end its own flag.
    s.loadingAccounts = false;
    s.error.reset();
    s.firstPage.reset();
    // Rows of the earlier load go before the first new page arrives, so two loads never mix in the
    // table.
    m_model->clear();
    s.pagesLoaded = 0;
    s.sortColumn.reset();
    render();

    const QPointer<GeneralLedgerPage> self(this);
    // Tells the page loop whether to go on. It captures only the guard and the ticket, so it can
    // be asked after the page has gone.
    std::function<bool()> wanted = [self, ticket] {
        return self && ticket.isCurrent();
    };
    std::function<bool(const LedgerPage&)> reader = [self, ticket](const LedgerPage& page) {
        // Checked for each page, because the load may have become stale while that page was on its
        // way. Returning false refuses the page and leaves the model as it is.
        if (!self || !ticket.isCurrent())
            return false;
        self->appendPage(page);
        return true;
    };
    GeneralLedgerPageState::PageSource source = pageSource();
    std::exception_ptr failure;
    try {
        co_await GeneralLedgerPageState::ledgerPages(std::move(source), query, std::move(wanted),
                                                     std::move(reader));
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever replaced this load has already set the flags and the error, so a stale one must not
    // overwrite them, not even with its own failure.
    if (!self || !ticket.isCurrent())
        co_return;
    // Pages appended before a failure stay in the model, so the message can appear above a partly
    // loaded ledger.
    if (failure)
        m_state->error = accountingError(failure);
    m_state->loadingLedger = false;
    render();
}

void GeneralLedgerPage::appendPage(const LedgerPage& page) {
    GeneralLedgerPageState& s = *m_state;
    // The first page supplies the totals and account details for the whole load. It is kept
    // without its items, since the rows are held by the model.
    if (!s.firstPage) {
        LedgerPage first = page;
        first.items.clear();
        s.firstPage = std::move(first);
        // Follows the flag on the page that came back rather than the check box, so the column
        // matches the rows being appended.
        m_model->setSalesTaxColumn(page.showSalesTax);
    }
    m_model->append(page.items);
    // Page indexes start at 0, so the page with index 0 makes one page loaded.
    s.pagesLoaded = page.pageIndex + 1;
    render();
}

// The one path for changing a filter or the selection: it applies the change, makes running loads
// stale and drops the results, which no longer match the filters. It starts no load. selectAccount
// does that itself, while a new date or tax option waits for the Apply button.
void GeneralLedgerPage::change(const std::function<void(GeneralLedgerPageState&)>& apply) {
    if (!m_state)
        return;
    GeneralLedgerPageState& s = *m_state;
    apply(s);
    m_loads.raise();
    // An account list load under way is dropped with the ledger load: nothing will end its flag.
    s.loadingAccounts = false;
    s.firstPage.reset();
    m_model->clear();
    s.pagesLoaded = 0;
    s.sortColumn.reset();
    s.error.reset();
    s.exportError.reset();
    // The dropped load returns without clearing its flag; left set, it would keep the Apply button
    // disabled.
    s.loadingLedger = false;
    render();
}

void GeneralLedgerPage::selectAccount(qint64 oid) {
    // Tapping the account that is already selected keeps its rows instead of loading them again.
    if (!m_state || m_state->selectedAccount == oid)
        return;
    change([oid](GeneralLedgerPageState& s) { s.selectedAccount = oid; });
    runDetached(run());
}

void GeneralLedgerPage::sort(LedgerColumn column) {
    // A click on a header can arrive at any time, so the state decides here whether sorting is
    // allowed.
    if (!m_state || !m_state->canSort())
        return;
    GeneralLedgerPageState& s = *m_state;
    // The same column flips the direction and another one starts ascending: debit, debit, date
    // gives ascending, descending, ascending. A new load clears the sort column, so its first sort
    // is ascending as well.
    s.ascending = s.sortColumn == column ? !s.ascending : true;
    s.sortColumn = column;
    // Moves the rows only; the render that follows passes the new state on to the header.
    m_model->sortRows(column, s.ascending);
    render();
}

// ---- Export of every account ---------------------------------------------------------------

QCoro::Task<> GeneralLedgerPage::exportLedger() {
    // One export at a time, and none while the account list is missing or being replaced.
    if (!m_state || m_state->exporting || m_state->loadingAccounts || m_state->accounts.isEmpty())
        co_return;
    // As they are now: the controls that change them stay disabled until the export ends.
    const QList<LedgerAccount> accounts = m_state->accounts;
    const QDate startDate = m_state->startDate;
    const QDate endDate = m_state->endDate;
    const bool salesTax = m_state->salesTax;
    m_state->exporting = true;
    m_state->exportError.reset();
    m_state->exportProgress = u"Preparing general ledger export for all accounts…"_s;
    render();

    const QPointer<GeneralLedgerPage> self(this);
    // Shared between this coroutine and the page readers, so it stays alive for whichever of them
    // lasts longer. It gathers the pages of all accounts into one file.
    const auto csv = std::make_shared<GeneralLedgerCsvExport>(salesTax);
    const GeneralLedgerPageState::PageSource source = pageSource();
    std::exception_ptr failure;
    try {
        const qsizetype count = accounts.size();
        // Accounts are read one after the other, so their pages reach the file in list order. A
        // failure at any account leaves the loop for the catch below, and no partial file is
        // saved.
        for (qsizetype k = 0; k < count; ++k) {
            const LedgerAccount& account = accounts.at(k);
            // The name is joined on after the numbers are filled in, so a "%1" within an account
            // name is not taken for a placeholder. The first of 12 accounts reads "Exporting
            // account 1 of 12: " and then its code and name.
            const QString caption = u"Exporting account %1 of %2: "_s.arg(k + 1).arg(count) + account.code +
                                    u" · "_s + account.accountName +
                                    (account.inactive ? u" (Inactive)"_s : QString());
            m_state->exportProgress = caption + u" — loading page 1…"_s;
            render();
            const LedgerQuery query{.accountOid = account.oid,
                                    .pageIndex = 0,
                                    .pageSize = 200,
                                    .startDate = startDate,
                                    .endDate = endDate,
                                    .showSalesTax = salesTax};
            // Checks only that the page still exists. Choosing another account raises the load
            // number, which must not stop an export.
            std::function<bool()> shown = [self] {
                return bool(self);
            };
            std::function<bool(const LedgerPage&)> reader = [self, csv, caption](const LedgerPage& page) {
                if (!self)
                    return false;
                // Goes into the file alone; the table's model is not touched, so the ledger on
                // screen stays as it is.
                csv->addPage(page);
                self->m_state->exportProgress =
                    caption + u" — %1 of %2 pages loaded…"_s.arg(page.pageIndex + 1).arg(page.pageCount);
                self->render();
                return true;
            };
            co_await GeneralLedgerPageState::ledgerPages(source, query, std::move(shown), std::move(reader));
            // Closed during the export: nothing is saved and nothing changes.
            if (!self)
                co_return;
        }
        m_state->exportProgress = u"Saving general ledger for all accounts…"_s;
        render();
        // The client id and both dates are part of the name, so exports for different periods get
        // different names.
        const QString name = m_clientId + u"_General_Ledger_All_Accounts_"_s + accountingDate(startDate) +
                             u'_' + accountingDate(endDate);
        const QByteArray bytes = csv->bytes();
        // Saved or cancelled alike: neither is reported.
        co_await saveAccountingExport(this, bytes, AccountingExportFormat::csv, name);
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed after the save as well, since the page may have been closed while it was waiting.
    if (!self)
        co_return;
    if (failure)
        m_state->exportError = u"Unable to export the complete general ledger. "_s + accountingError(failure);
    // Reached after success and failure alike; without it the export button and the filters would
    // stay disabled.
    m_state->exporting = false;
    m_state->exportProgress.reset();
    render();
}

// ---- Rendering -----------------------------------------------------------------------------

void GeneralLedgerPage::render() {
    // Brings all widgets in line with the state and may be called after any change. The sort state
    // is passed on before the details, and the pane is rebuilt only if none is recorded or the
    // selection differs, so renderDetails always has its widgets.
    if (!m_state)
        return;
    m_notice->setLines(m_state->loadingNotice(m_model->rowCount()), m_state->loadingProgress());
    m_model->setSortState(m_state->canSort(), m_state->sortColumn, m_state->ascending);
    renderSidebar();
    if (!m_detailsAccount || *m_detailsAccount != m_state->selectedAccount)
        buildDetails();
    renderDetails();
}

// Makes one widget per account, whatever the search text is; renderSidebar then hides those that
// do not match. So typing does not create or delete widgets.
void GeneralLedgerPage::buildEntries() {
    // Deleted at once, which is possible because only a changed account list leads here and
    // tapping an entry does not change that list.
    for (TapSurface* entry : std::as_const(m_entries))
        delete entry;
    m_entries.clear();
    // The list the entries were built from, which renderSidebar compares to see when they are out
    // of date.
    m_entriesFor = m_state->accounts;
    int position = 0;
    for (const LedgerAccount& account : std::as_const(m_entriesFor)) {
        auto* entry = new TapSurface(m_accountList->widget());
        entry->setObjectName(u"ledger-account-"_s + QString::number(account.oid));
        entry->setRadius(12);
        entry->setCheckable(true);
        const QString title = entryTitle(account);
        const QString subtitle = entrySubtitle(account);
        entry->setAccessibleName(title);
        entry->setAccessibleDescription(subtitle);
        entry->setToolTip(title);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(12, 8, 12, 8);
        lines->setSpacing(2);
        auto* titleLabel = new ElidedLabel(title, entry);
        titleLabel->setFont(practiceFont(13, QFont::DemiBold));
        lines->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto* subtitleLabel = new ElidedLabel(subtitle, entry);
            subtitleLabel->setFont(practiceFont(12));
            subtitleLabel->setStyleSheet(u"color: "_s + colour(PracticeColors::muted) + u';');
            lines->addWidget(subtitleLabel);
        }
        // Copied for the handler, so it does not refer to an account in a list that a reload
        // replaces.
        const qint64 oid = account.oid;
        connect(entry, &TapSurface::tapped, this, [this, oid] { selectAccount(oid); });
        // Counting up from 0 keeps the account order and leaves the stretch at the end.
        m_entryLayout->insertWidget(position++, entry);
        m_entries.insert(oid, entry);
    }
}

void GeneralLedgerPage::renderSidebar() {
    const GeneralLedgerPageState& s = *m_state;
    m_reload->setEnabled(!s.loadingAccounts && !s.exporting);
    m_clearSearch->setVisible(!s.accountSearch.trimmed().isEmpty());
    // Written only when it differs: setting the text while the user types would move the cursor to
    // the end.
    if (m_search->text() != s.accountSearch)
        m_search->setText(s.accountSearch);
    if (m_entriesFor != s.accounts)
        buildEntries();

    const QList<LedgerAccount> shown = s.shownAccounts();
    QSet<qint64> shownOids;
    for (const LedgerAccount& account : shown)
        shownOids.insert(account.oid);
    m_count->setText(QString::number(shown.size()) + u" accounts"_s);
    // Spinner, list and message exclude each other: the spinner during a load, then the list if
    // any account is shown, else the message.
    m_accountsSpinner->setVisible(s.loadingAccounts);
    m_accountList->setVisible(!s.loadingAccounts && !shown.isEmpty());
    m_noAccounts->setVisible(!s.loadingAccounts && shown.isEmpty());
    m_noAccounts->setText(s.accountSearch.trimmed().isEmpty() ? u"No accounts available"_s
                                                              : u"No matching accounts"_s);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        TapSurface* entry = it.value();
        // A search may hide the selected account, but it stays selected and its ledger stays open.
        const bool selected = s.selectedAccount == it.key();
        entry->setVisible(shownOids.contains(it.key()));
        entry->setChecked(selected);
        entry->setFill(selected ? QColor::fromRgba(PracticeColors::paleGreen) : QColor(Qt::transparent));
    }
}

void GeneralLedgerPage::buildDetails() {
    if (m_details.pane) {
        // Out of the tree at once; deleted once the event that led here has been handled.
        m_detailsHolder->removeWidget(m_details.pane);
        m_details.pane->setParent(nullptr);
        m_details.pane->deleteLater();
    }
    // Also empties the list of total labels, to which the four new ones are appended below.
    m_details = Details{};
    m_table = nullptr;
    // Recorded so that render can tell when the selection has moved on from this pane.
    m_detailsAccount = m_state->selectedAccount;

    auto* pane = new QScrollArea(this);
    pane->setObjectName(u"ledger-details"_s);
    pane->setAccessibleName(u"General ledger"_s);
    pane->setWidgetResizable(true);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    m_details.pane = pane;

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plainLabel(content, 20, QFont::Bold);
    title->setText(u"General ledger"_s);
    title->setWordWrap(false);
    heading->addWidget(title, 1);
    m_details.exportButton = new ExportButton(content);
    connect(m_details.exportButton, &QPushButton::clicked, this, [this] { runDetached(exportLedger()); });
    heading->addWidget(m_details.exportButton);
    column->addLayout(heading);

    QLabel* exportHint = plainLabel(content, 12, QFont::Normal, PracticeColors::muted);
    exportHint->setText(u"Export downloads a CSV for all accounts, including inactive accounts, using the "
                        "selected dates and sales tax option."_s);
    column->addWidget(exportHint);
    m_details.exportError = plainLabel(content, 12, QFont::Normal, PracticeColors::error);
    m_details.exportError->setObjectName(u"ledger-export-error"_s);
    column->addWidget(m_details.exportError);

    m_details.accountLabel = plainLabel(content, 16, QFont::DemiBold);
    m_details.accountLabel->setObjectName(u"ledger-account-label"_s);
    column->addWidget(m_details.accountLabel);
    QLabel* currency = plainLabel(content, 12, QFont::Normal, PracticeColors::muted);
    currency->setText(u"Amounts in home currency"_s);
    column->addWidget(currency);

    auto* filters = new FlowRow(10, content);
    filters->setObjectName(u"ledger-filters"_s);
    m_details.filters = filters;
    m_details.from = new AccountingDateButton(
        u"From"_s, m_state->startDate,
        [this](QDate date) { change([date](GeneralLedgerPageState& s) { s.startDate = date; }); }, true,
        filters);
    m_details.to = new AccountingDateButton(
        u"To"_s, m_state->endDate,
        [this](QDate date) { change([date](GeneralLedgerPageState& s) { s.endDate = date; }); }, true,
        filters);
    m_details.salesTax = new QCheckBox(u"Sales tax"_s, filters);
    m_details.salesTax->setObjectName(u"ledger-sales-tax"_s);
    // As high as the buttons beside it, so its box lines up with their text.
    m_details.salesTax->setMinimumHeight(48);
    // Set before the signal is connected, so building the pane does not count as a change of
    // filter.
    m_details.salesTax->setChecked(m_state->salesTax);
    connect(m_details.salesTax, &QCheckBox::toggled, this, [this](bool checked) {
        // A value the state already has must not discard the loaded rows.
        if (m_state && m_state->salesTax != checked)
            change([checked](GeneralLedgerPageState& s) { s.salesTax = checked; });
    });
    m_details.apply = new QPushButton(u"Apply"_s, filters);
    m_details.apply->setObjectName(u"run-ledger"_s);
    m_details.apply->setCursor(Qt::PointingHandCursor);
    connect(m_details.apply, &QPushButton::clicked, this, [this] { runDetached(run()); });
    filters->addWidget(m_details.from);
    filters->addWidget(m_details.to);
    filters->addWidget(m_details.salesTax);
    filters->addWidget(m_details.apply);
    column->addWidget(filters);

    m_details.failure = new AccountingFailure(QString(), [this] {
        if (!m_state)
            return;
        // With no accounts held, the list is what has to be loaded; otherwise the ledger of the
        // selected account is requested again.
        runDetached(m_state->accounts.isEmpty() ? loadAccounts() : run());
    });
    m_details.failure->setObjectName(u"ledger-failure"_s);
    // No parent was given above; adding it to the column makes the content widget its parent.
    column->addWidget(m_details.failure);
    m_details.empty =
        new EmptyState(u"No accounts available"_s, u"Quorvane has no readable accounts for this client."_s,
                       PracticeIcon::Bank, nullptr, content);
    m_details.empty->setObjectName(u"ledger-empty"_s);
    m_details.empty->setMinimumHeight(320);
    column->addWidget(m_details.empty);
    m_details.hint = plainLabel(content, 13, QFont::Normal, PracticeColors::muted);
    m_details.hint->setObjectName(u"ledger-hint"_s);
    m_details.hint->setText(u"Choose your filters, then apply to load the ledger."_s);
    column->addWidget(m_details.hint);

    // What the first page of a load brings.
    auto* ledger = new QWidget(content);
    ledger->setObjectName(u"ledger-loaded"_s);
    m_details.ledger = ledger;
    auto* ledgerColumn = new QVBoxLayout(ledger);
    ledgerColumn->setContentsMargins(0, 4, 0, 0);
    ledgerColumn->setSpacing(10);
    m_details.accountType = plainLabel(ledger, 12, QFont::Normal, PracticeColors::muted);
    m_details.accountType->setObjectName(u"ledger-account-type"_s);
    ledgerColumn->addWidget(m_details.accountType);
    auto* totals = new FlowRow(10, ledger);
    totals->setObjectName(u"ledger-totals"_s);
    // renderDetails fills these cards by position, so its array of totals has to keep this order.
    for (const QString& caption : {u"Opening"_s, u"Debits"_s, u"Credits"_s, u"Closing"_s}) {
        auto* card = new QFrame(totals);
        card->setObjectName(u"ledger-total"_s);
        // The rule names the card itself, because a QLabel is a QFrame too and a plain QFrame rule
        // would put a border round the labels inside.
        card->setStyleSheet(u"QFrame#ledger-total { background: white; border: 1px solid "_s +
                            colour(PracticeColors::line) + u"; border-radius: 16px; }"_s);
        card->setMinimumWidth(150);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 12, 16, 12);
        cardColumn->setSpacing(4);
        QLabel* captionLabel = plainLabel(card, 12, QFont::Normal, PracticeColors::muted);
        captionLabel->setText(caption);
        captionLabel->setWordWrap(false);
        QLabel* amount = plainLabel(card, 17, QFont::Bold);
        amount->setWordWrap(false);
        // Gives each amount its own name, such as "ledger-total-opening".
        amount->setObjectName(u"ledger-total-"_s + caption.toLower());
        cardColumn->addWidget(captionLabel);
        cardColumn->addWidget(amount);
        card->setAccessibleName(caption);
        totals->addWidget(card);
        m_details.totals << amount;
    }
    ledgerColumn->addWidget(totals);
    m_details.counts = plainLabel(ledger, 12, QFont::Normal, PracticeColors::muted);
    m_details.counts->setObjectName(u"ledger-counts"_s);
    ledgerColumn->addWidget(m_details.counts);
    m_details.noTransactions = plainLabel(ledger, 13);
    m_details.noTransactions->setObjectName(u"ledger-no-transactions"_s);
    m_details.noTransactions->setText(
        u"No transactions in this period. The opening balance is shown below."_s);
    ledgerColumn->addWidget(m_details.noTransactions);
    m_details.salesTaxNote = plainLabel(ledger, 12, QFont::Normal, PracticeColors::muted);
    m_details.salesTaxNote->setObjectName(u"ledger-sales-tax-note"_s);
    m_details.salesTaxNote->setText(
        u"Sales tax is the document’s total on each posting. A document may appear more "
        "than once; do not sum this column."_s);
    ledgerColumn->addWidget(m_details.salesTaxNote);

    auto* table = new QTableView(ledger);
    table->setObjectName(u"ledger-rows"_s);
    table->setAccessibleName(u"Ledger rows"_s);
    // Installed before the model and before the click connection, because replacing the header
    // later would discard the one they were attached to.
    table->setHorizontalHeader(new GeneralLedgerHeader(table));
    // The model belongs to the page, so its rows outlive this table when the pane is rebuilt.
    table->setModel(m_model);
    table->setItemDelegate(new GeneralLedgerDelegate(table));
    table->verticalHeader()->hide();
    // Rows cannot be resized, so the height of the table follows from the row count alone.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(rowHeight);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sideways scrolling is left to the TableScroller around the table, so that header and rows
    // move together at full width.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFont(practiceFont(13));
    table->setStyleSheet(u"QTableView#ledger-rows { background: white; border: 1px solid "_s +
                         colour(PracticeColors::line) + u"; }"_s);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The section is turned into a column through the model, since inserting the sales tax
        // column shifts the balance.
        if (section >= 0 && section < m_model->columnCount())
            sort(m_model->columnAt(section));
    });
    m_table = table;
    m_details.scroller = new TableScroller(table, ledger);
    ledgerColumn->addWidget(m_details.scroller);
    column->addWidget(ledger);
    column->addStretch(1);

    pane->setWidget(content);
    m_detailsHolder->addWidget(pane);
}

void GeneralLedgerPage::renderDetails() {
    const GeneralLedgerPageState& s = *m_state;
    const bool hasAccounts = !s.accounts.isEmpty();
    Details& d = m_details;

    d.exportButton->setExporting(s.exporting);
    // Needs accounts to export, a finished account load and no export under way.
    d.exportButton->setEnabled(!s.loadingAccounts && hasAccounts && !s.exporting);
    d.exportError->setVisible(s.exportError.has_value());
    d.exportError->setText(s.exportError.value_or(QString()));

    const LedgerAccount* account = s.selected();
    d.accountLabel->setVisible(account != nullptr);
    d.accountLabel->setText(account ? account->label() : QString());

    d.filters->setVisible(hasAccounts);
    d.from->setDate(s.startDate);
    // The filters are locked during an export; the account entries are not, so another ledger can
    // be opened meanwhile.
    d.from->setEnabled(!s.exporting);
    d.to->setDate(s.endDate);
    d.to->setEnabled(!s.exporting);
    if (d.salesTax->isChecked() != s.salesTax) {
        // Setting the box would otherwise emit toggled, whose handler is meant for the user's
        // clicks.
        const QSignalBlocker quiet(d.salesTax);
        d.salesTax->setChecked(s.salesTax);
    }
    d.salesTax->setEnabled(!s.exporting);
    // Disabled only during a ledger load. A changed filter drops that load and clears its flag, so
    // the button can be used again straight away.
    d.apply->setEnabled(!s.loadingLedger);

    d.failure->setVisible(s.error.has_value());
    if (s.error && d.failure->message() != *s.error)
        d.failure->setMessage(*s.error);
    // Not shown beside an error, since after a failed load an empty list does not mean that the
    // client has no accounts.
    d.empty->setVisible(!s.loadingAccounts && !hasAccounts && !s.error);
    // Appears when accounts exist but no ledger is loaded or on its way, as after a changed date.
    d.hint->setVisible(!s.loadingLedger && !s.firstPage && hasAccounts && !s.error);

    d.ledger->setVisible(s.firstPage.has_value());
    // The widgets below are hidden with their parent, so their old contents need no clearing.
    if (!s.firstPage)
        return;
    const LedgerPage& first = *s.firstPage;
    d.accountType->setText(
        joinParts({first.account.masterAccountType, first.account.accountType,
                   first.account.isDebitNormal ? u"Debit-normal balance"_s : u"Credit-normal balance"_s}));
    // In the order of the cards built in buildDetails: opening, debits, credits, closing.
    const double totals[] = {first.openingBalance, first.periodDebit, first.periodCredit,
                             first.closingBalance};
    for (int i = 0; i < 4; ++i)
        d.totals.at(i)->setText(ledgerAmount(totals[i]));
    // Counts the rows in the model, so it grows with each page: 200 of 650 after a first page of
    // 200.
    const int held = m_model->rowCount();
    d.counts->setText(u"%1 transactions · %2 of %3 rows loaded"_s.arg(first.transactionCount)
                          .arg(held)
                          .arg(first.totalRowCount));
    d.noTransactions->setVisible(first.transactionCount == 0);
    d.salesTaxNote->setVisible(first.showSalesTax);

    // Fixed sizes: the table is as wide as its columns and 60 high per row, from 60 to 480.
    QHeaderView* header = m_table->horizontalHeader();
    int columnsWidth = 0;
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const int width = ledger_columns::width(m_model->columnAt(section));
        // Resized only where the width differs. A column that has just been inserted or removed
        // shifts the sections after it, and this puts their widths right.
        if (header->sectionSize(section) != width)
            header->resizeSection(section, width);
        columnsWidth += width;
    }
    // The frame takes space on both sides, in width and in height.
    const int frame = 2 * m_table->frameWidth();
    // Eight rows need exactly 480 and fit; the ninth needs 540 and brings the vertical bar. Its
    // width is added to the table so that it does not cover the last column.
    const bool scrolls = held * rowHeight > mostRowsHeight;
    const int bar = scrolls ? m_table->verticalScrollBar()->sizeHint().width() : 0;
    // With eight columns and a frame of 1, 3 rows give 1072 by 44 + 180 + 2 = 226. With 12 rows
    // the height stops at 44 + 480 + 2 = 526 and the bar's width is added to 1072. No rows still
    // leave the height of one. The resize reaches TableScroller's event filter, which then fits
    // itself to the table.
    m_table->setFixedSize(columnsWidth + bar + frame,
                          headerHeight + std::clamp(held * rowHeight, fewestRowsHeight, mostRowsHeight) +
                              frame);
}

} // namespace app
