/*
 * Shows the work templates held by the controller as a list of clickable rows, and opens an editor
 * for a new or chosen one. The manager keeps only loading and error state: load() asks the
 * controller to fetch, and render() rebuilds the view from the controller's list whenever that
 * changes. Rows are reused by position and paint themselves, with heights that depend on how the
 * subtitle wraps. edit() awaits the editor dialog and allows one at a time, and a saved template
 * reaches the list through the controller and not through the dialog's result.
 */
#include "ui/workspace/work_plans/work_template_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api_exception.h"
#include "state/practice_controller.h"
#include "ui/components/circle_action.h"
#include "ui/components/form_kit.h"
#include "ui/components/inline_notice.h"
#include "ui/components/practice_icons.h"
#include "ui/components/practice_theme.h"
#include "ui/components/run_detached.h"
#include "ui/workspace/work_plans/work_plan_icons.h"
#include "ui/workspace/work_plans/work_template_editor.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

DialogFrame::Options managerOptions() {
    DialogFrame::Options options;
    options.maximumSize = QSize(700, 760);
    options.closeOnOutsideClick = true;
    options.closeTooltip = u"Close templates"_s;
    return options;
}

constexpr int rowPadding = 16;
constexpr int badgeSize = 40;
constexpr int editSize = 20;

QFont rowTitleFont() {
    return practiceFont(14, QFont::DemiBold);
}

QFont rowSubtitleFont() {
    return practiceFont(12);
}

// The subtitle cut to at most two lines, the second ending in an ellipsis when it runs on.
QStringList subtitleLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // The layout decides where the lines break. Each line needs its width set before the next one
    // is created, since the next starts where this one ended.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    // A third line is created only to learn whether text is left over; it is never shown.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        // The first line starts the text, so this takes everything after it. If "alpha beta gamma
        // delta" wraps as "alpha ", "beta ", "gamma ", the rest is "beta gamma delta", and eliding
        // that fills the second line up to the ellipsis instead of stopping at "beta".
        const QString rest = text.mid(text.indexOf(lines.first()) + lines.first().size());
        lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    // Trimmed only now, because the cut above needs the first line's full length, including the
    // space it broke at.
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

} // namespace

// ---- Row --------------------------------------------------------------------------------------

WorkTemplateRow::WorkTemplateRow(QWidget* parent)
    : QAbstractButton(parent)
    , m_badge(workPlanIcon(WorkPlanIcon::Template, QColor::fromRgba(PracticeColors::seed), 20))
    , m_edit(workPlanIcon(WorkPlanIcon::Edit, QColor::fromRgba(PracticeColors::muted), editSize)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this flag the layout would not ask heightForWidth(), and the row would not grow when
    // its subtitle wraps onto a second line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WorkTemplateRow::titleOf(const WorkTemplate& workTemplate) {
    return workTemplate.label() + (workTemplate.isDefault() ? u" · Default"_s : QString());
}

// Three tasks and the description "Year end" give "3 tasks · Year end"; with no description the
// separator is left out too.
QString WorkTemplateRow::subtitleOf(const WorkTemplate& workTemplate) {
    QString subtitle = QString::number(workTemplate.tasks().size()) + u" tasks"_s;
    const QString description = workTemplate.description();
    if (!description.isEmpty())
        subtitle += u" · "_s + description;
    return subtitle;
}

void WorkTemplateRow::setTemplate(const WorkTemplate& workTemplate) {
    // Stored before the early return: a change inside the template, such as a renamed task, may
    // leave both texts equal, yet a click must open the new data.
    m_template = workTemplate;
    const QString title = titleOf(workTemplate);
    const QString subtitle = subtitleOf(workTemplate);
    if (title == text() && subtitle == m_subtitle)
        return;
    setText(title);
    setAccessibleName(title);
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    // A new subtitle can take a different number of lines, so the layout has to ask for the height
    // again as well as repaint.
    updateGeometry();
    update();
}

// Gives only the left edge and width of the text; the height is left 0 and callers set their own.
// For a 420 wide row the left edge is 16 + 40 + 14 = 70, and the width is 420 - 70 - 16 - 20 - 12
// = 302. The floor of 40 keeps the width positive in a very narrow row.
QRect WorkTemplateRow::textArea(int width) const {
    const int left = rowPadding + badgeSize + 14;
    return QRect(left, rowPadding, std::max(40, width - left - rowPadding - editSize - 12), 0);
}

// Uses the same area, fonts and gap of 4 as paintEvent(); change them together, or the text no
// longer fits the height reserved for it. A text block 50 high gives 50 + 32 = 82, while a short
// one is held at the badge's 40 + 32 = 72.
int WorkTemplateRow::heightForWidth(int width) const {
    const QRect area = textArea(width);
    const int lines = int(subtitleLines(m_subtitle, rowSubtitleFont(), area.width()).size());
    const int text =
        QFontMetrics(rowTitleFont()).height() + 4 + lines * QFontMetrics(rowSubtitleFont()).lineSpacing();
    return std::max(badgeSize, text) + 2 * rowPadding;
}

