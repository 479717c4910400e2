/*
 * Draws the row of five destinations at the foot of the window and reports which one is clicked.
 * Each item is a checkable button that paints itself from its checked and focus state, while the
 * bar decides which item is checked. A click only passes its position to the callback; the
 * highlight moves when setSelected is called, so a callback that does nothing leaves the bar as it
 * was. The last item, More, takes its icon and label from here and not from a workspace page.
 */
#include "ui/shell/shell_bottom_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/components/button_accessible.h"
#include "ui/components/practice_theme.h"
#include "ui/shell/workspace_page.h"

using namespace Qt::StringLiterals;

namespace app {

BottomBarItem::BottomBarItem(PracticeIcon icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon) {
    // Before the first change an assistive tool hears of, which makes its interface.
    presentAsPageTab(this);
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void BottomBarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // On an item 64 wide the pill runs from x 4 to 60 and the 20-pixel icon starts at 22, so both
    // are centred on 32.
    const QRectF pill((width() - 56) / 2.0, 6, 56, 30);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(PracticeColors::navigationIndicator));
        painter.drawRoundedRect(pill, 15, 15);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(-1, -1, 1, 1), 16, 16);
    }
    const QColor ink = QColor::fromRgba(selected ? PracticeColors::ink : PracticeColors::muted);
    painter.drawPixmap(QPointF((width() - 20) / 2.0, 11),
                       practicePixmap(m_icon, ink, 20, devicePixelRatioF()));
    painter.setPen(ink);
    painter.setFont(practiceFont(11, selected ? QFont::Bold : QFont::Medium));
    painter.drawText(QRectF(0, 38, width(), 18), Qt::AlignCenter, text());
}

ShellBottomBar::ShellBottomBar(std::function<void(int)> onChosen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"shell-bottom-bar"_s);
    setFixedHeight(68);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    const std::pair<PracticeIcon, QString> destinations[] = {
        {icon(WorkspacePage::overview), label(WorkspacePage::overview)},
        {icon(WorkspacePage::clients), label(WorkspacePage::clients)},
        {icon(WorkspacePage::work), label(WorkspacePage::work)},
        {icon(WorkspacePage::tasks), label(WorkspacePage::tasks)},
        {PracticeIcon::MoreHorizontal, u"More"_s},
    };
    for (int i = 0; i < 5; ++i) {
        auto* item = new BottomBarItem(destinations[i].first, destinations[i].second, this);
        connect(item, &QAbstractButton::clicked, this, [this, i, onChosen] {
            // The click has already flipped the button's checked state by now, so the stored
            // selection is put back first: a click on More leaves Overview lit unless the callback
            // calls setSelected.
            setSelected(m_selected);
            if (onChosen)
                onChosen(i);
        });
        row->addWidget(item, 1);
        m_items.append(item);
    }
    setSelected(0);
}

// An index outside 0 to 4 is stored as well and leaves no item checked.
void ShellBottomBar::setSelected(int index) {
    m_selected = index;
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setChecked(i == index);
}

void ShellBottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 235));
    painter.setPen(QColor::fromRgba(PracticeColors::line));
    painter.drawLine(0, 0, width(), 0);
}

} // namespace app
