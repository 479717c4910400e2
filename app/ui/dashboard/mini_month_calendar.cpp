/*
 * Shows one month as a grid of day buttons that are created once and relabelled whenever the
 * month, the marks or the day change. The constructor makes all 42 cells, and render() maps the
 * days of m_month onto them, hiding the cells that fall outside it. Every method that changes
 * m_month or m_marked ends in render(), so the title, dots and today's disc are refreshed
 * together. A click hands the date the cell holds at that moment to m_onSelectDay.
 */
#include "ui/dashboard/mini_month_calendar.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "ui/components/circle_action.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int cellWidth = 32;
constexpr int cellHeight = 34;

} // namespace

// One day of the grid: the number, a dot when marked, filled when today.
class MiniDayCell : public QAbstractButton {
public:
    explicit MiniDayCell(bool dark, QWidget* parent)
        : QAbstractButton(parent)
        , m_dark(dark) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The minimum width of 26 is exactly the diameter of the disc drawn in paintEvent, so a
        // squeezed column still fits it.
        setMinimumSize(cellWidth - 6, cellHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }

    // Cells are reused across months, so this must also undo the hiding render() did earlier. The
    // explicit update() matters when only the today or marked flag changes, because setting the
    // same text again does not repaint.
    void present(const QDate& day, bool today, bool marked) {
        m_day = day;
        m_today = today;
        m_marked = marked;
        setText(QString::number(day.day()));
        setAccessibleName(usLocale().toString(day, u"MMMM d, yyyy"_s));
        setVisible(true);
        update();
    }

    QDate day() const { return m_day; }
    bool isToday() const { return m_today; }
    bool isMarked() const { return m_marked; }
    QSize sizeHint() const override { return {cellWidth, cellHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(width() / 2.0 - 13, 2, 26, 26);
        const QColor ink = m_dark ? QColor(Qt::white) : QColor::fromRgba(PracticeColors::ink);
        // Today's fill takes precedence over the hover and focus disc, so the two are never
        // layered.
        if (m_today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(PracticeColors::navigationIndicator));
            painter.drawEllipse(disc);
        } else if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_dark ? QColor(255, 255, 255, 30) : QColor(36, 40, 32, 16));
            painter.drawEllipse(disc);
        }
        QFont font = practiceFont(12, m_today ? QFont::Bold : QFont::Normal);
        painter.setFont(font);
        // Today's number uses the dark ink in both themes because its disc has the same colour in
        // both.
        painter.setPen(m_today ? QColor::fromRgba(PracticeColors::ink) : ink);
        painter.drawText(disc, Qt::AlignCenter, text());
        if (m_marked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_dark ? QColor::fromRgba(PracticeColors::navigationIndicator)
                                    : QColor::fromRgba(PracticeColors::seed));
            // The disc ends at y 28, so the dot is centred at 31 and reaches 33, just inside the
            // cell height of 34.
            painter.drawEllipse(QPointF(width() / 2.0, disc.bottom() + 3), 2, 2);
        }
    }

private:
    QDate m_day;
    bool m_dark;
    bool m_today = false;
    bool m_marked = false;
};

MiniMonthCalendar::MiniMonthCalendar(QList<PracticeRecord> tasks,
                                     std::function<void(const QDate&)> onSelectDay, bool dark,
                                     std::optional<QDate> initialDate, std::function<QDate()> today,
                                     QWidget* parent)
    : QWidget(parent)
    , m_onSelectDay(std::move(onSelectDay))
    , m_today(std::move(today))
    , m_dark(dark) {
    setObjectName(u"mini-month-calendar"_s);
    // m_today is called even when initialDate is given, and again by render(), so the today
    // callback must not be empty.
    const QDate start = initialDate.value_or(m_today());
    // m_month is kept on the first of the month; paging relies on this.
    m_month = QDate(start.year(), start.month(), 1);
    m_marked = markedDays(tasks);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setObjectName(u"mini-month-title"_s);
    m_title->setFont(practiceFont(14, QFont::DemiBold));
    const QString ink = dark ? u"#FFFFFF"_s : u"#242820"_s;
    m_title->setStyleSheet(u"color: "_s + ink + u";"_s);
    titleRow->addWidget(m_title, 1);
    m_previous = new CircleAction(
        PracticeIcon::ChevronLeft, u"Previous month"_s, [this] { showPreviousMonth(); }, false, dark, 30,
        this);
    m_next = new CircleAction(
        PracticeIcon::ChevronRight, u"Next month"_s, [this] { showNextMonth(); }, false, dark, 30, this);
    titleRow->addWidget(m_previous);
    titleRow->addWidget(m_next);
    column->addLayout(titleRow);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    const QStringList weekdays{u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s, u"S"_s};
    const QString muted = dark ? u"rgba(255,255,255,0.6)"_s : u"#858B80"_s;
    for (int c = 0; c < 7; ++c) {
        auto* label = new QLabel(weekdays.at(c), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(practiceFont(11, QFont::DemiBold));
        label->setStyleSheet(u"color: "_s + muted + u";"_s);
        grid->addWidget(label, 0, c);
        grid->setColumnStretch(c, 1);
    }
    // Six rows are enough for any month: at most 6 blanks and 31 days make 37 cells.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new MiniDayCell(dark, this);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            if (m_onSelectDay)
                m_onSelectDay(cell->day());
        });
        m_cells[i] = cell;
        // Row 0 holds the weekday letters, so cell 8 lands in row 2, column 1.
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    column->addLayout(grid);
    // Needs the title label and all the cells to exist, so it comes last.
    render();
}

