/*
 * Draws a month of deadlines beside an agenda for the selected day, and swaps the month for a
 * small calendar when the page is narrow. The page's state is a selected moment and the first day
 * of the month shown; each navigation step changes one or both and calls render(), which also runs
 * when the controller signals a change. render() first gathers the due records by day, then hands
 * each cell, the agenda and the small calendar its share. Widgets are made once and refilled,
 * except the small calendar, which is replaced when needed. arrange() moves the cards only when
 * the width crosses a threshold.
 */
#include "ui/workspace/calendar/calendar_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "state/practice_index.h"
#include "ui/components/card_kit.h"
#include "ui/components/circle_action.h"
#include "ui/components/elided_label.h"
#include "ui/components/flow_row.h"
#include "ui/components/inline_notice.h"
#include "ui/components/page_column.h"
#include "ui/components/page_heading.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/components/status_badge.h"
#include "ui/components/surface_card.h"
#include "ui/components/tap_surface.h"
#include "ui/dashboard/dashboard_figures.h"
#include "ui/dashboard/mini_month_calendar.h"
#include "ui/workspace/records/task_context_menu.h"
#include "ui/workspace/records/task_rows.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QColor hairline(0xF0, 0xF2, 0xEB);
const QColor blankGround(0xFA, 0xFB, 0xF8);
const QColor selectedGround(0xF0, 0xF4, 0xE7);

// Cosmetic, so the line keeps its width whatever the painter's transformation.
QPen hairlinePen() {
    QPen pen(hairline, 0.5);
    pen.setCosmetic(true);
    return pen;
}

