/*
 * Builds the dark dashboard panel once, then refreshes its text, ring, task rows and calendar
 * marks in place. The constructor creates the widgets from top to bottom and ends with a call to
 * render(), which can be called again whenever the data changes. Each render takes one clock
 * reading into m_now, derives the figures from the controller and that date, and pushes them into
 * the existing widgets. The row binder and the calendar button read the same m_now, so what they
 * show or open matches the last render. Clicks leave through the callbacks given to the
 * constructor.
 */
#include "ui/dashboard/focus_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/card_kit.h"
#include "ui/components/circle_action.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/elided_label.h"
#include "ui/components/gradient_mesh.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/tap_surface.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/mini_month_calendar.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

const QString white = u"#FFFFFF"_s;
// Secondary text colour for the labels made with textLabel; FocusRow repeats the same value in its
// own style sheet.
const QString soft = u"rgba(255,255,255,0.62)"_s;

// An icon in a thin outlined circle; decoration only.
class IconDisc : public QWidget {
public:
    // The icon gets half the disc's size by integer division, so the 34 pixel disc in the header
    // asks for a 17 pixel icon.
    IconDisc(PracticeIcon icon, int size, QWidget* parent)
        : QWidget(parent)
        , m_pixmap(practicePixmap(icon, Qt::white, size / 2)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
        // Half a pixel of inset keeps the 1 pixel outline, which is centred on its path, inside
        // the widget instead of clipped at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The size in logical units, since width() and height() are logical too; raw pixmap pixels
        // would put the icon off centre on a high-density screen.
        const QSizeF size = m_pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// A focus row: dot, title over client (or due), start time or due at the end.
class FocusRow : public TapSurface {
public:
    FocusRow()
        : TapSurface(nullptr) {
        setRadius(14);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 8, 4, 8);
        row->setSpacing(10);
        dot = new QWidget(this);
        dot->setFixedSize(8, 8);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        title = new ElidedLabel(QString(), this);
        title->setFont(practiceFont(13, QFont::DemiBold));
        title->setStyleSheet(u"color: #FFFFFF;"_s);
        sub = new ElidedLabel(QString(), this);
        sub->setFont(practiceFont(11));
        sub->setStyleSheet(u"color: rgba(255,255,255,0.62);"_s);
        texts->addWidget(title);
        texts->addWidget(sub);
        // The text column takes all spare width, so the end label keeps its natural size while
        // long titles and client names give way.
        row->addLayout(texts, 1);
        end = new QLabel(this);
        end->setFont(practiceFont(11, QFont::DemiBold));
        end->setStyleSheet(u"color: rgba(255,255,255,0.75);"_s);
        row->addWidget(end, 0, Qt::AlignVCenter);
    }

    // Public because the panel fills them from outside: the binder passed to TaskRows sets the
    // three texts, and render() colours the dot.
    QWidget* dot;
    ElidedLabel* title;
    ElidedLabel* sub;
    QLabel* end;
};

} // namespace

// The share of today's tasks no longer open, around a done-all icon.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget* parent)
        : QWidget(parent)
        , m_icon(practicePixmap(PracticeIcon::DoneAll, Qt::white, 20)) {
        setFixedSize(52, 52);
    }
    // Values outside 0 to 1 are clamped, so the arc can't go below empty or past one full turn,
    // and value() returns the clamped number.
    void setValue(double value) {
        m_value = std::clamp(value, 0.0, 1.0);
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 5 pixel pen reaches 2.5 pixels to either side of the path, so an inset of 3 keeps
        // the whole stroke within the 52 pixel square.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(QColor(255, 255, 255, 45), 5));
        painter.drawEllipse(ring);
        // At zero only the faint track is drawn; the round cap would otherwise be able to leave a
        // dot at the top.
        if (m_value > 0) {
            painter.setPen(
                QPen(QColor::fromRgba(PracticeColors::navigationIndicator), 5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at 90 * 16 puts the arc at the top, and the negative span runs it
            // clockwise: 0.25 gives -1440, a quarter turn ending at three o'clock.
            painter.drawArc(ring, 90 * 16, -qRound(m_value * 360 * 16));
        }
        const QSizeF size = m_icon.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_icon);
    }

private:
    QPixmap m_icon;
    double m_value = 0;
};

