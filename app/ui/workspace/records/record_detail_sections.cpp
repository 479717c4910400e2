/*
 * Builds the four record bodies and the parts they share: label and value lines, painted rows for
 * related records, and sections that list those rows. DetailBody::create() picks a body by kind,
 * and the panel then calls its render() with the current record after every change. Since that
 * happens often, the parts compare new data with what they already show and rebuild only what
 * differs. A section keeps its rows by record id and pauses painting for rows far from the view,
 * which lay out their button later. Click handlers read the record at the click, not the one drawn
 * first.
 */
#include "ui/workspace/records/record_detail_sections.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QBoxLayout>
#include <QCborArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/formatting.h"
#include "core/json_text.h"
#include "models/practice/client_records.h"
#include "models/practice/readable_enum.h"
#include "state/app_services.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/dialog_frame.h"
#include "ui/components/elided_label.h"
#include "ui/components/form_kit.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/run_detached.h"
#include "ui/components/surface_card.h"
#include "ui/workspace/billing/receive_payment_dialog.h"
#include "ui/workspace/records/record_detail.h"
#include "ui/workspace/records/record_editor.h"
#include "ui/workspace/records/task_assignment_dialog.h"
#include "ui/workspace/records/task_comments.h"
#include "ui/workspace/records/task_context_menu.h"

using namespace Qt::StringLiterals;

namespace app {

QString decimalText(double value) {
    // Infinity and not-a-number keep their plain text, as a ".0" after them would make no sense.
    if (!std::isfinite(value))
        return QString::number(value);
    // The shortest form that reads back as the same number: 7.5 stays "7.5", while 2 gives "2" and
    // becomes "2.0". A text with an exponent is left as it is.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString detailDateTime(const std::optional<QDateTime>& value) {
    if (!value)
        return u"Not set"_s;
    // The locale is fixed so that the time does not follow the system's language: 15:05 gives
    // "3:05 PM". The time is taken as the value holds it, with no change of time zone here.
    return shortDate(value) + u" · "_s +
           QLocale(QLocale::English, QLocale::UnitedStates).toString(value->time(), u"h:mm AP"_s);
}

// Sorts by position first, then by id inside each group of equal positions. Records with ids c, x
// and a at positions 2, 1 and 2 come out as x, a, c. The result does not depend on the incoming
// order unless both position and id are equal; then the stable sorts keep that order.
QList<PracticeRecord> orderedWorkTasks(const QList<PracticeRecord>& tasks) {
    // Each key read once, not at every comparison; an Oid only where positions tie.
    struct Keyed {
        double position;
        QString id;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i)
        keyed.push_back({tasks.at(i).number(u"Position"_s), QString(), i});
    // The first sort brings equal positions next to each other, which the search for runs below
    // relies on.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.position < b.position; });
    for (auto run = keyed.begin(); run != keyed.end();) {
        // end is the first entry with another position, so the range from run up to end is one
        // group of ties. A group of one needs no id, and its text is never made.
        auto end =
            std::find_if(run, keyed.end(), [&](const Keyed& k) { return k.position != run->position; });
        if (end - run > 1) {
            for (auto it = run; it != end; ++it)
                it->id = tasks.at(it->index).id();
            std::stable_sort(run, end, [](const Keyed& a, const Keyed& b) { return a.id < b.id; });
        }
        run = end;
    }
    QList<PracticeRecord> ordered;
    ordered.reserve(tasks.size());
    // Only the small keyed entries were moved about; the records are picked here through their
    // index in the untouched input.
    for (const Keyed& entry : keyed)
        ordered.append(tasks.at(entry.index));
    return ordered;
}

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = practiceFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(u"color: #858B80;"_s);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* bodyText(QWidget* parent, bool selectable = true) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(practiceFont(13));
    // A label with selectable text takes mouse presses itself, so text inside something that is
    // tapped as a whole has to be made with selectable false.
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel* hintText(QWidget* parent) {
    auto* label = bodyText(parent, false);
    label->setFont(practiceFont(12));
    label->setStyleSheet(u"color: #858B80;"_s);
    return label;
}

void setShown(QWidget* widget, bool shown) {
    // isVisibleTo() tells whether the widget would show if its parent did, so the test also works
    // while the whole panel is still hidden. Skipping an unchanged state avoids needless layout
    // work.
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

QPixmap emptyCircle(int size, qreal ratio) {
    // The pixmap is sized in device pixels but drawn in logical ones: size 20 at ratio 2 is 40 by
    // 40 pixels, with a circle 15 wide starting at 2.5. The inset leaves room for the pen's width.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(PracticeColors::checkboxOutline), 1.6));
    painter.drawEllipse(QRectF(2.5, 2.5, size - 5, size - 5));
    return pixmap;
}

// An icon drawn once per look: a list of many rows shows the same few.
QPixmap sharedPixmap(const QString& name, qreal ratio, const std::function<QPixmap()>& draw) {
    // The key is the name and the ratio, such as "related-row-done@2". Size and colour are not in
    // it, so two looks that differ in those need different names.
    const QString key = u"related-row-"_s + name + u'@' + QString::number(ratio);
    QPixmap pixmap;
    // The cache may drop an entry when it is full, so a missing pixmap is normal at any time and
    // is drawn again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = draw();
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QString oidText(const PracticeRecord& record, const QString& key) {
    return jsonValueText(record.relation(key).value(u"Oid"_s));
}

// "Client" with the client's name, a link when the client is loaded.
InfoRows::Row clientRow(RecordDetail* detail, const PracticeRecord& record) {
    const QString name = record.clientName();
    // A client without a name still gives a value, "Unassigned", so setRows() does not drop this
    // row as empty.
    InfoRows::Row row{u"Client"_s, name.isEmpty() ? u"Unassigned"_s : name};
    row.objectName = u"detail-client-link"_s;
    PracticeController* controller = detail->controller();
    if (controller) {
        if (auto client = controller->find(RecordKind::client, record.clientId())) {
            // The handler holds its own copy of the client and a guarded pointer to the panel.
            // Each render makes a new handler, so the copy is as recent as the last one drawn.
            QPointer<RecordDetail> guard(detail);
            const PracticeRecord found = *client;
            row.onTap = [guard, found] {
                if (guard)
                    guard->open(found);
            };
        }
    }
    return row;
}

void openEditor(RecordDetail* detail, RecordKind kind, RecordEditorArguments arguments) {
    // Without a controller the request is dropped. The arguments are moved into the coroutine,
    // which runs on after this function returns.
    if (PracticeController* controller = detail->controller())
        runDetached(showRecordEditor(detail, controller, kind, std::move(arguments)));
}

} // namespace

// ---- Info rows ---------------------------------------------------------------------------------

InfoRows::InfoRows(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
}

// Rows with an empty value are left out. The rest form a shape of labels and whether each can be
// tapped; while the shape stays the same, the lines are kept and only their texts and handlers
// change. A phone number edited from one value to another keeps its line, but one that becomes
// empty changes the shape and rebuilds them all.
void InfoRows::setRows(const QList<Row>& all) {
    QList<Row> rows;
    QString shape;
    for (const Row& row : all) {
        if (row.value.isEmpty())
            continue;
        rows.append(row);
        // Control characters separate the parts, so that two different lists of ordinary labels
        // cannot run together into the same text.
        shape += row.label + (row.onTap ? u"\x1f+"_s : u"\x1f-"_s) + u'\x1e';
    }
    if (shape != m_shape) {
        m_shape = shape;
        // A layout item does not own its widget, so both are deleted. The lists of labels and
        // handlers are cleared with them, as they would point at deleted lines.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_values.clear();
        m_taps.clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows.at(i);
            QWidget* line = nullptr;
            if (row.onTap) {
                auto* surface = new TapSurface(this);
                surface->setRadius(8);
                // The surface is connected once and finds its handler by index when tapped. A
                // later call can therefore replace the handler without touching the connection.
                connect(surface, &TapSurface::tapped, this, [this, i] {
                    if (i < m_taps.size() && m_taps.at(i))
                        m_taps.at(i)();
                });
                line = surface;
            } else {
                line = new QWidget(this);
            }
            if (!row.objectName.isEmpty())
                line->setObjectName(row.objectName);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 2, 0, 2);
            layout->setSpacing(8);
            auto* label = new QLabel(row.label, line);
            label->setObjectName(u"info-label"_s);
            label->setFixedWidth(112);
            label->setFont(practiceFont(12));
            label->setStyleSheet(u"color: #858B80;"_s);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            layout->addWidget(label, 0, Qt::AlignTop);
            // The value of a tapped line is not selectable, so that a press on the text reaches
            // the surface.
            QLabel* value = bodyText(line, !row.onTap);
            value->setObjectName(u"info-value"_s);
            if (row.onTap) {
                QFont font = value->font();
                font.setUnderline(true);
                value->setFont(font);
            }
            layout->addWidget(value, 1);
            m_layout->addWidget(line);
            m_values.append(value);
            // An empty place for now; the loop below fills it, for new and kept lines alike.
            m_taps.append(std::function<void()>());
        }
    }
    // Equal shapes mean the same number of rows in the same order, so index i names the same row
    // in all three lists. The value label's parent is its line, which carries the name read aloud.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        m_values.at(i)->setText(rows.at(i).value);
        m_taps[i] = rows.at(i).onTap;
        if (rows.at(i).onTap)
            m_values.at(i)->parentWidget()->setAccessibleName(rows.at(i).label + u": "_s + rows.at(i).value);
    }
    // With no rows left the whole widget hides, so the layout around it leaves no gap.
    setShown(this, !rows.isEmpty());
}

