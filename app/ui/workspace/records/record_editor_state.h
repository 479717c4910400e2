#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/practice/invoice_tax.h"
#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_plan.h"
#include "ui/workspace/records/record_editor.h"

namespace app {

class PracticeController;

// One editable invoice line. The key tells lines apart for the screen (ids are none while new).
struct InvoiceLine {
    std::optional<QString> id;
    std::optional<QString> taskId;
    std::optional<InvoiceTax> tax;
    // A stored tax that InvoiceTax cannot read (blank Oid, a rate that is not a number): kept and
    // sent back as it was, unless the user picks another tax.
    std::optional<QCborMap> storedTax;
    // The amount as typed.
    QString amount;
    quint64 key = 0;

    // No id, no task and an empty amount.
    bool isBlank() const { return !id && !taskId && amount.isEmpty(); }
    // What the tax choice shows: the tax's Oid, a value of the line's own for a stored tax that
    // does not read, or empty for none.
    QString taxValue() const;
    // The tax on an amount; 0 without a tax (a stored tax's rates count when they are numbers).
    double taxOn(double amount) const;
};

// The amount text read as a decimal number; 0 when it does not read or is not finite.
double lineAmount(const QString& amount);
// A budget written with two decimals in the C locale ("1500.00").
QString twoDecimals(double amount);

// The user's input and the screen state of one record editor: everything but the widgets.
// The editor fills it when it opens (open), changes it on the user's actions and renders from it.
struct RecordEditorState {
    RecordKind kind = RecordKind::client;
    std::optional<PracticeRecord> record;
    RecordEditorArguments arguments;

    // Texts as typed; trimmed only when sent.
    QString title, email, phone, address, code, registration, taxNumber, description;
    QString hours, budget, remindDays;
    QString status;
    QString priority;
    QDateTime due, start, end, invoiceDate;
    std::optional<QString> clientId;
    std::optional<QString> workId;
    QString assigneeId;
    bool enableReminder = false;
    bool allDay = false;
    std::optional<QCborMap> workType;
    bool saving = false;
    std::optional<QString> formError;

    QList<InvoiceLine> lines;
    QList<InvoiceTax> taxes;
    bool loadingTaxes = false;
    std::optional<QString> taxError;

    bool loadingMembers = false;
    bool membersLoaded = false;
    std::optional<QString> membersError;
    std::optional<QString> workTypesError;

    // A new work's plan; planned tasks and templates fill it (work planning). Shared, as the
    // controller's saveWorkPlan writes the ids into it while it saves.
    std::shared_ptr<WorkPlan> plan = std::make_shared<WorkPlan>();
    // The applied template's Oid text, empty for none.
    QString templateId;
    bool loadingTemplates = false;
    std::optional<QString> templatesError;
    // The user chose a template or opened the template manager.
    bool templateTouched = false;
    // The user typed in the work's title or description or chose its type.
    bool detailsTouched = false;

    quint64 nextLineKey = 1;

    bool isNew() const { return !record.has_value(); }
    // "task:17" for a stored task, "task:new" for a new one.
    QString pendingKey() const;

    // Fills the state from the arguments, the record and the clock's now (opening steps 1 to 8;
    // the loaders are the editor's).
    // unbilled gives a work's unbilled tasks (the controller's unbilledWorkTasks, remembered).
    using UnbilledTasks = std::function<QList<PracticeRecord>(const PracticeRecord& work)>;
    void open(RecordKind kind, RecordEditorArguments arguments, const QDateTime& now,
              const UnbilledTasks& unbilled);

    // ---- Choices ----
    // The names the status choice offers: the kind's statuses (an invoice only "Draft" and "Sent"
    // with its own status third), and a stored status outside them last.
    QStringList statusChoices() const;
    QStringList priorityChoices() const;
    bool hasSourceEmail() const;

    // ---- Invoice ----
    InvoiceLine makeLine(std::optional<QString> id = {}, std::optional<QString> taskId = {},
                         std::optional<InvoiceTax> tax = {}, QString amount = {});
    void addBlankLine() { lines.append(makeLine()); }
    // Drops every line and leaves one blank one (a client change).
    void resetLines();
    // The work's unbilled tasks as lines; nothing at all when there are none. True when it changed.
    bool addWork(const PracticeRecord& work, const QList<PracticeRecord>& unbilled);
    // Loaded taxes replace the lines' taxes of the same Oid; others keep their own.
    void applyTaxes(QList<InvoiceTax> loaded);
    double subtotal() const;
    double totalTax() const;
    double invoiceTotal() const { return subtotal() + totalTax(); }
    QString currency(const PracticeController& controller) const;

    // ---- Saving ----
    // The first of the save checks after the fields' own (steps 2 to 5), or none.
    std::optional<QString> saveProblem() const;
    // The kind's field map, texts trimmed, instants as UTC text.
    QCborMap fieldMap() const;
    QCborMap clientMap() const;
    QCborMap workMap() const;
    QCborMap taskMap() const;
    QCborMap invoiceMap() const;

    // "Enter a valid email." unless empty or well formed once trimmed.
    static std::optional<QString> emailProblem(const QString& email);
    // Hours and budget: empty, or a finite number of at least zero.
    static std::optional<QString> positiveNumberProblem(const QString& text);
    // Days before the due date: a whole number of at least zero.
    static std::optional<QString> reminderDaysProblem(const QString& text);
    // An amount: a finite number greater than zero (an empty one is the required check's).
    static std::optional<QString> amountProblem(const QString& text);

private:
    // The raw "Status" / "Priority" sent back unchanged when the stored value is outside the
    // choices and the user kept it.
    QCborValue storedValueUnlessChanged(const QString& key, const QString& current,
                                        const QString& opened) const;
    QString openedStatus;
    QString openedPriority;
};

} // namespace app
