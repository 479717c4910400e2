#pragma once

#include <map>

#include <QCborMap>
#include <QDate>
#include <QList>

#include "models/practice/invoice_tax.h"
#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_template.h"

// The sample practice of demo mode, built relative to one "today".
namespace app {

using DemoRecords = std::map<RecordKind, QList<PracticeRecord>>;

// Clients, works, tasks and invoices of the sample practice.
DemoRecords createDemoData(const QDate& today);

QList<QCborMap> createDemoMembers();
QList<QCborMap> createDemoWorkTypes();
QList<WorkTemplate> createDemoWorkTemplates();
QList<InvoiceTax> createDemoInvoiceTaxes();
// The one deposit account of demo mode.
QCborMap createDemoAccount();
QList<QCborMap> demoPaymentCurrencies();
QList<QCborMap> demoPaymentAccountTypes();
// One applied payment for each invoice that has received money, into the given account.
QList<QCborMap> createDemoPayments(const QList<PracticeRecord>& invoices, const QCborMap& account);

// The sample comment author: the first sample member under a fixed id.
QCborMap demoCommentAuthor();

// The reference form in which tasks carry their work after a demo save.
QCborMap demoWorkReference(const PracticeRecord& work);

// Brings the embedded references, totals and flags of the held works, tasks and invoices up to
// date after a local change. Payments are the held payment maps.
void syncDemoRecords(DemoRecords& records, const QList<QCborMap>& payments);

} // namespace app
