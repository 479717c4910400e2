/*
 * Lays out a fixed-height bar with a title, a toggle for the client tab bar and a return button.
 * Clicks go straight to the two callbacks given at construction; the header doesn't change its own
 * look, so the owner must call render() after each change.
 */
#include "ui/shell/expanded_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/components/circle_action.h"
#include "ui/components/elided_label.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

ExpandedHeader::ExpandedHeader(std::function<void()> onToggleTabBar, std::function<void()> onReturn,
                               QWidget* parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(QString(), this))
    , m_return(new QPushButton(u"Return to tabs"_s, this)) {
    setObjectName(u"expanded-header"_s);
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 16, 0);
    row->setSpacing(10);
    auto* building = new QLabel(this);
    building->setPixmap(practicePixmap(PracticeIcon::Building, QColor::fromRgba(PracticeColors::ink), 18,
                                       devicePixelRatioF()));
    row->addWidget(building);
    m_title->setFont(practiceFont(14, QFont::DemiBold));
    row->addWidget(m_title, 1);
    // Starts out as for a visible tab bar; the title stays empty until the first render().
    m_toggle = new CircleAction(PracticeIcon::Eye, u"Hide client tab bar"_s, std::move(onToggleTabBar), true,
                                false, 34, this);
    row->addWidget(m_toggle);
    m_return->setProperty("variant", u"text"_s);
    connect(m_return, &QPushButton::clicked, this, std::move(onReturn));
    row->addWidget(m_return);
}

QString ExpandedHeader::title() const {
    return m_title->text();
}

// The tooltip names what a click will do, while the icon and fill show the present state: a
// visible bar gives "Hide client tab bar" with a filled, open eye.
void ExpandedHeader::render(const QString& title, bool tabBarVisible) {
    m_title->setText(title);
    const QString tip = tabBarVisible ? u"Hide client tab bar"_s : u"Show client tab bar"_s;
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
    m_toggle->setFilled(tabBarVisible);
    m_toggle->setIconKind(tabBarVisible ? PracticeIcon::Eye : PracticeIcon::EyeOff);
}

} // namespace app
