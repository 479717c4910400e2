/*
 * Lays out and paints a button whose texts, avatar and status dot are child widgets placed by
 * hand, not by a layout on the button itself. render() is the single entry for new content: it
 * stores the mode and avatar size that sizeHint() and arrange() read, so it sets them before
 * either is used. The children ignore the mouse, which leaves press and hover to the button, whose
 * own painting is just the highlight behind them.
 */
#include "ui/shell/workspace_menu_button.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/components/elided_label.h"
#include "ui/components/initials_avatar.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {

// Caps the text part of sizeHint() in pixels, so a long practice name cannot keep widening the
// button.
constexpr int nameWidth = 135;

class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(11, 11);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Assigning this schedules no repaint; render() sets it and then updates the whole button.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(colour);
        // The 1.5 pen reaches 0.75 outside the circle, from 0.25 to 10.75, so the outline fits in
        // the 11 square uncut.
        painter.drawEllipse(QRectF(1, 1, 9, 9));
    }
};

} // namespace

WorkspaceMenuButton::WorkspaceMenuButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_texts(new QWidget(this))
    , m_name(new ElidedLabel(QString(), m_texts))
    , m_caption(new ElidedLabel(QString(), m_texts))
    , m_avatar(new InitialsAvatar(QString(), 36, std::nullopt, false, this))
    , m_dotWidget(new StatusDot(this)) {
    setObjectName(u"workspace-menu-button"_s);
    setToolTip(u"Your practice & account"_s);
    setAccessibleName(u"Your practice & account"_s);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus, so the outline paintEvent() draws for it does not follow a
    // mouse press.
    setFocusPolicy(Qt::TabFocus);
    m_texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(m_texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_name->setFont(practiceFont(13, QFont::DemiBold));
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = practiceFont(9, QFont::Bold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    m_caption->setFont(small);
    m_caption->setStyleSheet(u"color: #858B80;"_s);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_name);
    column->addWidget(m_caption);
}

QString WorkspaceMenuButton::companyName() const {
    return m_name->text();
}

QString WorkspaceMenuButton::caption() const {
    return m_caption->text();
}

void WorkspaceMenuButton::render(bool wide, bool demo, const QString& companyName,
                                 const QString& displayName) {
    m_wide = wide;
    m_avatarSize = wide ? 36 : 34;
    m_name->setText(companyName);
    m_caption->setText(demo ? u"DEMO PRACTICE"_s : u"YOUR WORKSPACE"_s);
    m_avatar->setName(displayName);
    m_dot = QColor::fromRgba(demo ? demoDot : signedInDot);
    // The cast holds because the constructor makes m_dotWidget a StatusDot, a type known only in
    // this source file.
    static_cast<StatusDot*>(m_dotWidget)->colour = m_dot;
    m_texts->setVisible(wide);
    updateGeometry();
    // Called directly because a switch of mode may leave the button's size as it was, and then no
    // resize event would place the children.
    arrange();
    update();
}

// Wide with a 200 pixel name this gives 135 + 10 + 36 + 8 = 189 by 42; narrow it gives 0 + 34 + 8
// = 42 by 42.
QSize WorkspaceMenuButton::sizeHint() const {
    const int textWidth =
        m_wide
            ? std::min(nameWidth, std::max(m_name->fontMetrics().horizontalAdvance(m_name->text()),
                                           m_caption->fontMetrics().horizontalAdvance(m_caption->text()))) +
                  10
            : 0;
    return {textWidth + m_avatarSize + 8, std::max(m_avatarSize, 38) + 4};
}

void WorkspaceMenuButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    arrange();
}

void WorkspaceMenuButton::arrange() {
    const int avatarX = width() - m_avatarSize - 4;
    const int avatarY = (height() - m_avatarSize) / 2;
    // InitialsAvatar draws at its size; the widget is sized to match.
    m_avatar->setFixedSize(m_avatarSize, m_avatarSize);
    // Geometry is bounded by the fixed size, so that must change first when the avatar goes from
    // 36 to 34.
    m_avatar->setGeometry(avatarX, avatarY, m_avatarSize, m_avatarSize);
    // The 11 wide dot starts 10 before the avatar's right and bottom edges, so it overhangs each
    // by one pixel.
    m_dotWidget->move(avatarX + m_avatarSize - 10, avatarY + m_avatarSize - 10);
    m_dotWidget->raise();
    if (m_wide)
        m_texts->setGeometry(0, 0, std::max(0, avatarX - 10), height());
}

void WorkspaceMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(QColor::fromRgba(PracticeColors::seed), 1.4) : QPen(Qt::NoPen));
        painter.setBrush(QColor(36, 40, 32, isDown() ? 22 : 10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    }
}

} // namespace app
