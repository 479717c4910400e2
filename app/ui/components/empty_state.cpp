/*
 * Stacks a drawn icon disc, a title, a message and an optional action between two equal stretches,
 * which keep the group vertically centred. The constructor lays out the labels first and then
 * fills them through setTitle and setMessage, so later changes follow the same path.
 */
#include "ui/components/empty_state.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

EmptyState::EmptyState(const QString& title, const QString& message, PracticeIcon icon, QWidget* action,
                       QWidget* parent)
    : QWidget(parent)
    , m_disc(new QLabel(this))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);

    const int disc = 64;
    // Drawn at twice the logical size to stay sharp on dense screens: 128 pixels for a disc of 64.
    QPixmap pixmap(disc * 2, disc * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed and handed to the label.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(PracticeColors::paleGreen));
        painter.drawEllipse(QRectF(0, 0, disc * 2, disc * 2));
        const QPixmap glyph = practicePixmap(icon, QColor::fromRgba(PracticeColors::seed), 27, 2.0);
        // Positions are in raw pixels: the 54 pixel glyph starts at 64 - 27 = 37, leaving 37 on
        // each side of 128.
        painter.drawPixmap(QRectF((disc - 27), (disc - 27), 54, 54), glyph, QRectF(glyph.rect()));
    }
    // Set only after painting; set earlier, it would scale the coordinates above.
    pixmap.setDevicePixelRatio(2.0);
    m_disc->setPixmap(pixmap);
    m_disc->setFixedSize(disc, disc);
    layout->addWidget(m_disc, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    // Titles and messages may carry service text: never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_title->setFont(practiceFont(17, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    m_message->setFont(practiceFont(12));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(340);
    m_message->setStyleSheet(u"color: #858B80;"_s);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);

    if (action) {
        layout->addSpacing(18);
        // The layout reparents the action to this widget, which then owns it.
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    setTitle(title);
    setMessage(message);
}

void EmptyState::setTitle(const QString& title) {
    m_title->setText(title);
}

// The minimum width follows the message measured as a single line: 120 wide gives 122, while 500
// is held to 340 and wraps.
void EmptyState::setMessage(const QString& message) {
    m_message->setText(message);
    // A centred, wrapping label is laid out at its hint's width; a message set after the layout
    // would wrap into that narrow column and be cut off.
    m_message->setMinimumWidth(std::min(340, m_message->fontMetrics().horizontalAdvance(message) + 2));
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::message() const {
    return m_message->text();
}

} // namespace app
