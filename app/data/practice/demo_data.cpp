/*
 * Builds the in-memory sample practice: clients, works, tasks and invoices placed around a given
 * day, and the members, taxes, account and payments that go with them. Records refer to one
 * another by embedded JSON copies rather than links, so a change to one does not reach the copies
 * held by others. createDemoData makes the records, createDemoPayments derives payments from the
 * invoices that have received money, and syncDemoRecords then refreshes the copies and recomputes
 * the derived fields in place. Apart from the day passed in, nothing varies between runs, so the
 * same day gives the same ids and amounts.
 */
#include "data/practice/demo_data.h"

#include <QCborArray>
#include <QDateTime>
#include <QSet>
#include <QStringList>

#include "data/practice/demo_identity.h"
#include "models/practice/practice_record.h"

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The text carries no zone or offset, so it reads as wall-clock time: five in the afternoon ends
// in "T17:00:00.000" wherever the program runs. An invalid date-time gives an empty string.
QString localText(const QDateTime& dateTime) {
    return dateTime.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString at(const QDate& day, int hour) {
    return localText(QDateTime(day, QTime(hour, 0)));
}

// Holds a name but no Oid, unlike the currency maps of createDemoAccount and
// demoPaymentCurrencies, so code that matches currencies by Oid finds nothing here.
QCborMap cadCurrency() {
    QCborMap currency;
    currency.insert(u"CurrencyName"_s, u"CAD"_s);
    return currency;
}

// Letters and digits of the company name, lower-cased: "Evergreen & Co." gives "evergreenco".
QString mailDomain(const QString& companyName) {
    QString domain;
    for (const QChar c : companyName) {
        if (c.isLetterOrNumber())
            domain.append(c.toLower());
    }
    // The "example" top-level domain is reserved, so no address built on it can belong to a real
    // mailbox.
    return domain + u".example"_s;
}

struct Person {
    QString first;
    QString last;
};

// createDemoData picks from this list with n % 4, so it must keep at least four entries; a fifth
// would go unused until that divisor changes.
const QList<Person>& contactPeople() {
    static const QList<Person> people{{u"Priya"_s, u"Shah"_s},
                                      {u"Daniel"_s, u"Okafor"_s},
                                      {u"Sofia"_s, u"Marino"_s},
                                      {u"Liam"_s, u"Walsh"_s}};
    return people;
}

// The demo identity comes first and therefore becomes "demo-user-1". Tasks are assigned with t %
// 3, so three entries must remain.
const QList<Person>& memberPeople() {
    static const QList<Person> people{
        {demoFirstName(), demoLastName()}, {u"Jordan"_s, u"Patel"_s}, {u"Morgan"_s, u"Reyes"_s}};
    return people;
}

// The map is taken by value, so the removal acts on a copy and the caller's record keeps its key.
QCborMap withoutKey(QCborMap map, const QString& key) {
    map.remove(key);
    return map;
}

// Reduces a reference to comparable text, since Oids are strings on clients and works but integers
// on tasks and invoices. Anything that is not a map gives an empty string, which callers must not
// mistake for a match.
QString oidText(const QCborValue& reference) {
    return reference.isMap() ? jsonValueText(reference.toMap().value(u"Oid"_s)) : QString();
}

} // namespace

QList<QCborMap> createDemoMembers() {
    QList<QCborMap> members;
    for (qsizetype i = 0; i < memberPeople().size(); ++i) {
        const Person& person = memberPeople().at(i);
        QCborMap member;
        // Ids follow list position, so reordering memberPeople gives existing ids to other people.
        member.insert(u"Oid"_s, QString(u"demo-user-"_s + QString::number(i + 1)));
        member.insert(u"UserName"_s, person.first.toLower());
        member.insert(u"FirstName"_s, person.first);
        member.insert(u"LastName"_s, person.last);
        members.append(member);
    }
    return members;
}