// ---- Related rows ------------------------------------------------------------------------------

namespace {

// These measures are shared by the size hints, the text areas and the painting. Changing one here
// keeps them in step, whereas a number written into one of those methods would shift only part of
// the row.
constexpr QMargins rowMargins(12, 10, 12, 10);
constexpr int rowSpacing = 10;
constexpr int checkSize = 20;
constexpr int arrowSize = 16;
constexpr int lineSpacing = 2;

} // namespace

RelatedRow::RelatedRow(RecordDetail* detail, QWidget* parent)
    : TapSurface(parent)
    , m_detail(detail)
    , m_record(RecordKind::task, {}) {
    setOutlined(true);
    setRadius(16);
    // The tap opens the record held at that moment, so setRecord() can change it without
    // connecting again.
    connect(this, &TapSurface::tapped, this, [this] {
        if (m_detail)
            m_detail->open(m_record);
    });
}

namespace {

QPixmap arrowPixmap(qreal ratio) {
    return sharedPixmap(u"arrow"_s, ratio, [ratio] {
        return practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::muted), arrowSize,
                              ratio);
    });
}

QPixmap checkPixmap(bool complete, qreal ratio) {
    if (complete) {
        return sharedPixmap(u"done"_s, ratio, [ratio] {
            return practicePixmap(PracticeIcon::CheckCircle, QColor::fromRgba(PracticeColors::seed),
                                  checkSize, ratio);
        });
    }
    // The open state is painted by hand and the finished one is an icon; both are checkSize wide,
    // so the title does not move when a record is completed.
    return sharedPixmap(u"open"_s, ratio, [ratio] { return emptyCircle(checkSize, ratio); });
}

// As a plain label lays out and draws its one line.
constexpr int statusFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextForceLeftToRight;

} // namespace

// Besides the hint, this fills the fonts and the heights of title and status that titleRect() and
// statusRect() use. It works once and keeps the result until m_hintHeight is set to -1.
QSize RelatedRow::sizeHint() const {
    if (m_hintHeight < 0) {
        // The fonts the title and status would take as labels inside this row.
        m_titleFont = practiceFont(13, QFont::DemiBold).resolve(font());
        m_statusFont = practiceFont(11).resolve(font());
        // Cut lines depend on the font, so a width that no row can have makes the next paint cut
        // them again.
        m_titleLinesWidth = -1;
        // Room for two lines is kept even when the title needs one, so a new title does not change
        // the row's height.
        m_titleHeight = QFontMetrics(m_titleFont).lineSpacing() * 2;
        m_statusHeight = QFontMetrics(m_statusFont)
                             .boundingRect(QRect(0, 0, 2000, 2000), statusFlags & ~Qt::AlignVCenter,
                                           m_status.isEmpty() ? u"X"_s : m_status)
                             .height();
        // With a line spacing of 18 and a status 15 high the column is 36 + 2 + 15 = 53, and the
        // row 73 with its margins. A button 24 high adds 26, which makes 99.
        int column = m_titleHeight + lineSpacing + m_statusHeight;
        if (m_assign)
            column += lineSpacing + m_assign->sizeHint().height();
        const int height = std::max({checkSize, column, arrowSize});
        m_hintHeight = height + rowMargins.top() + rowMargins.bottom();
    }
    // 200 is the width asked for the texts; with icons, gaps and margins the hint is 280 wide. The
    // real width comes from the layout.
    return {rowMargins.left() + checkSize + rowSpacing + 200 + rowSpacing + arrowSize + rowMargins.right(),
            m_hintHeight};
}

// The width leaves no room for text: 12 + 20 + 20 + 16 + 12 = 80. The height is the full one, as a
// row cannot get lower without cutting its texts.
QSize RelatedRow::minimumSizeHint() const {
    // The texts are cut at the row's width rather than widening the list.
    return {rowMargins.left() + checkSize + 2 * rowSpacing + arrowSize + rowMargins.right(),
            sizeHint().height()};
}

bool RelatedRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildPolished:
    case QEvent::FontChange:
    case QEvent::StyleChange: {
        // A new look may change the row's height and the button's size; a new text never does.
        const int before = m_hintHeight;
        // Must be reset before sizeHint() is called, or that would hand back the old height. If no
        // height had been asked for yet, no layout relies on one, and the work waits until it is
        // needed.
        m_hintHeight = -1;
        if (before >= 0 && sizeHint().height() != before)
            updateGeometry();
        arrangeWhenShown();
        update();
        break;
    }
    case QEvent::LayoutRequest:
        // The button asks for room: the row places it, the list is left alone; far from view,
        // once it comes near.
        arrangeWhenShown();
        // Answered here and not handed to the base class, since a new button text changes nothing
        // outside the row.
        return true;
    default:
        break;
    }
    return TapSurface::event(event);
}

void RelatedRow::resizeEvent(QResizeEvent* event) {
    TapSurface::resizeEvent(event);
    // A new width can shorten or widen the button, so it is placed at once, even when the row is
    // hidden.
    arrange();
}

void RelatedRow::showEvent(QShowEvent* event) {
    TapSurface::showEvent(event);
    catchUp();
}

