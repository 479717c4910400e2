/*
 * Builds the controls of both the wide and the narrow bar once and lets render choose which of
 * them show. Clicks go out through the Actions callbacks, where an empty one is skipped, and the
 * bar does not change the page itself. The current page and the refreshing flag come in through
 * the State given to render, which also restyles the page pills. A pill's position in m_pills
 * stands for its page, so the constructor and render depend on the same order.
 */
#include "ui/shell/shell_top_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include "ui/components/brand.h"
#include "ui/components/circle_action.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_spinner.h"
#include "ui/components/sideways_scroll.h"
#include "ui/shell/workspace_menu_button.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Both looks come out 38 high: the current pill has no border, the others are 36 plus a 1-pixel
// border above and below. The side padding gives up a pixel to the border in the same way, 16 to
// 15 and 13 to 12.
QString pillStyle(bool current) {
    return current ? u"QPushButton { background: #242820; color: white; border: none; border-radius: 19px;"
                     " min-height: 38px; max-height: 38px; padding: 0px 16px 0px 13px; font-size: 13px;"
                     " font-weight: 600; }"_s
                   : u"QPushButton { background: transparent; color: #242820; border: 1px solid #E3E6DD;"
                     " border-radius: 19px; min-height: 36px; max-height: 36px; padding: 0px 15px 0px 12px;"
                     " font-size: 13px; font-weight: 500; }"
                     " QPushButton:hover { background: rgba(36, 40, 32, 0.05); }"_s;
}

} // namespace

QuickSearchBox::QuickSearchBox(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(u"quick-search-box"_s);
    setText(hint());
    setAccessibleName(hint());
    setAccessibleDescription(keyHint());
    setToolTip(u"Search your practice"_s);
    setFixedSize(183, 38);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void QuickSearchBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(
        QPen(hasFocus() ? QColor::fromRgba(PracticeColors::seed) : QColor::fromRgba(PracticeColors::line),
             hasFocus() ? 1.4 : 1));
    painter.setBrush(underMouse() ? QColor(255, 255, 255, 230) : QColor(255, 255, 255, 160));
    painter.drawRoundedRect(area, 19, 19);
    painter.drawPixmap(QPointF(13, 10),
                       practicePixmap(PracticeIcon::Search, QColor::fromRgba(PracticeColors::muted), 18,
                                      devicePixelRatioF()));
    painter.setFont(practiceFont(13));
    painter.setPen(QColor::fromRgba(PracticeColors::muted));
    painter.drawText(QRectF(39, 0, width() - 39, height()), Qt::AlignVCenter | Qt::AlignLeft, hint());
    // The key hint in a small rounded chip at the end.
    QFont small = practiceFont(10, QFont::DemiBold);
    painter.setFont(small);
    // Measured after the small font is set, since the painter's metrics follow its font. A hint 30
    // wide gives a chip of 42 that runs from 132 to 174 in the 183-wide box.
    const int chipWidth = painter.fontMetrics().horizontalAdvance(keyHint()) + 12;
    const QRectF chip(width() - chipWidth - 9, 9, chipWidth, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(PracticeColors::track));
    painter.drawRoundedRect(chip, 6, 6);
    painter.setPen(QColor::fromRgba(PracticeColors::muted));
    painter.drawText(chip, Qt::AlignCenter, keyHint());
}

