/*
 * Draws the decorative panel: a gradient with orbits behind a headline, a tilted sample card and a
 * closing line. The card is a real widget tree that stays hidden; a TurnedCard placed in the
 * layout renders it into a pixmap and paints that at an angle, because a plain widget cannot be
 * rotated. arrange() switches between a roomy and a compact form as the height changes, and finds
 * the gaps it resizes by their position in the layout.
 */
#include "ui/auth/welcome_artwork.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/components/decoration_icon.h"
#include "ui/components/gradient_mesh.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/orbit_painter.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/progress_track.h"
#include "ui/components/status_badge.h"
#include "ui/components/surface_card.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

constexpr int margin = 40;
// In radians, about -2 degrees. Qt turns clockwise for positive angles, so the card leans
// anticlockwise.
constexpr qreal cardTurn = -0.035;

QLabel* text(const QString& content, const QFont& font, const QString& colour, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    label->setStyleSheet(u"color: "_s + colour + u"; background: transparent;"_s);
    return label;
}

// The spacing is in pixels, added to the font's own; a negative value draws the letters closer
// together.
QFont spaced(int size, QFont::Weight weight, qreal spacing) {
    QFont font = practiceFont(size, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// The tilted sample card: painted from an off-screen widget so it can be turned.
class TurnedCard : public QWidget {
public:
    TurnedCard(QWidget* card, QWidget* parent)
        : QWidget(parent)
        , m_card(card) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The extra 24 by 36 leaves room for the turned corners: a 440 wide card at 0.035 radians
    // gains about 15 px in height. The vertical policy is Fixed, so this hint decides the height
    // the layout gives.
    QSize sizeHint() const override { return {cardWidth() + 24, cardHeight() + 36}; }
    QSize minimumSizeHint() const override { return {200, cardHeight() + 36}; }
    // Follows the space given, within limits: a width of 300 gives a 276 card, 600 gives 440, and
    // 100 still gives 200.
    int cardWidth() const { return std::clamp(width() - 24, 200, 440); }
    // Wrapping text makes the height depend on the width, so the card's layout is asked for its
    // height at cardWidth() where it supports that. The card must already have a layout, and never
    // gets less than its minimum height.
    int cardHeight() const {
        QLayout* layout = m_card->layout();
        const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(cardWidth())
                                                  : layout->totalSizeHint().height();
        return std::max(h, layout->totalMinimumSize().height());
    }
    // Call this after changing anything that affects the card's size, such as its padding: the
    // parent layout asks for the hint again, and the pixmap is painted afresh.
    void refresh() {
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        m_card->resize(cardWidth(), cardHeight());
        // Rendered on a clear ground so the card's rounded corners stay round.
        const qreal ratio = devicePixelRatioF();
        QPixmap image(m_card->size() * ratio);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // corners cleared above.
        m_card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(cardTurn * 180.0 / M_PI);
        // The origin is now the widget's centre, so the image starts half its size up and left.
        // Its width is in device pixels: at ratio 2 a 440 card is 880 wide, and 880 / 2 / 2 gives
        // an offset of 220.
        painter.drawPixmap(QPointF(-image.width() / image.devicePixelRatio() / 2.0,
                                   -image.height() / image.devicePixelRatio() / 2.0),
                           image);
    }

private:
    QWidget* m_card;
};

} // namespace

WelcomeArtwork::WelcomeArtwork(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(u"welcome-artwork"_s);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(0);

    auto* kicker = new QHBoxLayout;
    kicker->setSpacing(10);
    auto* dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(u"background: #D4F67A; border-radius: 4px;"_s);
    kicker->addWidget(dot);
    kicker->addWidget(text(u"MORE SPACE FOR WHAT MATTERS"_s, spaced(11, QFont::Bold, 1.4),
                           u"rgba(255,255,255,0.86)"_s, this));
    kicker->addStretch(1);
    m_layout->addLayout(kicker);
    // arrange() reaches this gap as item 1 and the one after the card as item 7; adding or moving
    // an item in m_layout means changing those indexes too.
    m_layout->addSpacing(62);

    m_headline =
        text(u"A calmer way\nto run your\npractice."_s, spaced(60, QFont::Medium, -2.2), u"white"_s, this);
    m_headline->setObjectName(u"artwork-headline"_s);
    m_layout->addWidget(m_headline);
    m_layout->addSpacing(18);
    m_layout->addWidget(text(u"Your clients, your team, your next big thing.\nBeautifully in sync."_s,
                             practiceFont(15), u"rgba(255,255,255,0.78)"_s, this));
    m_layout->addStretch(1);

    // The sample work card, built once and painted turned.
    m_card = new SurfaceCard(nullptr, this);
    // The card is a child for ownership but is not in the layout. Hidden, it does not appear a
    // second time, upright, beside the turned picture.
    m_card->hide();
    auto* content = new QWidget;
    m_cardLayout = new QVBoxLayout(content);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(16);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new InitialsAvatar(u"Harbourline Studio"_s, 40, std::nullopt, false, content));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(u"Harbourline Studio"_s, practiceFont(14, QFont::Bold), u"#242820"_s, content));
    names->addWidget(text(u"Year-end financial statements"_s, practiceFont(12), u"#858B80"_s, content));
    head->addLayout(names, 1);
    auto* arrow = new DecorationIcon(
        practicePixmap(PracticeIcon::NorthEast, QColor::fromRgba(PracticeColors::ink), 20), content);
    head->addWidget(arrow, 0, Qt::AlignTop);
    m_cardLayout->addLayout(head);
    auto* words = new QHBoxLayout;
    words->setSpacing(8);
    words->addWidget(text(u"Good work,"_s, spaced(26, QFont::DemiBold, -1.0), u"#242820"_s, content));
    words->addWidget(text(u"in motion."_s, spaced(26, QFont::DemiBold, -1.0), u"#858B80"_s, content));
    words->addStretch(1);
    m_cardLayout->addLayout(words);
    m_cardLayout->addWidget(new ProgressTrack(0.75, 8, QColor::fromRgba(PracticeColors::seed), content));
    auto* foot = new QHBoxLayout;
    foot->setSpacing(0);
    const QString members[] = {u"Avery Chen"_s, u"Maya Roy"_s, u"Jonah Price"_s};
    for (int i = 0; i < 3; ++i) {
        // The negative gap pulls the second and third avatars 10 px back over the one before, as
        // an overlapping stack.
        if (i > 0)
            foot->addSpacing(-10);
        foot->addWidget(new InitialsAvatar(members[i], 32, std::nullopt, true, content));
    }
    foot->addStretch(1);
    foot->addWidget(new StatusBadge(u"In progress"_s, content));
    m_cardLayout->addLayout(foot);
    static_cast<SurfaceCard*>(m_card)->setChild(content);

    m_cardSpace = new TurnedCard(m_card, this);
    m_layout->addWidget(m_cardSpace);
    m_layout->addSpacing(44);

    auto* closing = new QHBoxLayout;
    closing->setSpacing(8);
    auto* sparkle = new DecorationIcon(
        practicePixmap(PracticeIcon::Sparkle, QColor::fromRgba(PracticeColors::navigationIndicator), 16),
        this);
    closing->addWidget(sparkle);
    closing->addWidget(text(u"LESS BUSYWORK. MORE GOOD WORK."_s, spaced(11, QFont::Bold, 1.4),
                            u"rgba(255,255,255,0.86)"_s, this));
    closing->addStretch(1);
    m_layout->addLayout(closing);
    arrange();
}