// Tasks that are not open or have no due date add nothing, and several tasks due on one day
// collapse into a single entry. The time of day is dropped.
QSet<QDate> MiniMonthCalendar::markedDays(const QList<PracticeRecord>& tasks) {
    QSet<QDate> days;
    for (const PracticeRecord& task : tasks) {
        if (!task.isOpen())
            continue;
        if (const auto due = task.dueDate())
            days.insert(due->date());
    }
    return days;
}

// Counts from the first of the month, whichever day is passed. Qt numbers Monday 1 to Sunday 7, so
// a month starting on a Wednesday has 2 blanks.
int MiniMonthCalendar::leadingBlanks(const QDate& month) {
    return (QDate(month.year(), month.month(), 1).dayOfWeek() - 1) % 7;
}

// Adding 6 before dividing rounds up to whole weeks. A 31-day month starting on a Sunday gives (6
// + 31 + 6) / 7 = 6 rows; a 28-day month starting on a Monday gives 34 / 7 = 4.
int MiniMonthCalendar::rowCount(const QDate& month) {
    return (leadingBlanks(month) + month.daysInMonth() + 6) / 7;
}

void MiniMonthCalendar::setTasks(const QList<PracticeRecord>& tasks) {
    m_marked = markedDays(tasks);
    render();
}

void MiniMonthCalendar::setMarkedDays(QSet<QDate> days) {
    m_marked = std::move(days);
    render();
}

void MiniMonthCalendar::showPreviousMonth() {
    // Starting from day 1, addMonths never has to shorten the day, and it carries the year over by
    // itself.
    m_month = m_month.addMonths(-1);
    render();
}

void MiniMonthCalendar::showNextMonth() {
    m_month = m_month.addMonths(1);
    render();
}

QString MiniMonthCalendar::title() const {
    return usLocale().toString(m_month, u"MMMM yyyy"_s);
}

QAbstractButton* MiniMonthCalendar::dayButton(const QDate& day) const {
    if (day.year() != m_month.year() || day.month() != m_month.month())
        return nullptr;
    // The inverse of the mapping in render(): with 2 blanks, the 10th is at index 11.
    return m_cells[leadingBlanks(m_month) + day.day() - 1];
}

void MiniMonthCalendar::render() {
    m_title->setText(title());
    const QDate today = m_today();
    const int blanks = leadingBlanks(m_month);
    const int days = m_month.daysInMonth();
    const int cells = rows() * 7;
    for (int i = 0; i < 42; ++i) {
        MiniDayCell* cell = m_cells[i];
        // With 2 blanks, index 0 gives -1, index 2 gives day 1, and values past the month's end
        // are blanks too.
        const int day = i + 1 - blanks;
        if (day < 1 || day > days) {
            // Blanks keep their place in the rows the month needs; further rows are gone.
            cell->setVisible(false);
            QSizePolicy policy = cell->sizePolicy();
            // Set afresh on every render because the row count varies. A 30-day month starting on
            // a Monday needs 35 cells, so 30 to 34 keep their space while 35 to 41 give theirs up.
            policy.setRetainSizeWhenHidden(i < cells);
            cell->setSizePolicy(policy);
            continue;
        }
        const QDate date(m_month.year(), m_month.month(), day);
        cell->present(date, date == today, m_marked.contains(date));
    }
}

} // namespace app
