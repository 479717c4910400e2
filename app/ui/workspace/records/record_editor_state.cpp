/*
 * Turns a record or the opening arguments into editable values, and those values back into the
 * CBOR map of the record's kind. The open method comes first: it sets the kind that the choices,
 * the checks and fieldMap depend on, and remembers the opened status and priority so that an
 * unlisted value can go back as stored. In between, the invoice methods edit one shared list of
 * lines, whose keys come from a single counter. Totals are computed from the typed amounts on each
 * call and are not stored. Typed numbers stay text until a check, a total or a map reads them
 * through the same small parsers.
 */
#include "ui/workspace/records/record_editor_state.h"

#include <cmath>

#include <QCborArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include "core/api_exception.h"
#include "state/practice_controller.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Reads the C locale form: " 12.5 " gives 12.5, while "12,5" gives none. The conversion accepts
// "inf" and "nan" as numbers, so the finite test is needed to refuse them.
std::optional<double> decimal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "7" reads as 7; "7.5", an empty text and a number beyond 64 bits give none.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A reference is a nested map holding an Oid. A null, a missing value or a plain scalar in its
// place gives an empty text.
QString referenceOid(const QCborValue& reference) {
    return reference.isMap() ? jsonValueText(reference.toMap().value(u"Oid"_s)) : QString();
}

// A client Oid as a record gives it; a source e-mail whose client is malformed gives none.
QString clientOf(const PracticeRecord& record) {
    try {
        return record.clientId();
    } catch (const FormatError&) {
        return {};
    }
}

// Turns an empty id into none, so later code only has to ask whether a value is present.
std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A full hour of the day in local time; the hour has to be 0 to 23.
QDateTime at(const QDate& day, int hour) {
    return QDateTime(day, QTime(hour, 0));
}

} // namespace

// ---- Lines -------------------------------------------------------------------------------------

QString InvoiceLine::taxValue() const {
    if (tax)
        return tax->oid;
    if (storedTax)
        return u"stored-tax:"_s + QString::number(key);
    return {};
}

double InvoiceLine::taxOn(double base) const {
    if (tax)
        return tax->total(base);
    if (!storedTax)
        return 0;
    const auto part = [&](const QString& key) {
        const double percent = jsonNumber(storedTax->value(key));
        return std::isfinite(percent) ? base * percent / 100 : 0.0;
    };
    // Both rates apply to the base itself, not one on top of the other: 5 and 10 percent on 200
    // give 10 + 20 = 30. A rate that is no finite number adds 0.
    return part(u"Percent"_s) + part(u"Tax2Percent"_s);
}

// Lets the totals work while the user is typing: "12x" counts as 0 here, and amountProblem is what
// reports it.
double lineAmount(const QString& amount) {
    return decimal(amount).value_or(0);
}

// Uses no group separators, so the text can be read back by decimal.
QString twoDecimals(double amount) {
    return QString::number(amount, 'f', 2);
}

// ---- Opening -----------------------------------------------------------------------------------

QString RecordEditorState::pendingKey() const {
    return name(kind) + u':' + (record ? record->id() : u"new"_s);
}

