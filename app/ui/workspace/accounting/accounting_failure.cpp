/*
 * Lays out an icon, a message and a retry button in a column centred between two stretches. Both
 * constructors end in the same code and pass their arguments through the public setters, so a
 * later change behaves like the first value. Each resize recomputes the side margins, which set
 * the width the message wraps at.
 */
#include "ui/workspace/accounting/accounting_failure.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The message's greatest width, and the least space kept around the column.
constexpr int messageWidth = 420;
constexpr int margin = 24;

} // namespace

AccountingFailure::AccountingFailure(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : AccountingFailure(message, std::move(onRetry), false, parent) {}

AccountingFailure::AccountingFailure(const QString& message, std::function<void()> onRetry, bool filledButton,
                                     QWidget* parent)
    : QWidget(parent)
    , m_message(new QLabel(this))
    , m_retry(new QPushButton(u"Try again"_s, this)) {
    setObjectName(u"accounting-failure"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(practicePixmap(PracticeIcon::Bank, QColor::fromRgba(PracticeColors::muted), 40));
    icon->setFixedSize(40, 40);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    // Service messages are shown as written, never read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(u"accounting-failure-message"_s);
    m_message->setFont(practiceFont(13));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addSpacing(18);

    m_retry->setObjectName(u"accounting-failure-retry"_s);
    // Without the property the button keeps its default, filled look.
    if (!filledButton)
        m_retry->setProperty("variant", u"outlined"_s);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A copy: the retry may replace this widget.
        if (const std::function<void()> retry = m_onRetry)
            retry();
    });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Set last, once the label and the button are in place; an empty onRetry hides the button from
    // the start.
    setMessage(message);
    setOnRetry(std::move(onRetry));
}

void AccountingFailure::resizeEvent(QResizeEvent* event) {
    fitMessage();
    QWidget::resizeEvent(event);
}

void AccountingFailure::fitMessage() {
    // A layout gives an aligned label too little height for its wrapped lines, so the message
    // spans the column and the side margins keep it to its width.
    const int side = std::max(margin, (width() - messageWidth) / 2);
    layout()->setContentsMargins(side, margin, side, margin);
}

void AccountingFailure::setMessage(const QString& message) {
    m_message->setText(message);
}

QString AccountingFailure::message() const {
    return m_message->text();
}

void AccountingFailure::setOnRetry(std::function<void()> onRetry) {
    m_onRetry = std::move(onRetry);
    // An empty std::function converts to false.
    m_retry->setVisible(bool(m_onRetry));
}

} // namespace app
