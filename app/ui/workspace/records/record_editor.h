#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <QCborMap>
#include <QDate>
#include <QHash>
#include <QPointer>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "ui/components/dialog_frame.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace app {

class ChoiceField;
class ChoiceListModel;
class RecordChoiceModel;
class DateField;
class FormField;
class InlineNotice;
class PracticeController;
class ProgressSpinner;
class TaskAssigneeField;
class TextField;
class ValueLabel;
class ToggleSwitch;
class WorkTaskList;
class WorkTemplate;
class WorkTemplateSection;
class WorkTypeField;
struct InvoiceLine;
struct RecordEditorState;

// What an editor is opened with besides its kind; every member is optional. Name the value before
// awaiting (a braced temporary inside a co_await trips g++ 12):
//     RecordEditorArguments arguments{.date = day};
//     const std::optional<bool> saved = co_await showRecordEditor(this, controller, RecordKind::task,
//     arguments);
struct RecordEditorArguments {
    // A client to preselect.
    std::optional<PracticeRecord> client = std::nullopt;
    // A day to schedule a new work or task on; none for today.
    std::optional<QDate> date = std::nullopt;
    // The record to edit; none creates one.
    std::optional<PracticeRecord> record = std::nullopt;
    // For an invoice: a completed task to bill.
    std::optional<PracticeRecord> task = std::nullopt;
    // For a task: the work to preselect; for an invoice: a completed work whose tasks are billed.
    std::optional<PracticeRecord> work = std::nullopt;
};

// Opens the create or edit dialog of a record over the context's window (window-modal; a click
// outside does not close it) and completes when it closes: true after a save, false when the save
// failed with a 401 (the controller has signed out), no value when the user closed it. Callers
// treat only true as success and show their own confirmation.
QCoro::Task<std::optional<bool>> showRecordEditor(QWidget* context, PracticeController* controller,
                                                  RecordKind kind, RecordEditorArguments arguments = {});

// The record editor: one dialog for clients, works, tasks and invoices. Its widgets are built once
// for the kind and brought up to date by render() from the state and the controller, on every
// change of either. It saves through the controller it is given, nothing else.
class RecordEditor : public DialogFrame {
    Q_OBJECT

public:
    RecordEditor(QWidget* context, PracticeController* controller, RecordKind kind,
                 RecordEditorArguments arguments);
    ~RecordEditor() override;

    const RecordEditorState& state() const { return *m_state; }
    RecordKind kind() const;
    bool isNew() const;
    // Set when the editor closed itself: true after a save, false after a 401.
    std::optional<bool> outcome() const { return m_outcome; }