// A dot in a colour.
class KindDot : public QWidget {
public:
    KindDot(int size, QWidget* parent)
        : QWidget(parent) {
        // Layouts cannot stretch it, so the ellipse filling the rect stays a circle.
        setFixedSize(size, size);
    }
    void setColour(const QColor& colour) {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

// The day number in a 24-wide circle, filled when today.
class DayNumber : public QWidget {
public:
    explicit DayNumber(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(24, 24);
        // Clicks on the number fall through to the cell below, which is the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void present(int day, bool today, bool bold) {
        m_text = QString::number(day);
        m_today = today;
        m_bold = bold;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle is painted first so that the number lies on top of it.
        if (m_today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(PracticeColors::navigationIndicator));
            painter.drawEllipse(QRectF(rect()));
        }
        painter.setFont(practiceFont(12, m_bold ? QFont::Bold : QFont::Normal));
        painter.setPen(QColor::fromRgba(PracticeColors::ink));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_today = false;
    bool m_bold = false;
};

// A cell's entry: a 3-wide dot, a gap of 4 and the title on one line with an ellipsis. Painted in
// one widget, as a month move replaces many of them.
class CellEntry : public QWidget {
public:
    // Ignored as horizontal policy means a long title never widens the cell; the title is cut to
    // the given width when painted.
    CellEntry() {
        setFont(practiceFont(11));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void present(const QColor& dot, const QString& title, bool muted) {
        const QColor ink = muted ? QColor(0x85, 0x8B, 0x80) : QColor(0x24, 0x28, 0x20);
        // Saves a relayout and repaint when nothing changed. The first call always gets past it,
        // because m_ink starts as an invalid colour and matches neither ink.
        if (dot == m_dot && title == m_title && ink == m_ink)
            return;
        m_dot = dot;
        m_title = title;
        m_ink = ink;
        setAccessibleName(title);
        // The size hint depends on the title, so the layout has to ask again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return {textLeft + fontMetrics().horizontalAdvance(m_title), fontMetrics().lineSpacing()};
    }
    QSize minimumSizeHint() const override { return {textLeft, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Keeps the antialiasing and the brush set for the dot away from the text drawn after it.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        painter.drawEllipse(QRectF(0, (height() - dotSize) / 2, dotSize, dotSize));
        painter.restore();
        painter.setPen(m_ink);
        // Text starts at 7, past the dot and the gap; in a widget 60 wide, 53 are left before the
        // ellipsis sets in.
        const QRect area(textLeft, 0, width() - textLeft, height());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_title, Qt::ElideRight, area.width()));
    }

private:
    static constexpr int dotSize = 3;
    static constexpr int textLeft = dotSize + 4;
    QColor m_dot;
    QString m_title;
    QColor m_ink;
};

// An agenda entry: the kind's bar, title, client or kind, status badge.
class AgendaEntry : public TapSurface {
public:
    // Builds the empty frame only. The parts are public because the agenda's fill function in
    // CalendarPage sets them for each record, and may do so again for another one.
    AgendaEntry() {
        setRadius(14);
        setOutlined(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        bar = new QWidget(this);
        bar->setFixedSize(3, 36);
        row->addWidget(bar, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        title = new ElidedLabel(QString(), this);
        title->setFont(practiceFont(13, QFont::DemiBold));
        sub = new ElidedLabel(QString(), this);
        sub->setFont(practiceFont(12));
        sub->setStyleSheet(u"color: #858B80;"_s);
        badge = new StatusBadge(QString(), this);
        texts->addWidget(title);
        texts->addWidget(sub);
        texts->addWidget(badge, 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
    }
    QWidget* bar;
    ElidedLabel* title;
    ElidedLabel* sub;
    StatusBadge* badge;
};

} // namespace

// ---- Legend --------------------------------------------------------------------------------------

Legend::Legend(const QColor& color, const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Uses the same dot widget with a fixed colour; callers pass CalendarPage::kindColor() so that
    // the legend agrees with the cells.
    auto* dot = new KindDot(5, this);
    dot->setColour(color);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(textLabel(text, 11, QFont::Normal, u"#858B80"_s, this));
}

// ---- Cells and grid ------------------------------------------------------------------------------

CalendarCell::CalendarCell(PracticeController* controller, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab, while a mouse click does not leave the focus highlight behind on the cell.
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(3);
    m_number = new DayNumber(this);
    column->addWidget(m_number, 0, Qt::AlignLeft);
    // One function makes a row's widget, the other fills it. The cast in the second is valid only
    // because the first makes nothing but CellEntry, so change the two together.
    m_entries = new TaskRows(
        controller, u"calendar-cell-menu-"_s, [](const PracticeRecord&) -> QWidget* { return new CellEntry; },
        [](QWidget* widget, const PracticeRecord& record) {
            static_cast<CellEntry*>(widget)->present(CalendarPage::kindColor(record.kind()), record.title(),
                                                     record.isComplete());
        },
        this);
    m_entries->setKeyedByKind(true);
    m_entries->setSpacing(2);
    column->addWidget(m_entries);
    m_more = textLabel(QString(), 10, QFont::Normal, u"#858B80"_s, this);
    column->addWidget(m_more);
    // Takes up the spare height, keeping number and entries at the top of the cell.
    column->addStretch(1);
}

// Refills the cell for any day, as cells are reused from month to month. With 5 events two are
// listed and the label reads "+3 more"; with two or fewer the label is hidden.
void CalendarCell::present(const QDate& day, bool today, bool selected, const QList<PracticeRecord>& events) {
    m_day = day;
    m_today = today;
    m_selected = selected;
    // Today and the selected day are both bold, but only today gets the filled circle.
    static_cast<DayNumber*>(m_number)->present(day.day(), today, today || selected);
    m_entries->setTasks(events.mid(0, 2));
    m_more->setText(events.size() > 2 ? QString(u"+"_s + QString::number(events.size() - 2) + u" more"_s)
                                      : QString());
    m_more->setVisible(events.size() > 2);
    // Speaks the full count, including the events the cell has no room to list.
    QString name = usLocale().toString(day, u"MMMM d, yyyy"_s);
    if (!events.isEmpty())
        name += u", "_s + QString::number(events.size()) +
                (events.size() == 1 ? u" deadline"_s : u" deadlines"_s);
    setAccessibleName(name);
    update();
}

// Titles of the rows shown, so at most two, not of every event on the day.
QStringList CalendarCell::entries() const {
    QStringList titles;
    for (TaskContextMenu* row : m_entries->rows())
        titles << row->record().title();
    return titles;
}

QString CalendarCell::moreText() const {
    // isHidden() looks at the label's own flag, so the answer is right even while the page itself
    // is not on screen.
    return m_more->isHidden() ? QString() : m_more->text();
}

void CalendarCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selection wins over hover and focus, which share one faint tint.
    if (m_selected)
        painter.fillRect(rect(), selectedGround);
    else if (underMouse() || hasFocus())
        painter.fillRect(rect(), QColor(36, 40, 32, 8));
    painter.setPen(hairlinePen());
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width so that the whole line falls inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

MonthGrid::MonthGrid(PracticeController* controller, std::function<void(const QDate&)> onSelect,
                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"calendar-month-grid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height follows from the width and the number of weeks, and the layout must ask
    // heightForWidth() for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Six weeks of seven days hold any month: at most 6 blanks and 31 days make 37. All cells are
    // made once, and place() hides those a month does not use.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new CalendarCell(controller, this);
        // The day is asked for at the click, not captured here, since the same cell stands for
        // another day after a month move.
        connect(cell, &QAbstractButton::clicked, this, [onSelect, cell] {
            if (onSelect)
                onSelect(cell->day());
        });
        m_cells[i] = cell;
    }
}

// The month is set before placing, as the blanks come from it. The geometry is announced anew
// because months differ in their number of weeks.
void MonthGrid::setMonth(const QDate& month) {
    m_month = month;
    place();
    updateGeometry();
    update();
}

int MonthGrid::leadingBlanks() const {
    // Shared with the small calendar, so both put day 1 in the same column.
    return MiniMonthCalendar::leadingBlanks(m_month);
}

int MonthGrid::rows() const {
    return MiniMonthCalendar::rowCount(m_month);
}

qreal MonthGrid::rowHeight() const {
    return CalendarPage::rowHeight(width());
}

// Works from the width asked about, not the present one. At 700 wide a row is 105 high, so five
// weeks need 525; fractions round up so that the last row is not cut.
int MonthGrid::heightForWidth(int width) const {
    return qCeil(rows() * CalendarPage::rowHeight(width));
}

QSize MonthGrid::sizeHint() const {
    return {700, heightForWidth(700)};
}

void MonthGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the cells, so they are placed by hand on every resize.
    place();
}

// Day 1 sits at the index equal to the blanks: with 3 blanks, index 3 gives 3 + 1 - 3 = day 1.
// Cells before it or past the month's end are hidden, and paintEvent() fills their places.
void MonthGrid::place() {
    const int blanks = leadingBlanks();
    const int days = m_month.daysInMonth();
    const qreal w = width() / 7.0;
    const qreal h = rowHeight();
    for (int i = 0; i < 42; ++i) {
        const int day = i + 1 - blanks;
        CalendarCell* cell = m_cells[i];
        if (day < 1 || day > days) {
            cell->hide();
            continue;
        }
        const int c = i % 7;
        const int r = i / 7;
        // Each edge is rounded from the exact position and a cell ends one pixel before the next
        // begins, so no gaps or overlaps build up. At 703 wide the first three cells start at 0,
        // 100 and 201.
        cell->setGeometry(QRect(QPoint(qRound(c * w), qRound(r * h)),
                                QPoint(qRound((c + 1) * w) - 1, qRound((r + 1) * h) - 1)));
        cell->show();
    }
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int blanks = leadingBlanks();
    const int days = m_month.daysInMonth();
    const qreal w = width() / 7.0;
    const qreal h = rowHeight();
    painter.setPen(hairlinePen());
    // Covers only the weeks in use. With 3 blanks, 30 days and five rows, the indexes 0 to 2 and
    // 33 to 34 are painted as blanks.
    for (int i = 0; i < rows() * 7; ++i) {
        const int day = i + 1 - blanks;
        // Real days paint themselves as child widgets.
        if (day >= 1 && day <= days)
            continue;
        const QRectF cell(qRound((i % 7) * w), qRound((i / 7) * h), w, h);
        painter.fillRect(cell, blankGround);
        painter.drawRect(cell.adjusted(0.25, 0.25, -0.25, -0.25));
    }
}

// ---- Page ----------------------------------------------------------------------------------------

qreal CalendarPage::rowHeight(qreal gridWidth) {
    // Slightly taller than wide, within limits: 700 wide gives 105, anything up to 600 gives 90,
    // and from about 907 on the height stays at 136.
    return std::clamp(gridWidth / 7.0 * 1.05, 90.0, 136.0);
}

// The one source of kind colours for cell dots, agenda bars and legend. Clients get the neutral
// grey, as the calendar gathers no entries of that kind.
QColor CalendarPage::kindColor(RecordKind kind) {
    switch (kind) {
    case RecordKind::task:
        return QColor(0x52, 0x65, 0x34);
    case RecordKind::work:
        return QColor(0x9A, 0x89, 0xB3);
    case RecordKind::invoice:
        return QColor(0xC3, 0x93, 0x6D);
    case RecordKind::client:
        break;
    }
    return QColor(0x85, 0x8B, 0x80);
}

CalendarPage::CalendarPage(PracticeController* controller, std::function<void(const PracticeRecord&)> onOpen,
                           std::function<void(const QDateTime&)> onCreateTask,
                           std::optional<QDateTime> initialDate, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpen(std::move(onOpen))
    , m_onCreateTask(std::move(onCreateTask))
    , m_initialDate(std::move(initialDate))
    , m_scroll(new QScrollArea(this)) {
    setObjectName(u"calendar-page"_s);
    // The start is the date passed in, else the controller's clock, else the system time when
    // there is no controller.
    m_state.selected = m_initialDate.value_or(controller ? controller->services().clock.now()
                                                         : QDateTime::currentDateTime());
    const QDate start = m_state.selected.date();
    // The month is kept as its first day throughout; gatherEvents() takes that as the start of its
    // range.
    m_state.month = QDate(start.year(), start.month(), 1);

    QVBoxLayout* column = pageColumn(this, m_scroll);
    QWidget* page = column->parentWidget();

    auto* newTask = new QPushButton(u"New task"_s);
    newTask->setObjectName(u"calendar-new-task"_s);
    newTask->setIcon(practiceIcon(PracticeIcon::Add, Qt::white, 18));
    newTask->setCursor(Qt::PointingHandCursor);
    // Reads the selection at the click, so the new task is offered for the day selected then. It
    // carries a time of day as well: that of the press after Today, the day's start after picking
    // a day.
    connect(newTask, &QPushButton::clicked, this, [this] {
        if (m_onCreateTask)
            m_onCreateTask(m_state.selected);
    });
    column->addWidget(new PageHeading(u"Room for what’s next."_s,
                                      u"Your deadlines, with a little perspective."_s, newTask, page));
    auto* refresh = new QPushButton(u"Refresh"_s);
    refresh->setProperty("variant", u"text"_s);
    refresh->setCursor(Qt::PointingHandCursor);
    // Started without waiting; the page redraws when the controller signals a change.
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (m_controller)
            runDetached(m_controller->refresh());
    });
    // Made once; render() shows it only while the controller reports errors.
    m_notice = new InlineNotice(u"Some deadlines may be missing. Refresh your practice to try again."_s, true,
                                refresh, page);
    m_notice->setObjectName(u"calendar-load-error"_s);
    column->addWidget(m_notice);

    m_content = new QWidget(page);
    // Left empty here, since arrange() decides which cards go where.
    m_contentGrid = new QGridLayout(m_content);
    m_contentGrid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_content);
    column->addStretch(1);