// The order matters: kind and record are set first because the later steps read them, and the
// start date comes before the end date, which is derived from it.
void RecordEditorState::open(RecordKind editedKind, RecordEditorArguments given, const QDateTime& now,
                             const UnbilledTasks& unbilled) {
    kind = editedKind;
    arguments = std::move(given);
    record = arguments.record;
    const auto text = [this](const QString& key) {
        return record ? record->text(key) : QString();
    };

    // 1. Texts.
    title = record ? record->title() : QString();
    email = text(u"Email"_s);
    phone = text(u"PhoneNumber"_s);
    address = text(u"Address"_s);
    code = text(u"Code"_s);
    registration = text(u"CompanyRegistrationNumber"_s);
    taxNumber = text(u"SalesTaxNumber"_s);
    description = text(u"Description"_s);
    hours = text(u"AllocatedHours"_s);
    budget = text(u"AllocatedBudget"_s);
    remindDays = text(u"RemindBeforeDays"_s);
    // An empty text would fail reminderDaysProblem, so one day is filled in; taskMap falls back to
    // the same number.
    if (remindDays.isEmpty())
        remindDays = u"1"_s;

    // 2. The work type reference.
    if (record) {
        // A stored record without a type gets an empty map, while a new one keeps the type unset.
        // workMap sends null for both.
        const QCborValue type = record->json().value(u"Type"_s);
        workType = type.isMap() ? type.toMap() : QCborMap();
    }

    // 3. Status and priority.
    status = record ? record->status() : statuses(kind).first();
    priority = record ? record->priority() : u"Medium"_s;
    // Kept apart from the editable values: the choices offer them even when unlisted, and
    // storedValueUnlessChanged compares against them.
    openedStatus = status;
    openedPriority = priority;

    // 4. The client.
    clientId.reset();
    // What the editor was opened with goes before the record: a given client first, then the
    // client of a given work, then that of a given task.
    if (arguments.client)
        clientId = arguments.client->id();
    else if (arguments.work)
        clientId = clientOf(*arguments.work);
    else if (arguments.task)
        clientId = clientOf(*arguments.task);
    else if (record)
        clientId = nonEmpty(clientOf(*record));

    // 5. Work and assignee.
    if (arguments.work)
        workId = arguments.work->id();
    else if (record)
        workId = nonEmpty(referenceOid(record->json().value(u"Work"_s)));
    assigneeId = record ? referenceOid(record->json().value(u"AssignedTo"_s)) : QString();

    // 6. Dates, in local time; calendar days on QDate.
    const QDateTime local = now.toLocalTime();
    // The day is taken after conversion to local time. At 02:00 UTC, five hours behind UTC, it is
    // still the previous day.
    const QDate today = local.date();
    const QDate baseDay = arguments.date.value_or(today);
    const auto stored = [this](const QString& key) {
        return record ? record->date(key) : std::nullopt;
    };
    // A given date makes the work due that same day at 17:00. Without one it is due in a week:
    // opened on 3 March, due on 10 March at 17:00.
    due = stored(u"DueDate"_s).value_or(at(arguments.date ? baseDay : today.addDays(7), 17));
    // Works store their start under another key than the other kinds. The default is 09:00 on the
    // given day or today, so it never falls after the default due date.
    start = stored(kind == RecordKind::work ? u"StartDate"_s : u"StartOn"_s).value_or(at(baseDay, 9));
    // One hour after the start, stored or default, so 09:00 gives 10:00 and a new task passes the
    // check that the end is later.
    end = stored(u"EndOn"_s).value_or(start.addSecs(3600));
    invoiceDate = stored(u"Date"_s).value_or(local);

    // 7. Switches.
    enableReminder = record && record->json().value(u"EnableReminder"_s).isTrue();
    allDay = record && record->json().value(u"AllDay"_s).isTrue();

    // 8. The invoice's first lines.
    if (kind != RecordKind::invoice)
        return;
    // Only invoices get this far; for other kinds the lines are left as they were.
    lines.clear();
    if (record) {
        for (const QCborValue& entry : record->json().value(u"Details"_s).toArray()) {
            if (!entry.isMap())
                continue;
            const QCborMap detail = entry.toMap();
            // Made through makeLine so that a stored line also gets its own key.
            InvoiceLine line = makeLine();
            line.id = nonEmpty(jsonValueText(detail.value(u"Oid"_s)));
            line.taskId = nonEmpty(referenceOid(detail.value(u"Task"_s)));
            const QCborValue amount = detail.value(u"Amount"_s);
            // A missing or null amount becomes "0" rather than empty, so the line does not count
            // as blank and addWork will not drop it.
            line.amount = amount.isUndefined() || amount.isNull() ? u"0"_s : jsonValueText(amount);
            const QCborValue tax = detail.value(u"Tax"_s);
            if (tax.isMap()) {
                try {
                    line.tax = InvoiceTax::fromJson(tax.toMap());
                } catch (const FormatError&) {
                    line.storedTax = tax.toMap();
                }
            }
            lines.append(line);
        }
        // A stored invoice shows just its stored lines; the defaults below are for new ones.
        return;
    }
    // A given task goes before a given work and becomes the single line, its budget as the amount.
    if (arguments.task) {
        lines.append(makeLine({}, arguments.task->id(), {},
                              twoDecimals(arguments.task->number(u"AllocatedBudget"_s))));
        description = arguments.task->title();
    } else if (arguments.work) {
        addWork(*arguments.work, unbilled(*arguments.work));
    }
    // Reached with no task or work given, or with a work that has no unbilled tasks: the user
    // still gets a line to type in.
    if (lines.isEmpty())
        addBlankLine();
}

