/*
 * Reads work templates, work types, users, task comments and sales taxes, and posts new task
 * comments. A read pairs an entity set name with query options built by a helper in the unnamed
 * namespace and hands both to fetchCollection or fetchModels. Work templates need an extra step:
 * an embedded task list can arrive incomplete and is then finished through its continuation link
 * before any model is built. Both task comment methods pass the task id through taskId first, so
 * only a positive decimal number reaches the filter or the request body.
 */
#include <QCborArray>
#include <QDateTime>

#include "data/practice/practice_repository.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// Shared by the embedded list in workTemplatesQuery and the direct query in templateTasksQuery, so
// tasks from later pages carry the same fields as the embedded ones.
const QString taskTemplateSelect =
    u"Oid,Position,Name,Description,Status,AllocatedBudget,AllocatedHours,IsRecurring,Pattern,RecurrenceEndDate,EnableReminder,RemindBeforeDays"_s;
const QString taskTemplateExpand = u"Type($select=Oid,Name),DependeeTask($select=Oid)"_s;
// The service's continuation of a template's embedded task list.
const QString tasksNextLink = u"Tasks@odata.nextLink"_s;

// Options nested inside an expand are separated by semicolons, unlike the top-level ones. The
// nested order must stay the same as in templateTasksQuery, because a continuation picks up after
// the tasks already embedded.
QueryItems workTemplatesQuery() {
    return {{u"$select"_s, u"Oid,IsDefault,Name,Title,Description"_s},
            {u"$expand"_s, u"Type($select=Oid,Name,Description),Tasks($select="_s + taskTemplateSelect +
                               u";$expand="_s + taskTemplateExpand + u";$orderby=Position,Oid)"_s},
            {u"$orderby"_s, u"Name,Oid"_s}};
}

QueryItems templateTasksQuery() {
    return {{u"$select"_s, taskTemplateSelect},
            {u"$expand"_s, taskTemplateExpand},
            {u"$orderby"_s, u"Position,Oid"_s}};
}

QueryItems workTypesQuery() {
    return {{u"$select"_s, u"Oid,Name,Description"_s}, {u"$orderby"_s, u"Name,Oid"_s}};
}

QueryItems usersQuery() {
    return {{u"$select"_s, u"Oid,UserName,FirstName,LastName"_s},
            {u"$filter"_s, u"IsActive eq true"_s},
            {u"$orderby"_s, u"UserName,Oid"_s}};
}

// The number stands unquoted in the filter, so 42 gives "Task/Oid eq 42". Oid settles the order of
// comments made at the same time.
QueryItems commentsQuery(qint64 number) {
    return {{u"$select"_s, u"Oid,Comments,CommentedOn"_s},
            {u"$expand"_s, u"CommentedBy($select=Oid,UserName,FirstName,LastName)"_s},
            {u"$filter"_s, u"Task/Oid eq "_s + QString::number(number)},
            {u"$orderby"_s, u"CommentedOn,Oid"_s}};
}

QueryItems salesTaxesQuery() {
    return {{u"$select"_s, u"Oid,SalesTaxName,Percent,Tax2Percent,Inactive"_s},
            {u"$filter"_s, u"Inactive eq false"_s},
            {u"$orderby"_s, u"SalesTaxName,Oid"_s}};
}

} // namespace

// Turns the text into a positive id or throws. The conversion alone would accept a sign or
// surrounding spaces, so the characters are checked as well: "+5" and " 5" are refused, "007"
// gives 7, and "0" or a number beyond 64 bits is refused.
qint64 PracticeRepository::taskId(const QString& taskId) {
    bool ok = false;
    const qint64 number = taskId.toLongLong(&ok, 10);
    bool digits = !taskId.isEmpty();
    for (const QChar c : taskId)
        digits = digits && c >= u'0' && c <= u'9';
    if (!ok || !digits || number < 1)
        throw ApiException(u"Choose a saved task to view or add comments."_s);
    return number;
}