    // Month card.
    auto* monthBody = new QWidget;
    auto* monthColumn = new QVBoxLayout(monthBody);
    monthColumn->setContentsMargins(0, 0, 0, 0);
    monthColumn->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_monthTitle = textLabel(QString(), 20, QFont::DemiBold, u"#242820"_s, monthBody);
    m_monthTitle->setObjectName(u"calendar-month-title"_s);
    titleRow->addWidget(m_monthTitle, 1);
    auto* today = new QPushButton(u"Today"_s, monthBody);
    today->setObjectName(u"calendar-today"_s);
    today->setProperty("variant", u"text"_s);
    today->setCursor(Qt::PointingHandCursor);
    connect(today, &QPushButton::clicked, this, &CalendarPage::showToday);
    titleRow->addWidget(today);
    titleRow->addWidget(new CircleAction(
        PracticeIcon::ChevronLeft, u"Previous month"_s, [this] { showPreviousMonth(); }, false, false, 35,
        monthBody));
    titleRow->addWidget(new CircleAction(
        PracticeIcon::ChevronRight, u"Next month"_s, [this] { showNextMonth(); }, false, false, 35,
        monthBody));
    monthColumn->addLayout(titleRow);
    auto* weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    // Monday comes first, and this has to agree with leadingBlanks(), which decides the column of
    // day 1.
    for (const QString& day : {u"MON"_s, u"TUE"_s, u"WED"_s, u"THU"_s, u"FRI"_s, u"SAT"_s, u"SUN"_s}) {
        auto* name = textLabel(day, 10, QFont::DemiBold, u"#858B80"_s, monthBody);
        QFont font = name->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        name->setFont(font);
        name->setAlignment(Qt::AlignCenter);
        // Equal stretch and no spacing give each name a seventh of the width, in line with the
        // grid's columns.
        weekdays->addWidget(name, 1);
    }
    monthColumn->addLayout(weekdays);
    m_grid = new MonthGrid(
        controller, [this](const QDate& day) { select(day); }, monthBody);
    monthColumn->addWidget(m_grid);
    // Only the three kinds gatherEvents() collects are explained.
    auto* legend = new FlowRow(17, monthBody);
    legend->addWidget(new Legend(kindColor(RecordKind::task), u"Task"_s));
    legend->addWidget(new Legend(kindColor(RecordKind::work), u"Work"_s));
    legend->addWidget(new Legend(kindColor(RecordKind::invoice), u"Invoice"_s));
    monthColumn->addWidget(legend);
    // The cards are children of m_content from the start, so they stay owned while arrange() takes
    // them out of the grid and puts them back.
    m_monthCard = new SurfaceCard(monthBody, m_content);
    m_monthCard->setObjectName(u"calendar-month-card"_s);