// ---- Choices -----------------------------------------------------------------------------------

QStringList RecordEditorState::statusChoices() const {
    // An invoice stored as "Paid" offers Draft, Sent and Paid; one stored as "Sent" offers just
    // the first two. Without the stored value the choice could not show the current status.
    QStringList offered = kind == RecordKind::invoice ? QStringList{u"Draft"_s, u"Sent"_s} : statuses(kind);
    if (!openedStatus.isEmpty() && !offered.contains(openedStatus))
        offered.append(openedStatus);
    return offered;
}

QStringList RecordEditorState::priorityChoices() const {
    QStringList offered{u"Low"_s, u"Medium"_s, u"High"_s};
    if (!openedPriority.isEmpty() && !offered.contains(openedPriority))
        offered.append(openedPriority);
    return offered;
}

// Needs a map whose Oid is present and not null; an empty source map does not count.
bool RecordEditorState::hasSourceEmail() const {
    if (!record)
        return false;
    const QCborValue source = record->json().value(u"SourceEmail"_s);
    if (!source.isMap())
        return false;
    const QCborValue oid = source.toMap().value(u"Oid"_s);
    return !oid.isUndefined() && !oid.isNull();
}

// ---- Invoice -----------------------------------------------------------------------------------

InvoiceLine RecordEditorState::makeLine(std::optional<QString> id, std::optional<QString> taskId,
                                        std::optional<InvoiceTax> tax, QString amount) {
    InvoiceLine line;
    line.id = std::move(id);
    line.taskId = std::move(taskId);
    line.tax = std::move(tax);
    line.amount = std::move(amount);
    // The counter only goes up, so a removed line's key is not given out again.
    line.key = nextLineKey++;
    return line;
}

void RecordEditorState::resetLines() {
    lines.clear();
    addBlankLine();
}

bool RecordEditorState::addWork(const PracticeRecord& work, const QList<PracticeRecord>& tasks) {
    // Leaves before blank lines are removed, so a work without unbilled tasks does not take away
    // the line the user is about to fill.
    if (tasks.isEmpty())
        return false;
    // Untouched lines make way for the tasks; a line with an amount typed in stays.
    lines.removeIf([](const InvoiceLine& line) { return line.isBlank(); });
    // Keeps a task from being billed twice on one invoice. With 17 already on a line, the tasks
    // 17, 18 and 18 add a single line for 18, since each added id joins the set too.
    QSet<QString> onLines;
    for (const InvoiceLine& line : lines) {
        if (line.taskId)
            onLines.insert(*line.taskId);
    }
    for (const PracticeRecord& task : tasks) {
        const QString taskId = task.id();
        if (onLines.contains(taskId))
            continue;
        onLines.insert(taskId);
        lines.append(makeLine({}, taskId, {}, twoDecimals(task.number(u"AllocatedBudget"_s))));
    }
    // Fills in the work's title only where there is no description, so typed text survives and a
    // second work does not replace the first one's title.
    if (description.isEmpty())
        description = work.title();
    return true;
}

// Refreshes the lines' taxes from the loaded ones by Oid. A line whose tax is gone from the list
// keeps its copy, and a line with only a stored tax is passed over.
void RecordEditorState::applyTaxes(QList<InvoiceTax> loaded) {
    taxes = std::move(loaded);
    for (InvoiceLine& line : lines) {
        if (!line.tax)
            continue;
        for (const InvoiceTax& tax : taxes) {
            if (tax.oid == line.tax->oid) {
                line.tax = tax;
                break;
            }
        }
    }
}

double RecordEditorState::subtotal() const {
    double sum = 0;
    for (const InvoiceLine& line : lines)
        sum += lineAmount(line.amount);
    return sum;
}

// Each line is taxed on its own amount with its own tax. The sum is not rounded here.
double RecordEditorState::totalTax() const {
    double sum = 0;
    for (const InvoiceLine& line : lines)
        sum += line.taxOn(lineAmount(line.amount));
    return sum;
}

