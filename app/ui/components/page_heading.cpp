/*
 * Shows a title over a subtitle and moves an optional trailing widget as the width changes. The
 * constructor and each resize call arrange(), which picks the title's size and the trailing
 * widget's grid cell, and touches either only when its breakpoint is crossed.
 */
#include "ui/components/page_heading.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/components/practice_theme.h"

using namespace Qt::StringLiterals;

namespace app {

PageHeading::PageHeading(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
    , m_trailing(trailing)
    , m_layout(new QGridLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(20);
    m_layout->setVerticalSpacing(16);
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // A heading may name a client: never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(practiceFont(13));
    m_subtitle->setStyleSheet(u"color: #858B80;"_s);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    m_layout->addWidget(texts, 0, 0);
    if (trailing)
        trailing->setParent(this);
    arrange(width());
}

void PageHeading::setTitle(const QString& title) {
    m_title->setText(title);
}

void PageHeading::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void PageHeading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void PageHeading::arrange(int width) {
    const int size = width >= 500 ? 34 : 28;
    // m_titleSize starts at 0, so the first call sets the font; later ones do so only on crossing
    // 500, sparing a new layout at each resize step.
    if (size != m_titleSize) {
        m_titleSize = size;
        QFont font = practiceFont(size, QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
        m_title->setFont(font);
    }
    if (!m_trailing)
        return;
    const bool beside = width >= 600;
    // m_beside starts false, so a narrow first call would match it before the widget is in the
    // grid; the indexOf() check makes sure it is added.
    if (beside == m_beside && m_layout->indexOf(m_trailing) >= 0)
        return;
    m_beside = beside;
    m_layout->removeWidget(m_trailing);
    if (beside) {
        m_layout->addWidget(m_trailing, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        m_layout->setColumnStretch(0, 1);
    } else {
        m_layout->addWidget(m_trailing, 1, 0, Qt::AlignLeft);
    }
    // setParent() in the constructor hid the widget, so it has to be shown again.
    m_trailing->show();
}

} // namespace app