    // Agenda card.
    auto* agendaBody = new QWidget;
    auto* agenda = new QVBoxLayout(agendaBody);
    agenda->setContentsMargins(0, 0, 0, 0);
    agenda->setSpacing(6);
    m_weekday = textLabel(QString(), 11, QFont::DemiBold, u"#858B80"_s, agendaBody);
    QFont spaced = m_weekday->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    m_weekday->setFont(spaced);
    m_weekday->setObjectName(u"agenda-weekday"_s);
    agenda->addWidget(m_weekday);
    m_day = textLabel(QString(), 26, QFont::Bold, u"#242820"_s, agendaBody);
    m_day->setObjectName(u"agenda-day"_s);
    agenda->addWidget(m_day);
    m_count = textLabel(QString(), 13, QFont::Normal, u"#858B80"_s, agendaBody);
    m_count->setObjectName(u"agenda-count"_s);
    agenda->addWidget(m_count);
    agenda->addSpacing(8);
    // A fixed text that render() swaps with the rows, depending on whether the day has entries.
    m_empty = textLabel(u"A little breathing room.\nNo deadlines on this day."_s, 13, QFont::Normal,
                        u"#858B80"_s, agendaBody);
    m_empty->setObjectName(u"agenda-empty"_s);
    agenda->addWidget(m_empty);
    // Works like the rows in a cell, with AgendaEntry as the widget: the cast relies on the
    // function above it, and the fill must set every part, as a row may be filled again.
    m_agendaRows = new TaskRows(
        controller, u"calendar-agenda-menu-"_s,
        [](const PracticeRecord&) -> QWidget* { return new AgendaEntry; },
        [](QWidget* widget, const PracticeRecord& record) {
            auto* entry = static_cast<AgendaEntry*>(widget);
            entry->setAccessibleName(record.title());
            // Skips an equal style sheet, since setting one makes Qt restyle the widget and rows
            // are refilled on each render.
            setStyleSheetIfChanged(entry->bar, u"background: "_s + kindColor(record.kind()).name() +
                                                   u"; border-radius: 1px;"_s);
            entry->title->setText(record.title());
            const QString client = record.clientName();
            // A record without a client name shows the name of its kind, so the second line is not
            // blank.
            entry->sub->setText(client.isEmpty() ? pluralLabel(record.kind()) : client);
            entry->badge->setStatus(record.statusLabel());
        },
        agendaBody);
    m_agendaRows->setKeyedByKind(true);
    m_agendaRows->setOnOpen([this](const PracticeRecord& record) {
        if (m_onOpen)
            m_onOpen(record);
    });
    m_agendaRows->setSpacing(12);
    agenda->addWidget(m_agendaRows);
    agenda->addSpacing(10);
    auto* progress = outlinedButton(u"Make a little progress"_s, PracticeIcon::Add, agendaBody);
    progress->setObjectName(u"agenda-new-task"_s);
    // Does the same as the New task button at the top, for the selected day.
    connect(progress, &QPushButton::clicked, this, [this] {
        if (m_onCreateTask)
            m_onCreateTask(m_state.selected);
    });
    agenda->addWidget(progress);
    m_agendaCard = new SurfaceCard(agendaBody, m_content);
    m_agendaCard->setObjectName(u"calendar-agenda"_s);