void WelcomeArtwork::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void WelcomeArtwork::arrange() {
    // The two margins take 80, so the panel is compact at a height of 859 and roomy from 860.
    const bool compact = height() - 2 * margin < 780;
    if (compact == m_compact && m_arranged)
        return;
    m_arranged = true;
    m_compact = compact;
    // Items: kicker(0), gap(1), headline(2), gap(3), subtitle(4), stretch(5), card(6), gap(7), closing(8).
    if (auto* gap = m_layout->itemAt(1)->spacerItem())
        gap->changeSize(0, compact ? 24 : 62, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (auto* gap = m_layout->itemAt(7)->spacerItem())
        gap->changeSize(0, compact ? 28 : 44, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_headline->setFont(spaced(compact ? 42 : 60, QFont::Medium, compact ? -1.6 : -2.2));
    auto* card = static_cast<SurfaceCard*>(m_card);
    // The card's padding is set nowhere else in this class, so the constructor's call to arrange()
    // is what first applies it.
    const int inner = compact ? 22 : 28;
    card->setPadding(QMargins(inner, inner, inner, inner));
    static_cast<TurnedCard*>(m_cardSpace)->refresh();
    // Qt does not notice changeSize() on a spacer already in a layout; without this the old gaps
    // could stay in use.
    m_layout->invalidate();
}

void WelcomeArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area(rect());
    GradientMesh::paintMesh(painter, area, 32);
    // The orbits are clipped to the same 32 px corners as the mesh, so they do not spill outside
    // the rounded panel.
    QPainterPath clip;
    clip.addRoundedRect(area, 32, 32);
    painter.setClipPath(clip);
    OrbitPainter::paint(painter, area);
}

} // namespace app