    // The save sequence; what the save button runs.
    QCoro::Task<> save();
    QCoro::Task<> loadMembers();
    QCoro::Task<> loadWorkTypes();
    QCoro::Task<> loadTaxes();
    // A new work's templates; the default one is applied while the user has touched nothing.
    QCoro::Task<> loadTemplates();

    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    InlineNotice* formErrorNotice() const { return m_formError; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // The state changed; render follows.
    void changed();

private:
    class LineCard;

    void build();
    void buildClientFields();
    void buildClientSelector();
    void buildTaskFields();
    void buildWorkFields();
    void buildInvoiceDates();
    void buildStatus(QVBoxLayout* into);
    void buildDescription();
    void buildInvoiceSection();
    void buildFooter();
    DateField* dateField(const QString& caption, bool withTime, QDateTime RecordEditorState::*value);
    TextField* textField(const QString& caption, QString RecordEditorState::*value, int lines = 1,
                         int keyboard = 0);
    void startLoaders();

    void render();
    void renderCommon();
    void renderClientSelector();
    void renderTaskFields();
    void renderWorkFields();
    void renderInvoiceSection();
    // At most cardBudget new line cards are made (-1: all of them).
    void renderLines(int cardBudget = cardsPerRender);
    void renderTotals();
    void refreshRecordChoices();
    void refreshCandidates();
    // Forgets what was worked out of the records when the controller's lists changed.
    void followRecords();
    // The controller's unbilledWorkTasks, remembered until the records change.
    QList<PracticeRecord> unbilledTasksOf(const PracticeRecord& work);
    // A held task by Oid, from an index built on first use after the tasks changed.
    std::optional<PracticeRecord> heldTask(const QString& id);

    // Picks a new value for a date field: the day, then the time where it has one.
    QCoro::Task<> pickDate(QDateTime RecordEditorState::*value, bool withTime);
    void chooseClient(const QString& clientId);
    void addWork(const PracticeRecord& work);
    void openNestedEditor(RecordKind kind);
    QString lineTaxText(const InvoiceLine& line) const;
    InvoiceLine* lineByKey(quint64 key);
    void amountEdited(quint64 key, const QString& text);
    void taskChosen(quint64 key, const QString& taskId);
    void taxChosen(quint64 key, const QString& value);
    void removeLine(quint64 key);
    // Sends the field map: the controller's save, or for a new work with planned tasks (or one
    // already created by an earlier attempt) the plan save.
    QCoro::Task<> send(QCborMap values);

    // Work planning (record_editor_plan.cpp): a new work's template section and task plan.
    bool plansWork() const;
    void buildPlanSections();
    void renderPlanSections();
    // A template (or none: "Start from scratch") replaces the title, description, type and plan.
    void applyTemplate(const std::optional<WorkTemplate>& workTemplate);
    void chooseTemplate(const QString& templateId);
    QCoro::Task<> manageTemplates();
    // The plan's own field checks (cards not opened included).
    bool validatePlan();
    // " Retry to finish saving; completed steps will be reused." when a failed plan save may go on.
    QString planRetrySentence() const;
    bool controlsLocked() const;

    QPointer<PracticeController> m_controller;
    std::unique_ptr<RecordEditorState> m_state;
    std::optional<bool> m_outcome;
    bool m_closed = false;

    // Common.
    InlineNotice* m_formError = nullptr;
    InlineNotice* m_demoNotice = nullptr;
    QWidget* m_templateSlot = nullptr;
    TextField* m_title = nullptr;
    ChoiceField* m_status = nullptr;
    TextField* m_description = nullptr;
    QWidget* m_planSlot = nullptr;
    WorkTemplateSection* m_templateSection = nullptr;
    WorkTaskList* m_tasks = nullptr;
    // The task list's identity: "work-tasks-" and the applied template's id.
    QString m_tasksKey;
    InlineNotice* m_planMembersNotice = nullptr;
    QPushButton* m_planMembersRetry = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    ProgressSpinner* m_saveSpinner = nullptr;
    QList<TextField*> m_texts;
    QList<std::pair<DateField*, QDateTime RecordEditorState::*>> m_dates;

    // Client fields.
    TextField* m_email = nullptr;

    // Client selector (work, invoice).
    ChoiceField* m_client = nullptr;
    RecordChoiceModel* m_clientModel = nullptr;
    QPushButton* m_addFirstClient = nullptr;

    // Work.
    WorkTypeField* m_workType = nullptr;
    InlineNotice* m_workTypesNotice = nullptr;
    QPushButton* m_workTypesRetry = nullptr;

    // Task.
    TaskAssigneeField* m_assignee = nullptr;
    InlineNotice* m_membersNotice = nullptr;
    QPushButton* m_membersRetry = nullptr;
    ChoiceField* m_work = nullptr;
    RecordChoiceModel* m_workModel = nullptr;
    QPushButton* m_createWork = nullptr;
    ChoiceField* m_priority = nullptr;
    DateField* m_starts = nullptr;
    DateField* m_ends = nullptr;
    ToggleSwitch* m_allDay = nullptr;
    ToggleSwitch* m_reminder = nullptr;
    TextField* m_remindDays = nullptr;

    // Invoice.
    QProgressBar* m_taxProgress = nullptr;
    InlineNotice* m_taxNotice = nullptr;
    QPushButton* m_reloadTaxes = nullptr;
    InlineNotice* m_billingNotice = nullptr;
    QWidget* m_unbilled = nullptr;
    QLabel* m_unbilledMessage = nullptr;
    QVBoxLayout* m_unbilledRows = nullptr;
    QStringList m_unbilledShown;
    QPushButton* m_addItem = nullptr;
    QVBoxLayout* m_lineColumn = nullptr;
    std::map<quint64, LineCard*> m_cards;
    bool m_moreCardsQueued = false;
    // New cards made by one render, and by each later turn of the event loop.
    static constexpr int cardsPerRender = 6;
    static constexpr int cardsPerBatch = 12;
    ChoiceListModel* m_taskModel = nullptr;
    ChoiceListModel* m_taxModel = nullptr;
    ValueLabel* m_subtotal = nullptr;
    ValueLabel* m_taxTotal = nullptr;
    ValueLabel* m_invoiceTotal = nullptr;

    // What the choices were last filled from, so a notification that changed no list refills nothing.
    QList<PracticeRecord> m_clientsSeen;
    QList<PracticeRecord> m_worksSeen;
    QList<PracticeRecord> m_tasksSeen;
    QList<PracticeRecord> m_invoicesSeen;
    bool m_billingSeen = false;
    std::optional<QString> m_candidatesClient;
    bool m_candidatesFresh = false;
    bool m_candidatesOf = false;
    QList<PracticeRecord> m_candidateWorks;
    QHash<QString, QStringList> m_unbilledTaskIds;
    QHash<QString, QList<PracticeRecord>> m_unbilledMemo;
    QString m_currency = QStringLiteral("CAD");
    QList<PracticeRecord> m_candidateTasks;
    QHash<QString, PracticeRecord> m_taskIndex;
    bool m_taskIndexBuilt = false;
};

} // namespace app