    auto* miniHolder = new QWidget;
    // An empty layout that rebuildMini() later reaches through the card's child(), so the holder
    // must keep one.
    new QVBoxLayout(miniHolder);
    miniHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_miniCard = new SurfaceCard(miniHolder, m_content);
    m_miniCard->setObjectName(u"calendar-mini-card"_s);

    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &CalendarPage::render);
    // Layout before content: render() looks at m_layout to decide whether the small calendar needs
    // filling.
    arrange();
    render();
}

void CalendarPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Runs on every resize but does its work only when the width enters another of the three ranges,
// or the first time.
void CalendarPage::arrange() {
    const int w = width();
    const Layout layout = w >= sideBySideFrom  ? Layout::sideBySide
                          : w >= monthCardFrom ? Layout::stacked
                                               : Layout::narrow;
    if (m_arranged && layout == m_layout)
        return;
    // Noted before m_layout is overwritten, to tell below whether the narrow layout is newly
    // entered.
    const bool wasNarrow = m_arranged && m_layout == Layout::narrow;
    m_arranged = true;
    m_layout = layout;
    // Takes the cards out of the grid without deleting or reparenting them, so each can be added
    // again at another place.
    for (QWidget* card : {static_cast<QWidget*>(m_monthCard), static_cast<QWidget*>(m_agendaCard),
                          static_cast<QWidget*>(m_miniCard)})
        m_contentGrid->removeWidget(card);
    m_contentGrid->setColumnStretch(0, 1);
    m_contentGrid->setColumnStretch(1, 0);
    // Undoes the fixed width of 300 set for the side by side layout; without it the agenda would
    // stay that narrow when stacked.
    m_agendaCard->setMinimumWidth(0);
    m_agendaCard->setMaximumWidth(QWIDGETSIZE_MAX);
    switch (layout) {
    case Layout::sideBySide:
        m_contentGrid->setHorizontalSpacing(22);
        // Aligned to the top so that the shorter card is not stretched to the height of the other.
        m_contentGrid->addWidget(m_monthCard, 0, 0, Qt::AlignTop);
        m_contentGrid->addWidget(m_agendaCard, 0, 1, Qt::AlignTop);
        m_agendaCard->setFixedWidth(300);
        break;
    case Layout::stacked:
        m_contentGrid->setVerticalSpacing(22);
        m_contentGrid->addWidget(m_monthCard, 0, 0);
        m_contentGrid->addWidget(m_agendaCard, 1, 0);
        break;
    case Layout::narrow:
        m_contentGrid->setVerticalSpacing(20);
        m_contentGrid->addWidget(m_miniCard, 0, 0);
        m_contentGrid->addWidget(m_agendaCard, 1, 0);
        break;
    }
    // A card left out of the grid is still a child of m_content and would float over the others if
    // not hidden.
    m_monthCard->setVisible(layout != Layout::narrow);
    m_miniCard->setVisible(layout == Layout::narrow);
    // The mini calendar is created each time the narrow layout comes in.
    if (layout == Layout::narrow && !wasNarrow && m_controller)
        rebuildMini();
}

