/*
 * Draws the general ledger's cells and its column header directly with the painter, taking text,
 * alignment, opening-row and sort information from the model's roles. For a cell, shownLines turns
 * the text into the lines that fit the width, and paint centres that block vertically. The header
 * shortens its label to leave room for a sort icon, then places the two side by side at the left
 * or right edge. Cell and header share the same side padding, so their texts line up.
 */
#include "ui/workspace/accounting/general_ledger_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "ui/components/practice_theme.h"
#include "ui/workspace/accounting/general_ledger_model.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

constexpr int padding = 12;
constexpr int sortIconSize = 14;
constexpr int iconGap = 4;

// Chevrons up and down (unsorted), or an arrow up (ascending) or down (descending).
void drawSortIcon(QPainter* painter, const QRectF& box, int state, const QColor& colour) {
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const qreal cx = box.center().x();
    const qreal top = box.top() + 2;
    const qreal bottom = box.bottom() - 2;
    // State 0 is unsorted and 1 ascending; any other value draws the descending arrow.
    if (state == 0) {
        QPainterPath path;
        path.moveTo(cx - 3.5, top + 3.5);
        path.lineTo(cx, top);
        path.lineTo(cx + 3.5, top + 3.5);
        path.moveTo(cx - 3.5, bottom - 3.5);
        path.lineTo(cx, bottom);
        path.lineTo(cx + 3.5, bottom - 3.5);
        painter->drawPath(path);
        return;
    }
    const bool up = state == 1;
    const qreal tip = up ? top : bottom;
    const qreal tail = up ? bottom : top;
    // The sign turns the arrowhead back towards the tail. In a 14-pixel box starting at 0, the
    // upward tip is at 2 and its head reaches 6; the downward tip is at 12 and its head reaches 8.
    const qreal head = up ? 4 : -4;
    QPainterPath path;
    path.moveTo(cx, tail);
    path.lineTo(cx, tip);
    path.moveTo(cx - 4, tip + head);
    path.lineTo(cx, tip);
    path.lineTo(cx + 4, tip + head);
    painter->drawPath(path);
}

} // namespace

// Text that fits comes back as one line without a layout being built. Empty text, no width or no
// permitted lines gives an empty list, so paint draws no text in a column too narrow for its
// padding.
QStringList GeneralLedgerDelegate::shownLines(const QString& text, const QFont& font, int width,
                                              int maxLines) {
    if (text.isEmpty() || width <= 0 || maxLines < 1)
        return {};
    QString flat = text;
    // Line breaks and tabs become spaces, so only the width decides where a line ends.
    flat.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(flat) <= width)
        return {flat};
    QTextLayout layout(flat, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is wider than the cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just its wrapped part, so the
        // ellipsis appears when something is cut. With two lines allowed and text needing three,
        // the second holds the rest, elided.
        if (i == maxLines - 1) {
            lines << metrics.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The option's state is not read, so selected or hovered cells look like the others.
void GeneralLedgerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    const QRect cell = option.rect;
    // Filled before the rule is drawn, which would otherwise be covered.
    if (index.data(GeneralLedgerModel::OpeningRole).toBool())
        painter->fillRect(cell, QColor::fromRgba(PracticeColors::paleGreen));
    painter->setPen(QColor::fromRgba(PracticeColors::line));
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());

    const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    // The bottom pixel is left to the rule.
    const QRect room = cell.adjusted(padding, 0, -padding, -1);
    const QStringList lines = shownLines(index.data(Qt::DisplayRole).toString(), option.font, room.width());
    const QFontMetrics metrics(option.font);
    const int lineHeight = metrics.height();
    // In a cell 60 high the room is 59; two lines of 16 start (59 - 32) / 2 = 13 below its top.
    int y = room.top() + (room.height() - lineHeight * int(lines.size())) / 2;
    painter->setFont(option.font);
    painter->setPen(QColor::fromRgba(PracticeColors::ink));
    for (const QString& line : lines) {
        painter->drawText(QRect(room.left(), y, room.width(), lineHeight),
                          int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    painter->restore();
}

QSize GeneralLedgerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The view fixes every size; this only answers without measuring any text.
    const auto* model = qobject_cast<const GeneralLedgerModel*>(index.model());
    // An index from another kind of model, such as a proxy, gets the width 100.
    const int width = model ? ledger_columns::width(model->columnAt(index.column())) : 100;
    return {width, 60};
}

GeneralLedgerHeader::GeneralLedgerHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    // Without this the header reports no section clicks.
    setSectionsClickable(true);
    setHighlightSections(false);
    setFixedHeight(44);
    setFont(practiceFont(12, QFont::Bold));
}

// Draws the whole section itself, including an icon for columns that cannot be sorted, which
// differs only in colour.
void GeneralLedgerHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!model() || !rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, QColor::fromRgba(PracticeColors::fieldFill));
    painter->setPen(QColor::fromRgba(PracticeColors::line));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QString label = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const auto alignment =
        model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    const int state =
        model()->headerData(logicalIndex, Qt::Horizontal, GeneralLedgerModel::SortStateRole).toInt();
    const bool sortable =
        model()->headerData(logicalIndex, Qt::Horizontal, GeneralLedgerModel::SortableRole).toBool();

    const QFont font = practiceFont(12, QFont::Bold);
    const QFontMetrics metrics(font);
    const QRect content = rect.adjusted(padding, 0, -padding, -1);
    // The gap and icon take 18 pixels from the label; the lower bound of 0 covers sections
    // narrower than that.
    const QString shown =
        metrics.elidedText(label, Qt::ElideRight, std::max(0, content.width() - iconGap - sortIconSize));
    const int labelWidth = metrics.horizontalAdvance(shown);
    // Right-aligned, label and icon end together at the content's edge. For a section 120 wide
    // starting at 0, that edge is 108, so a label of 50 starts at 108 - 14 - 4 - 50 = 40 and the
    // icon at 94.
    const int start = alignment & Qt::AlignRight ? content.right() + 1 - sortIconSize - iconGap - labelWidth
                                                 : content.left();
    painter->setFont(font);
    painter->setPen(QColor::fromRgba(PracticeColors::ink));
    painter->drawText(QRect(start, content.top(), labelWidth, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, shown);
    // The extra 0.5 makes up for QRect's whole-number centre: content 43 high from 0 has its
    // centre at 21, while its true middle is 21.5.
    const QRectF icon(start + labelWidth + iconGap, content.center().y() - sortIconSize / 2.0 + 0.5,
                      sortIconSize, sortIconSize);
    painter->setRenderHint(QPainter::Antialiasing);
    drawSortIcon(painter, icon, state,
                 QColor::fromRgba(sortable ? PracticeColors::ink : PracticeColors::checkboxOutline));
    painter->restore();
}

} // namespace app