QCborMap demoCommentAuthor() {
    QCborMap author;
    // This id is not among those createDemoMembers hands out: its first member has the same name
    // but the id "demo-user-1" and a different UserName. Comparing a comment's author with a
    // member by Oid therefore does not match.
    author.insert(u"Oid"_s, u"demo-user"_s);
    author.insert(u"FirstName"_s, demoFirstName());
    author.insert(u"LastName"_s, demoLastName());
    author.insert(u"UserName"_s, u"avery.chen@demo.invalid"_s);
    return author;
}

// Works take their type by n % 4 in list order, and the bookkeeping template repeats one of these
// ids, so entries cannot be renamed or dropped here alone.
QList<QCborMap> createDemoWorkTypes() {
    QList<QCborMap> types;
    const QList<std::pair<QString, QString>> entries{{u"demo-type-accounting"_s, u"Accounting"_s},
                                                     {u"demo-type-bookkeeping"_s, u"Bookkeeping"_s},
                                                     {u"demo-type-tax"_s, u"Tax"_s},
                                                     {u"demo-type-compliance"_s, u"Compliance"_s}};
    for (const auto& [oid, name] : entries) {
        QCborMap type;
        type.insert(u"Oid"_s, oid);
        type.insert(u"Name"_s, name);
        types.append(type);
    }
    return types;
}

QList<WorkTemplate> createDemoWorkTemplates() {
    struct TaskRow {
        QString oid;
        int position;
        QString name;
        QString description;
        QString status;
        double hours;
        double budget;
        QString dependee;
    };
    // The rows form a chain: reconcile depends on documents, and review on reconcile. Only the
    // first has nothing to wait for, so it alone is ReadyToStart. Each dependee must equal the oid
    // of another row, or the link points nowhere.
    const QList<TaskRow> rows{
        {u"demo-template-documents"_s,
         0,
         u"Collect statements and receipts"_s,
         u"Request bank statements, credit card statements, and missing receipts."_s,
         u"ReadyToStart"_s,
         1.0,
         100.0,
         {}},
        {u"demo-template-reconcile"_s, 1, u"Reconcile the accounts"_s,
         u"Match transactions and investigate any differences."_s, u"Planned"_s, 2.0, 250.0,
         u"demo-template-documents"_s},
        {u"demo-template-review"_s, 2, u"Review and send monthly reports"_s,
         u"Review the financial statements and send the final reports to the client."_s, u"Planned"_s, 1.0,
         150.0, u"demo-template-reconcile"_s},
    };
    QCborArray tasks;
    for (const TaskRow& row : rows) {
        QCborMap task;
        task.insert(u"Oid"_s, row.oid);
        task.insert(u"Position"_s, row.position);
        task.insert(u"Name"_s, row.name);
        task.insert(u"Description"_s, row.description);
        task.insert(u"Status"_s, row.status);
        task.insert(u"AllocatedHours"_s, row.hours);
        task.insert(u"AllocatedBudget"_s, row.budget);
        if (row.position == 0) {
            task.insert(u"EnableReminder"_s, true);
            task.insert(u"RemindBeforeDays"_s, 2);
        }
        // The key is left out altogether when there is no predecessor, rather than written with an
        // empty reference.
        if (!row.dependee.isEmpty())
            task.insert(u"DependeeTask"_s, oidMap(row.dependee));
        tasks.append(task);
    }
    QCborMap type;
    // Must stay equal to the bookkeeping entry of createDemoWorkTypes, because the template
    // carries its own copy of the type.
    type.insert(u"Oid"_s, u"demo-type-bookkeeping"_s);
    type.insert(u"Name"_s, u"Bookkeeping"_s);
    QCborMap json;
    json.insert(u"Oid"_s, u"demo-template-bookkeeping"_s);
    json.insert(u"Name"_s, u"Monthly bookkeeping"_s);
    json.insert(u"Title"_s, u"Monthly bookkeeping"_s);
    json.insert(u"IsDefault"_s, true);
    json.insert(u"Type"_s, type);
    json.insert(u"Description"_s,
                u"Reconcile the month, review the accounts, and share the reports with the client."_s);
    json.insert(u"Tasks"_s, tasks);
    return {WorkTemplate(json)};
}