// The chosen client's currency goes first, so changing the client changes it. A client the
// controller does not find falls through to the record's currency, and a new record to CAD.
QString RecordEditorState::currency(const PracticeController& controller) const {
    if (clientId) {
        if (const auto client = controller.find(RecordKind::client, *clientId))
            return client->currency();
    }
    return record ? record->currency() : u"CAD"_s;
}

// ---- Saving ------------------------------------------------------------------------------------

std::optional<QString> RecordEditorState::saveProblem() const {
    // The order of the checks decides which message shows when several apply. A tax load that is
    // running or has failed holds back an invoice before its dates are looked at.
    if (kind == RecordKind::invoice && (loadingTaxes || taxError))
        return u"Load invoice taxes before saving."_s;
    // Compares local calendar days, not times: starting at 17:00 and due at 09:00 the same day
    // passes.
    if ((kind == RecordKind::work || kind == RecordKind::task) &&
        due.toLocalTime().date() < start.toLocalTime().date())
        return u"Choose a due date on or after the start date."_s;
    // Compares the instants themselves, and equal ones fail: 09:00 to 09:00 is refused.
    if (kind == RecordKind::task && end <= start)
        return u"The end time needs to be after the start time."_s;
    // Due on the invoice's own day is allowed and gives 0 for "Days".
    if (kind == RecordKind::invoice && due.toLocalTime().date() < invoiceDate.toLocalTime().date())
        return u"Choose a due date on or after the invoice date."_s;
    return std::nullopt;
}