// Needs a controller, as the marked days are read through it; both callers make sure there is one.
// The month is noted so that render() can tell when the calendar shows another one.
void CalendarPage::rebuildMini() {
    m_miniKey = m_state.selected.date().month();
    // The old calendar may be the one whose day was just tapped: it goes once its click is done.
    if (m_mini) {
        m_mini->hide();
        // Taken out of the holder's layout at once, while the object lives on until control
        // returns to the event loop.
        m_mini->setParent(nullptr);
        m_mini->deleteLater();
    }
    // An old calendar has no parent while it waits for deletion and may outlive the page, so its
    // functions check this pointer instead of holding a plain this.
    QPointer<CalendarPage> self(this);
    m_mini = new MiniMonthCalendar(
        {},
        [self](const QDate& day) {
            if (self)
                self->select(day);
        },
        false, m_state.selected.date(),
        [self] {
            // Asked of the clock at each call rather than stored, so the answer moves on at
            // midnight; without a page or controller it is an invalid date.
            return self && self->m_controller ? self->m_controller->services().clock.today() : QDate();
        });
    m_mini->setObjectName(u"calendar-mini"_s);
    m_mini->setMarkedDays(dashboard::openDueDays(*m_controller));
    m_miniCard->child()->layout()->addWidget(m_mini);
}

