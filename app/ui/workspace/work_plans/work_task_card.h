#pragma once

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QCborValue>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>

#include "ui/components/surface_card.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace app {

class ChoiceField;
class TaskAssigneeField;
class TextField;
class ToggleSwitch;
class WorkTaskDraft;
class WorkTaskList;

// The "Task details" header of a card: its title, the one-line summary and a chevron; it opens and
// closes the details, also while the list is locked.
class WorkTaskDetailsToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkTaskDetailsToggle(QWidget* parent = nullptr);

    void setSummary(const QString& summary);
    QString summary() const { return m_summary; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_summary;
};

// One draft's card inside the task list, identified by the draft's key. It writes every edit into
// the list's plan and asks the list to render; it never writes a text field back while it lives.
class WorkTaskCard : public SurfaceCard {
    Q_OBJECT

public:
    WorkTaskCard(WorkTaskList* list, QString key, bool detailsOpen);

    const QString& key() const { return m_key; }
    void render(const WorkTaskDraft& draft, int index, int count);

    bool detailsOpen() const { return m_detailsOpen; }
    void setDetailsOpen(bool open);
    // Shows the checks of the open details; true when they pass.
    bool validateDetails();
    void clearMessages();

    QLabel* positionLabel() const { return m_position; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    QToolButton* removeButton() const { return m_remove; }
    TaskAssigneeField* assigneeField() const { return m_assignee; }
    WorkTaskDetailsToggle* detailsToggle() const { return m_toggle; }
    // Null until the details first open.
    QWidget* details() const { return m_details; }
    TextField* titleField() const { return m_title; }
    TextField* descriptionField() const { return m_description; }
    ChoiceField* statusField() const { return m_status; }
    ChoiceField* typeField() const { return m_type; }
    TextField* hoursField() const { return m_hours; }
    TextField* budgetField() const { return m_budget; }
    ChoiceField* dependencyField() const { return m_depends; }
    ToggleSwitch* recurringSwitch() const { return m_recurring; }
    ChoiceField* repeatField() const { return m_repeat; }
    QPushButton* endDateButton() const { return m_endDate; }
    QToolButton* clearEndDateButton() const { return m_clearEnd; }
    ToggleSwitch* reminderSwitch() const { return m_reminder; }
    TextField* reminderDaysField() const { return m_days; }

    // The selected status name for a stored status, or empty text when it is not a task status.
    static QString statusName(const QCborValue& stored);
    // "Planned · 2 h · $150".
    static QString summaryText(const QCborMap& values);

private:
    void buildDetails();
    void renderDetails(const WorkTaskDraft& draft);
    // The draft this card edits, or null once it left the plan.
    WorkTaskDraft* draft() const;
    // Applies an edit to the draft and renders the list.
    template <class Edit> void edit(Edit&& change);
    TextField* numberField(const QString& caption, const QString& entry, bool whole);
    void pickEndDate();
    static QCoro::Task<> pickEndDateFor(QPointer<WorkTaskCard> card, QDate initial);

    QPointer<WorkTaskList> m_list;
    QString m_key;
    bool m_detailsOpen;
    QVBoxLayout* m_column;
    QLabel* m_position;
    QLabel* m_name;
    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_remove;
    TaskAssigneeField* m_assignee = nullptr;
    WorkTaskDetailsToggle* m_toggle;
    QWidget* m_details = nullptr;
    TextField* m_title = nullptr;
    TextField* m_description = nullptr;
    ChoiceField* m_status = nullptr;
    ChoiceField* m_type = nullptr;
    TextField* m_hours = nullptr;
    TextField* m_budget = nullptr;
    ChoiceField* m_depends = nullptr;
    ToggleSwitch* m_recurring = nullptr;
    QWidget* m_recurrenceRows = nullptr;
    ChoiceField* m_repeat = nullptr;
    QPushButton* m_endDate = nullptr;
    QToolButton* m_clearEnd = nullptr;
    ToggleSwitch* m_reminder = nullptr;
    TextField* m_days = nullptr;
    // The task type map each offered value stands for.
    QHash<QString, QCborValue> m_typeOids;
    bool m_picking = false;
};

} // namespace app
