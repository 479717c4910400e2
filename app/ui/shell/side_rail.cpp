/*
 * Lays out the navigation column at the side of the window and animates it between an icon-only
 * and a labelled width. Clicks leave through the Actions callbacks, and render brings back the
 * current page, the label setting and the user's name. The toggle button therefore does not widen
 * the rail itself; that happens once render is called with the new setting. Settings has no item
 * in the list: the account button and the avatar both lead there.
 */
#include "ui/shell/side_rail.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/components/brand.h"
#include "ui/components/button_accessible.h"
#include "ui/components/circle_action.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/plain_tool_tip.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// The avatar as a button: assistive tools read the user's name.
class AvatarButton : public QAbstractButton {
public:
    AvatarButton(InitialsAvatar* avatar, QWidget* parent)
        : QAbstractButton(parent) {
        // The button becomes the avatar's parent and takes its size once, here, so a later change
        // of the avatar's size hint would not be followed.
        avatar->setParent(this);
        avatar->move(0, 0);
        setFixedSize(avatar->sizeHint());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

RailItem::RailItem(WorkspacePage page, QWidget* parent)
    : QAbstractButton(parent)
    , m_page(page) {
    // Before the first change an assistive tool hears of, which makes its interface.
    presentAsPageTab(this);
    setCheckable(true);
    // A button in an exclusive group cannot be unchecked without checking another one. The rail
    // needs that on the settings page, where no item is current.
    setAutoExclusive(false);
    setText(label(page));
    setAccessibleName(label(page));
    setToolTip(label(page));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
}

void RailItem::setCurrent(bool current) {
    setChecked(current);
    update();
}

void RailItem::setShowsLabel(bool showsLabel) {
    m_label = showsLabel;
    // With its label shown the item needs no tooltip.
    setToolTip(showsLabel ? QString() : label(m_page));
    // The size hint depends on the label, 155 wide with it and 44 without, so the layout has to
    // ask for it again.
    updateGeometry();
    update();
}

QSize RailItem::sizeHint() const {
    return {m_label ? 155 : 44, 44};
}

void RailItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool current = isChecked();
    const QColor ink = QColor::fromRgba(PracticeColors::ink);
    if (current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
    } else {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::line), 1));
        painter.setBrush(underMouse() ? QColor(36, 40, 32, 12) : QColor(Qt::transparent));
    }
    painter.drawRoundedRect(area, 15, 15);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(PracticeColors::seed), 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 13, 13);
    }
    const QColor colour = current ? QColor(Qt::white) : QColor::fromRgba(PracticeColors::muted);
    const int iconSize = 20;
    // Without a label the icon is centred, at 12 in a 44-wide item; with one it stays at 13
    // whatever the width, so it barely moves when labels are switched.
    const qreal iconX = m_label ? 13 : (width() - iconSize) / 2.0;
    // The namespace is spelled out because the button's own icon() would hide the free function.
    painter.drawPixmap(QPointF(iconX, (height() - iconSize) / 2.0),
                       practicePixmap(app::icon(m_page), colour, iconSize, devicePixelRatioF()));
    if (m_label) {
        painter.setPen(current ? QColor(Qt::white) : ink);
        painter.setFont(practiceFont(13, current ? QFont::DemiBold : QFont::Medium));
        // At a width of 155 the text starts at 44 and is 102 wide, which leaves 9 pixels at the
        // right. Longer labels are cut with an ellipsis, measured in the font set just above.
        const QRectF text(iconX + iconSize + 11, 0, width() - iconX - iconSize - 20, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(label(m_page), Qt::ElideRight, int(text.width())));
    }
}