ShellTopBar::ShellTopBar(Actions actions, WorkspaceMenuButton* menu, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_layout(new QHBoxLayout(this))
    , m_pillRow(new SidewaysScroll(this))
    , m_searchBox(new QuickSearchBox(this))
    , m_spinner(new ProgressSpinner(18, 2, QColor::fromRgba(PracticeColors::seed), this))
    , m_brand(new Brand(false, this))
    , m_stretch(new QWidget(this))
    , m_menu(menu) {
    setObjectName(u"shell-top-bar"_s);
    m_layout->setSpacing(10);
    const auto search = [this] {
        if (m_actions.search)
            m_actions.search();
    };
    m_wideSearch =
        new CircleAction(PracticeIcon::Search, u"Search your practice"_s, search, false, false, 38, this);
    m_narrowSearch =
        new CircleAction(PracticeIcon::Search, u"Search your practice"_s, search, false, false, 36, this);
    connect(m_searchBox, &QAbstractButton::clicked, this, search);
    m_refresh = new CircleAction(
        PracticeIcon::Refresh, u"Refresh practice"_s,
        [this] {
            if (m_actions.refresh)
                m_actions.refresh();
        },
        false, false, 38, this);
    m_spinner->setAccessibleName(u"Refreshing practice"_s);
    // Same 38 as the refresh button it takes turns with, so the swap does not shift its
    // neighbours.
    m_spinner->setFixedSize(38, 38);

    auto* pills = new QWidget;
    pills->setObjectName(u"scroll-content"_s);
    auto* row = new QHBoxLayout(pills);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // render turns position i back into WorkspacePage(i), so the pages must come in the order of
    // their enum values, with settings after every page that has a pill.
    for (WorkspacePage page : allWorkspacePages) {
        if (page == WorkspacePage::settings)
            continue;
        auto* pill = new QPushButton(label(page), pills);
        pill->setObjectName(u"page-pill-"_s + label(page).toLower());
        pill->setCursor(Qt::PointingHandCursor);
        pill->setIconSize(QSize(17, 17));
        connect(pill, &QPushButton::clicked, this, [this, page] {
            if (m_actions.navigate)
                m_actions.navigate(page);
        });
        row->addWidget(pill);
        m_pills.append(pill);
    }
    row->addStretch(1);
    m_pillRow->setObjectName(u"page-pills"_s);
    m_pillRow->setFrameShape(QFrame::NoFrame);
    m_pillRow->setWidgetResizable(true);
    m_pillRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillRow->setFocusPolicy(Qt::NoFocus);
    m_pillRow->setFixedHeight(42);
    m_pillRow->setWidget(pills);

    m_layout->addWidget(m_brand);
    // The pill row and the empty stretch widget both have stretch 1, but only one is visible at a
    // time. It takes the free width and keeps the controls after it at the right edge.
    m_layout->addWidget(m_pillRow, 1);
    m_layout->addWidget(m_stretch, 1);
    m_layout->addWidget(m_searchBox);
    m_layout->addWidget(m_wideSearch);
    m_layout->addWidget(m_narrowSearch);
    m_layout->addWidget(m_spinner);
    m_layout->addWidget(m_refresh);
    // The menu button must not be null; from here the bar is its parent and deletes it.
    menu->setParent(this);
    m_layout->addWidget(menu);
    // Gives the controls a consistent visibility and each pill its first style, so it has to come
    // after the pills are added.
    render(State{});
}

// In a wide bar that shows the search box this is the wide round button, which is hidden then.
CircleAction* ShellTopBar::searchButton() const {
    return m_wide ? m_wideSearch : m_narrowSearch;
}

void ShellTopBar::render(const State& state) {
    m_wide = state.wide;
    setFixedHeight(state.wide ? 82 : 72);
    const int side = state.wide ? 28 : 20;
    m_layout->setContentsMargins(side, 0, side, 0);
    m_brand->setVisible(!state.wide);
    m_stretch->setVisible(!state.wide);
    m_pillRow->setVisible(state.wide);
    // Exactly one of the three search controls shows. A narrow bar ignores the searchBox flag and
    // uses its own round button.
    m_searchBox->setVisible(state.wide && state.searchBox);
    m_wideSearch->setVisible(state.wide && !state.searchBox);
    m_narrowSearch->setVisible(!state.wide);
    m_spinner->setVisible(state.wide && state.refreshing);
    m_refresh->setVisible(state.wide && !state.refreshing);
    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        QPushButton* pill = m_pills.at(i);
        const bool current = WorkspacePage(i) == state.current;
        // Skips pills whose look is unchanged, so a move between two pages restyles just those
        // two. The isValid test matters on the first render: a missing property reads as false,
        // and without the test the pills that are not current would never get a style or icon.
        if (pill->property("current").isValid() && pill->property("current").toBool() == current)
            continue;
        pill->setProperty("current", current);
        pill->setStyleSheet(pillStyle(current));
        pill->setIcon(practiceIcon(icon(WorkspacePage(i)),
                                   current ? QColor(Qt::white) : QColor::fromRgba(PracticeColors::ink), 17));
    }
}

} // namespace app