QSize WorkTemplateRow::sizeHint() const {
    return {420, heightForWidth(420)};
}

QSize WorkTemplateRow::minimumSizeHint() const {
    return {200, badgeSize + 2 * rowPadding};
}

void WorkTemplateRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp with
    // antialiasing and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(frame, 20, 20);
    painter.fillPath(card, QColor::fromRgba(PracticeColors::surface));
    // A faint dark layer over the surface marks the state, stronger while pressed (alpha 22) than
    // under the pointer (alpha 10).
    if (isDown() || underMouse())
        painter.fillPath(card, QColor(36, 40, 32, isDown() ? 22 : 10));
    painter.setPen(
        QPen(QColor::fromRgba(hasFocus() ? PracticeColors::seed : PracticeColors::line), hasFocus() ? 2 : 1));
    painter.drawPath(card);

    const QRectF badge(rowPadding, (height() - badgeSize) / 2.0, badgeSize, badgeSize);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 12, 12);
    painter.fillPath(badgePath, QColor::fromRgba(PracticeColors::paleGreen));
    // Insetting the 40 pixel badge by 10 on each side leaves a 20 pixel square for the icon.
    m_badge.paint(&painter, badge.adjusted(10, 10, -10, -10).toRect());

    const QRect area = textArea(width());
    const QFont titleFont = rowTitleFont();
    const QFontMetrics titleMetrics(titleFont);
    // Wrapped again at the current width and not cached, so the lines agree with the height
    // computed for that width.
    const QStringList lines = subtitleLines(m_subtitle, rowSubtitleFont(), area.width());
    const QFontMetrics subtitleMetrics(rowSubtitleFont());
    const int textHeight = titleMetrics.height() + 4 + int(lines.size()) * subtitleMetrics.lineSpacing();
    // Centres the title and subtitle as one block: in a row 82 high, a block of 50 starts at 16,
    // which is the padding.
    int y = (height() - textHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(PracticeColors::ink));
    painter.drawText(QRect(area.x(), y, area.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, area.width()));
    y += titleMetrics.height() + 4;
    painter.setFont(rowSubtitleFont());
    painter.setPen(QColor::fromRgba(PracticeColors::muted));
    for (const QString& line : lines) {
        painter.drawText(QRect(area.x(), y, area.width(), subtitleMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitleMetrics.lineSpacing();
    }
    // This pencil is only painted. The row is one button, so a click on it does the same as a
    // click anywhere else in the row.
    m_edit.paint(&painter,
                 QRect(width() - rowPadding - editSize, (height() - editSize) / 2, editSize, editSize));
}

// ---- Manager ----------------------------------------------------------------------------------

WorkTemplateManager::WorkTemplateManager(QWidget* context, PracticeController* controller)
    : DialogFrame(context, managerOptions())
    , m_controller(controller) {
    setObjectName(u"work-template-manager"_s);
    setTitle(u"Work templates"_s);

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"templates-refresh"_s);
    m_refresh->setIcon(workPlanIcon(WorkPlanIcon::Refresh, QColor::fromRgba(PracticeColors::ink), 20));
    m_refresh->setIconSize(QSize(20, 20));
    m_refresh->setFixedSize(40, 40);
    m_refresh->setToolTip(u"Refresh templates"_s);
    m_refresh->setAccessibleName(u"Refresh templates"_s);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] { runDetached(load()); });
    // Beside the close button, in the frame's header row.
    if (auto* header = qobject_cast<QHBoxLayout*>(closeButton()->parentWidget()->layout())) {
        // The button moves to the close button's parent, as a layout manages children of its own
        // widget. Inserting at the close button's index puts it just before that button. If the
        // header has no horizontal layout, it stays a child of the dialog.
        m_refresh->setParent(closeButton()->parentWidget());
        header->insertWidget(header->indexOf(closeButton()), m_refresh, 0, Qt::AlignTop);
    }

    auto* intro = new QLabel(u"Reuse work details and a ready-made task list."_s, this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setFont(practiceFont(13));
    intro->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() + u';');
    auto* introRow = new QHBoxLayout;
    introRow->setSpacing(12);
    introRow->addWidget(intro, 1);
    m_new = new QPushButton(u"New template"_s, this);
    m_new->setObjectName(u"templates-new"_s);
    m_new->setIcon(practiceIcon(PracticeIcon::Add, Qt::white, 18));
    m_new->setAutoDefault(false);
    connect(m_new, &QPushButton::clicked, this, [this] { runDetached(edit(std::nullopt)); });
    introRow->addWidget(m_new, 0, Qt::AlignVCenter);
    body()->addLayout(introRow);

    m_retry = textButton(u"Retry"_s, this);
    connect(m_retry, &QPushButton::clicked, this, [this] { runDetached(load()); });
    m_error = new InlineNotice({}, true, m_retry, this);
    m_error->setObjectName(u"templates-error"_s);
    m_error->hide();
    body()->addWidget(m_error);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"templates-progress"_s);
    m_progress->setAccessibleName(u"Loading templates"_s);
    // An equal minimum and maximum of 0 makes the bar show a busy animation, since the length of
    // the load is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setStyleSheet(u"QProgressBar { background: "_s +
                              QColor::fromRgba(PracticeColors::track).name() +
                              u"; border: none; border-radius: 1px; } QProgressBar::chunk { background: "_s +
                              QColor::fromRgba(PracticeColors::seed).name() + u"; border-radius: 1px; }"_s);
    body()->addWidget(m_progress);

    m_empty = new QLabel(u"No templates yet. Create one to give your next work a head start."_s, this);
    m_empty->setObjectName(u"templates-empty"_s);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(practiceFont(13));
    m_empty->setStyleSheet(u"color: "_s + QColor::fromRgba(PracticeColors::muted).name() +
                           u"; padding: 24px;"_s);
    body()->addWidget(m_empty);

    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    body()->addLayout(m_list);
    body()->addStretch(1);

    // A template saved in the editor comes back through this signal, so the list updates without
    // another load() here.
    if (m_controller)
        connect(m_controller, &PracticeController::changed, this, &WorkTemplateManager::render);
    // Fills the list with what the controller already holds before the fetch starts.
    render();
    runDetached(load());
}