// The invoice lines made by createDemoData have no Tax map, so neither rate affects the seed
// totals. A line that carries one is taxed in syncDemoRecords.
QList<InvoiceTax> createDemoInvoiceTaxes() {
    return {InvoiceTax{u"demo-hst"_s, u"HST"_s, 13.0, 0.0, false},
            InvoiceTax{u"demo-gst"_s, u"GST"_s, 5.0, 0.0, false}};
}

// The type id and the currency Oid repeat the first entries of demoPaymentAccountTypes and
// demoPaymentCurrencies, so the account's values can be found among those choices. Change them
// together.
QCborMap createDemoAccount() {
    QCborMap type;
    type.insert(u"Oid"_s, u"demo-bank-type"_s);
    type.insert(u"Name"_s, u"Bank"_s);
    QCborMap currency;
    currency.insert(u"Oid"_s, 1);
    currency.insert(u"CurrencyName"_s, u"CAD"_s);
    QCborMap account;
    account.insert(u"Oid"_s, u"demo-bank"_s);
    account.insert(u"AccountName"_s, u"Operating account"_s);
    account.insert(u"AccountType"_s, type);
    account.insert(u"Status"_s, u"Active"_s);
    account.insert(u"Currency"_s, currency);
    return account;
}

QList<QCborMap> demoPaymentCurrencies() {
    QList<QCborMap> currencies;
    for (const auto& [oid, name] : QList<std::pair<int, QString>>{{1, u"CAD"_s}, {2, u"USD"_s}}) {
        QCborMap currency;
        currency.insert(u"Oid"_s, oid);
        currency.insert(u"CurrencyName"_s, name);
        currencies.append(currency);
    }
    return currencies;
}

QList<QCborMap> demoPaymentAccountTypes() {
    QList<QCborMap> types;
    for (const auto& [oid, name] : QList<std::pair<QString, QString>>{{u"demo-bank-type"_s, u"Bank"_s},
                                                                      {u"demo-cash-type"_s, u"Cash"_s}}) {
        QCborMap type;
        type.insert(u"Oid"_s, oid);
        type.insert(u"Name"_s, name);
        types.append(type);
    }
    return types;
}