void RelatedRow::arrangeWhenShown() {
    // Hidden or far from view, once it shows or comes near.
    if (isVisible() && updatesEnabled())
        arrange();
    else
        m_arrangeLater = true;
}

void RelatedRow::catchUp() {
    // Called when the row shows and when its section brings it near the view; without a postponed
    // change it costs nothing.
    if (m_arrangeLater)
        arrange();
}

QRect RelatedRow::titleRect() const {
    // Called for what it stores, not for its result: the title's height below would otherwise be
    // unset or out of date.
    sizeHint();
    const QRect area = rect().marginsRemoved(rowMargins);
    const int left = area.left() + checkSize + rowSpacing;
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide the title starts
    // at 42 and is 288 - 16 - 10 - 42 = 220 wide. At the minimum width of 80 it comes to 0, and
    // std::max() keeps a narrower row from giving a negative width.
    return {left, area.top(), std::max(0, area.right() + 1 - arrowSize - rowSpacing - left), m_titleHeight};
}

QRect RelatedRow::statusRect() const {
    const QRect title = titleRect();
    // Directly below the title's two-line room, so the status stays in place whether the title
    // takes one line or two.
    return {title.left(), title.bottom() + 1 + lineSpacing, title.width(), m_statusHeight};
}

void RelatedRow::arrange() {
    // Cleared first: whatever was postponed is settled by this call, also when there is no button
    // to place.
    m_arrangeLater = false;
    if (!m_assign)
        return;
    const QRect status = statusRect();
    const QSize button = m_assign->sizeHint();
    // A fixed size: a new text asks no one for room, the row places the button again.
    const QRect where(status.left(), status.bottom() + 1 + lineSpacing,
                      std::min(button.width(), status.width()), button.height());
    // An unchanged place ends the matter here. Setting the size can itself cause another
    // LayoutRequest, which would otherwise lead back to this method again and again.
    if (m_assign->geometry() == where)
        return;
    m_assign->setFixedSize(where.size());
    m_assign->setGeometry(where);
}

void RelatedRow::paintEvent(QPaintEvent* event) {
    // The surface is painted first, so its background and outline lie under the icons and texts.
    TapSurface::paintEvent(event);
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRect area = rect().marginsRemoved(rowMargins);
    painter.drawPixmap(area.topLeft(), checkPixmap(m_complete, ratio));
    // The arrow sits at the right edge, centred in height: in an area 53 high it starts 18 below
    // the top.
    painter.drawPixmap(area.right() + 1 - arrowSize, area.top() + (area.height() - arrowSize) / 2,
                       arrowPixmap(ratio));

    // The title in up to two lines, centred in its room as a label centres it.
    const QRect title = titleRect();
    // Cutting text to a width is the costly part of painting, so the lines are kept for one title
    // and width. The call to titleRect() above comes first, because it may have reset the width
    // after a change of font.
    if (m_titleLinesWidth != title.width() || m_titleLinesFor != m_title) {
        m_titleLines = elidedLines(m_title, m_titleFont, title.width(), 2);
        m_titleLinesFor = m_title;
        m_titleLinesWidth = title.width();
    }
    // The clip must not outlast the title, or the status below it would be cut away. The status
    // sets its own clip and needs no restore, as nothing is painted after it.
    painter.save();
    painter.setClipRect(title);
    painter.setFont(m_titleFont);
    // The theme's colour for labels.
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    const int step = QFontMetrics(m_titleFont).lineSpacing();
    // One line of height 18 in a room of 36 starts 9 below the top; two lines fill the room
    // exactly.
    int y = title.top() + (title.height() - step * int(m_titleLines.size())) / 2;
    for (const QString& line : std::as_const(m_titleLines)) {
        painter.drawText(QRect(title.left(), y, title.width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
    painter.restore();

    if (!m_status.isEmpty()) {
        const QRect status = statusRect();
        painter.setClipRect(status);
        painter.setFont(m_statusFont);
        painter.setPen(QColor::fromRgba(PracticeColors::muted));
        painter.drawText(status, statusFlags, m_status);
    }
}

// The lock affects the assignment button alone; the row itself can still be tapped to open its
// record. The state is remembered even before a button exists, and setRecord() applies it when it
// makes one.
void RelatedRow::setLocked(bool locked) {
    const bool enabled = m_detail && !locked;
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_assign)
        m_assign->setEnabled(enabled);
}

void RelatedRow::setRecord(const PracticeRecord& record, bool locked) {
    // True once at most, because the button is kept from then on. It rules out the short way
    // below, which would skip making the button.
    const bool firstTask = record.kind() == RecordKind::task && !m_assign;
    // What it shows is read from the record alone: the same tree shows the same.
    const bool same = m_drawn && !firstTask && record.kind() == m_record.kind() &&
                      json_text::sharesTree(record.json(), m_record.json());
    // Stored before the short way out, so that a tap or the assignment dialog gets the record
    // passed last even if nothing is redrawn.
    m_record = record;
    if (same) {
        setLocked(locked);
        return;
    }
    if (firstTask) {
        m_assign = new QPushButton(this);
        m_assign->setProperty("variant", u"text"_s);
        m_assign->setObjectName(u"assign-task-"_s + record.id());
        // The handler uses m_record as it is at the click, so the dialog starts from the latest
        // copy the row was given.
        connect(m_assign, &QPushButton::clicked, this, [this] {
            if (m_detail && m_detail->controller())
                runDetached(showTaskAssignment(this, m_detail->controller(), m_record));
        });
        m_assign->setEnabled(m_enabled);
        // A child added to a parent that is already visible stays hidden until shown. In a hidden
        // row it appears together with the row.
        if (isVisible())
            m_assign->show();
        // The button makes the row higher, so the stored height is dropped and the layout told to
        // ask again.
        m_hintHeight = -1;
        updateGeometry();
    }
    const bool first = !m_drawn;
    m_drawn = true;
    const QString held = record.status();
    const bool complete = PracticeRecord::isCompleteStatus(held);
    QString title = record.title();
    QString status = readableEnum(held);
    // The first pass has to go through even if the record matches the members' starting values, or
    // the row would have no accessible name.
    if (first || complete != m_complete || title != m_title || status != m_status) {
        m_complete = complete;
        m_title = std::move(title);
        m_status = std::move(status);
        update();
        setAccessibleName(m_title + u", "_s + m_status);
    }
    if (m_assign) {
        const QString name = record.assignedName();
        QString text = u"Assigned to: "_s + (name.isEmpty() ? u"Unassigned"_s : name);
        // The button is touched only for a new text. Its width follows the text, so it is placed
        // again, now or once the row comes near the view.
        if (text != m_assignText) {
            m_assignText = std::move(text);
            m_assign->setText(literalText(m_assignText));
            m_assign->setAccessibleName(m_assignText);
            arrangeWhenShown();
        }
    }
    setLocked(locked);
}

// The row is filled before it is wrapped, so it is complete when first laid out. Callers cast the
// wrapper's child() to RelatedRow without a check, so the wrapped widget has to stay of that type.
TaskContextMenu* relatedRow(RecordDetail* detail, const PracticeRecord& record, QWidget* parent) {
    auto* row = new RelatedRow(detail);
    row->setRecord(record, detail->locked());
    auto* wrapper = new TaskContextMenu(record, detail->controller(), row, parent);
    wrapper->setObjectName(u"related-task-menu-"_s + name(record.kind()) + u'-' + record.id());
    return wrapper;
}

// ---- Related sections --------------------------------------------------------------------------

RelatedSection::RelatedSection(RecordDetail* detail, QString captionText, RecordKind kind, QWidget* parent)
    : QWidget(parent)
    , m_detail(detail)
    , m_caption(std::move(captionText))
    , m_kind(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* head = new QHBoxLayout;
    m_title = caption(m_caption, this);
    head->addWidget(m_title);
    head->addStretch(1);
    m_add = new QPushButton(u"Add"_s, this);
    m_add->setProperty("variant", u"text"_s);
    m_add->setAccessibleName(u"Add "_s + noun(kind));
    m_add->setObjectName(u"add-related-"_s + name(kind));
    // The client and work are read at the click from what setRecords() stored last, so the editor
    // opens with the parent record already given.
    connect(m_add, &QPushButton::clicked, this, [this] {
        RecordEditorArguments arguments;
        arguments.client = m_client;
        arguments.work = m_work;
        openEditor(m_detail, m_kind, arguments);
    });
    head->addWidget(m_add);
    layout->addLayout(head);
    m_empty = hintText(this);
    m_empty->setText(u"No "_s + pluralLabel(kind).toLower() + u" added yet."_s);
    layout->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
}

void RelatedSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The scroll area is looked for when the section first shows, because the body is built before
    // its page is placed in one. The nearest area above is used and kept; without one, m_viewport
    // stays empty and all rows go on painting.
    if (!m_viewport) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                m_viewport = area->viewport();
                m_viewport->installEventFilter(this);
                // Scrolling changes neither the section's size nor its place within the page, so
                // no event of its own would report it.
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                        &RelatedSection::paintNearRowsOnly);
                break;
            }
        }
    }
    paintNearRowsOnly();
}

void RelatedSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    paintNearRowsOnly();
}

void RelatedSection::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    paintNearRowsOnly();
}

bool RelatedSection::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches: the resize goes on to the viewport as usual. A taller window brings
    // more rows near the view.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        paintNearRowsOnly();
    return QWidget::eventFilter(watched, event);
}

void RelatedSection::paintNearRowsOnly() {
    if (!m_viewport || !isVisible())
        return;
    // The view and a view's height above and below: a row there is painted whenever it changes.
    const int reach = m_viewport->height();
    // The view is converted to this section's coordinates, in which the rows' geometry is given.
    // With a view 600 high whose top lies 1000 below the section's top, rows between 400 and 2200
    // are painted.
    const QRect near =
        QRect(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size()).adjusted(0, -reach, 0, reach);
    for (TaskContextMenu* row : std::as_const(m_order)) {
        const bool paint = row->geometry().intersects(near);
        if (row->updatesEnabled() == paint)
            continue;
        // Turning updates off for the wrapper also turns them off for the row inside, which is how
        // arrangeWhenShown() knows to wait. Turning them on again repaints it.
        row->setUpdatesEnabled(paint);
        // A row that comes near may have taken a new text while it was off, so its button is
        // placed before it is seen.
        if (auto* related = qobject_cast<RelatedRow*>(row->child()); related && paint)
            related->catchUp();
    }
}

// Takes one of two ways. If the ids are the same in the same order, the existing rows take their
// new copies in place. Otherwise the layout is emptied and filled again in the new order, with the
// rows of known ids reused, new ones made and the rest deleted. The client and work are kept for
// the "Add" button in both cases.
void RelatedSection::setRecords(const QList<PracticeRecord>& records, std::optional<PracticeRecord> client,
                                std::optional<PracticeRecord> work) {
    m_client = std::move(client);
    m_work = std::move(work);
    m_title->setText(m_caption + u"  "_s + QString::number(records.size()));
    setShown(m_empty, records.isEmpty());

    const bool locked = m_detail->locked();
    // The same records in the same order: each row takes its record's new copy, unless that equals
    // the one it holds (a reload reads every record anew, most of them unchanged). Oids are
    // compared as read, not as text: a list read differently only takes the longer way below.
    static const QLatin1StringView oid("Oid");
    // Stops at the first difference. Two empty lists count as the same, so a section without
    // records does no further work.
    bool same = records.size() == m_oids.size();
    for (qsizetype i = 0; same && i < records.size(); ++i)
        same = records.at(i).json().value(oid) == m_oids.at(i);
    if (same) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            TaskContextMenu* wrapper = m_order.at(i);
            const QCborMap& held = wrapper->record().json();
            const QCborMap& next = records.at(i).json();
            auto* row = static_cast<RelatedRow*>(wrapper->child());
            // Sharing is tested first because it is cheap; the full comparison runs only for trees
            // stored apart. An equal record leaves the row's drawing alone, but the lock still has
            // to follow the panel.
            if (json_text::sharesTree(held, next) || held == next) {
                row->setLocked(locked);
                continue;
            }
            // The wrapper and the row inside hold separate copies, so both are given the new one.
            wrapper->setRecord(records.at(i));
            row->setRecord(records.at(i), locked);
        }
        return;
    }
    m_oids.clear();
    m_oids.reserve(records.size());
    // Must match the rows built below, index for index, since the short way at the next call
    // relies on it.
    for (const PracticeRecord& record : records)
        m_oids.append(record.json().value(oid));
    QStringList keys;
    keys.reserve(records.size());
    for (const PracticeRecord& record : records)
        keys.append(record.id());
    QHash<QString, TaskContextMenu*> kept;
    QList<TaskContextMenu*> order;
    order.reserve(records.size());
    // This deletes the layout's items, not the rows, which remain children of the section and are
    // added again in their new places.
    while (m_rows->count() > 0)
        delete m_rows->takeAt(0);
    for (qsizetype i = 0; i < records.size(); ++i) {
        // A repeated id needs a key of its own: the second of two equal ids, at index 3, gets "#3"
        // after it. With one key for both, the first row would drop out of the hash and later
        // escape its deletion.
        QString key = keys.at(i);
        if (kept.contains(key))
            key += u'#' + QString::number(i);
        // take() removes a reused row from the old hash, so after the loop that hash holds just
        // the rows whose records are gone.
        TaskContextMenu* wrapper = m_byKey.take(key);
        if (wrapper) {
            wrapper->setRecord(records.at(i));
            static_cast<RelatedRow*>(wrapper->child())->setRecord(records.at(i), locked);
        } else {
            wrapper = relatedRow(m_detail, records.at(i), this);
        }
        m_rows->addWidget(wrapper);
        kept.insert(key, wrapper);
        order.append(wrapper);
    }
    // Has to follow the loop, when all rows still in use have been taken out.
    qDeleteAll(m_byKey);
    m_byKey = kept;
    m_order = order;
    // New rows start with painting on, and reused ones may have moved, so the choice is made again
    // for the whole list.
    paintNearRowsOnly();
}

// ---- Bodies ------------------------------------------------------------------------------------

DetailBody::DetailBody(RecordDetail* detail)
    : QWidget(nullptr)
    , m_detail(detail) {
    setObjectName(u"detail-body"_s);
}

