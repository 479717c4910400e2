#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QCborMap>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/practice/practice_record.h"
#include "models/practice/record_kind.h"
#include "models/practice/work_template.h"

// What can be billed and which task types exist, decided from held records only. Identities are
// compared in their text form, so the number 12 and the text "12" are the same record.
namespace app::billing {

// Each client's held works and each work's held tasks, in held order, by Oid text, and the Oids of
// the tasks that some held invoice bills: gathered once for a change of the held lists, so a query
// reads one client's works and one work's tasks instead of every work, task and invoice.
struct BillingIndex {
    QHash<QString, QList<PracticeRecord>> worksByClient;
    QHash<QString, QList<PracticeRecord>> tasksByWork;
    QSet<QString> billedTaskIds;
};
BillingIndex billingIndex(const QList<PracticeRecord>& works, const QList<PracticeRecord>& tasks,
                          const QList<PracticeRecord>& invoices);

// What the queries read of the held state.
struct BillingState {
    QList<PracticeRecord> works;
    QList<PracticeRecord> tasks;
    QList<PracticeRecord> invoices;
    QList<WorkTemplate> workTemplates;
    // Billing answers are never given from incomplete or changing data.
    bool available = false;
    // Built from the works, tasks and invoices above when given; the queries gather it themselves otherwise.
    std::shared_ptr<const BillingIndex> index;
};

bool billingAvailable(bool loading, bool refreshing, const std::map<RecordKind, QString>& errors);
QList<PracticeRecord> tasksForWork(const QList<PracticeRecord>& tasks, const QString& workId);
bool allWorkTasksComplete(const BillingState& state, const PracticeRecord& work);
bool taskIsBilled(const QList<PracticeRecord>& invoices, const PracticeRecord& task);
QList<PracticeRecord> unbilledWorkTasks(const BillingState& state, const PracticeRecord& work);
QList<PracticeRecord> completedUnbilledWorks(const BillingState& state,
                                             const std::optional<QString>& clientId);
QList<QCborMap> taskTypes(const QList<PracticeRecord>& tasks, const QList<WorkTemplate>& workTemplates);

} // namespace app::billing
