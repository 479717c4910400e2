/*
 * Shows a row of buttons in a horizontal scroll area and reports presses by index. A press only
 * calls the selection action; the highlight moves when the owner calls setSelected, which restyles
 * the pills. setLabels builds a whole new row, then refits the height and applies the styles, so
 * it serves both construction and later changes.
 */
#include "ui/components/filter_pills.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>

#include "ui/practice_scroll_behavior.h"

using namespace Qt::StringLiterals;

namespace app {
namespace {
constexpr int pillRowHeight = 36;
} // namespace

FilterPills::FilterPills(const QStringList& labels, int selected, std::function<void(int)> onSelected,
                         QWidget* parent)
    : QScrollArea(parent)
    , m_onSelected(std::move(onSelected))
    , m_selected(selected) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(u"QScrollArea { background: transparent; border: none; }"_s);
    PracticeScrollBehavior::apply(this);
    setLabels(labels);
}

void FilterPills::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

void FilterPills::fitHeight() {
    // The scroll bar goes below the pills: the row grows by it while the pills overflow.
    const int rowWidth = widget() ? widget()->minimumSizeHint().width() : 0;
    const int bar = rowWidth > width() ? horizontalScrollBar()->sizeHint().height() : 0;
    setFixedHeight(pillRowHeight + bar);
}

void FilterPills::setLabels(const QStringList& labels) {
    auto* row = new QWidget;
    row->setObjectName(u"scroll-content"_s);
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_pills.clear();
    for (int i = 0; i < labels.size(); ++i) {
        auto* pill = new QPushButton(labels.at(i), row);
        pill->setCursor(Qt::PointingHandCursor);
        // Each pill captures its position in the labels, which is the index the action receives.
        connect(pill, &QPushButton::clicked, this, [this, i] {
            if (m_onSelected)
                m_onSelected(i);
        });
        layout->addWidget(pill);
        m_pills.append(pill);
    }
    layout->addStretch(1);
    // The scroll area deletes the previous row with its buttons, so pointers taken from pills()
    // before this call are no longer valid.
    setWidget(row);
    fitHeight();
    // The selected index survives a change of labels; if it lies outside the new list, no pill is
    // highlighted.
    restyle();
}

void FilterPills::setSelected(int index) {
    // A style sheet is parsed again on every set: the owner's renders leave the pills alone.
    if (index == m_selected)
        return;
    m_selected = index;
    restyle();
}

void FilterPills::restyle() {
    for (int i = 0; i < m_pills.size(); ++i) {
        const bool on = i == m_selected;
        m_pills.at(i)->setStyleSheet(
            on ? u"QPushButton { background: #242820; color: white; border: none; border-radius: 17px;"
                 " min-height: 34px; padding: 0px 16px; font-size: 12px; font-weight: 600; }"_s
               : u"QPushButton { background: transparent; color: #858B80; border: none; border-radius: 17px;"
                 " min-height: 34px; padding: 0px 16px; font-size: 12px; font-weight: 600; }"
                 " QPushButton:hover { background: rgba(36, 40, 32, 0.06); }"_s);
        m_pills.at(i)->setChecked(on);
    }
}

} // namespace app