namespace {

// The body of a client: details and contacts in one part, works and invoices in the other. The
// widgets are made in the constructor, and render() fills them; the lines for contacts are the
// exception and are rebuilt when the contacts change.
class ClientBody : public DetailBody {
public:
    explicit ClientBody(RecordDetail* detail)
        : DetailBody(detail) {
        m_columns = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_columns->setContentsMargins(0, 0, 0, 0);
        m_columns->setSpacing(24);
        auto* information = new QWidget(this);
        auto* info = new QVBoxLayout(information);
        info->setContentsMargins(0, 0, 0, 0);
        info->setSpacing(10);
        info->addWidget(caption(u"THE DETAILS"_s, information));
        m_details = new InfoRows(information);
        info->addWidget(m_details);
        m_contactsCaption = caption(u"CONTACTS"_s, information);
        info->addWidget(m_contactsCaption);
        m_contacts = new QWidget(information);
        m_contactsLayout = new QVBoxLayout(m_contacts);
        m_contactsLayout->setContentsMargins(0, 0, 0, 0);
        m_contactsLayout->setSpacing(8);
        info->addWidget(m_contacts);
        info->addStretch(1);
        auto* activity = new QWidget(this);
        activity->setObjectName(u"client-activity"_s);
        auto* act = new QVBoxLayout(activity);
        act->setContentsMargins(0, 0, 0, 0);
        act->setSpacing(20);
        m_works = new RelatedSection(detail, u"WORK"_s, RecordKind::work, activity);
        m_invoices = new RelatedSection(detail, u"INVOICES"_s, RecordKind::invoice, activity);
        act->addWidget(m_works);
        act->addWidget(m_invoices);
        act->addStretch(1);
        m_columns->addWidget(information, 1);
        m_columns->addWidget(activity, 2);
    }

    void render(const PracticeRecord& client) override {
        // Empty entries disappear, so a client with just an e-mail address and a phone number
        // shows two lines.
        m_details->setRows({{u"Email"_s, client.email()},
                            {u"Phone"_s, client.phone()},
                            {u"Address"_s, client.text(u"Address"_s)},
                            {u"Client code"_s, client.text(u"Code"_s)},
                            {u"Registration"_s, client.text(u"CompanyRegistrationNumber"_s)},
                            {u"Sales tax number"_s, client.text(u"SalesTaxNumber"_s)}});
        renderContacts(client);
        PracticeController* controller = m_detail->controller();
        QList<PracticeRecord> works;
        QList<PracticeRecord> invoices;
        if (controller) {
            // Every change renders again; only the records that changed are read again.
            const QString id = client.id();
            works = m_clientWorks.of(controller->works(), id);
            invoices = m_clientInvoices.of(controller->invoices(), id);
        }
        // The client is passed along so that a work or invoice added from here starts with it.
        // Without a controller both lists are empty and the sections show their hints.
        m_works->setRecords(works, client, std::nullopt);
        m_invoices->setRecords(invoices, client, std::nullopt);
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        DetailBody::resizeEvent(event);
        arrange();
    }

private:
    void arrange() {
        // The panel's width decides, not the body's. An embedded panel 800 wide puts the parts
        // side by side with a gap of 48; at 799, or in a sheet of whatever width, they are stacked
        // with a gap of 24.
        const bool beside = m_detail->options().embedded && m_detail->width() >= 800;
        const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Checked because this runs at every resize and render, and setting the direction anew
        // would lay everything out again.
        if (m_columns->direction() != direction) {
            m_columns->setDirection(direction);
            m_columns->setSpacing(beside ? 48 : 24);
        }
    }

    void renderContacts(const PracticeRecord& client) {
        QList<QCborMap> contacts;
        const QCborValue list = client.json().value(u"Contacts"_s);
        if (list.isArray()) {
            for (const QCborValue& entry : list.toArray()) {
                // Entries that are not maps have no name or e-mail to read and are passed over.
                if (entry.isMap())
                    contacts.append(entry.toMap());
            }
        }
        // m_contactsBuilt lets the first call through even without contacts, since the caption and
        // the holder have to be hidden then.
        if (contacts == m_shownContacts && m_contactsBuilt)
            return;
        m_contactsBuilt = true;
        m_shownContacts = contacts;
        while (QLayoutItem* item = m_contactsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QCborMap& contact : std::as_const(contacts)) {
            const QString contactName = jsonValueText(contact.value(u"Name"_s));
            // The fallback serves both the avatar and the label, so a contact without a name is
            // not left blank in either.
            const QString shownName = contactName.isEmpty() ? u"Contact"_s : contactName;
            auto* line = new QWidget(m_contacts);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(new InitialsAvatar(shownName, 34, std::nullopt, false, line));
            auto* column = new QVBoxLayout;
            column->setSpacing(0);
            QLabel* nameLabel = bodyText(line);
            nameLabel->setText(shownName);
            nameLabel->setFont(practiceFont(13, QFont::DemiBold));
            column->addWidget(nameLabel);
            QLabel* email = hintText(line);
            email->setText(jsonValueText(contact.value(u"Email"_s)));
            column->addWidget(email);
            row->addLayout(column, 1);
            m_contactsLayout->addWidget(line);
        }
        setShown(m_contactsCaption, !contacts.isEmpty());
        setShown(m_contacts, !contacts.isEmpty());
    }

    QBoxLayout* m_columns;
    InfoRows* m_details;
    QLabel* m_contactsCaption;
    QWidget* m_contacts;
    QVBoxLayout* m_contactsLayout;
    QList<QCborMap> m_shownContacts;
    ClientRecords m_clientWorks;
    ClientRecords m_clientInvoices;
    bool m_contactsBuilt = false;
    RelatedSection* m_works;
    RelatedSection* m_invoices;
};

// The body of a work: progress, details, the way to an invoice and its tasks in order. What can be
// billed is asked of the controller at every render, so finishing a task elsewhere changes the
// button and the hint here without a new body.
class WorkBody : public DetailBody {
public:
    explicit WorkBody(RecordDetail* detail)
        : DetailBody(detail) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        m_progress = new QWidget(this);
        auto* progress = new QVBoxLayout(m_progress);
        progress->setContentsMargins(0, 0, 0, 0);
        progress->setSpacing(6);
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(u"Work completed"_s, m_progress);
        label->setFont(practiceFont(12, QFont::DemiBold));
        line->addWidget(label);
        line->addStretch(1);
        m_percent = new QLabel(m_progress);
        m_percent->setObjectName(u"work-progress"_s);
        m_percent->setFont(practiceFont(12, QFont::DemiBold));
        line->addWidget(m_percent);
        progress->addLayout(line);
        m_track = new ProgressTrack(0, 7, QColor::fromRgba(PracticeColors::seed), m_progress);
        progress->addWidget(m_track);
        layout->addWidget(m_progress);

        layout->addWidget(caption(u"THE DETAILS"_s, this));
        m_details = new InfoRows(this);
        layout->addWidget(m_details);
        m_contextCaption = caption(u"A LITTLE CONTEXT"_s, this);
        layout->addWidget(m_contextCaption);
        m_context = bodyText(this);
        layout->addWidget(m_context);

        m_convert = new QPushButton(u"Convert to invoice"_s, this);
        m_convert->setObjectName(u"convert-work-to-invoice"_s);
        connect(m_convert, &QPushButton::clicked, this, [this] {
            PracticeController* controller = m_detail->controller();
            if (!controller)
                return;
            // Work and client are read at the click. A client that is not loaded is left out of
            // the arguments, and the editor opens with the work alone.
            const PracticeRecord work = m_detail->current();
            RecordEditorArguments arguments;
            arguments.work = work;
            if (auto client = controller->find(RecordKind::client, work.clientId()))
                arguments.client = *client;
            openEditor(m_detail, RecordKind::invoice, arguments);
        });
        layout->addWidget(m_convert);
        m_hint = hintText(this);
        m_hint->setObjectName(u"work-billing-hint"_s);
        layout->addWidget(m_hint);
        m_tasks = new RelatedSection(detail, u"TASKS"_s, RecordKind::task, this);
        layout->addWidget(m_tasks);
    }

