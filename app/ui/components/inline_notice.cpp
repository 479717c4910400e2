/*
 * Lays out an icon, a wrapping message and an optional trailing widget on a rounded strip. The
 * error flag picks the icon and the colours: restyle sets those of icon and text, while paintEvent
 * reads the flag for the ground. Changing the message does not announce it; the owner calls
 * announce for that.
 */
#include "ui/components/inline_notice.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/decoration_icon.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

InlineNotice::InlineNotice(const QString& message, bool error, QWidget* trailing, QWidget* parent)
    : QFrame(parent)
    , m_icon(new DecorationIcon({}, this))
    , m_text(new QLabel(this))
    , m_layout(new QHBoxLayout(this))
    , m_error(error) {
    m_layout->setContentsMargins(14, 12, 14, 12);
    m_layout->setSpacing(10);
    m_layout->addWidget(m_icon, 0, Qt::AlignTop);
    // Messages come from the service and the user: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(practiceFont(12, QFont::Medium));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_layout->addWidget(m_text, 1);
    setMessage(message);
    setTrailing(trailing);
    // Called directly because m_error already holds its value, and setError would return early
    // without styling anything.
    restyle();
}

void InlineNotice::setMessage(const QString& message) {
    m_text->setText(message);
    setAccessibleName(message);
}

QString InlineNotice::message() const {
    return m_text->text();
}

void InlineNotice::setError(bool error) {
    if (m_error == error)
        return;
    m_error = error;
    restyle();
}

void InlineNotice::setTrailing(QWidget* trailing) {
    // Passing the current widget again must stop here, or it would be deleted below and then added
    // back.
    if (m_trailing == trailing)
        return;
    // The QPointer turns null when the widget was destroyed elsewhere, so this never deletes it
    // twice. A null argument just removes the old one.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

void InlineNotice::announce() {
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void InlineNotice::restyle() {
    const QColor colour = QColor::fromRgba(m_error ? PracticeColors::error : PracticeColors::seed);
    m_icon->setPixmap(practicePixmap(m_error ? PracticeIcon::Info : PracticeIcon::CheckCircle, colour, 18));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, colour);
    m_text->setPalette(p);
    m_text->setStyleSheet(u"color: "_s + colour.name() + u"; background: transparent;"_s);
    // The icon and label refresh themselves; this repaints the strip, whose ground depends on
    // m_error too.
    update();
}

void InlineNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path,
                     QColor::fromRgba(m_error ? PracticeColors::errorGround : PracticeColors::paleGreen));
}

} // namespace app
