/*
 * Builds the sign-in page: a scrolling column with brand, form and footer, and beside it a
 * decorative panel that shows when there is room. The constructor makes the widgets once;
 * arrange() then switches between a wide and a narrow layout by changing margins, stretch and
 * visibility. A resize goes through wideFor() into arrange(), and since nothing is rebuilt, text
 * typed in the form survives the switch.
 */
#include "ui/auth/sign_in_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/auth/sign_in_form.h"
#include "ui/auth/welcome_artwork.h"
#include "ui/components/brand.h"
#include "ui/components/decoration_icon.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {

SignInScreen::SignInScreen(AuthController* auth, QWidget* parent)
    : PracticeBackdrop(nullptr, parent) {
    setObjectName(u"sign-in-screen"_s);
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    m_row = new QHBoxLayout(page);
    m_row->setSpacing(28);

    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(u"sign-in-column"_s);
    // It takes the keyboard to scroll, so assistive tools reach it: it holds the sign-in.
    m_scroll->setAccessibleName(u"Sign in"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(u"scroll-content"_s);
    content->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(content);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);

    auto* brandRow = new QWidget(content);
    auto* brandLayout = new QHBoxLayout(brandRow);
    brandLayout->setContentsMargins(0, 4, 0, 0);
    brandLayout->addWidget(new Brand(false, brandRow));
    brandLayout->addStretch(1);
    m_brand = brandRow;
    m_columnLayout->addWidget(m_brand);
    m_columnLayout->addStretch(1);

    m_formBox = new QWidget(content);
    m_formRow = new QHBoxLayout(m_formBox);
    m_form = new SignInForm(auth, false, {}, m_formBox);
    m_form->setMaximumWidth(390);
    // The 1 : 100 : 1 stretch gives the form nearly the full width until it reaches its 390
    // maximum; past that the outer stretches share the surplus and keep it centred.
    m_formRow->addStretch(1);
    m_formRow->addWidget(m_form, 100);
    m_formRow->addStretch(1);
    m_columnLayout->addWidget(m_formBox);
    m_columnLayout->addStretch(1);

    auto* footer = new QWidget(content);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 4);
    footerLayout->setSpacing(8);
    auto* lock = new DecorationIcon(
        practicePixmap(PracticeIcon::Lock, QColor::fromRgba(PracticeColors::muted), 14), footer);
    footerLayout->addWidget(lock);
    auto* line = new QLabel(u"A little more clarity. Every day."_s, footer);
    line->setFont(practiceFont(12, QFont::Medium));
    line->setStyleSheet(u"color: #858B80;"_s);
    footerLayout->addWidget(line);
    footerLayout->addStretch(1);
    m_footer = footer;
    m_columnLayout->addWidget(m_footer);

    m_scroll->setWidget(content);
    // The column holds text fields: a mouse drag there selects text rather than scrolling.
    PracticeScrollBehavior::apply(m_scroll, PracticeScrollBehavior::Drag::TouchOnly);
    m_row->addWidget(m_scroll, 10);

    m_artwork = new WelcomeArtwork(page);
    m_row->addWidget(m_artwork, 11);

    setChild(page);
    arrange(false);
}

// Both limits must hold: 1100 by 760 is wide, 1400 by 759 is not.
bool SignInScreen::wideFor(const QSize& size) {
    return size.width() >= 1100 && size.height() >= 760;
}

// Repeats the margin that arrange() puts round the page, so the two must change together.
int SignInScreen::outerMargin() const {
    return m_wide ? 28 : 24;
}

void SignInScreen::resizeEvent(QResizeEvent* event) {
    arrange(wideFor(event->size()));
    PracticeBackdrop::resizeEvent(event);
}

void SignInScreen::arrange(bool wide) {
    // m_wide starts false and the constructor asks for false, so without m_arranged that first
    // call would stop here with the margins unset and the artwork not yet hidden.
    if (wide == m_wide && m_arranged)
        return;
    m_arranged = true;
    m_wide = wide;
    const int margin = wide ? 28 : 24;
    m_row->setContentsMargins(margin, margin, margin, margin);
    m_artwork->setVisible(wide);
    // Index 0 is the scroll column. Beside the artwork's 11 it takes 10 of 21 parts; in narrow
    // mode the layout skips the hidden artwork and the column gets the whole row.
    m_row->setStretch(0, wide ? 10 : 1);
    const int side = wide ? 48 : 0;
    m_formRow->setContentsMargins(side, 48, side, 48);
    const int indent = wide ? 22 : 0;
    // These margins belong to the row widgets and add to those of their inner layouts, so the 4 px
    // set in the constructor stays.
    m_brand->setContentsMargins(indent, 0, 0, 0);
    m_footer->setContentsMargins(indent, 0, 0, 0);
}

} // namespace app