WorkTemplateManager::~WorkTemplateManager() = default;

WorkTemplateEditor* WorkTemplateManager::editor() const {
    return m_editor;
}

QCoro::Task<> WorkTemplateManager::load() {
    QPointer<WorkTemplateManager> self(this);
    QPointer<PracticeController> controller = m_controller;
    // Set and rendered before the await, so the progress bar shows, the refresh and retry buttons
    // are disabled and an old error is gone while the fetch runs.
    m_state.loading = true;
    m_state.error.reset();
    render();
    // Collected in a local because this dialog may be destroyed during the await; m_state is
    // touched again only after the self check.
    std::optional<QString> failure;
    try {
        if (!controller)
            throw ApiException(PracticeController::closedMessage());
        co_await controller->loadWorkTemplates(true);
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = u"Unable to load work templates."_s;
    }
    if (!self)
        co_return;
    // Error and loading change together before one render, so the text for an empty list does not
    // flash up ahead of a failure.
    m_state.error = failure;
    m_state.loading = false;
    render();
}

QCoro::Task<> WorkTemplateManager::edit(std::optional<WorkTemplate> workTemplate) {
    // One editor at a time: asking for another while one exists does nothing.
    if (m_editor)
        co_return;
    QPointer<WorkTemplateManager> self(this);
    // The editor is a child of this dialog and goes with it, so neither pointer can be relied on
    // after the await; each is checked separately.
    QPointer<WorkTemplateEditor> editor = new WorkTemplateEditor(this, m_controller, std::move(workTemplate));
    m_editor = editor;
    // The result is not needed: the list follows the controller.
    co_await openDialog(editor);
    // The editor may have been closed by accept() inside its own save(), so it is deleted from the
    // event loop and not while that call may still be running.
    if (editor)
        editor->deleteLater();
    if (self)
        render();
}

void WorkTemplateManager::render() {
    const QList<WorkTemplate> templates =
        m_controller ? m_controller->workTemplates() : QList<WorkTemplate>();
    m_refresh->setEnabled(!m_state.loading);
    m_error->setVisible(m_state.error.has_value());
    if (m_state.error && m_error->message() != *m_state.error) {
        m_error->setMessage(*m_state.error);
        m_error->announce();
    }
    m_retry->setEnabled(!m_state.loading);
    m_progress->setVisible(m_state.loading);
    // Shown only for a list known to be empty; during a load or after an error, having no
    // templates proves nothing.
    m_empty->setVisible(!m_state.loading && !m_state.error && templates.isEmpty());

    // Rows are matched to templates by position and not by id. Going from five templates to three
    // drops the last two rows, and the remaining three are refilled below.
    while (m_rows.size() > templates.size()) {
        WorkTemplateRow* row = m_rows.takeLast();
        m_list->removeWidget(row);
        row->hide();
        // A render can be triggered while this row's own click is being handled, so it is hidden
        // now and deleted later.
        row->deleteLater();
    }
    while (m_rows.size() < templates.size()) {
        auto* row = new WorkTemplateRow(this);
        // The template is read from the row at the time of the click, because a reused row may by
        // then show another one than when it was connected.
        connect(row, &QAbstractButton::clicked, this,
                [this, row] { runDetached(edit(row->workTemplate())); });
        m_list->addWidget(row);
        row->show();
        m_rows.append(row);
    }
    // The row count now equals the template count, so each index is valid in both lists. The
    // object name follows the template's id and must be set again as rows change hands.
    for (qsizetype i = 0; i < templates.size(); ++i) {
        m_rows.at(i)->setObjectName(u"work-template-"_s + templates.at(i).id());
        m_rows.at(i)->setTemplate(templates.at(i));
    }
}

} // namespace app