void CalendarPage::showToday() {
    if (!m_controller)
        return;
    // Keeps the present time of day, unlike select(), which goes to the start of the day.
    m_state.selected = m_controller->services().clock.now();
    const QDate today = m_state.selected.date();
    m_state.month = QDate(today.year(), today.month(), 1);
    render();
}

void CalendarPage::showPreviousMonth() {
    // Only the month moves. The selected day and its agenda stay, even when that day is no longer
    // in the grid.
    m_state.month = m_state.month.addMonths(-1);
    render();
}

void CalendarPage::showNextMonth() {
    m_state.month = m_state.month.addMonths(1);
    render();
}

// startOfDay() gives the first moment that exists on the day, also where a clock change skips
// midnight. The month shown stays as it is.
void CalendarPage::select(const QDate& day) {
    m_state.selected = day.startOfDay();
    render();
}

QString CalendarPage::monthTitle() const {
    return m_monthTitle->text();
}

// Null for a day outside the month shown. Inside it, 3 blanks put day 1 in cell 3, the same
// reckoning as in render().
CalendarCell* CalendarPage::cell(const QDate& day) const {
    if (day.year() != m_state.month.year() || day.month() != m_state.month.month())
        return nullptr;
    return m_grid->cell(m_grid->leadingBlanks() + day.day() - 1);
}

// Only days of the month shown and the selected day were gathered; any other gives an empty list,
// which does not mean that nothing is due then.
QList<PracticeRecord> CalendarPage::events(const QDate& day) const {
    return m_events.value(day);
}