std::optional<QString> RecordEditorState::emailProblem(const QString& email) {
    // Asks for one @ with text before it, and a dot after it with text on both sides, no spaces
    // anywhere. Static, so the pattern is built once.
    static const QRegularExpression wellFormed(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    if (email.isEmpty() || wellFormed.match(email.trimmed()).hasMatch())
        return std::nullopt;
    return u"Enter a valid email."_s;
}

std::optional<QString> RecordEditorState::positiveNumberProblem(const QString& text) {
    // Blank is allowed and is sent as 0 by taskMap; "0" passes, "-1" and "abc" do not.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = decimal(text);
    if (value && *value >= 0)
        return std::nullopt;
    return u"Enter zero or a positive number."_s;
}

std::optional<QString> RecordEditorState::reminderDaysProblem(const QString& text) {
    // Blank is refused here, unlike in hours and budget: "0" passes, "1.5" and "" do not.
    const std::optional<qint64> days = wholeNumber(text);
    if (days && *days >= 0)
        return std::nullopt;
    return u"Enter zero or a positive whole number."_s;
}

std::optional<QString> RecordEditorState::amountProblem(const QString& text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = decimal(text);
    // Zero is refused, unlike in hours and budget: "0.01" passes, "0" does not.
    if (value && *value > 0)
        return std::nullopt;
    return u"Enter an amount greater than zero."_s;
}

QCborValue RecordEditorState::storedValueUnlessChanged(const QString& key, const QString& current,
                                                       const QString& opened) const {
    // The raw value may be of another type than the text shown for it, so it goes back as stored.
    // Picking another choice and then returning to the opened one counts as unchanged.
    if (record && current == opened && record->json().contains(key))
        return record->json().value(key);
    return current;
}

QCborMap RecordEditorState::fieldMap() const {
    switch (kind) {
    case RecordKind::client:
        return clientMap();
    case RecordKind::work:
        return workMap();
    case RecordKind::task:
        return taskMap();
    case RecordKind::invoice:
        return invoiceMap();
    }
    return {};
}

// Every key is sent each time, so a text the user cleared goes out as an empty one instead of
// being left out.
QCborMap RecordEditorState::clientMap() const {
    QCborMap values;
    values.insert(u"CompanyName"_s, title.trimmed());
    values.insert(u"Email"_s, email.trimmed());
    values.insert(u"PhoneNumber"_s, phone.trimmed());
    values.insert(u"Address"_s, address.trimmed());
    values.insert(u"Code"_s, code.trimmed());
    values.insert(u"CompanyRegistrationNumber"_s, registration.trimmed());
    values.insert(u"SalesTaxNumber"_s, taxNumber.trimmed());
    values.insert(u"Status"_s, status);
    return values;
}

QCborMap RecordEditorState::workMap() const {
    QCborMap values;
    values.insert(u"Title"_s, title.trimmed());
    values.insert(u"Client"_s, oidMap(clientId.value_or(QString())));
    values.insert(u"Description"_s, description.trimmed());
    values.insert(u"Status"_s, status);
    values.insert(u"StartDate"_s, utcIsoText(start));
    values.insert(u"DueDate"_s, utcIsoText(due));
    // Both an unset type and an empty map go out as null.
    values.insert(u"Type"_s, workType && !workType->isEmpty() ? QCborValue(*workType) : QCborValue(nullptr));
    return values;
}

QCborMap RecordEditorState::taskMap() const {
    QCborMap values;
    const QString subject = title.trimmed();
    values.insert(u"Subject"_s, subject);
    // Subject and Name carry the same trimmed title.
    values.insert(u"Name"_s, subject);
    values.insert(u"Work"_s, workId ? QCborValue(oidMap(*workId)) : QCborValue(nullptr));
    values.insert(u"Description"_s, description.trimmed());
    const QStringList& taskStatuses = statuses(RecordKind::task);
    // A known status is sent as its position in the kind's list, the third one as 2, so the order
    // of that list is part of the format. An unlisted one is sent raw or as text.
    if (taskStatuses.contains(status))
        values.insert(u"Status"_s, qint64(taskStatuses.indexOf(status)));
    else
        values.insert(u"Status"_s, storedValueUnlessChanged(u"Status"_s, status, openedStatus));
    const QStringList priorities{u"Low"_s, u"Medium"_s, u"High"_s};
    // A known priority goes out as its name. The names have to match those in priorityChoices, or
    // an offered choice would be treated as unlisted.
    if (priorities.contains(priority))
        values.insert(u"Priority"_s, priority);
    else
        values.insert(u"Priority"_s, storedValueUnlessChanged(u"Priority"_s, priority, openedPriority));
    values.insert(u"DueDate"_s, utcIsoText(due));
    values.insert(u"StartOn"_s, utcIsoText(start));
    values.insert(u"EndOn"_s, utcIsoText(end));
    values.insert(u"AllDay"_s, allDay);
    values.insert(u"EnableReminder"_s, enableReminder);
    // Texts that do not read fall back to a number here: 1 day for the reminder, 0 for hours and
    // budget.
    values.insert(u"RemindBeforeDays"_s, wholeNumber(remindDays).value_or(1));
    values.insert(u"AllocatedHours"_s, decimal(hours).value_or(0));
    values.insert(u"AllocatedBudget"_s, decimal(budget).value_or(0));
    // Without the members the assignee could not be chosen: leaving the key out keeps the
    // stored assignment.
    if (membersLoaded)
        values.insert(u"AssignedTo"_s,
                      assigneeId.isEmpty() ? QCborValue(nullptr) : QCborValue(oidMap(assigneeId)));
    return values;
}

QCborMap RecordEditorState::invoiceMap() const {
    QCborMap values;
    values.insert(u"Client"_s, oidMap(clientId.value_or(QString())));
    values.insert(u"Description"_s, description.trimmed());
    values.insert(u"Date"_s, utcIsoText(invoiceDate));
    values.insert(u"DueDate"_s, utcIsoText(due));
    values.insert(u"Status"_s, status);
    // Counts calendar days in local time: 1 March 23:00 to 31 March 17:00 gives 30, although fewer
    // than 30 full days have passed.
    values.insert(u"Days"_s, qint64(invoiceDate.toLocalTime().date().daysTo(due.toLocalTime().date())));
    QCborArray details;
    for (const InvoiceLine& line : lines) {
        QCborMap detail;
        // A new line has no id yet, so its Oid is left out rather than sent empty.
        if (line.id)
            detail.insert(u"Oid"_s, *line.id);
        if (line.taskId)
            detail.insert(u"Task"_s, oidMap(integerOrText(*line.taskId)));
        detail.insert(u"Amount"_s, lineAmount(line.amount));
        // The same order as in taxValue: a readable tax, then the stored map as it came, then null
        // for none. What is sent is therefore what the choice showed.
        if (line.tax)
            detail.insert(u"Tax"_s, line.tax->toJson());
        else if (line.storedTax)
            detail.insert(u"Tax"_s, *line.storedTax);
        else
            detail.insert(u"Tax"_s, QCborValue(nullptr));
        details.append(detail);
    }
    values.insert(u"Details"_s, details);
    return values;
}

} // namespace app