// Works top down, as each stage copies whole maps from the one before: clients into works, works
// into tasks, then tasks back into works. IsCompleted and Invoiced are not set here;
// syncDemoRecords adds them.
DemoRecords createDemoData(const QDate& today) {
    // The list lengths are tied to the index arithmetic below. Companies, work titles, due offsets
    // and task names need twelve entries, openStatuses five, amounts six and invoice descriptions
    // four; a shorter list would be read past its end.
    static const QStringList companies{
        u"Northstar Studio"_s,    u"Evergreen & Co."_s,  u"Bloom Hospitality"_s, u"Atlas Architecture"_s,
        u"Goodkind Creative"_s,   u"Fieldwork Coffee"_s, u"Summit Dental"_s,     u"Olive & Oak"_s,
        u"Westward Consulting"_s, u"Sunday Goods"_s,     u"Forma Wellness"_s,    u"The Paper House"_s};
    static const QStringList workTitles{u"Year-end financial statements"_s, u"Monthly bookkeeping"_s,
                                        u"Corporate tax return"_s,          u"Quarterly HST filing"_s,
                                        u"Payroll & compliance"_s,          u"Financial review"_s,
                                        u"Personal tax planning"_s,         u"Monthly bookkeeping"_s,
                                        u"Corporate tax return"_s,          u"Year-end wrap-up"_s,
                                        u"Quarterly reporting"_s,           u"Payroll reconciliation"_s};
    // Days from today, indexed like workTitles. Of the works left unfinished (indexes 0 to 4) only
    // index 3, at -2, is already past due.
    static const QList<int> workDueOffsets{0, 1, 3, -2, 7, 10, -5, -8, -12, -3, -14, -20};
    static const QStringList taskNames{u"Review financial statements"_s,   u"Reconcile bank transactions"_s,
                                       u"Prepare corporate tax return"_s,  u"Request missing receipts"_s,
                                       u"Review payroll summary"_s,        u"Confirm filing details"_s,
                                       u"Send client follow-up"_s,         u"Review draft statements"_s,
                                       u"Reconcile accounts payable"_s,    u"Prepare HST working paper"_s,
                                       u"Finalize year-end adjustments"_s, u"Complete quality review"_s};
    static const QList<int> openStatuses{2, 2, 1, 4, 0};
    static const QList<double> amounts{2450.0, 3850.0, 1750.0, 2100.0, 4600.0, 3200.0};
    static const QStringList invoiceDescriptions{u"Monthly accounting services"_s,
                                                 u"Year-end financial statements"_s, u"Tax preparation"_s,
                                                 u"Advisory services"_s};

    QList<QCborMap> clients;
    for (int n = 0; n < 12; ++n) {
        const QString company = companies.at(n);
        const QString domain = mailDomain(company);
        const Person& person = contactPeople().at(n % 4);
        QCborMap contact;
        contact.insert(u"Name"_s, QString(person.first + u' ' + person.last));
        contact.insert(u"Email"_s,
                       QString(person.first.toLower() + u'.' + person.last.toLower() + u'@' + domain));
        QCborMap client;
        client.insert(u"Oid"_s, QString(u"demo-client-"_s + QString::number(n)));
        client.insert(u"CompanyName"_s, company);
        // Padded to three digits so codes sort as text: n = 0 gives "CL-001" and n = 11 gives
        // "CL-012".
        client.insert(u"Code"_s, QString(u"CL-"_s + QString::number(n + 1).rightJustified(3, u'0')));
        client.insert(u"Email"_s, QString(u"accounts@"_s + domain));
        // The last group runs from 0100 to 0111, inside the 555-01xx block set aside for fictional
        // use.
        client.insert(u"PhoneNumber"_s,
                      QString(u"+1 (416) 555-"_s + QString::number(n + 100).rightJustified(4, u'0')));
        client.insert(u"Address"_s,
                      QString(QString::number(24 + 12 * n) + u" King Street West, Toronto, ON"_s));
        client.insert(u"Status"_s, n == 11 ? u"Inactive"_s : u"Active"_s);
        client.insert(u"Currency"_s, cadCurrency());
        client.insert(u"Contacts"_s, QCborArray{contact});
        clients.append(client);
    }

    const QList<QCborMap> workTypes = createDemoWorkTypes();
    const QList<QCborMap> members = createDemoMembers();

    QList<QCborMap> works;
    for (int n = 0; n < 12; ++n) {
        QCborMap work;
        work.insert(u"Oid"_s, QString(u"demo-work-"_s + QString::number(n)));
        work.insert(u"Title"_s, workTitles.at(n));
        // The full client map is embedded as it stands now. Later edits to the client show up here
        // only after syncDemoRecords.
        work.insert(u"Client"_s, clients.at(n));
        work.insert(u"Type"_s, workTypes.at(n % 4));
        // Starts run from 15 to 26 days back, early enough that each work begins before its own
        // due date.
        work.insert(u"StartDate"_s, at(today.addDays(-(15 + n)), 17));
        work.insert(u"DueDate"_s, at(today.addDays(workDueOffsets.at(n)), 17));
        work.insert(u"Status"_s, n <= 3 ? u"InProgress"_s : n == 4 ? u"ReadyToStart"_s : u"Completed"_s);
        const QString description =
            u"Keep everything moving for "_s + clients.at(n).value(u"CompanyName"_s).toString() +
            u". Review the supporting documents, prepare the deliverables, and confirm the final details with the client."_s;
        work.insert(u"Description"_s, description);
        works.append(work);
    }

    QList<QCborMap> tasks;
    // Thirty tasks cycle over twelve works, so works 0 to 5 get three each and works 6 to 11 get
    // two.
    for (int t = 0; t < 30; ++t) {
        // The first five tasks are due today, the next three in one to three days, tasks 8 to 11
        // yesterday and the rest five days ago. Since statuses turn to 5 from t = 10, only tasks 8
        // and 9 are both unfinished and past due.
        int dueOffset = 0;
        if (t >= 5 && t <= 7)
            dueOffset = t - 4;
        else if (t >= 8 && t <= 11)
            dueOffset = -1;
        else if (t >= 12)
            dueOffset = -5;
        // The first six tasks start today and later ones a day further on each; the hour cycles
        // from 9 to 15. For t = 8 that is three days ahead at 10:00.
        const QDateTime startOn(today.addDays(t >= 5 ? t - 5 : 0), QTime(9 + t % 7, 0));
        QCborMap task;
        task.insert(u"Oid"_s, t + 1);
        task.insert(u"Subject"_s, taskNames.at(t % 12));
        task.insert(u"Name"_s, taskNames.at(t % 12));
        // This copy is taken before the work has its Tasks, which keeps the nesting finite: the
        // work inside a task holds no tasks of its own.
        task.insert(u"Work"_s, works.at(t % 12));
        task.insert(u"AssignedTo"_s, members.at(t % 3));
        task.insert(u"DueDate"_s, at(today.addDays(dueOffset), 17));
        task.insert(u"StartOn"_s, localText(startOn));
        task.insert(u"EndOn"_s, localText(startOn.addSecs(3600)));
        // The number 5 is the one syncDemoRecords reads as completed; the values in openStatuses
        // must therefore avoid it.
        task.insert(u"Status"_s, t < 10 ? openStatuses.at(t % 5) : 5);
        task.insert(u"Priority"_s, t % 4 == 0 ? u"High"_s : u"Medium"_s);
        task.insert(u"AllocatedHours"_s, 2.5);
        task.insert(u"AllocatedBudget"_s, 350.0);
        task.insert(u"Comments"_s, QCborArray());
        task.insert(u"Description"_s,
                    u"Review the latest documents and update the work before the deadline."_s);
        tasks.append(task);
    }
    for (int n = 0; n < 12; ++n) {
        QCborArray own;
        // The step of twelve mirrors the t % 12 used when the task was given its work. Work 2
        // collects indexes 2, 14 and 26, which are the tasks with Oids 3, 15 and 27.
        for (int t = n; t < 30; t += 12)
            own.append(tasks.at(t));
        works[n].insert(u"Tasks"_s, own);
    }

    // Counting months back from the first avoids the shortening that addMonths applies to days
    // such as the 31st.
    const QDate firstOfMonth(today.year(), today.month(), 1);
    QList<QCborMap> invoices;
    for (int i = 0; i < 24; ++i) {
        const double amount = amounts.at(i % 6);
        // Four invoices per month, on the 5th, 10th, 15th and 20th, going back five months. For i
        // = 6 the month is one back and 14 days are added to the first, giving the 15th.
        const QDate invoiceDay = firstOfMonth.addMonths(-(i / 4)).addDays(5 * (i % 4) + 4);
        QCborMap invoice;
        invoice.insert(u"Oid"_s, i + 1);
        invoice.insert(u"InvoiceNo"_s, 1041 + i);
        invoice.insert(u"Client"_s, clients.at(i % 12));
        invoice.insert(u"Currency"_s, cadCurrency());
        invoice.insert(u"Date"_s, at(invoiceDay, 0));
        invoice.insert(u"DueDate"_s, at(today.addDays(i < 4 ? 3 * i - 3 : -30), 17));
        invoice.insert(u"Status"_s, i <= 1   ? u"Sent"_s
                                    : i == 2 ? u"Overdue"_s
                                    : i == 3 ? u"Draft"_s
                                             : u"Paid"_s);
        invoice.insert(u"Description"_s, invoiceDescriptions.at(i % 4));
        invoice.insert(u"GrandTotal"_s, amount);
        invoice.insert(u"TotalAmount"_s, amount);
        invoice.insert(u"TotalTax"_s, 0.0);
        // The first four invoices are wholly unpaid and the other twenty wholly paid, so DueAmount
        // and ReceivedPayment always add up to the total. createDemoPayments relies on the second
        // of them.
        invoice.insert(u"DueAmount"_s, i < 4 ? amount : 0.0);
        invoice.insert(u"ReceivedPayment"_s, i < 4 ? 0.0 : amount);
        // The single line equals the whole amount and has neither Tax nor Task, so recomputing
        // from the lines gives the same totals and marks no task as invoiced.
        QCborMap line;
        line.insert(u"Oid"_s, QString(u"demo-line-"_s + QString::number(i)));
        line.insert(u"Amount"_s, amount);
        invoice.insert(u"Details"_s, QCborArray{line});
        invoices.append(invoice);
    }

    DemoRecords records;
    // Indexing creates the kind's list on first use, and appending keeps the order in which the
    // maps were built.
    const auto wrap = [&](RecordKind kind, const QList<QCborMap>& maps) {
        QList<PracticeRecord>& list = records[kind];
        for (const QCborMap& map : maps)
            list.append(PracticeRecord(kind, map));
    };
    wrap(RecordKind::client, clients);
    wrap(RecordKind::work, works);
    wrap(RecordKind::task, tasks);
    wrap(RecordKind::invoice, invoices);
    return records;
}