// Rebuilds the day lists from scratch, so call it after any change of month, selection or records
// and before reading m_events.
void CalendarPage::gatherEvents() {
    m_events.clear();
    if (!m_controller)
        return;
    PracticeIndex& index = PracticeIndex::of(*m_controller);
    const QDate selected = m_state.selected.date();
    // By day number: a pass over every record cannot afford a calendar reckoning for each.
    const qint64 first = m_state.month.toJulianDay();
    // The last day is included: a month of 30 days runs from first to first + 29.
    const qint64 last = first + m_state.month.daysInMonth() - 1;
    const auto wanted = [&](const QDate& day) {
        const qint64 number = day.toJulianDay();
        // The selected day may lie outside the month after a month move, and the agenda still
        // needs its entries.
        return (number >= first && number <= last) || day == selected;
    };
    // Not complete first, then work, task, invoice; the controller's order within each.
    QHash<QDate, QList<PracticeRecord>> done;
    // The order of the kinds here is the order within a day, and decides which two entries a cell
    // has room for.
    for (RecordKind kind : {RecordKind::work, RecordKind::task, RecordKind::invoice}) {
        for (const PracticeIndex::Entry& entry : index.entries(kind)) {
            // Records without a due day never appear on the calendar.
            if (!entry.dueDay || !wanted(*entry.dueDay))
                continue;
            (entry.complete ? done : m_events)[*entry.dueDay].append(entry.record);
        }
    }
    // Appended only after all kinds are through, so an open invoice still comes before a completed
    // piece of work on the same day.
    for (auto it = done.constBegin(); it != done.constEnd(); ++it)
        m_events[it.key()].append(it.value());
}

QString CalendarPage::agendaWeekday() const {
    return m_weekday->text();
}

QString CalendarPage::agendaDay() const {
    return m_day->text();
}

QString CalendarPage::agendaCount() const {
    return m_count->text();
}

bool CalendarPage::agendaEmpty() const {
    // Asks for the label's own flag, so it answers correctly before the page is first shown.
    return !m_empty->isHidden();
}

// The single way from state to screen. Without a controller it does nothing, and the widgets keep
// what they had.
void CalendarPage::render() {
    if (!m_controller)
        return;
    gatherEvents();
    // Read once, so all cells of one pass agree on which day is today.
    const QDate today = m_controller->services().clock.today();
    const QDate selected = m_state.selected.date();
    m_notice->setVisible(!m_controller->errors().empty());

    m_monthTitle->setText(usLocale().toString(m_state.month, u"MMMM yyyy"_s));
    // Comes before the cells are filled, since leadingBlanks() below reckons from the grid's
    // month.
    m_grid->setMonth(m_state.month);
    for (int day = 1; day <= m_state.month.daysInMonth(); ++day) {
        const QDate date(m_state.month.year(), m_state.month.month(), day);
        // Fills only the cells of real days; the hidden ones keep old contents until a month uses
        // them.
        m_grid->cell(m_grid->leadingBlanks() + day - 1)
            ->present(date, date == today, date == selected, m_events.value(date));
    }

    const QList<PracticeRecord> agenda = m_events.value(selected);
    m_weekday->setText(usLocale().toString(selected, u"dddd"_s).toUpper());
    m_day->setText(usLocale().toString(selected, u"MMMM d"_s));
    // Singular for exactly one, so an empty day reads "0 deadlines on your radar".
    const QString word = agenda.size() == 1 ? u" deadline"_s : u" deadlines"_s;
    m_count->setText(QString::number(agenda.size()) + word + u" on your radar"_s);
    m_empty->setVisible(agenda.isEmpty());
    // Set for an empty day too, which clears the rows of the day selected before.
    m_agendaRows->setTasks(agenda);
    m_agendaRows->setVisible(!agenda.isEmpty());

    // The small calendar is tended only while on show; arrange() makes a new one when the narrow
    // layout returns, so nothing stale comes back.
    if (m_layout == Layout::narrow) {
        // Another selected month needs a new calendar, built around that day. Otherwise only the
        // marks are renewed, and the widget stays.
        if (!m_mini || m_miniKey != selected.month())
            rebuildMini();
        else
            m_mini->setMarkedDays(dashboard::openDueDays(*m_controller));
    }
}

} // namespace app