SideRail::SideRail(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_layout(new QVBoxLayout(m_column))
    , m_animation(new QPropertyAnimation(this, "railWidth", this)) {
    setObjectName(u"side-rail"_s);
    setFixedWidth(narrowWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_column->setObjectName(u"scroll-content"_s);
    m_scroll->setWidget(m_column);
    outer->addWidget(m_scroll);

    m_layout->setContentsMargins(18, 22, 18, 22);
    m_layout->setSpacing(10);
    m_brand = new Brand(true, m_column);
    m_layout->addWidget(m_brand, 0, Qt::AlignLeft);
    m_layout->addSpacing(14);
    m_toggle = new CircleAction(
        PracticeIcon::Menu, u"Toggle navigation labels"_s,
        [this] {
            if (m_actions.toggleLabels)
                m_actions.toggleLabels();
        },
        false, false, 44, m_column);
    m_layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_gap = new QWidget(m_column);
    // Starts from the size that resizeEvent compares with, so the stored value and the widget
    // agree from the beginning.
    m_gap->setFixedHeight(m_gapSize);
    m_layout->addWidget(m_gap);
    for (WorkspacePage page : allWorkspacePages) {
        if (page == WorkspacePage::settings)
            continue;
        auto* item = new RailItem(page, m_column);
        connect(item, &QAbstractButton::clicked, this, [this, page] {
            if (m_actions.navigate)
                m_actions.navigate(page);
        });
        m_items.append(item);
        m_layout->addWidget(item);
    }
    // Takes up spare height and so pushes the account button and avatar to the bottom; in a short
    // window it shrinks away and the column scrolls.
    m_layout->addStretch(1);
    m_account = new CircleAction(
        PracticeIcon::Sliders, u"Account & workspace"_s,
        [this] {
            if (m_actions.navigate)
                m_actions.navigate(WorkspacePage::settings);
        },
        false, false, 44, m_column);
    m_layout->addWidget(m_account, 0, Qt::AlignLeft);
    m_layout->addSpacing(6);
    m_avatar = new InitialsAvatar(QString(), 39);
    m_avatarButton = new AvatarButton(m_avatar, m_column);
    connect(m_avatarButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.navigate)
            m_actions.navigate(WorkspacePage::settings);
    });
    m_layout->addWidget(m_avatarButton, 0, Qt::AlignLeft);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Needs the brand and all items to exist, so it stays at the end.
    arrangeItems();
}

// Null for a page without an item, which includes settings.
RailItem* SideRail::item(WorkspacePage page) const {
    for (RailItem* item : m_items) {
        if (item->page() == page)
            return item;
    }
    return nullptr;
}

// Fixes the minimum and maximum together, so a surrounding layout follows each width set here and
// cannot stretch or squeeze the rail.
void SideRail::setRailWidth(int width) {
    setFixedWidth(width);
}

void SideRail::render(WorkspacePage current, bool labels, const QString& displayName) {
    for (RailItem* item : m_items)
        item->setCurrent(item->page() == current);
    // The account button reads as chosen on the settings page.
    m_account->setFilled(current == WorkspacePage::settings);
    m_avatar->setName(displayName);
    m_avatarButton->setAccessibleName(displayName);
    m_avatarButton->setToolTip(plainToolTip(displayName));
    const int target = labels ? labelledWidth : narrowWidth;
    // Labels and item widths switch at once, while the rail's own width may still be on its way to
    // the target.
    if (labels != m_labels) {
        m_labels = labels;
        arrangeItems();
    }
    // Compared with the last target and not with the present width, so a repeated render during
    // the animation does not restart it. When the target changes halfway, the new run starts from
    // the width reached so far and the rail turns round without a jump. A rail that is not visible
    // takes its final width directly.
    if (target != m_target) {
        m_target = target;
        m_animation->stop();
        if (isVisible()) {
            m_animation->setStartValue(width());
            m_animation->setEndValue(target);
            m_animation->start();
        } else {
            setFixedWidth(target);
        }
    }
}

// The narrow form fixes both the minimum and maximum width at 44, so the labelled form has to lift
// both again or the items would stay narrow. Clearing the alignment then lets them fill the
// column, where left alignment would hold them at their size hint.
void SideRail::arrangeItems() {
    m_brand->setMarkOnly(!m_labels);
    for (RailItem* item : m_items) {
        item->setShowsLabel(m_labels);
        m_layout->setAlignment(item, m_labels ? Qt::Alignment() : Qt::AlignLeft);
        if (m_labels) {
            item->setMinimumWidth(0);
            item->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            item->setFixedWidth(44);
        }
    }
}

void SideRail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The space above the items shrinks in low windows: 46 at a height of 720, 20 at 719. The
    // layout is touched only when that limit is crossed.
    const int gap = event->size().height() >= 720 ? 46 : 20;
    if (gap != m_gapSize) {
        m_gapSize = gap;
        m_gap->setFixedHeight(gap);
    }
}

} // namespace app
