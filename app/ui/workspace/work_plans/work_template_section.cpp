/*
 * Lays out the form's template controls once, in the constructor, and afterwards changes them just
 * through setView, which takes the whole picture at each render. What the user does leaves as
 * signals: templateChosen, retryRequested and manageRequested. No handler here alters a control in
 * reply, so the form looks the same until the owner calls setView again. Resizing affects the
 * layout alone.
 */
#include "ui/workspace/work_plans/work_template_section.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_theme.h"
#include "ui/workspace/work_plans/work_plan_icons.h"

using namespace Qt::StringLiterals;

namespace app {

WorkTemplateSection::WorkTemplateSection(QWidget* parent)
    : QWidget(parent)
    , m_choices(new ChoiceListModel(this)) {
    setObjectName(u"work-template-section"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* caption = new QLabel(u"Work template"_s, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(practiceFont(12, QFont::Bold));
    column->addWidget(caption);

    // Kept as a member because resizeEvent turns its direction; addLayout below hands it to the
    // column.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* row = m_row;
    row->setSpacing(12);
    m_choice = new ChoiceBox(this);
    m_choice->setObjectName(u"work-template-choice"_s);
    m_choice->setAccessibleName(u"Work template"_s);
    m_choice->setChoiceModel(m_choices);
    m_choice->setLeadingIcon(
        workPlanIcon(WorkPlanIcon::Library, QColor::fromRgba(PracticeColors::muted), 18));
    caption->setBuddy(m_choice);
    // A value that arrives while the box is disabled is dropped, so the owner gets no
    // templateChosen during a save, a load or once the plan is locked.
    connect(m_choice, &ChoiceBox::chosen, this, [this](const QString& value) {
        if (m_choice->isEnabled())
            Q_EMIT templateChosen(value);
    });
    row->addWidget(m_choice, 1);
    m_manage = new QPushButton(u"Manage templates"_s, this);
    m_manage->setObjectName(u"work-template-manage"_s);
    m_manage->setProperty("variant", u"outlined"_s);
    // Inside a dialog an auto-default button can be pressed by Enter in a field, which would open
    // the manager by accident.
    m_manage->setAutoDefault(false);
    connect(m_manage, &QPushButton::clicked, this, &WorkTemplateSection::manageRequested);
    row->addWidget(m_manage, 0, Qt::AlignRight);
    column->addLayout(row);

    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(u"Loading templates"_s);
    // An empty range makes the bar a busy indicator, as the load reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setStyleSheet(u"QProgressBar { background: "_s +
                              QColor::fromRgba(PracticeColors::track).name() +
                              u"; border: none; border-radius: 1px; } QProgressBar::chunk { background: "_s +
                              QColor::fromRgba(PracticeColors::seed).name() + u"; border-radius: 1px; }"_s);
    m_progress->hide();
    column->addWidget(m_progress);

    m_retry = textButton(u"Retry"_s, this);
    connect(m_retry, &QPushButton::clicked, this, &WorkTemplateSection::retryRequested);
    m_notice = new InlineNotice({}, false, m_retry, this);
    m_notice->setObjectName(u"work-template-error"_s);
    m_notice->hide();
    column->addWidget(m_notice);
}

// At 479 pixels the row turns vertical; at 480 it is horizontal. The direction is set just when
// that mark is crossed.
void WorkTemplateSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Narrow, the button goes under the choice so the template's name has the whole width.
    const QBoxLayout::Direction direction =
        width() < narrowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_row->direction() != direction)
        m_row->setDirection(direction);
}

QString WorkTemplateSection::choiceLabel(const WorkTemplate& workTemplate) {
    return workTemplate.label() + (workTemplate.isDefault() ? u" · Default"_s : QString());
}

// The choices go in before the value, so the id is set against the list it belongs to. The first
// choice has an empty id, which is also the default of templateId.
void WorkTemplateSection::setView(const View& view) {
    QList<Choice> choices{{QString(), u"Start from scratch"_s}};
    for (const WorkTemplate& workTemplate : view.templates) {
        // Without an id it could not be told from "Start from scratch".
        if (!workTemplate.id().isEmpty())
            choices.append({workTemplate.id(), choiceLabel(workTemplate)});
    }
    m_choices->setChoices(std::move(choices));
    m_choice->setValue(view.templateId);
    // A locked plan that is not saving has its choice disabled while "Manage templates" still
    // works.
    m_choice->setEnabled(!view.saving && !view.loading && !view.locked);
    m_progress->setVisible(view.loading);
    m_notice->setVisible(view.error.has_value());
    if (view.error)
        m_notice->setMessage(*view.error);
    // Disabled during a load, so a second click cannot ask for another one.
    m_retry->setEnabled(!view.loading);
    m_manage->setEnabled(!view.saving);
}

} // namespace app