// Makes one payment for each invoice with money received, covering that whole sum and dated as the
// invoice. For createDemoData's invoices that means twenty payments, the first being "PMT-1045".
QList<QCborMap> createDemoPayments(const QList<PracticeRecord>& invoices, const QCborMap& account) {
    QList<QCborMap> payments;
    for (const PracticeRecord& invoice : invoices) {
        const double received = invoice.number(u"ReceivedPayment"_s);
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // sums.
        if (!(received > 0))
            continue;
        const QCborValue date = invoice.json().value(u"Date"_s);
        QCborMap invoiceReference;
        invoiceReference.insert(u"Oid"_s, invoice.json().value(u"Oid"_s));
        invoiceReference.insert(u"InvoiceNo"_s, invoice.json().value(u"InvoiceNo"_s));
        QCborMap detail;
        detail.insert(u"Invoice"_s, invoiceReference);
        detail.insert(u"Date"_s, date);
        // Holds the invoice's full total, the sum owed before this payment, and not what remains
        // afterwards.
        detail.insert(u"DueAmount"_s, invoice.json().value(u"GrandTotal"_s));
        detail.insert(u"AmountReceived"_s, invoice.json().value(u"ReceivedPayment"_s));
        // syncDemoRecords subtracts this figure from the invoice's balance, so zero leaves the
        // balance to the received sum alone.
        detail.insert(u"Discount"_s, 0);
        QCborMap payment;
        payment.insert(u"Oid"_s, QString(u"demo-payment-"_s + invoice.id()));
        payment.insert(u"Bank"_s, account);
        payment.insert(u"Client"_s, invoice.clientData());
        payment.insert(u"EventDate"_s, date);
        payment.insert(u"ReferenceNo"_s, QString(u"PMT-"_s + invoice.text(u"InvoiceNo"_s)));
        payment.insert(u"PaymentType"_s, u"Bank transfer"_s);
        payment.insert(u"TotalAmount"_s, invoice.json().value(u"ReceivedPayment"_s));
        payment.insert(u"TotalAfterExchange"_s, invoice.json().value(u"ReceivedPayment"_s));
        payment.insert(u"Cleared"_s, true);
        payment.insert(u"Status"_s, u"Applied"_s);
        payment.insert(u"ExchangeRate"_s, 1);
        payment.insert(u"UnmatchedAmount"_s, 0);
        payment.insert(u"Details"_s, QCborArray{detail});
        payments.append(payment);
    }
    return payments;
}

