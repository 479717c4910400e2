/*
 * Supplies the building blocks of the tax slip screens: a grid whose column count follows its
 * width, a tile that folds its body away, a list of issue lines and a styled text label. The grid
 * measures and places its items with one shared routine, so the height it reports matches what it
 * lays out. The tile keeps its open state in the toggle button alone; clicks on the header and
 * calls from code both go through it. The issue list rebuilds its labels only when the lines
 * differ.
 */
#include "ui/workspace/tax_slips/tax_slip_widgets.h"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "ui/components/elided_label.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app::tax_slip_widgets {

// ---- Grid --------------------------------------------------------------------------------------

FieldGrid::FieldGrid(int wideFrom, int twoFrom, QWidget* parent, int wide, int gap)
    : QLayout(parent)
    , m_wideFrom(wideFrom)
    , m_twoFrom(twoFrom)
    , m_wide(wide)
    , m_gap(gap) {
    // arrange() fills the whole rectangle and takes no account of margins, so they must stay zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, not the widgets in them; those belong to their parent widget.
FieldGrid::~FieldGrid() {
    qDeleteAll(m_items);
}

// Both limits are inclusive. With 740 and 480, a width of 740 gives the wide count, 739 and 480
// give two columns, and 479 gives one.
int FieldGrid::columnsFor(int width, int wideFrom, int twoFrom, int wide) {
    if (width >= wideFrom)
        return wide;
    return width >= twoFrom ? 2 : 1;
}

void FieldGrid::addItem(QLayoutItem* item) {
    m_items.append(item);
}

// Ownership of the item passes to the caller. Null for an index out of range is what lets the
// usual Qt loop over takeAt(0) end.
QLayoutItem* FieldGrid::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FieldGrid::sizeHint() const {
    int width = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    }
    return {width, heightForWidth(width)};
}

// Each item counts for at most 160 pixels, so one broad field cannot stop the grid from shrinking:
// minimum widths of 90 and 220 give 160.
QSize FieldGrid::minimumSize() const {
    int width = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, std::min(item->minimumSize().width(), 160));
    }
    return {width, heightForWidth(width)};
}

// A dry run of the placement at this width, with no geometry applied.
int FieldGrid::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void FieldGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Leaves out hidden items first, so the fields after them close up, then works row by row. With
// three columns, a gap of 10 and a width of 800, each cell is (800 - 20) / 3 = 260 wide. The lower
// bound of 0 covers a rectangle narrower than its gaps.
int FieldGrid::arrange(const QRect& rect, bool apply) const {
    const int columns = this->columns(rect.width());
    const int cell = std::max(0, (rect.width() - (columns - 1) * m_gap) / columns);
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    int y = rect.y();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min(shown.size(), start + columns); ++i) {
            QLayoutItem* item = shown.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (qsizetype i = start; i < std::min(shown.size(), start + columns); ++i) {
                const int column = int(i - start);
                QLayoutItem* item = shown.at(i);
                const int h =
                    item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
                // Each item keeps its own height and sits at the top of the row; the tallest one
                // only decides where the next row begins.
                item->setGeometry(QRect(rect.x() + column * (cell + m_gap), y, cell, h));
            }
        }
        y += rowHeight + m_gap;
    }
    // The loop adds a gap after the last row too, and it is taken off here: rows of 50 and 60 with
    // a gap of 10 give 120. An empty grid needs its own answer, as the subtraction would give -10.
    return shown.isEmpty() ? 0 : y - m_gap - rect.y();
}

// ---- Tile --------------------------------------------------------------------------------------

namespace {

// Makes the whole header act as the toggle by passing clicks on to the button, which keeps the
// state. A click on the button itself is handled there and does not arrive here as a second one.
class TileHeader : public QWidget {
public:
    TileHeader(QToolButton* toggle, QWidget* parent)
        : QWidget(parent)
        , m_toggle(toggle) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position test lets a user cancel by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_toggle->click();
    }

private:
    QToolButton* m_toggle;
};

QString colour(QRgb rgb) {
    return QColor::fromRgba(rgb).name();
}

} // namespace

QLabel* textLabel(QWidget* parent, int pixelSize, bool bold, bool muted) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(practiceFont(pixelSize, bold ? QFont::Bold : QFont::Normal));
    label->setStyleSheet(u"color: "_s + colour(muted ? PracticeColors::muted : PracticeColors::ink) + u';');
    return label;
}

ExpandTile::ExpandTile(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_toggle(new QToolButton)
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body)) {
    // The toggle is created first, without a parent, because the header needs it; it moves into
    // the header further down.
    m_header = new TileHeader(m_toggle, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name is cut with an ellipsis.
    m_title = new ElidedLabel(QString(), m_header);
    m_title->setFont(practiceFont(15, QFont::Bold));
    m_title->setStyleSheet(u"color: "_s + colour(PracticeColors::ink) + u';');
    m_subtitle = textLabel(m_header, 12, false, true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_toggle->setParent(m_header);
    m_toggle->setCheckable(true);
    m_toggle->setIconSize(QSize(18, 18));
    m_toggle->setFixedSize(32, 32);
    m_toggle->setIcon(practiceIcon(PracticeIcon::ChevronDown, QColor::fromRgba(PracticeColors::ink), 18));
    row->addWidget(m_toggle);
    layout->addWidget(m_header);
    m_bodyLayout->setContentsMargins(0, 4, 0, 0);
    m_bodyLayout->setSpacing(14);
    layout->addWidget(m_body);
    // Matches the unchecked toggle. The signal fires only on a change, so the first state has to
    // be set by hand.
    m_body->hide();
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) { m_body->setVisible(on); });
    setTitle(title);
    setSubtitle(subtitle);
}

// Puts the widget before the title. The pointer must not be null, and the cast holds because the
// constructor gave the header a QHBoxLayout.
void ExpandTile::setLeading(QWidget* leading) {
    leading->setParent(m_header);
    static_cast<QHBoxLayout*>(m_header->layout())->insertWidget(0, leading);
}

// The full title is kept separately because the label may cut it; the tooltip shows it whole.
void ExpandTile::setTitle(const QString& title) {
    m_fullTitle = title;
    m_title->setText(title);
    m_title->setToolTip(title);
    m_toggle->setAccessibleName(u"Expand "_s + title);
}

void ExpandTile::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ExpandTile::title() const {
    return m_fullTitle;
}

QString ExpandTile::subtitle() const {
    return m_subtitle->text();
}

bool ExpandTile::expanded() const {
    return m_toggle->isChecked();
}

void ExpandTile::setExpanded(bool expanded) {
    m_toggle->setChecked(expanded);
}

// ---- Issues ------------------------------------------------------------------------------------

IssueList::IssueList(QWidget* parent)
    : QWidget(parent)
    , m_title(textLabel(this, 13, true))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->addWidget(m_title);
    hide();
}

void IssueList::setLines(const QString& title, const QStringList& lines) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    // With equal lines the labels stay, and so does any text the user has selected in them.
    // Deleting a label also takes it out of the layout.
    if (lines != m_lines) {
        qDeleteAll(m_labels);
        m_labels.clear();
        for (const QString& line : lines) {
            QLabel* label = textLabel(this, 13);
            label->setText(line);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_layout->addWidget(label);
            m_labels.append(label);
        }
        m_lines = lines;
    }
    // Without lines the whole list is hidden, even when a title was given.
    setVisible(!lines.isEmpty());
}

} // namespace app::tax_slip_widgets