    void render(const PracticeRecord& work) override {
        PracticeController* controller = m_detail->controller();
        const std::optional<double> progress = work.progress();
        // No value means that progress is unknown, which is not the same as 0 %, so the whole
        // block hides.
        setShown(m_progress, progress.has_value());
        if (progress) {
            // Progress is a share of one, rounded to whole percents for the text: 0.666 shows 67%.
            // The track gets the unrounded value.
            m_percent->setText(QString::number(std::llround(*progress * 100)) + u'%');
            m_track->setValue(*progress);
        }
        m_details->setRows({clientRow(m_detail, work),
                            {u"Type"_s, work.category()},
                            {u"Start date"_s, longDate(work.date(u"StartDate"_s))},
                            {u"Due date"_s, longDate(work.dueDate())}});
        const QString description = work.description();
        setShown(m_contextCaption, !description.isEmpty());
        setShown(m_context, !description.isEmpty());
        m_context->setText(description);
        // Without a controller this is false, so the button is off and the first hint below
        // applies.
        const bool unbilled = controller && !controller->unbilledWorkTasks(work).isEmpty();
        m_convert->setEnabled(unbilled);
        // The first case that fits gives the hint, so the order counts. Missing data comes before
        // unfinished tasks, and "billed" remains for work whose tasks are all complete with none
        // left to bill.
        if (!controller || !controller->billingAvailable())
            m_hint->setText(u"Refresh work, tasks and invoices before billing."_s);
        else if (!controller->allWorkTasksComplete(work))
            m_hint->setText(u"Finish all tasks to convert this work to an invoice."_s);
        else if (unbilled)
            m_hint->setText(u"Review amounts and taxes before creating the invoice."_s);
        else
            m_hint->setText(u"All tasks in this work have been billed."_s);
        // A fixed order does more than look tidy: it lets the section see the same ids in the same
        // places and keep its rows.
        const QList<PracticeRecord> tasks =
            controller ? orderedWorkTasks(controller->tasksForWork(work.id())) : QList<PracticeRecord>();
        m_tasks->setRecords(tasks, std::nullopt, work);
    }

private:
    QWidget* m_progress;
    QLabel* m_percent;
    ProgressTrack* m_track;
    InfoRows* m_details;
    QLabel* m_contextCaption;
    QLabel* m_context;
    QPushButton* m_convert;
    QLabel* m_hint;
    RelatedSection* m_tasks;
};

// The mailbox page of a task's source e-mail in a dialog of its own.
QCoro::Task<> showSourceEmail(QWidget* context, PracticeController* controller,
                              std::optional<PracticeRecord> client, QString messageId) {
    DialogFrame::Options options;
    options.maximumSize = QSize(1100, 100000);
    options.maximumHeightShare = 0.9;
    options.closeOnOutsideClick = true;
    options.closeTooltip = u"Close source email"_s;
    auto* dialog = new DialogFrame(context, options);
    dialog->setObjectName(u"source-email-dialog"_s);
    dialog->setAccessibleName(u"Source email"_s);
    dialog->setTitle(u"Source email"_s);
    // The page comes from a function held by the services, which may not be set. Without it, or
    // when it returns null, the notice takes the page's place, so the dialog opens in either case
    // and can be closed.
    QWidget* page = nullptr;
    if (controller && controller->services().detailEntries.sourceEmailPage)
        page = controller->services().detailEntries.sourceEmailPage(controller, std::move(client), true,
                                                                    messageId);
    if (page) {
        dialog->body()->addWidget(page, 1);
    } else {
        auto* notice = new InlineNotice(u"Unable to complete this email request. Please try again."_s, true);
        notice->setObjectName(u"source-email-error"_s);
        dialog->body()->addWidget(notice);
        dialog->body()->addStretch(1);
    }
    co_await openDialog(dialog);
}

// The body of a task. It needs the task at construction, because the comments and a button's
// object name are tied to it; another task gets another body. render() then updates the remaining
// parts for new copies of the same task.
class TaskBody : public DetailBody {
public:
    TaskBody(RecordDetail* detail, const PracticeRecord& task)
        : DetailBody(detail) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(caption(u"THE DETAILS"_s, this));

        auto* assigned = new QHBoxLayout;
        assigned->setSpacing(8);
        auto* label = new QLabel(u"Assigned to"_s, this);
        label->setFixedWidth(112);
        label->setFont(practiceFont(12));
        label->setStyleSheet(u"color: #858B80;"_s);
        assigned->addWidget(label);
        m_assignee = bodyText(this);
        m_assignee->setObjectName(u"task-assignee-name"_s);
        assigned->addWidget(m_assignee, 1);
        // The dialog is given the record current at the click, and without a controller the button
        // does nothing.
        m_change = new CircleAction(
            PracticeIcon::Edit, u"Change assignment"_s,
            [this] {
                if (m_detail->controller())
                    runDetached(showTaskAssignment(m_detail, m_detail->controller(), m_detail->current()));
            },
            false, false, 32, this);
        m_change->setObjectName(u"assign-task-"_s + task.id());
        m_change->setAccessibleName(u"Change assignment"_s);
        assigned->addWidget(m_change);
        layout->addLayout(assigned);

        m_details = new InfoRows(this);
        layout->addWidget(m_details);

        m_dependsCaption = caption(u"DEPENDS ON"_s, this);
        layout->addWidget(m_dependsCaption);
        m_depends = new QVBoxLayout;
        layout->addLayout(m_depends);

        m_contextCaption = caption(u"A LITTLE CONTEXT"_s, this);
        layout->addWidget(m_contextCaption);
        m_context = bodyText(this);
        layout->addWidget(m_context);

        m_emailCaption = caption(u"SOURCE EMAIL"_s, this);
        layout->addWidget(m_emailCaption);
        m_email = new QPushButton(this);
        m_email->setObjectName(u"task-source-email"_s);
        m_email->setProperty("variant", u"outlined"_s);
        m_email->setIcon(practiceIcon(PracticeIcon::Envelope, QColor::fromRgba(PracticeColors::ink), 18));
        connect(m_email, &QPushButton::clicked, this, [this] {
            PracticeController* controller = m_detail->controller();
            const PracticeRecord current = m_detail->current();
            // Stays empty when there is no controller or the client is not loaded; the message's
            // id is passed in either case.
            std::optional<PracticeRecord> client;
            if (controller)
                client = controller->find(RecordKind::client, current.clientId());
            runDetached(showSourceEmail(m_detail, controller, client, oidText(current, u"SourceEmail"_s)));
        });
        layout->addWidget(m_email);