// Leaves out the work's Tasks on purpose: a task embeds this map, and a full work would bring
// copies of the tasks along with it.
QCborMap demoWorkReference(const PracticeRecord& work) {
    QCborMap reference;
    reference.insert(u"Oid"_s, work.json().value(u"Oid"_s));
    reference.insert(u"Title"_s, work.title());
    reference.insert(u"Client"_s, work.clientData());
    reference.insert(u"Status"_s, work.json().value(u"Status"_s));
    return reference;
}

// Brings the embedded copies and derived fields back in line after records or payments change. The
// order matters: works take the current clients first, then tasks take their reference from the
// refreshed works. An invoice's Status and ReceivedPayment are read or left as they are, so
// whoever records a payment must update those beforehand.
void syncDemoRecords(DemoRecords& records, const QList<QCborMap>& payments) {
    const QList<PracticeRecord> tasks = records[RecordKind::task];
    const QList<PracticeRecord>& clients = records[RecordKind::client];
    // Searches by id and returns null for an unknown client, in which case callers keep the copy
    // already embedded. The pointer leads into the client list, which must not be modified while
    // it is in use.
    const auto heldClient = [&](const QString& id) -> const PracticeRecord* {
        for (const PracticeRecord& client : clients) {
            if (client.id() == id)
                return &client;
        }
        return nullptr;
    };

    QList<PracticeRecord>& works = records[RecordKind::work];
    for (PracticeRecord& work : works) {
        const PracticeRecord* client = heldClient(work.clientId());
        QCborArray own;
        for (const PracticeRecord& task : tasks) {
            // The Work key is dropped from each embedded task because the enclosing work already
            // supplies it, and keeping it would nest works within works.
            if (oidText(task.json().value(u"Work"_s)) == work.id())
                own.append(withoutKey(task.json(), u"Work"_s));
        }
        QCborMap changes;
        changes.insert(u"Client"_s, client ? client->json() : work.clientData());
        changes.insert(u"Tasks"_s, own);
        work = work.updated(changes);
    }

    // Ids of tasks that appear on some invoice line, gathered in advance so each task needs one
    // lookup instead of a walk through all the invoices.
    QSet<QString> billed;
    for (const PracticeRecord& invoice : records[RecordKind::invoice]) {
        const QCborValue details = invoice.json().value(u"Details"_s);
        if (!details.isArray())
            continue;
        for (const QCborValue& line : details.toArray()) {
            if (!line.isMap())
                continue;
            // A reference without an Oid is passed over, so it cannot add a meaningless id to the
            // set.
            const QCborValue task = line.toMap().value(u"Task"_s);
            if (task.isMap() && task.toMap().contains(u"Oid"_s))
                billed.insert(oidText(task));
        }
    }

    QList<PracticeRecord> syncedTasks;
    for (const PracticeRecord& task : tasks) {
        const QCborValue workValue = task.json().value(u"Work"_s);
        const QString workId = oidText(workValue);
        // A task whose work is not held keeps its old reference; one with no usable reference gets
        // an empty map, so Work is a map on every task afterwards.
        QCborValue workReference = workValue.isMap() ? workValue : QCborValue(QCborMap());
        for (const PracticeRecord& work : works) {
            if (work.id() == workId && workValue.isMap() && workValue.toMap().contains(u"Oid"_s)) {
                workReference = demoWorkReference(work);
                break;
            }
        }
        const QCborValue status = task.json().value(u"Status"_s);
        bool completed;
        // Status outranks the flag. An integer 5, a double 5.0 or the text "Completed" means
        // completed; any other status that is present, even null, means not completed although
        // IsCompleted may say true. The flag counts only when Status is absent.
        if ((status.isInteger() && status.toInteger() == 5) ||
            (status.isDouble() && status.toDouble() == 5.0) ||
            (status.isString() && status.toString() == u"Completed"_s))
            completed = true;
        else if (!status.isUndefined())
            completed = false;
        else
            completed = task.json().value(u"IsCompleted"_s) == QCborValue(true);
        QCborMap changes;
        changes.insert(u"Work"_s, workReference);
        changes.insert(u"IsCompleted"_s, completed);
        // Once true, the mark stays: removing the invoice line that billed the task does not clear
        // it.
        changes.insert(u"Invoiced"_s,
                       task.json().value(u"Invoiced"_s) == QCborValue(true) || billed.contains(task.id()));
        syncedTasks.append(task.updated(changes));
    }
    records[RecordKind::task] = syncedTasks;

    for (PracticeRecord& invoice : records[RecordKind::invoice]) {
        const PracticeRecord* client = heldClient(invoice.clientId());
        QCborValue currency = invoice.json().value(u"Currency"_s);
        // An invoice's own currency wins, then the client's, then CAD. An empty map counts as
        // missing at both steps.
        if (!currency.isMap() || currency.toMap().isEmpty()) {
            const QCborValue clientCurrency = client ? client->json().value(u"Currency"_s) : QCborValue();
            currency = clientCurrency.isMap() && !clientCurrency.toMap().isEmpty()
                           ? clientCurrency
                           : QCborValue(cadCurrency());
        }
        QCborArray lines;
        double totalAmount = 0;
        double totalTax = 0;
        const QCborValue details = invoice.json().value(u"Details"_s);
        if (details.isArray()) {
            for (const QCborValue& entry : details.toArray()) {
                // Entries that are not maps disappear from the invoice, since the rebuilt lines
                // replace Details below.
                if (!entry.isMap())
                    continue;
                QCborMap line = entry.toMap();
                const double amount = jsonNumber(line.value(u"Amount"_s));
                double tax1 = 0;
                double tax2 = 0;
                const QCborValue taxValue = line.value(u"Tax"_s);
                if (taxValue.isMap()) {
                    const InvoiceTax tax = InvoiceTax::fromJson(taxValue.toMap());
                    // Both rates apply to the bare amount, and the second is not charged on the
                    // first. At 13 percent an amount of 200 gives 26 of tax and a line total of
                    // 226. A line without a Tax map has any earlier tax figures overwritten with
                    // zero.
                    tax1 = tax.percent * amount / 100.0;
                    tax2 = tax.tax2Percent * amount / 100.0;
                }
                line.insert(u"TaxAmount"_s, tax1);
                line.insert(u"Tax2Amount"_s, tax2);
                line.insert(u"TotalAmount"_s, amount + tax1 + tax2);
                totalAmount += amount;
                totalTax += tax1 + tax2;
                lines.append(line);
            }
        }
        // Without usable lines the stored totals stand; otherwise an invoice that has only totals
        // would drop to zero.
        if (lines.isEmpty()) {
            totalAmount = invoice.number(u"TotalAmount"_s);
            totalTax = invoice.number(u"TotalTax"_s);
        }
        const double grandTotal = totalAmount + totalTax;
        double discounts = 0;
        // A payment may cover several invoices, so its details are matched one by one and only
        // discounts given on this invoice count.
        for (const QCborMap& payment : payments) {
            const QCborValue paymentDetails = payment.value(u"Details"_s);
            if (!paymentDetails.isArray())
                continue;
            for (const QCborValue& detail : paymentDetails.toArray()) {
                if (detail.isMap() && oidText(detail.toMap().value(u"Invoice"_s)) == invoice.id())
                    discounts += jsonNumber(detail.toMap().value(u"Discount"_s));
            }
        }
        // Received money is taken from the invoice itself, not summed from the payments; only
        // discounts come from there. A total of 2450 with 2400 received and a discount of 50
        // leaves nothing due.
        const double due = grandTotal - invoice.number(u"ReceivedPayment"_s) - discounts;
        QCborMap changes;
        changes.insert(u"Client"_s, client ? client->json() : invoice.clientData());
        changes.insert(u"Currency"_s, currency);
        changes.insert(u"Details"_s, lines);
        changes.insert(u"TotalAmount"_s, totalAmount);
        changes.insert(u"TotalTax"_s, totalTax);
        changes.insert(u"GrandTotal"_s, grandTotal);
        // Overpayment is held at zero: 2450 received plus a 50 discount on a total of 2450 would
        // otherwise show -50.
        changes.insert(u"DueAmount"_s, due < 0 ? 0.0 : due);
        invoice = invoice.updated(changes);
    }
}

} // namespace app