// The controller may be null: the clock and the task list then fall back to the system time and an
// empty list, and render() returns without filling in the figures. onOpenCalendar is kept as a
// member because both the month calendar and the round button use it, while the other two
// callbacks move into the one widget that needs them.
FocusPanel::FocusPanel(PracticeController* controller,
                       std::function<void(const PracticeRecord&)> onOpenRecord,
                       std::function<void(const QDateTime&)> onOpenCalendar, std::function<void()> onNewTask,
                       QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onOpenCalendar(std::move(onOpenCalendar)) {
    setObjectName(u"focus-panel"_s);
    // Set before the rows exist because their binder reads m_now; render() replaces it when there
    // is a controller.
    m_now = controller ? controller->services().clock.now() : QDateTime::currentDateTime();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto* mesh = new GradientMesh(body, 32, this);
    outer->addWidget(mesh);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconDisc(PracticeIcon::Sun, 34, body));
    m_date = textLabel(QString(), 13, QFont::DemiBold, white, body);
    m_date->setObjectName(u"focus-date"_s);
    header->addWidget(m_date, 1);
    auto* dots = new DecorationIcon(practicePixmap(PracticeIcon::MoreHorizontal, Qt::white, 20), body);
    dots->setFixedSize(20, 20);
    header->addWidget(dots);
    column->addLayout(header);
    column->addSpacing(6);
    column->addWidget(textLabel(u"YOUR DAY, IN FOCUS"_s, 11, QFont::DemiBold, soft, body));
    column->addWidget(textLabel(u"One thing\nat a time."_s, 28, QFont::Bold, white, body));

    auto* counterRow = new QHBoxLayout;
    counterRow->setSpacing(10);
    m_counter = textLabel(QString(), 44, QFont::Bold, white, body);
    m_counter->setObjectName(u"focus-counter"_s);
    counterRow->addWidget(m_counter);
    counterRow->addWidget(textLabel(u"tasks due\ntoday"_s, 12, QFont::Normal, soft, body), 1);
    m_ring = new ProgressRing(body);
    m_ring->setObjectName(u"focus-ring"_s);
    counterRow->addWidget(m_ring);
    column->addLayout(counterRow);
    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: rgba(255,255,255,0.16);"_s);
    column->addWidget(divider);

    auto* upNext = new QHBoxLayout;
    upNext->addWidget(textLabel(u"Up next"_s, 13, QFont::DemiBold, white, body), 1);
    m_upNext = textLabel(QString(), 11, QFont::DemiBold, soft, body);
    m_upNext->setObjectName(u"focus-up-next"_s);
    upNext->addWidget(m_upNext);
    column->addLayout(upNext);

    // The first function makes an empty row and the second fills it for a task. Since the factory
    // only returns FocusRow, the static casts here and in render() hold, and must change with it
    // if the row type does.
    m_rows = new TaskRows(
        controller, u"focus-task-menu-"_s, [](const PracticeRecord&) -> QWidget* { return new FocusRow; },
        [this](QWidget* widget, const PracticeRecord& task) {
            auto* row = static_cast<FocusRow*>(widget);
            const QDate today = m_now.date();
            const QString due = relativeDue(task.dueDate(), today);
            row->setAccessibleName(task.title());
            row->title->setText(task.title());
            // The due text stands in for a missing client here and for a missing start time at the
            // end. A task with a client and a 2:30 PM start shows both and no due text; one with
            // neither shows the due text in both places.
            row->sub->setText(task.clientName().isEmpty() ? due : task.clientName());
            const auto start = task.date(u"StartOn"_s);
            row->end->setText(start ? usLocale().toString(start->time(), u"h:mm AP"_s) : due);
        },
        body);
    m_rows->setOnOpen(std::move(onOpenRecord));
    column->addWidget(m_rows);
    m_breathing = textLabel(u"A little breathing room.\nNo upcoming tasks to worry about."_s, 13,
                            QFont::Normal, soft, body);
    m_breathing->setObjectName(u"focus-breathing-room"_s);
    column->addWidget(m_breathing);

    m_calendar = new MiniMonthCalendar(
        controller ? controller->tasks() : QList<PracticeRecord>(),
        [this](const QDate& day) {
            // A picked day opens the calendar at the start of that day, while the round button
            // below passes m_now, the time of the last render rather than of the click.
            if (m_onOpenCalendar)
                m_onOpenCalendar(day.startOfDay());
        },
        true, std::nullopt,
        [this] { return m_controller ? m_controller->services().clock.today() : QDate::currentDate(); },
        body);
    column->addWidget(m_calendar);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto* newTask = new QPushButton(u"New task"_s, body);
    newTask->setObjectName(u"focus-new-task"_s);
    newTask->setIcon(practiceIcon(PracticeIcon::Add, QColor::fromRgba(PracticeColors::ink), 18));
    newTask->setCursor(Qt::PointingHandCursor);
    newTask->setStyleSheet(
        u"QPushButton { background: #FFFFFF; color: #242820; min-height: 44px; max-height: 44px;"
        " border-radius: 22px; } QPushButton:hover { background: #EEF0E9; }"_s);
    connect(newTask, &QPushButton::clicked, this, [onNewTask = std::move(onNewTask)] {
        if (onNewTask)
            onNewTask();
    });
    actions->addWidget(newTask, 1);
    actions->addWidget(new CircleAction(
        PracticeIcon::Calendar, u"Open calendar"_s,
        [this] {
            if (m_onOpenCalendar)
                m_onOpenCalendar(m_now);
        },
        false, true, 44, body));
    column->addLayout(actions);
    auto* footer = textLabel(u"A LITTLE PROGRESS, EVERY DAY."_s, 10, QFont::DemiBold, soft, body);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    // Comes last because render() writes to labels, ring, rows and calendar, whose pointers have
    // no initial value until created above.
    render();
}