QCoro::Task<QList<WorkTemplate>> PracticeRepository::workTemplates() {
    // Holds a shared owner in the coroutine frame, because the loop below still uses the
    // repository after its awaits.
    const auto keep = weak_from_this().lock();
    QList<QCborMap> objects = co_await fetchCollection(u"WorkTemplate"_s, workTemplatesQuery());

    for (QCborMap& object : objects) {
        const QString link = jsonValueText(object.value(tasksNextLink));
        // Without a link the embedded list is complete, and the template stays as it came.
        if (link.isEmpty())
            continue;
        QCborArray tasks = object.value(u"Tasks"_s).toArray();
        // The template's own task collection, for example WorkTemplate(7)/Tasks.
        const QString ownSet =
            u"WorkTemplate("_s + encodeComponent(jsonValueText(object.value(u"Oid"_s))) + u")/Tasks"_s;
        QString firstPage;
        // A link that starts with the set name counts from the service root. Resolving it against
        // the template's address would double the path, as in
        // WorkTemplate(7)/WorkTemplate(7)/Tasks. Other links follow the usual URL rules: a bare
        // query keeps the path of ownSet, and an absolute link replaces the address.
        if (link.startsWith(u"WorkTemplate"_s)) {
            firstPage = collectionPath(link);
        } else {
            const QUrl own = api().uri(collectionPath(ownSet));
            firstPage = own.resolved(QUrl(link)).toString(QUrl::FullyEncoded);
        }
        // Throws "The API returned an invalid page address." for a page off the practice origin.
        api().uri(firstPage);
        CollectionOptions options{.firstPage = firstPage, .initialOffset = tasks.size()};
        const QList<QCborMap> more =
            co_await fetchCollection(ownSet, templateTasksQuery(), std::move(options));
        for (const QCborMap& task : more)
            tasks.append(task);
        // The joined list replaces the partial one and the link goes, so the model sees a template
        // whose tasks came in one piece.
        object.insert(u"Tasks"_s, tasks);
        object.remove(tasksNextLink);
    }

    // Models are built only once the lists are complete. A continuation that fails throws out of
    // the loop above, so no shortened template is returned.
    QList<WorkTemplate> templates;
    templates.reserve(objects.size());
    for (const QCborMap& object : std::as_const(objects))
        templates.append(WorkTemplate(object));
    co_return templates;
}

QCoro::Task<QList<QCborMap>> PracticeRepository::workTypes() {
    co_return co_await fetchCollection(u"WorkType"_s, workTypesQuery());
}

QCoro::Task<QList<QCborMap>> PracticeRepository::users() {
    CollectionOptions options{.invalidCollectionMessage = u"Unable to load practice members."_s};
    co_return co_await fetchCollection(u"ApplicationUser"_s, usersQuery(), std::move(options));
}

QCoro::Task<QList<TaskComment>> PracticeRepository::taskComments(QString taskIdText) {
    const qint64 number = taskId(taskIdText);
    co_return co_await fetchModels<TaskComment>(u"Comment"_s, commentsQuery(number));
}

QCoro::Task<TaskComment> PracticeRepository::addTaskComment(QString taskIdText, QString text, QCborMap author,
                                                            QDateTime commentedOn) {
    const qint64 number = taskId(taskIdText);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ApiException(u"Write a comment before posting."_s);
    if (jsonValueText(author.value(u"Oid"_s)).trimmed().isEmpty())
        throw ApiException(u"Sign in again to post a comment."_s);

    // Two maps from here on: comment is the local form that is returned, with the author's fields
    // in full, and body is the form that is sent, with the task added and the references bound.
    QCborMap comment;
    comment.insert(u"Comments"_s, trimmed);
    comment.insert(u"CommentedOn"_s, utcIsoText(commentedOn));
    comment.insert(u"CommentedBy"_s, author);
    QCborMap body = comment;
    QCborMap task;
    task.insert(u"Oid"_s, number);
    body.insert(u"Task"_s, task);
    bindReference(body, u"Task"_s, u"Task"_s);
    bindReference(body, u"CommentedBy"_s, u"ApplicationUser"_s);

    ApiRequest request{.method = u"POST"_s,
                       .path = collectionPath(u"Comment"_s),
                       .body = QCborValue(body),
                       .token = m_token,
                       .preferRepresentation = true};

    const ApiResponse response = co_await api().requestWithResponse(std::move(request));
    // The answer is laid over what was sent. A field that is absent or null keeps the local value,
    // and an answer that is no map leaves the comment as posted, without an Oid.
    if (response.body.isMap()) {
        const QCborMap answer = response.body.toMap();
        const QCborValue oid = answer.value(u"Oid"_s);
        if (!oid.isUndefined() && !oid.isNull())
            comment.insert(u"Oid"_s, oid);
        for (const QString& key : {u"Comments"_s, u"CommentedOn"_s}) {
            const QCborValue value = answer.value(key);
            if (!value.isUndefined() && !value.isNull())
                comment.insert(key, value);
        }
        const QCborValue by = answer.value(u"CommentedBy"_s);
        if (by.isMap()) {
            // Starts from the local author so that a short answer, say one with just an Oid, does
            // not wipe out the name fields.
            QCborMap merged = author;
            const QCborMap fields = by.toMap();
            for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
                merged.insert(it.key(), it.value());
            comment.insert(u"CommentedBy"_s, merged);
        }
    }
    co_return TaskComment(comment);
}

QCoro::Task<QList<InvoiceTax>> PracticeRepository::invoiceTaxes() {
    const QList<QCborMap> objects = co_await fetchCollection(u"SalesTax"_s, salesTaxesQuery());
    QList<InvoiceTax> taxes;
    try {
        for (const QCborMap& object : objects) {
            InvoiceTax tax = InvoiceTax::fromJson(object);
            // The query already asks for active taxes; this drops an inactive one that the server
            // returns all the same.
            if (!tax.inactive)
                taxes.append(tax);
        }
    } catch (const FormatError&) {
        // One tax that does not read makes the whole list unsafe to bill with.
        throw ApiException(u"The practice returned an invalid tax list."_s);
    }
    co_return taxes;
}

} // namespace app
