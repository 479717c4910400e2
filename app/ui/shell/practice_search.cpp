/*
 * Searches the practice's records as the user types and lists the matches, or an explanation when
 * there are none. Each text change stores the query and calls render(), which gets a limited set
 * of matches from results() and fits them into a pool of reused rows. A tap or the Enter key goes
 * through open(), which asks for the search to be closed and then hands the record to the
 * callback. showPracticeSearch() puts the whole widget in an overlay sheet and waits for it.
 */
#include "ui/shell/practice_search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/circle_action.h"
#include "ui/components/elided_label.h"
#include "ui/components/empty_state.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/overlay_sheet.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/tap_surface.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// A record whose clientName() throws counts as having no client, so one such record can't break
// the list.
QString clientNameOf(const PracticeRecord& record) {
    try {
        return record.clientName();
    } catch (const std::exception&) {
        return {};
    }
}

// One result: avatar, title over the kind (and client), an arrow.
class SearchRow : public TapSurface {
public:
    explicit SearchRow(QWidget* parent)
        : TapSurface(parent)
        , m_avatar(new InitialsAvatar(QString(), 36, std::nullopt, false, this))
        , m_title(new ElidedLabel(QString(), this))
        , m_subtitle(new ElidedLabel(QString(), this)) {
        setFixedHeight(64);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 10, 24, 10);
        row->setSpacing(14);
        // Lets clicks on the avatar fall through to the row, which handles the tap.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title->setFont(practiceFont(14, QFont::Bold));
        m_subtitle->setFont(practiceFont(12));
        m_subtitle->setStyleSheet(u"color: #858B80;"_s);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        auto* arrow = new QLabel(this);
        arrow->setPixmap(practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::muted), 18,
                                        devicePixelRatioF()));
        row->addWidget(arrow);
    }

    // Refills a reused row, so everything that depends on the record must be set here, including
    // the accessible texts. The record is kept because the tap handler asks the row for it at the
    // time of the tap.
    void setRecord(const PracticeRecord& record) {
        m_record = record;
        const QString client = clientNameOf(record);
        m_avatar->setName(client.isEmpty() ? record.title() : client);
        m_title->setText(record.title());
        QString subtitle = pluralLabel(record.kind());
        // A client's own row shows just the kind; other records add the client's name after the
        // dot when they have one.
        if (!client.isEmpty() && record.kind() != RecordKind::client)
            subtitle += u" · "_s + client;
        m_subtitle->setText(subtitle);
        setAccessibleName(record.title());
        setAccessibleDescription(subtitle);
    }
    const PracticeRecord& record() const { return m_record; }
    QString subtitle() const { return m_subtitle->text(); }

private:
    // Only fills the member until the first setRecord(); render() calls that for each row it
    // shows.
    PracticeRecord m_record{RecordKind::client, {}};
    InitialsAvatar* m_avatar;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
};

// Rows are separated by hairlines inset 24 on both sides.
class InsetDivider : public QWidget {
public:
    explicit InsetDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The 48 is the inset of 24 taken from both sides: a divider 640 wide paints a line of
        // 592.
        painter.fillRect(QRect(24, 0, width() - 48, 1), QColor::fromRgba(PracticeColors::line));
    }
};

} // namespace

PracticeSearch::PracticeSearch(PracticeController* controller,
                               std::function<void(const PracticeRecord&)> onOpen, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpen(std::move(onOpen))
    , m_field(new QLineEdit(this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_empty(new EmptyState(QString(), QString(), PracticeIcon::Search, nullptr, this))
    , m_count(new QLabel(this)) {
    setObjectName(u"practice-search"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 16, 16);
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(practicePixmap(PracticeIcon::Search, QColor::fromRgba(PracticeColors::muted), 20,
                                   devicePixelRatioF()));
    header->addWidget(icon);
    m_field->setPlaceholderText(u"Find something in your practice…"_s);
    m_field->setAccessibleName(u"Find something in your practice…"_s);
    m_field->setStyleSheet(
        u"QLineEdit, QLineEdit:focus { background: transparent; border: none; padding: 6px 0px;"
        " font-size: 16px; }"_s);
    header->addWidget(m_field, 1);
    header->addWidget(new CircleAction(
        PracticeIcon::Close, u"Close search"_s, [this] { Q_EMIT closeRequested(); }, false, false, 36, this));
    column->addLayout(header);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #E3E6DD;"_s);
    column->addWidget(rule);

    m_list->setObjectName(u"scroll-content"_s);
    m_listLayout->setContentsMargins(0, 6, 0, 6);
    m_listLayout->setSpacing(0);
    // Stays last in the list and holds the rows at the top; render() inserts new rows before it.
    m_listLayout->addStretch(1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_list);
    // The list and the empty state have the same stretch, and render() shows one of them at a
    // time, so either fills the space between header and footer.
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 12, 24, 14);
    m_count->setFont(practiceFont(11, QFont::DemiBold));
    m_count->setStyleSheet(u"color: #858B80;"_s);
    footer->addWidget(m_count);
    footer->addStretch(1);
    auto* escape = new QLabel(u"ESC TO CLOSE"_s, this);
    QFont small = practiceFont(10, QFont::Bold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    escape->setFont(small);
    escape->setStyleSheet(u"color: #858B80;"_s);
    footer->addWidget(escape);
    column->addLayout(footer);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        render();
    });
    // Enter opens the first match of the last render and does nothing when there was none.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_results.records.isEmpty())
            open(m_results.records.first());
    });
    render();
}