void FocusPanel::render() {
    // m_controller is a QPointer and turns null when the controller is destroyed, so a late call
    // leaves the last shown figures in place.
    if (!m_controller)
        return;
    // Must precede setTasks(), because the row binder works out relative due dates from m_now.
    // Using one reading also keeps the heading and the figures on the same day around midnight.
    m_now = m_controller->services().clock.now();
    m_figures = dashboard::focusFigures(*m_controller, m_now.date());
    m_date->setText(usLocale().toString(m_now.date(), u"dddd, MMM d"_s));
    // Pads to at least two digits without cutting longer numbers: 3 becomes 03, 12 stays 12 and
    // 120 stays 120.
    m_counter->setText(QString::number(m_figures.dueToday).rightJustified(2, u'0'));
    m_ring->setValue(m_figures.ring);
    m_upNext->setText(m_figures.today ? u"TODAY"_s : u"COMING UP"_s);
    m_rows->setTasks(m_figures.rows);
    // Runs after setTasks() so that it colours the current rows: the first dot is bright, the
    // others dim. Position decides the colour, so it is reapplied on each render. With no rows the
    // body is skipped, and first() is never called on an empty list.
    for (TaskContextMenu* menu : m_rows->rows()) {
        const bool first = menu == m_rows->rows().first();
        setStyleSheetIfChanged(static_cast<FocusRow*>(menu->child())->dot,
                               first ? u"background: #D4F67A; border-radius: 4px;"_s
                                     : u"background: rgba(255,255,255,0.45); border-radius: 4px;"_s);
    }
    // The rows and the breathing-room text are shown in turn, never together, both decided by the
    // same list.
    m_rows->setVisible(!m_figures.rows.isEmpty());
    m_breathing->setVisible(m_figures.rows.isEmpty());
    m_calendar->setMarkedDays(dashboard::openDueDays(*m_controller));
}

QString FocusPanel::counter() const {
    return m_counter->text();
}

QString FocusPanel::label() const {
    return m_upNext->text();
}

double FocusPanel::ring() const {
    return m_ring->value();
}

bool FocusPanel::showsBreathingRoom() const {
    // Tests isHidden() rather than isVisible(), which would also be false whenever the panel or
    // one of its parents isn't on screen.
    return !m_breathing->isHidden();
}

} // namespace app