        m_comments = new TaskComments(detail->controller(), task, this);
        layout->addWidget(m_comments);
    }

    void render(const PracticeRecord& task) override {
        PracticeController* controller = m_detail->controller();
        const QString assignee = task.assignedName();
        m_assignee->setText(assignee.isEmpty() ? u"Unassigned"_s : assignee);
        // While a status change or save runs, the assignment cannot be changed either; the render
        // that follows its end turns the button on again.
        m_change->setEnabled(!m_detail->locked());

        // The rows are shown in the order they are appended. A priority without text is appended
        // too and is dropped by setRows().
        QList<InfoRows::Row> rows;
        rows.append({u"Priority"_s, task.priority()});
        const QCborMap type = task.relation(u"TaskType"_s);
        if (type.contains(u"Name"_s))
            rows.append({u"Task type"_s, jsonValueText(type.value(u"Name"_s))});
        rows.append({u"Due date"_s, longDate(task.dueDate())});
        rows.append({u"Starts"_s, detailDateTime(task.date(u"StartOn"_s))});
        rows.append({u"Ends"_s, detailDateTime(task.date(u"EndOn"_s))});
        // Zero hours or a zero budget counts as not set and gets no row. Two hours read "2.0 h".
        const double hours = task.number(u"AllocatedHours"_s);
        if (hours > 0)
            rows.append({u"Allocated hours"_s, decimalText(hours) + u" h"_s});
        const double budget = task.number(u"AllocatedBudget"_s);
        if (budget > 0)
            rows.append({u"Allocated budget"_s, money(budget)});
        // isTrue() accepts the boolean true alone, so a missing key or a text such as "true"
        // counts as off.
        const bool reminder = task.json().value(u"EnableReminder"_s).isTrue();
        // The number of days is cut, not rounded: 1.9 gives "1 day(s) before". Unlike the rows for
        // hours and budget, this one also appears when the setting is off.
        rows.append({u"Reminder"_s,
                     reminder ? QString::number(qint64(std::trunc(task.number(u"RemindBeforeDays"_s)))) +
                                    u" day(s) before"_s
                              : u"Off"_s});
        if (task.json().value(u"IsRecurring"_s).isTrue()) {
            rows.append({u"Repeats"_s, readableEnum(task.text(u"Pattern"_s))});
            if (const auto ends = task.date(u"RecurrenceEndDate"_s))
                rows.append({u"Recurrence ends"_s, longDate(ends)});
        }
        m_details->setRows(rows);

        std::optional<PracticeRecord> dependee;
        // The task stores just a reference. If the task it names is not loaded, caption and row
        // are left out, and they appear at a later render once it is.
        const QString dependeeId = oidText(task, u"DependeeTask"_s);
        if (controller && !dependeeId.isEmpty())
            dependee = controller->find(RecordKind::task, dependeeId);
        setShown(m_dependsCaption, dependee.has_value());
        if (!dependee) {
            // Deleting a null pointer does nothing, so this also covers the case where no row was
            // shown before.
            delete m_dependeeRow;
            m_dependeeRow = nullptr;
        } else if (m_dependeeRow && m_dependeeRow->record().id() == dependee->id()) {
            // For the same task the row is kept and given its new copy, wrapper and row both.
            // Deleting and making it anew at each notification would flicker and lose an open
            // menu.
            m_dependeeRow->setRecord(*dependee);
            static_cast<RelatedRow*>(m_dependeeRow->child())->setRecord(*dependee, m_detail->locked());
        } else {
            // Another task needs another row, since the object names made with a row contain the
            // id.
            delete m_dependeeRow;
            m_dependeeRow = relatedRow(m_detail, *dependee, this);
            m_depends->addWidget(m_dependeeRow);
        }

        const QString description = task.description();
        setShown(m_contextCaption, !description.isEmpty());
        setShown(m_context, !description.isEmpty());
        m_context->setText(description);

        const QCborMap email = task.relation(u"SourceEmail"_s);
        // The id decides, as it is what opens the message. A subject without an id shows nothing,
        // and an id without a subject shows the button with a general text.
        const bool hasEmail = !jsonValueText(email.value(u"Oid"_s)).isEmpty();
        setShown(m_emailCaption, hasEmail);
        setShown(m_email, hasEmail);
        if (hasEmail) {
            const QString subject = jsonValueText(email.value(u"Subject"_s));
            QString shown = subject.isEmpty() ? u"Open original message"_s : subject;
            // At most two lines on the button.
            const QStringList lines = shown.split(u'\n');
            if (lines.size() > 2)
                shown = lines.mid(0, 2).join(u'\n');
            m_email->setText(shown);
            m_email->setAccessibleName(shown);
        }
    }

private:
    QLabel* m_assignee;
    CircleAction* m_change;
    InfoRows* m_details;
    QLabel* m_dependsCaption;
    QVBoxLayout* m_depends;
    // A QPointer, so it turns null by itself if the row is deleted by something other than
    // render().
    QPointer<TaskContextMenu> m_dependeeRow;
    QLabel* m_contextCaption;
    QLabel* m_context;
    QLabel* m_emailCaption;
    QPushButton* m_email;
    TaskComments* m_comments;
};