// Matches come in the order of allRecordKinds, and within a kind in the order of the index, with
// no ranking by relevance. A blank query finds nothing rather than everything.
PracticeSearch::Results PracticeSearch::results(PracticeController& controller, const QString& query) {
    Results found;
    if (query.trimmed().isEmpty())
        return found;
    // The comparison below is case-sensitive, so it relies on the index holding its search text in
    // lower case too.
    const QString needle = query.toLower().trimmed();
    PracticeIndex& index = PracticeIndex::of(controller);
    for (RecordKind kind : allRecordKinds) {
        for (const PracticeIndex::Entry& entry : index.searchable(kind)) {
            if (!entry.searchText.contains(needle))
                continue;
            // One match beyond the limit is enough to know that there are more.
            if (found.records.size() == limit) {
                // Reaching this takes one match more than the limit, so exactly as many matches as
                // the limit leave more false. Returning here ends both loops.
                found.more = true;
                return found;
            }
            found.records.append(entry.record);
        }
    }
    return found;
}

// The plus sign marks a list that was cut off: 20 records with more set give "20+ results".
QString PracticeSearch::countText(const Results& results) {
    return QString::number(results.records.size()) + (results.more ? u"+"_s : QString()) + u" results"_s;
}

QString PracticeSearch::footer() const {
    return m_count->text();
}

QList<TapSurface*> PracticeSearch::rows() const {
    QList<TapSurface*> out;
    for (QWidget* row : m_rows) {
        // Dividers are not tap surfaces, so the cast drops them. Visibility is judged relative to
        // the list, so spare rows are left out and the answer holds even before the search itself
        // is on screen.
        if (auto* surface = qobject_cast<TapSurface*>(row); surface && surface->isVisibleTo(m_list))
            out.append(surface);
    }
    return out;
}

void PracticeSearch::open(const PracticeRecord& record) {
    // The callback is copied before the signal, so that calling it doesn't depend on what the
    // handlers of closeRequested do to this widget.
    const auto onOpen = m_onOpen;
    Q_EMIT closeRequested();
    if (onOpen)
        onOpen(record);
}

void PracticeSearch::render() {
    // Without a controller the results are empty and the empty state shows.
    m_results = m_controller ? results(*m_controller, m_query) : Results{};
    const QList<PracticeRecord>& records = m_results.records;
    // Rows are reused in place; each result takes a row and a divider above it.
    while (m_rows.size() < records.size() * 2) {
        auto* divider = new InsetDivider(m_list);
        auto* row = new SearchRow(m_list);
        // Captures the row, not a record, since the same row shows different records over time.
        connect(row, &TapSurface::tapped, this, [this, row] { open(row->record()); });
        // Both inserts go just before the stretch, divider first. The list of rows must keep that
        // same alternating order, because the loop below finds widgets by position.
        m_listLayout->insertWidget(m_listLayout->count() - 1, divider);
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_rows.append(divider);
        m_rows.append(row);
    }
    // Result i uses entries 2i and 2i + 1, so result 3 has its divider at 6 and its row at 7. Rows
    // beyond the results are hidden and kept for a later, longer list.
    for (qsizetype i = 0; i < m_rows.size() / 2; ++i) {
        QWidget* divider = m_rows.at(2 * i);
        auto* row = static_cast<SearchRow*>(m_rows.at(2 * i + 1));
        const bool used = i < records.size();
        // The first result has no divider above it.
        divider->setVisible(used && i > 0);
        row->setVisible(used);
        if (used)
            row->setRecord(records.at(i));
    }
    const bool none = records.isEmpty();
    m_scroll->setVisible(!none);
    m_empty->setVisible(none);
    // Tells a search not yet begun from one without matches; spaces alone count as not begun, as
    // in results().
    if (m_query.trimmed().isEmpty()) {
        m_empty->setTitle(u"Everything, a little closer."_s);
        m_empty->setMessage(u"Search clients, work, tasks, and invoices by name."_s);
    } else {
        m_empty->setTitle(u"No matches just yet."_s);
        m_empty->setMessage(u"Try a client name, a work title, or an invoice number."_s);
    }
    m_count->setText(countText(m_results));
}

// The parameters are all used before the one wait, so this coroutine doesn't need them to outlive
// it. Closing from inside the search reaches the sheet through closeRequested, and the task ends
// when showOverlaySheet() does.
QCoro::Task<> showPracticeSearch(QWidget* context, PracticeController* controller,
                                 std::function<void(const PracticeRecord&)> onOpen) {
    auto* search = new PracticeSearch(controller, std::move(onOpen));
    OverlaySheet::Options options;
    options.placement = OverlaySheet::Placement::centre;
    options.maximumSize = QSize(640, 640);
    options.edgeMargin = 20;
    options.accessibleName = u"Search your practice"_s;
    auto* sheet = new OverlaySheet(context, search, options);
    QObject::connect(search, &PracticeSearch::closeRequested, sheet, &OverlaySheet::close);
    co_await showOverlaySheet(sheet);
}

} // namespace app