double textNumber(const QCborValue& value) {
    bool ok = false;
    const double number = jsonValueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// The body of an invoice: actions at the top, then totals, details and items. It does no sums for
// the totals but shows the amounts stored in the invoice; the tax of a single item is the one
// figure added up here.
class InvoiceBody : public DetailBody {
public:
    explicit InvoiceBody(RecordDetail* detail)
        : DetailBody(detail) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        m_receive = new QPushButton(u"Receive payment"_s, this);
        m_receive->setObjectName(u"invoice-receive-payment"_s);
        connect(m_receive, &QPushButton::clicked, this, [this] {
            if (!m_detail->controller())
                return;
            ReceivePaymentArguments arguments;
            // Taken at the click, so the payment dialog starts from the amounts held then, not
            // from those of the first render.
            arguments.invoice = m_detail->current();
            runDetached(showReceivePayment(m_detail, m_detail->controller(), arguments));
        });
        layout->addWidget(m_receive);
        m_draftHint = hintText(this);
        m_draftHint->setText(u"Send this invoice before receiving a payment."_s);
        layout->addWidget(m_draftHint);
        m_report = new QPushButton(u"Invoice Report"_s, this);
        m_report->setObjectName(u"invoice-report"_s);
        m_report->setProperty("variant", u"outlined"_s);
        connect(m_report, &QPushButton::clicked, this, [this] {
            PracticeController* controller = m_detail->controller();
            // The report function may be unset in the services; the click then does nothing.
            if (controller && controller->services().detailEntries.invoiceReport)
                runDetached(controller->services().detailEntries.invoiceReport(m_detail, controller,
                                                                               m_detail->current()));
        });
        layout->addWidget(m_report);

        auto* totals = new QWidget;
        auto* inner = new QVBoxLayout(totals);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(6);
        inner->addWidget(caption(u"INVOICE TOTAL"_s, totals));
        m_total = new QLabel(totals);
        m_total->setObjectName(u"invoice-total"_s);
        m_total->setFont(practiceFont(28, QFont::DemiBold));
        inner->addWidget(m_total);
        auto* rule = new QFrame(totals);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(u"color: #E3E6DD;"_s);
        inner->addWidget(rule);
        auto* outstanding = new QHBoxLayout;
        outstanding->addWidget(new QLabel(u"Outstanding"_s, totals));
        outstanding->addStretch(1);
        m_outstanding = new QLabel(totals);
        m_outstanding->setObjectName(u"invoice-outstanding"_s);
        m_outstanding->setFont(practiceFont(13, QFont::DemiBold));
        outstanding->addWidget(m_outstanding);
        inner->addLayout(outstanding);
        auto* card = new SurfaceCard(totals, this);
        card->setColour(QColor::fromRgba(PracticeColors::paleGreen));
        card->setRadius(20);
        card->setPadding(QMargins(18, 16, 18, 16));
        layout->addWidget(card);

        layout->addWidget(caption(u"THE DETAILS"_s, this));
        m_details = new InfoRows(this);
        layout->addWidget(m_details);
        m_descriptionCaption = caption(u"DESCRIPTION"_s, this);
        layout->addWidget(m_descriptionCaption);
        m_description = bodyText(this);
        layout->addWidget(m_description);
        m_itemsCaption = caption(u"INVOICE ITEMS"_s, this);
        layout->addWidget(m_itemsCaption);
        m_items = new QWidget(this);
        m_itemsLayout = new QVBoxLayout(m_items);
        m_itemsLayout->setContentsMargins(0, 0, 0, 0);
        m_itemsLayout->setSpacing(8);
        layout->addWidget(m_items);
    }

    void render(const PracticeRecord& invoice) override {
        PracticeController* controller = m_detail->controller();
        const QString currency = invoice.currency();
        // The controller decides whether a payment can be taken, while the hint below goes by the
        // status alone. The button can therefore be off without a hint, for an invoice that is not
        // a draft.
        m_receive->setEnabled(controller && controller->canReceivePayment(invoice));
        setShown(m_draftHint, invoice.status() == u"Draft"_s);
        m_total->setText(money(invoice.number(u"GrandTotal"_s), false, currency));
        m_outstanding->setText(money(invoice.number(u"DueAmount"_s), false, currency) + u' ' + currency);
        m_details->setRows(
            {clientRow(m_detail, invoice),
             {u"Invoice date"_s, longDate(invoice.date(u"Date"_s))},
             {u"Due date"_s, longDate(invoice.dueDate())},
             {u"Subtotal"_s, money(invoice.number(u"TotalAmount"_s), false, currency)},
             {u"Tax"_s, money(invoice.number(u"TotalTax"_s), false, currency)},
             {u"Payments received"_s, money(invoice.number(u"ReceivedPayment"_s), false, currency)}});
        const QString description = invoice.description();
        setShown(m_descriptionCaption, !description.isEmpty());
        setShown(m_description, !description.isEmpty());
        m_description->setText(description);
        renderItems(invoice, currency);
    }

private:
    // Works in two steps: the items are first read into plain texts, and widgets are made only if
    // those differ from what is shown. It has to run at each render, since a title comes from a
    // task held by the controller and can change while the invoice stays the same.
    void renderItems(const PracticeRecord& invoice, const QString& currency) {
        PracticeController* controller = m_detail->controller();
        struct Item {
            QString title;
            QString tax;
            QString amount;
            bool operator==(const Item&) const = default;
        };
        QList<Item> items;
        // An invoice whose details are missing or not a list gives no items, which hides the
        // caption and the holder.
        const QCborValue details = invoice.json().value(u"Details"_s);
        if (details.isArray()) {
            for (const QCborValue& entry : details.toArray()) {
                if (!entry.isMap())
                    continue;
                const QCborMap line = entry.toMap();
                Item item;
                const QString taskId = jsonValueText(line.value(u"Task"_s).toMap().value(u"Oid"_s));
                std::optional<PracticeRecord> task;
                if (controller && !taskId.isEmpty())
                    task = controller->find(RecordKind::task, taskId);
                // The number counts the items kept so far, so skipped entries leave no gap: with
                // one item already listed, the next without a loaded task is "Services · Item 2".
                item.title = task ? task->title() : u"Services · Item "_s + QString::number(items.size() + 1);
                // Without a tax entry the text stays empty and no tax line is made. With one, both
                // amounts are added: 5 and 2.5 show as 7.5 in the invoice's currency.
                if (line.value(u"Tax"_s).isMap()) {
                    const QString taxName =
                        jsonValueText(line.value(u"Tax"_s).toMap().value(u"SalesTaxName"_s));
                    const double tax =
                        textNumber(line.value(u"TaxAmount"_s)) + textNumber(line.value(u"Tax2Amount"_s));
                    item.tax =
                        (taxName.isEmpty() ? u"Tax"_s : taxName) + u" · "_s + money(tax, false, currency);
                }
                item.amount = money(jsonNumber(line.value(u"Amount"_s)), false, currency);
                items.append(item);
            }
        }
        setShown(m_itemsCaption, !items.isEmpty());
        setShown(m_items, !items.isEmpty());
        // Comparing sizes first keeps the index below within both lists. m_itemsBuilt marks that a
        // first pass has been made, as an empty list would otherwise look unchanged.
        if (m_itemsBuilt && m_shownItems.size() == items.size()) {
            bool same = true;
            for (qsizetype i = 0; i < items.size() && same; ++i)
                same = m_shownItems.at(i) == items.at(i).title + items.at(i).tax + items.at(i).amount;
            if (same)
                return;
        }
        m_itemsBuilt = true;
        m_shownItems.clear();
        while (QLayoutItem* entry = m_itemsLayout->takeAt(0)) {
            delete entry->widget();
            delete entry;
        }
        for (const Item& item : std::as_const(items)) {
            // Title, tax and amount have to be joined just as in the comparison above, or the
            // items would be rebuilt at every render.
            m_shownItems.append(item.title + item.tax + item.amount);
            auto* line = new QWidget(m_items);
            line->setObjectName(u"invoice-item"_s);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            auto* column = new QVBoxLayout;
            column->setSpacing(0);
            QLabel* title = bodyText(line);
            title->setObjectName(u"invoice-item-title"_s);
            title->setText(item.title);
            column->addWidget(title);
            if (!item.tax.isEmpty()) {
                QLabel* tax = hintText(line);
                tax->setObjectName(u"invoice-item-tax"_s);
                tax->setText(item.tax);
                column->addWidget(tax);
            }
            row->addLayout(column, 1);
            QLabel* amount = bodyText(line);
            amount->setObjectName(u"invoice-item-amount"_s);
            // The amount stays on one line; a long title wraps instead, as its column takes the
            // remaining width.
            amount->setWordWrap(false);
            amount->setText(item.amount);
            row->addWidget(amount, 0, Qt::AlignTop);
            m_itemsLayout->addWidget(line);
        }
    }

    QPushButton* m_receive;
    QLabel* m_draftHint;
    QPushButton* m_report;
    QLabel* m_total;
    QLabel* m_outstanding;
    InfoRows* m_details;
    QLabel* m_descriptionCaption;
    QLabel* m_description;
    QLabel* m_itemsCaption;
    QWidget* m_items;
    QVBoxLayout* m_itemsLayout;
    QStringList m_shownItems;
    bool m_itemsBuilt = false;
};

} // namespace

// The body has no parent yet; the caller places it in a page that then owns it, and must call
// render() before it shows any data. The record fixes the kind, so a panel that moves to a record
// of another kind needs a new body.
DetailBody* DetailBody::create(RecordDetail* detail, const PracticeRecord& record) {
    switch (record.kind()) {
    case RecordKind::client:
        return new ClientBody(detail);
    case RecordKind::work:
        return new WorkBody(detail);
    case RecordKind::task:
        return new TaskBody(detail, record);
    case RecordKind::invoice:
        return new InvoiceBody(detail);
    }
    // Reached only by a value outside the enumerators, so the caller gets a body in that case too
    // and not a null pointer.
    return new WorkBody(detail);
}

} // namespace app
